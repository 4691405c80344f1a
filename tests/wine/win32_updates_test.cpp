// The Windows side of the update component under Wine: libsodium.dll loaded lazily, our verification, the
// installer started silently, WinHTTP refusing what is not https. Wine cannot be told to trust a test certificate
// authority, so the release flow runs behind the transport seam with a transport that serves bytes from memory.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "installer_launcher.hpp"
#include "release_manifest.hpp"
#include "release_signature.hpp"
#include "release_updates.hpp"
#include "signed_entry.hpp"
#include "update_texts.hpp"
#include "updates.hpp"
#include "win32_text.hpp"
#include "win32_updates.hpp"
#include "winhttp_transport.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;

// Gives the folder of the running test executable, because a null module handle means the
// process's own file. The tests look there for fake_installer.exe and libsodium.dll, whatever the
// current directory is.
fs::path own_folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// Binary mode keeps CR LF pairs and 0x1A bytes as they are, which matters for the installer's
// bytes. A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits for the file the fake installer writes.
std::optional<std::string> installer_arguments(const fs::path& folder) {
    // The installer runs as a separate process, so the test polls: 200 tries of 50 ms wait about
    // 10 seconds before giving up.
    for (int i = 0; i < 200; ++i) {
        if (fs::exists(folder / "installer-ran.txt")) {
            // The file exists as soon as it is created, possibly before its text is written, so
            // the writer gets 50 ms more.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return read_file(folder / "installer-ran.txt");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Compared with an expected "/S", an empty optional fails the test instead of letting it hang.
    return std::nullopt;
}

// Serves whole files from a map keyed by the exact URL. An unknown URL fails with the text for
// status 404. A known one reaches the receiver in a single call, and the receiver's own result is
// returned, so a refusal there ends the transfer as a failure. The timeout is ignored.
class ServedBytes final : public UpdateTransport {
public:
    std::map<std::string, std::string> files;
    Result<void> get(const std::string& url, std::chrono::milliseconds, const Receiver& receive) override {
        auto found = files.find(url);
        if (found == files.end()) return fail(http_status_text(404));
        return receive(found->second.data(), found->second.size());
    }
};

// Repeats one byte through the seed, so a number names a reproducible key pair: seed_of(1) gives
// the same keys wherever it is called, and seed_of(2) plays a different signer.
SecretSeed seed_of(unsigned char value) {
    SecretSeed seed;
    seed.fill(value);
    return seed;
}

using test_release::signed_entry;

// Gives a test its temporary folder and the fake installer's bytes. The process id in the folder's
// name keeps parallel runs apart, while tests of one process use the same path one after another.
class Win32Updates : public ::testing::Test {
protected:
    Win32Updates() {
        fs::create_directories(folder_);
        installer_bytes_ = read_file(own_folder() / "fake_installer.exe");
    }
    // an installer just started may still hold its file: what cannot be removed yet stays in the temp folder
    ~Win32Updates() override {
        // The error_code overload reports a failed removal through this variable instead of
        // throwing, which a destructor must not do.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_ = fs::temp_directory_path() / ("velarin-win32-updates-" + std::to_string(GetCurrentProcessId()));
    std::string installer_bytes_;
};

TEST_F(Win32Updates, SignaturesAndHashesThroughTheLazilyLoadedLibrary) {
    ASSERT_NE(LoadLibraryW((own_folder() / L"libsodium.dll").c_str()), nullptr);
    const std::string statement = R"({"platform":"windows-x86_64","version":"0.2.0"})";
    const Signature signature = sign_text(statement, seed_of(1));
    EXPECT_TRUE(verify_text(statement, signature, public_key_of(seed_of(1))));
    // Signature and statement still match here and the key alone differs; the next check keeps the
    // key and changes one digit of the version.
    EXPECT_FALSE(verify_text(statement, signature, public_key_of(seed_of(2))));
    EXPECT_FALSE(
        verify_text(R"({"platform":"windows-x86_64","version":"0.2.1"})", signature, public_key_of(seed_of(1))));
    // the SHA-256 of "abc", read piece by piece
    Sha256Stream hash;
    hash.update("a", 1);
    hash.update("bc", 2);
    EXPECT_EQ(to_hex(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(Win32Updates, InstallerStartsSilentlyThenTheProcessEnds) {
    bool ended = false;
    // The callback takes the place of ending the process, so the test survives the installation
    // and can see that the end was requested.
    InstallerLauncher launcher(folder_ / "downloads", [&] { ended = true; });
    auto path = launcher.download_path("0.2.0");
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(path.value(), folder_ / "downloads" / "velarin-setup-0.2.0.exe");
    // The temporary stream closes at the end of this statement. That must happen before install,
    // since Windows does not start an executable that is still open for writing. The stream
    // creates no folder either, so "downloads" has to exist by now.
    std::ofstream(path.value(), std::ios::binary) << installer_bytes_;
    ASSERT_TRUE(launcher.install(path.value(), "0.2.0").ok());
    EXPECT_TRUE(ended);
    EXPECT_EQ(installer_arguments(folder_ / "downloads"), std::optional<std::string>("/S"));

    // Cleared so that the failed start below can show that it does not end the process.
    ended = false;
    auto missing = launcher.install(folder_ / "downloads" / "absent.exe", "0.2.0");
    ASSERT_FALSE(missing.ok());
    // rfind with position 0 tests for a prefix; what follows the parenthesis is the cause and is
    // left open.
    EXPECT_EQ(missing.error().rfind("Impossible de lancer l'installateur de la mise à jour (", 0), 0u)
        << missing.error();
    EXPECT_FALSE(ended);
}

TEST_F(Win32Updates, SignedReleaseReachesTheInstallerAndOthersNever) {
    ASSERT_NE(LoadLibraryW((own_folder() / L"libsodium.dll").c_str()), nullptr);
    const std::string artifact_url = "https://releases.invalid/velarin-setup-0.2.0.exe";
    struct Case {
        const char* name;
        // The component below trusts the key of seed 1, so any other value makes a release signed
        // by a stranger.
        unsigned char signing_seed;
        bool flip;
        std::string text;  // empty: installed
    };
    const Case cases[] = {{"signed", 1, false, ""},
                          {"one flipped byte", 1, true, std::string(artifact_mismatch_text)},
                          {"another key", 2, false, std::string(release_signature_invalid_text)}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a shared folder, the installer-ran.txt left by the first case would break the later
        // check that nothing ran.
        const fs::path downloads = folder_ / ("downloads-" + std::to_string(index++));
        ServedBytes transport;
        std::string served = installer_bytes_;
        // Flipping one bit in the middle keeps the length, so the content alone gives the change
        // away. The manifest entry is still signed over the unchanged bytes, which makes the
        // download the failing step and not the check.
        if (c.flip) served[served.size() / 2] ^= 0x01;
        transport.files[artifact_url] = served;
        transport.files["https://releases.invalid/latest.json"] = Json{
            {"version", "0.2.0"},
            {"pub_date", "2026-12-13T10:00:00Z"},
            {"notes", ""},
            {"platforms",
             {{"windows-x86_64",
               signed_entry(artifact_url, "0.2.0", "windows-x86_64", installer_bytes_,
                            seed_of(c.signing_seed))}}}}.dump();
        bool ended = false;
        InstallerLauncher launcher(downloads, [&] { ended = true; });
        ReleaseUpdateComponent component(transport, launcher, "windows-x86_64", "0.1.1");
        const PublicKey key = public_key_of(seed_of(1));
        const Json components = {
            {"updater",
             {{"pubkey", to_base64(key.data(), key.size())}, {"endpoints", {"https://releases.invalid/latest.json"}}}}};
        UpdateState state;
        std::vector<std::string> service;
        // The service callbacks record their calls in order, which lets the cases tell whether the
        // service was touched and what came first.
        UpdateServices services{components,
                                "0.1.1",
                                state,
                                &component,
                                ServiceControl{[&] { service.push_back("stop"); }, [&] { service.push_back("start"); }},
                                UpdateLimits{}};
        auto found = check_update(services, "main");
        // The wrong key is found while checking, so this case never reaches install_update.
        if (c.signing_seed != 1) {
            // refused before anything is downloaded
            ASSERT_FALSE(found.ok());
            EXPECT_EQ(found.error(), c.text);
            EXPECT_FALSE(fs::exists(downloads / "velarin-setup-0.2.0.exe"));
            continue;
        }
        ASSERT_TRUE(found.ok()) << found.error();
        ASSERT_EQ(found.value(), Json("0.2.0"));
        auto installed = install_update(services, "main", "0.2.0");
        if (c.text.empty()) {
            ASSERT_TRUE(installed.ok()) << installed.error();
            EXPECT_TRUE(ended);
            EXPECT_EQ(installer_arguments(downloads), std::optional<std::string>("/S"));
            EXPECT_EQ(service.front(), "stop");
        } else {
            ASSERT_FALSE(installed.ok());
            EXPECT_EQ(installed.error(), c.text);
            EXPECT_FALSE(ended);
            // The mismatch must be found before the service is stopped: a bad download leaves it
            // running.
            EXPECT_TRUE(service.empty());
            EXPECT_FALSE(fs::exists(downloads / "installer-ran.txt"));
            EXPECT_FALSE(fs::exists(downloads / "velarin-setup-0.2.0.exe"));
        }
    }
}

TEST_F(Win32Updates, WinHttpRefusesWhatIsNotHttps) {
    auto transport = WinHttpTransport::create();
    ASSERT_TRUE(transport.ok()) << transport.error();
    auto nothing = [](const char*, std::size_t) { return Result<void>(); };
    // The http URL has the same closed port as the https one further down. Getting https_only_text
    // here and unreachable_text there shows that the scheme is refused before a connection is
    // tried. The last URL has no scheme at all.
    for (const char* url : {"http://127.0.0.1:9/latest.json", "ftp://127.0.0.1/latest.json", "latest.json"}) {
        auto got = transport.value()->get(url, std::chrono::seconds(2), nothing);
        ASSERT_FALSE(got.ok()) << url;
        EXPECT_EQ(got.error(), https_only_text) << url;
    }
    // nothing listens on this loopback port
    auto closed = transport.value()->get("https://127.0.0.1:9/latest.json", std::chrono::seconds(2), nothing);
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error(), unreachable_text);
}

TEST_F(Win32Updates, InstallersDownloadedBeforeGoAtTheNextStart) {
    const fs::path downloads = folder_ / "downloads";
    fs::create_directories(downloads);
    // One installer of the running version, one older, and a file that is not an installer and has
    // to stay.
    for (const char* name : {"velarin-setup-0.2.0.exe", "velarin-setup-0.1.9.exe", "notes.txt"}) {
        std::ofstream(downloads / name) << "x";
    }
    // Making the component is what clears the folder; no check or installation is needed.
    auto component = make_windows_update_component(folder_, downloads, "0.2.0");
    ASSERT_TRUE(component.ok()) << component.error();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(downloads)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
}

TEST_F(Win32Updates, ComponentWithoutTheLibraryRefusesChecksWithAText) {
    // a folder without libsodium.dll
    auto component = make_windows_update_component(folder_, folder_ / "downloads", "0.1.1");
    // Creation succeeds without the library, and the failure appears once a checker is asked for.
    ASSERT_TRUE(component.ok()) << component.error();
    // 43 characters and one "=" are 44 base64 characters, which decode to 32 bytes, the length of
    // a libsodium signing public key.
    const Json section = {{"pubkey", std::string(43, 'A') + "="}, {"endpoints", {"https://127.0.0.1:9/l"}}};
    auto checker = component.value()->make_checker(section, UpdateSettings{});
    ASSERT_FALSE(checker.ok());
    EXPECT_EQ(checker.error(), signatures_unavailable_text);
}

}  // namespace
}  // namespace velarin
