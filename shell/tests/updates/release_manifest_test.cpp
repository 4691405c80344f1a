// The release manifest and its signed release statements: what a valid one holds, and a clear text for each way
// one can be wrong.
#include <gtest/gtest.h>

#include "json.hpp"
#include "release_manifest.hpp"
#include "release_signature.hpp"
#include "update_texts.hpp"

namespace velarin {
namespace {

// 64 bytes are 21 groups of three and one byte over: 84 characters, then two more and two of
// padding, 88 in all.
const std::string zero_signature = std::string(86, 'A') + "==";  // base64 of 64 zero bytes

// Compared byte for byte with the result of release_statement_text below, so the keys stay in
// alphabetical order and there are no spaces.
const std::string statement =
    R"({"platform":"linux-x86_64","sha256":")" + std::string(64, 'a') + R"(","size":10,"version":"0.2.0"})";

// The tests start from this and change what they need. The Windows entry has an upper-case scheme
// and an empty object as its statement and is still valid: the scheme is compared without regard
// to case, and the manifest parser takes the statement as text without reading its fields.
Json valid_manifest() {
    return Json{{"version", "0.2.0"},
                {"pub_date", "2026-12-13T10:00:00Z"},
                {"notes", "Corrections"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", "https://127.0.0.1/v.tar.gz"}, {"release", statement}, {"signature", zero_signature}}},
                  {"windows-x86_64",
                   {{"url", "HTTPS://127.0.0.1/setup.exe"}, {"release", "{}"}, {"signature", zero_signature}}}}}};
}

TEST(ReleaseManifest, ReadsEveryField) {
    auto manifest = parse_release_manifest(valid_manifest().dump());
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest.value().version, "0.2.0");
    EXPECT_EQ(manifest.value().semver, *parse_semver("0.2.0"));
    EXPECT_EQ(manifest.value().pub_date, "2026-12-13T10:00:00Z");
    EXPECT_EQ(manifest.value().notes, "Corrections");
    ASSERT_EQ(manifest.value().platforms.size(), 2u);
    const auto& linux_entry = manifest.value().platforms.at("linux-x86_64");
    EXPECT_EQ(linux_entry.url, "https://127.0.0.1/v.tar.gz");
    // Kept as text; parse_release_statement reads it in a separate step.
    EXPECT_EQ(linux_entry.release, statement);
    EXPECT_EQ(linux_entry.signature, Signature{});
}

TEST(ReleaseManifest, StatementsAreReadAsTheToolWritesThem) {
    Sha256 hash{};
    // 32 bytes of 0xaa print as the 64 letters a that `statement` holds.
    hash.fill(0xaa);
    const std::string text = release_statement_text({"0.2.0", "linux-x86_64", 10, hash});
    EXPECT_EQ(text, statement);
    auto parsed = parse_release_statement(text, "platforms.linux-x86_64.release");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().version, "0.2.0");
    EXPECT_EQ(parsed.value().platform, "linux-x86_64");
    EXPECT_EQ(parsed.value().size, 10u);
    EXPECT_EQ(parsed.value().sha256, hash);
}

TEST(ReleaseManifest, InvalidStatementsNameTheirFault) {
    const std::string where = "platforms.linux-x86_64.release";
    // Fields are checked in the order version, platform, size, sha256 and the first fault is the
    // one named: the third text lacks its version and has an empty sha256, yet version is
    // reported. A key given twice reads the same as text that is no object. Hex digits must be
    // lower case, as 64 capital A fail although the length is right.
    const std::pair<std::string, std::string> cases[] = {
        {"[1]", "champ « " + where + " » : objet JSON attendu"},
        {R"({"version":"0.2.0","version":"0.2.0"})", "champ « " + where + " » : objet JSON attendu"},
        {R"({"platform":"linux-x86_64","sha256":"","size":10})", "champ « " + where + ".version » manquant"},
        {R"({"platform":"linux-x86_64","size":10,"version":"2"})",
         "champ « " + where + ".version » : version sémantique attendue"},
        {R"({"size":10,"version":"0.2.0"})", "champ « " + where + ".platform » manquant"},
        {R"({"platform":"linux-x86_64","version":"0.2.0"})", "champ « " + where + ".size » manquant"},
        {R"({"platform":"linux-x86_64","size":0,"version":"0.2.0"})",
         "champ « " + where + ".size » : entier positif attendu"},
        {R"({"platform":"linux-x86_64","sha256":"AA","size":1,"version":"0.2.0"})",
         "champ « " + where + ".sha256 » : 64 chiffres hexadécimaux attendus"},
        {R"({"platform":"linux-x86_64","sha256":")" + std::string(64, 'A') + R"(","size":1,"version":"0.2.0"})",
         "champ « " + where + ".sha256 » : 64 chiffres hexadécimaux attendus"},
    };
    for (const auto& [text, detail] : cases) {
        auto parsed = parse_release_statement(text, where);
        ASSERT_FALSE(parsed.ok()) << text;
        // The error is the common prefix, the detail and a full stop; `where` leads each field
        // name, so a fault can be traced to its platform.
        EXPECT_EQ(parsed.error(), std::string(manifest_invalid_text) + detail + ".") << text;
    }
}

