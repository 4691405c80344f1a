// Our update component against a real HTTPS server on loopback (a certificate of a test-made authority that only
// this test build trusts), installing into a real tree: found, downloaded, verified, switched and handed over; and
// every way a release can be refused, downgrades first, each ending with its text, nothing unpacked and the
// service never stopped.
#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>

#include "read_file.hpp"
#include "curl_transport.hpp"
#include "release_manifest.hpp"
#include "release_server.hpp"
#include "signed_entry.hpp"
#include "release_updates.hpp"
#include "tree_installer.hpp"
#include "update_texts.hpp"
#include "updates.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;
using testing::ReleaseServer;
using testing::TestAuthority;

fs::path make_temp_folder(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void write_file(const fs::path& path, const std::string& content, fs::perms perms = fs::perms(0644)) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, perms);
}

using test_files::read_file;

// relative path -> content, for every regular file under the folder
std::map<std::string, std::string> files_under(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
    }
    return files;
}

SecretSeed random_seed() {
    SecretSeed seed;
    randombytes_buf(seed.data(), seed.size());
    return seed;
}

using test_release::signed_entry;

constexpr auto test_limit = std::chrono::seconds(2);

// One installation at 0.1.1, a 0.2.0 release tree with its signed archive, and a release server.
class UpdateRig {
public:
    explicit UpdateRig(const TestAuthority& authority, bool trust_test_authority = true)
        : folder_(make_temp_folder("velarin-update")), server_(&authority) {
        write_file(running_ / "velarin", "#!/bin/sh\necho 0.1.1\n", fs::perms(0755));
        write_file(running_ / "desktop-service" / "velarin-hud-service", "old service", fs::perms(0755));
        fs::create_directory_symlink("velarin-0.1.1", root_ / "current");

        write_file(release_ / "velarin", "#!/bin/sh\necho 0.2.0\n", fs::perms(0755));
        write_file(release_ / "desktop-service" / "velarin-hud-service", "new service", fs::perms(0755));
        write_file(release_ / "desktop-service" / "demo-scenario.json", "{\"tables\":[]}");
        const fs::path archive_path = folder_ / "release.tar.gz";
        const std::string command = "tar -czf '" + archive_path.string() + "' -C '" + release_.string() + "' .";
        if (std::system(command.c_str()) != 0) std::abort();
        archive = read_file(archive_path);
        manifest = Json{{"version", "0.2.0"},
                        {"pub_date", "2026-12-13T10:00:00Z"},
                        {"notes", "Corrections"},
                        {"platforms", {{"linux-x86_64", entry("0.2.0", "linux-x86_64", archive)}}}};

        auto transport =
            trust_test_authority ? CurlTransport::create_trusting(authority.authority()) : CurlTransport::create();
        transport_ = std::move(transport.value());
        component_ = std::make_unique<ReleaseUpdateComponent>(*transport_, installer_, "linux-x86_64", "0.1.1");
        const PublicKey key = public_key_of(seed_);
        components = {
            {"updater", {{"pubkey", to_base64(key.data(), key.size())}, {"endpoints", {server_.url("/latest.json")}}}}};
    }
    ~UpdateRig() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The entry of `bytes` served at the archive's address, signed with the release key.
    Json entry(const std::string& version, const std::string& platform, const std::string& bytes) const {
        return signed_entry(server_.url("/velarin-0.2.0.tar.gz"), version, platform, bytes, seed_);
    }

    // The default routes serve the manifest and the archive as they are when the request comes.
    void serve_release() {
        server_.routes().Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(manifest.dump(), "application/json");
        });
        server_.routes().Get("/velarin-0.2.0.tar.gz", [this](const httplib::Request&, httplib::Response& response) {
            ++artifact_requests;
            response.set_content(archive, "application/gzip");
        });
    }
    ReleaseServer& server() { return server_; }

    Result<Json> check() { return check_update(services(), "main"); }
    Result<Json> install(const std::string& version = "0.2.0") { return install_update(services(), "main", version); }

    fs::path current() const { return fs::read_symlink(root_ / "current"); }
    const fs::path& root() const { return root_; }
    const fs::path& release() const { return release_; }

    // The running installation is exactly as it was, nothing was unpacked or left behind, and the service was
    // never stopped.
    void expect_untouched() const {
        EXPECT_EQ(current(), "velarin-0.1.1");
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(root_)) {
            if (entry.path().filename() == ".updates") {
                EXPECT_TRUE(fs::is_empty(entry.path())) << "a download was left behind";
                continue;
            }
            entries.push_back(entry.path().filename().string());
        }
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"current", "velarin-0.1.1"}));
        EXPECT_EQ(read_file(running_ / "velarin"), "#!/bin/sh\necho 0.1.1\n");
        EXPECT_TRUE(service_events.empty());
        EXPECT_TRUE(restarts.empty());
        EXPECT_FALSE(state_.installing);
    }

    Json manifest;
    std::string archive;
    Json components;
    std::vector<std::string> service_events;
    std::vector<fs::path> restarts;
    std::atomic<int> artifact_requests = 0;

