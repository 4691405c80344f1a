// Figures of the update component, printed, never asserted:
//  - verification throughput of a 50 MB artifact (Ed25519ph: SHA-512 while streaming, one signature check)
//    beside plain SHA-512 hashing of the same bytes, in memory and as a download over loopback HTTPS to disk;
//  - the time from "Installer" (the install command) to the switched tree on Linux, for a release made of the
//    tree given as argument (the build's own velarin and desktop-service/) or a small one.
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "curl_transport.hpp"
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

std::string sign(const std::string& bytes, const SecretSeed& seed) {
    StreamSigner signer(seed);
    signer.update(bytes.data(), bytes.size());
    auto signature = signer.finish();
    return to_base64(signature.data(), signature.size());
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
    StreamSigner signer(seed);
    const PublicKey key = signer.public_key();

    std::string artifact(artifact_bytes, '\0');
    randombytes_buf(artifact.data(), artifact.size());
    const std::string signature_text = sign(artifact, seed);
    const Signature signature = parse_signature(signature_text).value();

    const double hash = best_of(3, [&] {
        crypto_hash_sha512_state state;
        crypto_hash_sha512_init(&state);
        for (std::size_t at = 0; at < artifact.size(); at += chunk) {
            crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(artifact.data() + at),
                                      std::min(chunk, artifact.size() - at));
        }
        unsigned char digest[crypto_hash_sha512_BYTES];
        crypto_hash_sha512_final(&state, digest);
    });
    bool verified = false;
    const double verify = best_of(3, [&] {
        StreamVerifier verifier;
        for (std::size_t at = 0; at < artifact.size(); at += chunk) {
            verifier.update(artifact.data() + at, std::min(chunk, artifact.size() - at));
        }
        verified = verifier.verify(signature, key);
    });
    const double megabytes = static_cast<double>(artifact_bytes) / 1e6;
    std::printf(
        "update: 50 MB in memory, 64 KiB pieces, best of 3: SHA-512 %.0f MB/s, Ed25519ph verification "
        "%.0f MB/s (%s)\n",
        megabytes / hash, megabytes / verify, verified ? "verified" : "NOT VERIFIED");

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
    fs::create_directories(root / "velarin-0.1.1");
    fs::create_directory_symlink("velarin-0.1.1", root / "current");
    TreeInstaller installer(root / "velarin-0.1.1");

    {
        const auto start = Clock::now();
        StreamVerifier verifier;
        std::ofstream file(folder / "artifact", std::ios::binary);
        auto got = transport.value()->get(server.url("/artifact"), std::chrono::seconds(600),
                                          [&](const char* bytes, std::size_t size) -> Result<void> {
                                              verifier.update(bytes, size);
                                              file.write(bytes, static_cast<std::streamsize>(size));
                                              return {};
                                          });
        file.close();
        const bool ok = got && verifier.verify(signature, key);
        std::printf("update: 50 MB downloaded over loopback HTTPS to disk while verifying: %.0f MB/s (%s)\n",
                    megabytes / seconds_since(start), ok ? "verified" : "FAILED");
        fs::remove(folder / "artifact");
    }

    // a release of the given tree (or a small one), from the install command to the switched tree
    const fs::path tree = argc > 1 ? fs::path(argv[1]) : folder / "small-tree";
    if (argc <= 1) {
        fs::create_directories(tree);
        std::ofstream(tree / "velarin") << "#!/bin/sh\n";
        fs::permissions(tree / "velarin", fs::perms(0755));
    }
    const std::string command = "tar -czf '" + (folder / "release.tar.gz").string() + "' -C '" + tree.string() +
                                "' velarin desktop-service 2>/dev/null || tar -czf '" +
                                (folder / "release.tar.gz").string() + "' -C '" + tree.string() + "' velarin";
    if (std::system(command.c_str()) != 0) return 1;
    release_archive = read_file(folder / "release.tar.gz");
    manifest = Json{{"version", "0.2.0"},
                    {"pub_date", "2026-12-13T10:00:00Z"},
                    {"notes", ""},
                    {"platforms",
                     {{"linux-x86_64",
                       {{"url", server.url("/release.tar.gz")},
                        {"signature", sign(release_archive, seed)},
                        {"size", release_archive.size()}}}}}}
                   .dump();
    ReleaseUpdateComponent component(*transport.value(), installer, "linux-x86_64", "0.1.1");
    const Json components = {
        {"updater", {{"pubkey", to_base64(key.data(), key.size())}, {"endpoints", {server.url("/latest.json")}}}}};
    UpdateState state;
    UpdateServices services{components, "0.1.1", state, &component, ServiceControl{[] {}, [] {}}, UpdateLimits{}};
    if (!check_update(services, "main")) return 1;
    const auto start = Clock::now();
    auto installed = install_update(services, "main", "0.2.0");
    const double install = seconds_since(start);
    const bool switched = installed && fs::read_symlink(root / "current") == "velarin-0.2.0";
    std::printf(
        "update: \"Installer\" to the switched tree (download, verification, unpacking, switch; no "
        "service to stop), %.1f MB release (%s): %.0f ms (%s)\n",
        static_cast<double>(release_archive.size()) / 1e6, argc > 1 ? "the build's tree" : "small tree", install * 1000,
        switched ? "switched" : (installed ? "NOT SWITCHED" : installed.error().c_str()));
    fs::remove_all(folder);
    return 0;
}
