// The release tool: makes a release key pair, signs the manifest's entries.
//   velarin-release keygen FILE   writes a new secret key to FILE (never overwritten, owner-only) and prints the
//                                 public key, the updater section's "pubkey"
//   velarin-release pubkey        prints the public key of the secret key in $VELARIN_RELEASE_KEY_FILE
//   velarin-release entry VERSION PLATFORM FILE URL
//                                 prints the manifest entry of FILE, served at URL, as the release VERSION for
//                                 PLATFORM: its release statement (version, platform, size, SHA-256) signed with
//                                 that key
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "json.hpp"
#include "release_manifest.hpp"
#include "release_signature.hpp"
#include "semver.hpp"

using namespace velarin;

namespace {

int stop(const std::string& text) {
    std::cerr << "velarin-release: " << text << "\n";
    return 1;
}

std::string base64(const auto& bytes) { return to_base64(bytes.data(), bytes.size()); }

Result<SecretSeed> read_secret() {
    const char* file_name = std::getenv("VELARIN_RELEASE_KEY_FILE");
    if (file_name == nullptr || *file_name == '\0') return fail("VELARIN_RELEASE_KEY_FILE names no key file");
    std::ifstream file(file_name);
    std::string text;
    if (!std::getline(file, text)) return fail(std::string("cannot read the key file ") + file_name);
    auto seed = parse_secret_seed(text);
    sodium_memzero(text.data(), text.size());
    if (!seed) return fail(std::string(file_name) + " holds no release key");
    return seed;
}

int keygen(const char* path) {
    SecretSeed seed;
    randombytes_buf(seed.data(), seed.size());
    const std::string text = base64(seed) + "\n";
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) return stop(std::string("cannot create ") + path + " (it must not exist yet)");
    const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(descriptor);
    if (!written) return stop(std::string("cannot write ") + path);
    std::cout << base64(public_key_of(seed)) << "\n";
    sodium_memzero(seed.data(), seed.size());
    return 0;
}

int entry(const std::string& version, const std::string& platform, const char* path, const std::string& url) {
    if (!parse_semver(version)) return stop(version + " is no semantic version");
    if (!is_https_address(url)) return stop(url + " is no https address");
    auto seed = read_secret();
    if (!seed) return stop(seed.error());
    std::ifstream file(path, std::ios::binary);
    if (!file) return stop(std::string("cannot read ") + path);
    ReleaseStatement statement{version, platform, 0, {}};
    Sha256Stream hash;
    std::vector<char> buffer(std::size_t{1024} * 1024);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hash.update(buffer.data(), static_cast<std::size_t>(file.gcount()));
        statement.size += static_cast<std::uint64_t>(file.gcount());
    }
    if (!file.eof()) return stop(std::string("cannot read ") + path);
    if (statement.size == 0) return stop(std::string(path) + " is empty");
    statement.sha256 = hash.finish();
    const std::string release = release_statement_text(statement);
    const Signature signature = sign_text(release, seed.value());
    sodium_memzero(seed.value().data(), seed.value().size());
    std::cout << Json{{"url", url}, {"release", release}, {"signature", base64(signature)}}.dump() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return stop("libsodium cannot start");
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 3) return keygen(argv[2]);
    if (command == "entry" && argc == 6) return entry(argv[2], argv[3], argv[4], argv[5]);
    if (command == "pubkey" && argc == 2) {
        auto seed = read_secret();
        if (!seed) return stop(seed.error());
        std::cout << base64(public_key_of(seed.value())) << "\n";
        return 0;
    }
    return stop("usage: velarin-release keygen FILE | pubkey | entry VERSION PLATFORM FILE URL");
}