TEST(ReleaseManifest, OldFormatIsRefusedWithItsOwnText) {
    Json manifest = valid_manifest();
    // Replaces the whole entry, so it has a `size` and no `release`; this gets a text of its own
    // and not the one for a missing field.
    manifest["platforms"]["linux-x86_64"] = {
        {"url", "https://127.0.0.1/v.tar.gz"}, {"signature", zero_signature}, {"size", 10}};
    auto parsed = parse_release_manifest(manifest.dump());
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), old_manifest_text);
}

TEST(ReleaseManifest, PlatformsThisBuildDoesNotKnowAreSkipped) {
    Json manifest = valid_manifest();
    // not even checked: a later release may describe them differently
    manifest["platforms"]["macos-arm64"] = {{"url", "http://x"}, {"size", "big"}};
    auto parsed = parse_release_manifest(manifest.dump());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().platforms.count("macos-arm64"), 0u);
    EXPECT_EQ(parsed.value().platforms.size(), 2u);

    // A manifest with unknown platforms alone is valid and gives an empty map, so a caller must
    // look its platform up before it uses an entry.
    manifest["platforms"] = {{"macos-arm64", {}}};
    parsed = parse_release_manifest(manifest.dump());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_TRUE(parsed.value().platforms.empty());
}

TEST(ReleaseManifest, InvalidManifestsNameTheirFault) {
    const std::string linux_key = "/platforms/linux-x86_64";
    struct Case {
        std::string pointer;  // the value to change, as a JSON pointer
        // A case can thus not test a field that holds JSON null.
        Json value;           // null: remove it
        std::string detail;
    };
    // Pointers join the parts with slashes, the expected details with dots:
    // /platforms/linux-x86_64/url becomes platforms.linux-x86_64.url. The https scheme alone is
    // not enough, as an address with nothing after it fails too.
    const Case cases[] = {
        {"/version", nullptr, "champ « version » manquant"},
        {"/version", 2, "champ « version » : texte attendu"},
        {"/version", "v0.2.0", "champ « version » : version sémantique attendue"},
        {"/version", "0.2", "champ « version » : version sémantique attendue"},
        {"/pub_date", nullptr, "champ « pub_date » manquant"},
        {"/notes", Json::array(), "champ « notes » : texte attendu"},
        {"/platforms", nullptr, "champ « platforms » manquant"},
        {"/platforms", Json::array(), "champ « platforms » : objet attendu"},
        {linux_key, "https://127.0.0.1/v.tar.gz", "champ « platforms.linux-x86_64 » : objet attendu"},
        {linux_key + "/url", nullptr, "champ « platforms.linux-x86_64.url » manquant"},
        {linux_key + "/url", "http://127.0.0.1/v.tar.gz",
         "champ « platforms.linux-x86_64.url » : adresse https attendue"},
        {linux_key + "/url", "https://", "champ « platforms.linux-x86_64.url » : adresse https attendue"},
        {linux_key + "/url", "file:///tmp/v.tar.gz", "champ « platforms.linux-x86_64.url » : adresse https attendue"},
        {linux_key + "/signature", nullptr, "champ « platforms.linux-x86_64.signature » manquant"},
        {linux_key + "/signature", "AAAA",
         "champ « platforms.linux-x86_64.signature » : signature Ed25519 en base64 attendue"},
        {linux_key + "/signature", zero_signature + "!",
         "champ « platforms.linux-x86_64.signature » : signature Ed25519 en base64 attendue"},
        {linux_key + "/release", Json::object(), "champ « platforms.linux-x86_64.release » : texte attendu"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that changes do not add up and the fault is the only one.
        Json manifest = valid_manifest();
        const Json::json_pointer pointer(c.pointer);
        if (c.value.is_null()) {
            // Removing a key needs its parent: for /platforms/linux-x86_64/url, `url` is erased
            // from the linux-x86_64 object.
            manifest.at(pointer.parent_pointer()).erase(pointer.back());
        } else {
            manifest[pointer] = c.value;
        }
        auto parsed = parse_release_manifest(manifest.dump());
        ASSERT_FALSE(parsed.ok()) << c.pointer;
        EXPECT_EQ(parsed.error(), std::string(manifest_invalid_text) + c.detail + ".") << c.pointer;
    }
}

TEST(ReleaseManifest, TextThatIsNoObjectIsRefused) {
    // Given as raw text because a Json object cannot hold a key twice. At the top level the
    // doubled key is named, unlike in a statement.
    const std::pair<const char*, const char*> cases[] = {
        {"", "JSON illisible"},
        {"{\"version\":", "JSON illisible"},
        {"[1]", "objet JSON attendu"},
        {R"({"version":"0.2.0","version":"9.0.0"})", "champ « version » donné deux fois"},
    };
    for (const auto& [text, detail] : cases) {
        auto parsed = parse_release_manifest(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error(), std::string(manifest_invalid_text) + detail + ".") << text;
    }
}

}  // namespace
}  // namespace velarin
