/*
 * Holds the French messages of the update component: fixed ones as constants, and those that name
 * a platform, a version or a status as small functions that build the string. Some state what has
 * not happened yet, so they depend on the order of the checks that return them.
 */
#pragma once
// The update component's error texts, shown to the user as they are.
#include <string>
#include <string_view>

namespace velarin {

// Ends in a colon and a space, ready for the detail to be appended.
inline constexpr std::string_view manifest_invalid_text = "Le manifeste de mise à jour est invalide : ";
inline constexpr std::string_view manifest_too_large_text = "Le manifeste de mise à jour est trop volumineux.";
inline constexpr std::string_view https_only_text = "Adresse refusée : les mises à jour ne passent que par HTTPS.";
inline constexpr std::string_view endpoints_invalid_text = "La liste des adresses de mise à jour est invalide.";
inline constexpr std::string_view timeout_text = "Le serveur des mises à jour n'a pas répondu à temps.";
inline constexpr std::string_view unreachable_text = "Impossible de joindre le serveur des mises à jour.";
inline constexpr std::string_view secure_connection_text =
    "La connexion sécurisée au serveur des mises à jour a échoué.";
// Fewer bytes arrived than the signed size; more than that is the oversize text below.
inline constexpr std::string_view incomplete_text = "Le téléchargement de la mise à jour est incomplet.";
inline constexpr std::string_view oversize_text = "La mise à jour téléchargée dépasse la taille annoncée.";
// Holds true because the hash is compared before the installer is called.
inline constexpr std::string_view artifact_mismatch_text =
    "Le fichier téléchargé n'est pas la mise à jour signée : rien n'a été installé.";
// Holds true because the signature is checked during the update check, before the artifact is
// requested.
inline constexpr std::string_view release_signature_invalid_text =
    "La signature de la mise à jour est invalide : rien n'a été téléchargé.";
inline constexpr std::string_view old_manifest_text =
    "Le manifeste de mise à jour a un ancien format, qui ne signe pas la version : il est refusé.";

inline std::string signed_for_other_platform_text(const std::string& platform) {
    return "La mise à jour proposée est signée pour une autre plateforme (" + platform + ").";
}

// Both arguments are strings, so swapping them compiles and reverses the message: signed version
// first, offered one second.
inline std::string signed_version_mismatch_text(const std::string& signed_version, const std::string& offered) {
    return "La version signée (" + signed_version + ") n'est pas celle proposée (" + offered + ").";
}

inline std::string http_status_text(long status) {
    return "Le serveur des mises à jour a répondu avec le statut " + std::to_string(status) + ".";
}

}  // namespace velarin
