#pragma once
// The update component's error texts, shown to the user as they are.
#include <string>
#include <string_view>

namespace velarin {

inline constexpr std::string_view manifest_invalid_text = "Le manifeste de mise à jour est invalide : ";
inline constexpr std::string_view manifest_too_large_text = "Le manifeste de mise à jour est trop volumineux.";
inline constexpr std::string_view https_only_text = "Adresse refusée : les mises à jour ne passent que par HTTPS.";
inline constexpr std::string_view endpoints_invalid_text = "La liste des adresses de mise à jour est invalide.";
inline constexpr std::string_view timeout_text = "Le serveur des mises à jour n'a pas répondu à temps.";
inline constexpr std::string_view unreachable_text = "Impossible de joindre le serveur des mises à jour.";
inline constexpr std::string_view secure_connection_text =
    "La connexion sécurisée au serveur des mises à jour a échoué.";
inline constexpr std::string_view incomplete_text = "Le téléchargement de la mise à jour est incomplet.";
inline constexpr std::string_view oversize_text = "La mise à jour téléchargée dépasse la taille annoncée.";
inline constexpr std::string_view signature_invalid_text =
    "La signature de la mise à jour est invalide : rien n'a été installé.";

inline std::string http_status_text(long status) {
    return "Le serveur des mises à jour a répondu avec le statut " + std::to_string(status) + ".";
}

}  // namespace velarin
