#include "release_manifest.hpp"

#include <algorithm>
#include <cctype>

#include "json.hpp"
#include "update_texts.hpp"

namespace velarin {

namespace {

Error invalid(const std::string& detail) { return fail(std::string(manifest_invalid_text) + detail + "."); }

Result<std::string> text_field(const Json& object, const std::string& key, const std::string& where) {
    auto found = object.find(key);
    if (found == object.end()) return invalid("champ « " + where + key + " » manquant");
    if (!found->is_string()) return invalid("champ « " + where + key + " » : texte attendu");
    return found->get<std::string>();
}

Result<ReleaseArtifact> parse_artifact(const Json& value, const std::string& platform) {
    const std::string where = "platforms." + platform + ".";
    if (!value.is_object()) return invalid("champ « platforms." + platform + " » : objet attendu");
    ReleaseArtifact artifact;
    auto url = text_field(value, "url", where);
    if (!url) return fail(url.error());
    if (!is_https_address(url.value())) return invalid("champ « " + where + "url » : adresse https attendue");
    artifact.url = url.value();

    auto signature_text = text_field(value, "signature", where);
    if (!signature_text) return fail(signature_text.error());
    auto signature = parse_signature(signature_text.value());
    if (!signature) return invalid("champ « " + where + "signature » : signature Ed25519 en base64 attendue");
    artifact.signature = signature.value();

    auto size = value.find("size");
    if (size == value.end()) return invalid("champ « " + where + "size » manquant");
    auto bytes = json_int64(*size);
    if (!bytes || *bytes <= 0) return invalid("champ « " + where + "size » : entier positif attendu");
    artifact.size = static_cast<std::uint64_t>(*bytes);
    return artifact;
}

}  // namespace

bool is_https_address(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    return std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char expected, char c) { return expected == std::tolower(static_cast<unsigned char>(c)); });
}

Result<ReleaseManifest> parse_release_manifest(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return invalid("JSON illisible");
    if (parsed.value().duplicate) return invalid("champ « " + parsed.value().duplicate->key + " » donné deux fois");
    const Json& root = parsed.value().value;
    if (!root.is_object()) return invalid("objet JSON attendu");

    ReleaseManifest manifest;
    auto version = text_field(root, "version", "");
    if (!version) return fail(version.error());
    auto semver = parse_semver(version.value());
    if (!semver) return invalid("champ « version » : version sémantique attendue");
    manifest.version = version.value();
    manifest.semver = *semver;

    auto pub_date = text_field(root, "pub_date", "");
    if (!pub_date) return fail(pub_date.error());
    manifest.pub_date = pub_date.value();
    auto notes = text_field(root, "notes", "");
    if (!notes) return fail(notes.error());
    manifest.notes = notes.value();

    auto platforms = root.find("platforms");
    if (platforms == root.end()) return invalid("champ « platforms » manquant");
    if (!platforms->is_object()) return invalid("champ « platforms » : objet attendu");
    for (const auto& [name, value] : platforms->items()) {
        if (name != platform_linux && name != platform_windows) continue;
        auto artifact = parse_artifact(value, name);
        if (!artifact) return fail(artifact.error());
        manifest.platforms.emplace(name, std::move(artifact.value()));
    }
    return manifest;
}

}  // namespace velarin
