// The release manifest: what a valid one holds, and a clear text for each way one can be wrong.
#include <gtest/gtest.h>

#include "release_manifest.hpp"
#include "release_signature.hpp"
#include "update_texts.hpp"

namespace velarin {
namespace {

const std::string zero_signature = std::string(86, 'A') + "==";  // base64 of 64 zero bytes

Json valid_manifest() {
    return Json{
        {"version", "0.2.0"},
        {"pub_date", "2026-12-13T10:00:00Z"},
        {"notes", "Corrections"},
        {"platforms",
         {{"linux-x86_64", {{"url", "https://127.0.0.1/v.tar.gz"}, {"signature", zero_signature}, {"size", 10}}},
          {"windows-x86_64", {{"url", "HTTPS://127.0.0.1/setup.exe"}, {"signature", zero_signature}, {"size", 20}}}}}};
}

TEST(ReleaseManifest, ReadsEveryField) {
    auto manifest = parse_release_manifest(valid_manifest().dump());
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest.value().version, "0.2.0");
    EXPECT_EQ(manifest.value().semver, *parse_semver("0.2.0"));
    EXPECT_EQ(manifest.value().pub_date, "2026-12-13T10:00:00Z");
    EXPECT_EQ(manifest.value().notes, "Corrections");
    ASSERT_EQ(manifest.value().platforms.size(), 2u);
    const auto& linux_artifact = manifest.value().platforms.at("linux-x86_64");
    EXPECT_EQ(linux_artifact.url, "https://127.0.0.1/v.tar.gz");
    EXPECT_EQ(linux_artifact.size, 10u);
    EXPECT_EQ(linux_artifact.signature, Signature{});
}

TEST(ReleaseManifest, PlatformsThisBuildDoesNotKnowAreSkipped) {
    Json manifest = valid_manifest();
    // not even checked: a later release may describe them differently
    manifest["platforms"]["macos-arm64"] = {{"url", "http://x"}, {"size", "big"}};
    auto parsed = parse_release_manifest(manifest.dump());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().platforms.count("macos-arm64"), 0u);
    EXPECT_EQ(parsed.value().platforms.size(), 2u);

    manifest["platforms"] = {{"macos-arm64", {}}};
    parsed = parse_release_manifest(manifest.dump());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_TRUE(parsed.value().platforms.empty());
}

TEST(ReleaseManifest, InvalidManifestsNameTheirFault) {
    const std::string linux_key = "/platforms/linux-x86_64";
    struct Case {
        std::string pointer;  // the value to change, as a JSON pointer
        Json value;           // null: remove it
        std::string detail;
    };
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
        {linux_key + "/size", nullptr, "champ « platforms.linux-x86_64.size » manquant"},
        {linux_key + "/size", 0, "champ « platforms.linux-x86_64.size » : entier positif attendu"},
        {linux_key + "/size", -5, "champ « platforms.linux-x86_64.size » : entier positif attendu"},
        {linux_key + "/size", 1.5, "champ « platforms.linux-x86_64.size » : entier positif attendu"},
        {linux_key + "/size", "10", "champ « platforms.linux-x86_64.size » : entier positif attendu"},
    };
    for (const auto& c : cases) {
        Json manifest = valid_manifest();
        const Json::json_pointer pointer(c.pointer);
        if (c.value.is_null()) {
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