private:
    UpdateServices services() {
        return UpdateServices{
            components,
            "0.1.1",
            state_,
            component_.get(),
            ServiceControl{[this] { service_events.push_back("stop"); }, [this] { service_events.push_back("start"); }},
            UpdateLimits{test_limit, test_limit}};
    }

    fs::path folder_;
    fs::path root_ = folder_ / "install";
    fs::path running_ = root_ / "velarin-0.1.1";
    fs::path release_ = folder_ / "release";
    SecretSeed seed_ = random_seed();
    ReleaseServer server_;
    std::unique_ptr<CurlTransport> transport_;
    TreeInstaller installer_{running_, [this](const fs::path& program) { restarts.push_back(program); }};
    std::unique_ptr<ReleaseUpdateComponent> component_;
    UpdateState state_;
};

class ReleaseUpdates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_GE(sodium_init(), 0);
        pki_ = make_temp_folder("velarin-update-pki");
        authority_ = std::make_unique<TestAuthority>(TestAuthority::make(pki_));
    }
    static void TearDownTestSuite() {
        authority_.reset();
        fs::remove_all(pki_);
    }
    static fs::path pki_;
    static std::unique_ptr<TestAuthority> authority_;
};
fs::path ReleaseUpdates::pki_;
std::unique_ptr<TestAuthority> ReleaseUpdates::authority_;

