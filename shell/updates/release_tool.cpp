// The release tool: makes a release key pair, signs artifacts for the manifest.
//   velarin-release keygen FILE   writes a new secret key to FILE (never overwritten, owner-only) and prints the
//                                 public key, the updater section's "pubkey"
//   velarin-release pubkey        prints the public key of the secret key in $VELARIN_RELEASE_KEY_FILE
//   velarin-release sign FILE     prints the signature of FILE with that key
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

#include "release_signature.hpp"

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
    std::cout << base64(StreamSigner(seed).public_key()) << "\n";
    sodium_memzero(seed.data(), seed.size());
    return 0;
}

int sign(const char* path) {
    auto seed = read_secret();
    if (!seed) return stop(seed.error());
    StreamSigner signer(seed.value());
    sodium_memzero(seed.value().data(), seed.value().size());
    std::ifstream file(path, std::ios::binary);
    if (!file) return stop(std::string("cannot read ") + path);
    std::vector<char> buffer(std::size_t{1024} * 1024);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        signer.update(buffer.data(), static_cast<std::size_t>(file.gcount()));
    }
    if (!file.eof()) return stop(std::string("cannot read ") + path);
    std::cout << base64(signer.finish()) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return stop("libsodium cannot start");
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 3) return keygen(argv[2]);
    if (command == "sign" && argc == 3) return sign(argv[2]);
    if (command == "pubkey" && argc == 2) {
        auto seed = read_secret();
        if (!seed) return stop(seed.error());
        std::cout << base64(StreamSigner(seed.value()).public_key()) << "\n";
        return 0;
    }
    return stop("usage: velarin-release keygen FILE | pubkey | sign FILE");
}
