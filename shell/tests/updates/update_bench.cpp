// Figures of the update component, printed, never asserted:
//  - verification throughput of a 50 MB artifact (its SHA-256 while streaming, compared with the signed one), in
//    memory and as a download over loopback HTTPS to disk;
//  - the time from "Installer" (the install command) to the switched tree on Linux, for a release made of the
//    tree given as argument (the build's own velarin and desktop-service/) or a small one, including the run of
//    the new program that answers its version.
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "curl_transport.hpp"
#include "release_manifest.hpp"
#include "release_server.hpp"
#include "release_updates.hpp"
#include "tree_installer.hpp"
#include "updates.hpp"

using namespace velarin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t artifact_bytes = std::size_t{50} * 1000 * 1000;
constexpr std::size_t chunk = std::size_t{64} * 1024;  // about what a transfer hands over at a time

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double best_of(int runs, auto work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

Sha256 sha256_of(const std::string& bytes) {
    Sha256Stream hash;
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        hash.update(bytes.data() + at, std::min(chunk, bytes.size() - at));
    return hash.finish();
}

// What the program in `tree` answers to --version, without its line end.
std::string version_of(const fs::path& tree) {
    std::string answer;
    if (FILE* out = ::popen(("'" + (tree / "velarin").string() + "' --version").c_str(), "r")) {
        char line[64];
        if (std::fgets(line, sizeof(line), out) != nullptr) answer = line;
        ::pclose(out);
    }
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

fs::path temp_folder() {
    std::string pattern = (fs::temp_directory_path() / "velarin-update-bench-XXXXXX").string();
    return mkdtemp(pattern.data());
}

}  // namespace

// An exception that reaches main ends the process through std::terminate, which reports it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    const fs::path folder = temp_folder();
    SecretSeed seed;
    randombytes_buf(seed.data(), seed.size());
    const PublicKey key = public_key_of(seed);

    std::string artifact(artifact_bytes, '\0');
    randombytes_buf(artifact.data(), artifact.size());
    const Sha256 signed_hash = sha256_of(artifact);

    bool verified = false;
    const double verify = best_of(3, [&] { verified = sha256_of(artifact) == signed_hash; });
    const double megabytes = static_cast<double>(artifact_bytes) / 1e6;
    std::printf("update: 50 MB in memory, 64 KiB pieces, best of 3: SHA-256 verification %.0f MB/s (%s)\n",
                megabytes / verify, verified ? "verified" : "NOT VERIFIED");

    // the same artifact downloaded over loopback HTTPS, written to disk and verified
    const auto authority = testing::TestAuthority::make(folder / "pki");
    testing::ReleaseServer server(&authority);
    std::string release_archive;
    server.routes().Get("/artifact", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(artifact, "application/octet-stream");
    });
    server.routes().Get("/release.tar.gz", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(release_archive, "application/gzip");
    });
    std::string manifest;
    server.routes().Get("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(manifest, "application/json");
    });
    server.start();
    auto transport = CurlTransport::create_trusting(authority.authority());
    if (!transport) return 1;

    const fs::path root = folder / "install";
    fs::create_directories(root / "velarin-0.0.1");
    fs::create_directory_symlink("velarin-0.0.1", root / "current");
    TreeInstaller installer(root / "velarin-0.0.1", [](const fs::path&) {});

    {
        const auto start = Clock::now();
        Sha256Stream hash;
        std::ofstream file(folder / "artifact", std::ios::binary);
        auto got = transport.value()->get(server.url("/artifact"), std::chrono::seconds(600),
                                          [&](const char* bytes, std::size_t size) -> Result<void> {
                                              hash.update(bytes, size);
                                              file.write(bytes, static_cast<std::streamsize>(size));
                                              return {};
                                          });
        file.close();
        const bool ok = got && hash.finish() == signed_hash;
        std::printf("update: 50 MB downloaded over loopback HTTPS to disk while verifying: %.0f MB/s (%s)\n",
                    megabytes / seconds_since(start), ok ? "verified" : "FAILED");
        fs::remove(folder / "artifact");
    }

    // a release of the given tree (or a small one), from the install command to the switched tree
    const fs::path tree = argc > 1 ? fs::path(argv[1]) : folder / "small-tree";
    if (argc <= 1) {
        fs::create_directories(tree);
        std::ofstream(tree / "velarin") << "#!/bin/sh\necho 0.1.1\n";
        fs::permissions(tree / "velarin", fs::perms(0755));
    }
    const std::string command = "tar -czf '" + (folder / "release.tar.gz").string() + "' -C '" + tree.string() +
                                "' velarin desktop-service 2>/dev/null || tar -czf '" +
                                (folder / "release.tar.gz").string() + "' -C '" + tree.string() + "' velarin";
    if (std::system(command.c_str()) != 0) return 1;
    release_archive = read_file(folder / "release.tar.gz");
    const std::string version = version_of(tree);
    const std::string release =
        release_statement_text({version, "linux-x86_64", release_archive.size(), sha256_of(release_archive)});
    const Signature signature = sign_text(release, seed);
    manifest = Json{{"version", version},
                    {"pub_date", "2026-12-13T10:00:00Z"},
                    {"notes", ""},
                    {"platforms",
                     {{"linux-x86_64",
                       {{"url", server.url("/release.tar.gz")},
                        {"release", release},
                        {"signature", to_base64(signature.data(), signature.size())}}}}}}
                   .dump();
    ReleaseUpdateComponent component(*transport.value(), installer, "linux-x86_64", "0.0.1");
    const Json components = {
        {"updater", {{"pubkey", to_base64(key.data(), key.size())}, {"endpoints", {server.url("/latest.json")}}}}};
    UpdateState state;
    UpdateServices services{components, "0.0.1", state, &component, ServiceControl{[] {}, [] {}}, UpdateLimits{}};
    if (!check_update(services, "main")) return 1;
    const auto start = Clock::now();
    auto installed = install_update(services, "main", version);
    const double install = seconds_since(start);
    const bool switched = installed && fs::read_symlink(root / "current") == "velarin-" + version;
    std::printf(
        "update: \"Installer\" to the switched tree (download, verification, unpacking, version answer, switch; no "
        "service to stop), %.1f MB release (%s): %.0f ms (%s)\n",
        static_cast<double>(release_archive.size()) / 1e6, argc > 1 ? "the build's tree" : "small tree", install * 1000,
        switched ? "switched" : (installed ? "NOT SWITCHED" : installed.error().c_str()));
    fs::remove_all(folder);
    return 0;
}