TEST_F(ReleaseUpdates, SignedReleaseIsFoundDownloadedVerifiedAndSwitchedTo) {
    UpdateRig rig(*authority_);
    rig.serve_release();
    rig.server().start();

    auto found = rig.check();
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found.value(), Json("0.2.0"));
    auto installed = rig.install();
    ASSERT_TRUE(installed.ok()) << installed.error();

    EXPECT_EQ(rig.current(), "velarin-0.2.0");
    EXPECT_EQ(files_under(rig.root() / "current"), files_under(rig.release()));
    EXPECT_EQ(fs::status(rig.root() / "current" / "velarin").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    // the running tree stays for a rollback; the download is gone; the new version takes over and starts the
    // service itself
    EXPECT_EQ(read_file(rig.root() / "velarin-0.1.1" / "velarin"), "#!/bin/sh\necho 0.1.1\n");
    EXPECT_TRUE(fs::is_empty(rig.root() / ".updates"));
    EXPECT_EQ(rig.service_events, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(rig.restarts, (std::vector<fs::path>{rig.root() / "current" / "velarin"}));
}

// Whoever serves the release files may change anything but what the release key signed: none of these installs
// anything, and none stops the service. Those decided by the manifest are refused before any download.
TEST_F(ReleaseUpdates, DowngradeAttemptsAreRefusedBeforeTheServiceStops) {
    struct Case {
        const char* name;
        std::function<void(UpdateRig&)> arrange;  // after the rig signed the 0.2.0 release
        std::string text;
        bool refused_by_check;  // else found, then refused while it downloads
    };
    const std::string old_release = "the old, correctly signed 0.1.0 archive";
    const Case cases[] = {
        {"an old signed release offered as newer",
         [&](UpdateRig& rig) {
             rig.archive = old_release;
             rig.manifest["platforms"]["linux-x86_64"] = rig.entry("0.1.0", "linux-x86_64", old_release);
         },
         signed_version_mismatch_text("0.1.0", "0.2.0"), true},
        {"the running version's release offered as newer",
         [](UpdateRig& rig) { rig.manifest["platforms"]["linux-x86_64"] = rig.entry("0.1.1", "linux-x86_64", "x"); },
         signed_version_mismatch_text("0.1.1", "0.2.0"), true},
        {"an entry signed for another platform",
         [](UpdateRig& rig) {
             rig.manifest["platforms"]["linux-x86_64"] = rig.entry("0.2.0", "windows-x86_64", rig.archive);
         },
         signed_for_other_platform_text("windows-x86_64"), true},
        {"a statement changed after signing",
         [](UpdateRig& rig) {
             Json& entry = rig.manifest["platforms"]["linux-x86_64"];
             entry["release"] = rig.entry("0.2.0", "linux-x86_64", "another artifact")["release"];
         },
         std::string(release_signature_invalid_text), true},
        {"an entry signed with another key",
         [](UpdateRig& rig) {
             rig.manifest["platforms"]["linux-x86_64"] = signed_entry(
                 rig.server().url("/velarin-0.2.0.tar.gz"), "0.2.0", "linux-x86_64", rig.archive, random_seed());
         },
         std::string(release_signature_invalid_text), true},
        {"an unsigned manifest", [](UpdateRig& rig) { rig.manifest["platforms"]["linux-x86_64"].erase("signature"); },
         std::string(manifest_invalid_text) + "champ « platforms.linux-x86_64.signature » manquant.", true},
        {"an old-format manifest, the artifact alone signed",
         [](UpdateRig& rig) {
             rig.manifest["platforms"]["linux-x86_64"] = {{"url", rig.server().url("/velarin-0.2.0.tar.gz")},
                                                          {"signature", std::string(86, 'A') + "=="},
                                                          {"size", rig.archive.size()}};
         },
         std::string(old_manifest_text), true},
        {"an artifact longer than the signed size", [](UpdateRig& rig) { rig.archive += '\0'; },
         std::string(oversize_text), false},
        {"an artifact shorter than the signed size", [](UpdateRig& rig) { rig.archive.pop_back(); },
         std::string(incomplete_text), false},
        {"a byte changed in the middle of the stream",
         [](UpdateRig& rig) { rig.archive[rig.archive.size() / 2] ^= 0x01; }, std::string(artifact_mismatch_text),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig(*authority_);
        c.arrange(rig);
        rig.serve_release();
        rig.server().start();
        auto found = rig.check();
        if (c.refused_by_check) {
            ASSERT_FALSE(found.ok());
            EXPECT_EQ(found.error(), c.text);
            EXPECT_EQ(rig.install().error(), check_first_text);
            EXPECT_EQ(rig.artifact_requests, 0);
        } else {
            ASSERT_TRUE(found.ok()) << found.error();
            ASSERT_EQ(found.value(), Json("0.2.0"));
            auto installed = rig.install();
            ASSERT_FALSE(installed.ok());
            EXPECT_EQ(installed.error(), c.text);
        }
        rig.expect_untouched();
    }
}

TEST_F(ReleaseUpdates, RefusedDownloadsInstallNothing) {
    struct Case {
        const char* name;
        std::function<void(UpdateRig&)> arrange;  // after the default routes, before the server starts
        std::string text;
    };
    const Case cases[] = {
        {"truncated download",
         [](UpdateRig& rig) {
             rig.server().routes().Get(
                 "/velarin-0.2.0.tar.gz", [&rig](const httplib::Request&, httplib::Response& response) {
                     response.set_content_provider(rig.archive.size(), "application/gzip",
                                                   [&rig](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                       if (offset > 0) return false;  // closes the connection
                                                       sink.write(rig.archive.data(), rig.archive.size() / 2);
                                                       return true;
                                                   });
                 });
         },
         std::string(incomplete_text)},
        {"artifact redirected to http",
         [](UpdateRig& rig) {
             rig.manifest["platforms"]["linux-x86_64"]["url"] = rig.server().url("/moved");
             rig.server().routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
                 response.set_redirect("http://127.0.0.1:9/velarin-0.2.0.tar.gz");
             });
         },
         std::string(https_only_text)},
        {"artifact missing",
         [](UpdateRig& rig) { rig.manifest["platforms"]["linux-x86_64"]["url"] = rig.server().url("/gone"); },
         http_status_text(404)},
        {"artifact stalls past the limit",
         [](UpdateRig& rig) {
             rig.server().routes().Get("/velarin-0.2.0.tar.gz",
                                       [&rig](const httplib::Request&, httplib::Response&) { rig.server().stall(); });
         },
         std::string(timeout_text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig(*authority_);
        c.arrange(rig);
        rig.serve_release();  // routes already set by the case come first
        rig.server().start();
        auto found = rig.check();
        ASSERT_TRUE(found.ok()) << found.error();
        ASSERT_EQ(found.value(), Json("0.2.0"));
        auto installed = rig.install();
        ASSERT_FALSE(installed.ok());
        EXPECT_EQ(installed.error(), c.text);
        rig.expect_untouched();
        // the update was dropped: another install needs another check
        EXPECT_EQ(rig.install().error(), check_first_text);
    }
}

TEST_F(ReleaseUpdates, RefusedChecksFindNothing) {
    struct Case {
        const char* name;
        std::function<void(UpdateRig&, ReleaseServer& plain)> arrange;
        std::string text;
        bool trust_test_authority = true;
    };
    const Case cases[] = {
        {"plain-http endpoint",
         [](UpdateRig& rig, ReleaseServer& plain) {
             rig.components["updater"]["endpoints"] = {plain.url("/latest.json")};
         },
         std::string(https_only_text)},
        {"https endpoint redirecting to http",
         [](UpdateRig& rig, ReleaseServer& plain) {
             rig.components["updater"]["endpoints"] = {rig.server().url("/moved")};
             rig.server().routes().Get("/moved", [&plain](const httplib::Request&, httplib::Response& response) {
                 response.set_redirect(plain.url("/latest.json"));
             });
         },
         std::string(https_only_text)},
        {"manifest stalls past the limit",
         [](UpdateRig& rig, ReleaseServer&) {
             rig.server().routes().Get("/latest.json",
                                       [&rig](const httplib::Request&, httplib::Response&) { rig.server().stall(); });
         },
         std::string(timeout_text)},
        {"manifest missing",
         [](UpdateRig& rig, ReleaseServer&) {
             rig.components["updater"]["endpoints"] = {rig.server().url("/nothing.json")};
         },
         http_status_text(404)},
        {"manifest without a version", [](UpdateRig& rig, ReleaseServer&) { rig.manifest.erase("version"); },
         std::string(manifest_invalid_text) + "champ « version » manquant."},
        {"server certificate from an authority the build does not trust", [](UpdateRig&, ReleaseServer&) {},
         std::string(secure_connection_text), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig(*authority_, c.trust_test_authority);
        ReleaseServer plain;
        plain.routes().Get("/latest.json", [&rig](const httplib::Request&, httplib::Response& response) {
            response.set_content(rig.manifest.dump(), "application/json");
        });
        c.arrange(rig, plain);
        rig.serve_release();
        plain.start();
        rig.server().start();
        auto found = rig.check();
        ASSERT_FALSE(found.ok());
        EXPECT_EQ(found.error(), c.text);
        EXPECT_EQ(rig.install().error(), check_first_text);
        rig.expect_untouched();
    }
}

TEST_F(ReleaseUpdates, EqualOlderOrForeignReleasesAreNoUpdate) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.1.1", "linux-x86_64"},      {"0.1.1+build.7", "linux-x86_64"}, {"0.1.0", "linux-x86_64"},
        {"0.1.1-rc.1", "linux-x86_64"}, {"0.0.9", "linux-x86_64"},         {"0.3.0", "windows-x86_64"},
    };
    for (const auto& [version, platform] : cases) {
        SCOPED_TRACE(std::string(version) + " " + platform);
        UpdateRig rig(*authority_);
        rig.manifest["version"] = version;
        if (std::string(platform) != "linux-x86_64") {
            rig.manifest["platforms"] = {{platform, rig.manifest["platforms"]["linux-x86_64"]}};
        }
        rig.serve_release();
        rig.server().start();
        auto found = rig.check();
        ASSERT_TRUE(found.ok()) << found.error();
        EXPECT_EQ(found.value(), Json(nullptr));
        EXPECT_EQ(rig.install(version).error(), check_first_text);
        rig.expect_untouched();
    }
}

TEST_F(ReleaseUpdates, FirstEndpointThatAnswersDecides) {
    UpdateRig rig(*authority_);
    rig.serve_release();
    rig.server().start();
    rig.components["updater"]["endpoints"] = {rig.server().url("/nothing.json"), rig.server().url("/latest.json")};
    auto found = rig.check();
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found.value(), Json("0.2.0"));
}

}  // namespace
}  // namespace velarin
