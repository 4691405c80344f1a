/*
 * Turns the manifest text an endpoint serves into checked structures, and converts release
 * statements to and from the text that gets signed. Parsing stops at the first problem and returns
 * a French text naming the field, built by one shared helper. The manifest parser keeps each
 * statement as raw text beside its decoded signature and verifies nothing itself. A caller checks
 * the signature over that exact text, then passes it to the statement parser.
 */
#include "release_manifest.hpp"

#include <algorithm>
#include <cctype>

#include "json.hpp"
#include "update_texts.hpp"

namespace velarin {

namespace {

Error invalid(const std::string& detail) { return fail(std::string(manifest_invalid_text) + detail + "."); }

// `where` is a prefix that ends with its own dot, or is empty at the root:
// "platforms.linux-x86_64." and "url" give "platforms.linux-x86_64.url" in the message. An empty
// text is accepted here; stricter rules belong to the callers.
Result<std::string> text_field(const Json& object, const std::string& key, const std::string& where) {
    auto found = object.find(key);
    if (found == object.end()) return invalid("champ « " + where + key + " » manquant");
    if (!found->is_string()) return invalid("champ « " + where + key + " » : texte attendu");
    return found->get<std::string>();
}

Result<ManifestEntry> parse_entry(const Json& value, const std::string& platform) {
    const std::string where = "platforms." + platform + ".";
    if (!value.is_object()) return invalid("champ « platforms." + platform + " » : objet attendu");
    // before this format the signature covered the artifact alone, not the version it was offered as
    if (!value.contains("release") && value.contains("signature")) return fail(std::string(old_manifest_text));
    ManifestEntry entry;
    auto url = text_field(value, "url", where);
    if (!url) return fail(url.error());
    if (!is_https_address(url.value())) return invalid("champ « " + where + "url » : adresse https attendue");
    entry.url = url.value();

    auto release = text_field(value, "release", where);
    if (!release) return fail(release.error());
    // Kept byte for byte: the signature covers this text, and writing it out again from parsed
    // JSON could change it.
    entry.release = release.value();

    auto signature_text = text_field(value, "signature", where);
    if (!signature_text) return fail(signature_text.error());
    auto signature = parse_signature(signature_text.value());
    if (!signature) return invalid("champ « " + where + "signature » : signature Ed25519 en base64 attendue");
    entry.signature = signature.value();
    return entry;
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
    // A repeated key is refused because readers could disagree on which of its two values counts.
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
        // Skipped before parsing, so a malformed entry of an unknown platform does no harm, while
        // a bad entry of either known one rejects the whole manifest. With no known platform the
        // map stays empty and parsing still succeeds.
        if (name != platform_linux && name != platform_windows) continue;
        auto entry = parse_entry(value, name);
        if (!entry) return fail(entry.error());
        manifest.platforms.emplace(name, std::move(entry.value()));
    }
    return manifest;
}

// Signatures cover these bytes, so a change of key, spacing or number format gives a different
// text to sign.
std::string release_statement_text(const ReleaseStatement& statement) {
    // nlohmann's objects keep their keys sorted: one text for one statement
    return Json{{"version", statement.version},
                {"platform", statement.platform},
                {"size", statement.size},
                {"sha256", to_hex(statement.sha256)}}
        .dump();
}

// Checks form only: any text passes as platform, and comparing it or the version with what was
// offered is left to the caller.
Result<ReleaseStatement> parse_release_statement(std::string_view text, const std::string& where) {
    auto parsed = parse_json(text);
    if (!parsed || !parsed.value().value.is_object() || parsed.value().duplicate) {
        return invalid("champ « " + where + " » : objet JSON attendu");
    }
    const Json& root = parsed.value().value;
    const std::string inside = where + ".";
    ReleaseStatement statement;
    auto version = text_field(root, "version", inside);
    if (!version) return fail(version.error());
    if (!parse_semver(version.value())) return invalid("champ « " + inside + "version » : version sémantique attendue");
    statement.version = version.value();
    auto platform = text_field(root, "platform", inside);
    if (!platform) return fail(platform.error());
    statement.platform = platform.value();

    auto size = root.find("size");
    if (size == root.end()) return invalid("champ « " + inside + "size » manquant");
    auto bytes = json_int64(*size);
    // Zero and negatives must go before the unsigned cast, which would turn -1 into
    // 18446744073709551615.
    if (!bytes || *bytes <= 0) return invalid("champ « " + inside + "size » : entier positif attendu");
    statement.size = static_cast<std::uint64_t>(*bytes);

    auto hash_text = text_field(root, "sha256", inside);
    if (!hash_text) return fail(hash_text.error());
    auto hash = parse_sha256(hash_text.value());
    if (!hash) return invalid("champ « " + inside + "sha256 » : 64 chiffres hexadécimaux attendus");
    statement.sha256 = *hash;
    return statement;
}

}  // namespace velarin
