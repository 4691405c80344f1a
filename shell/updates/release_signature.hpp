#pragma once
// Release signatures: Ed25519 over the release statement (the signed part of a manifest entry), and the SHA-256
// that the statement pins the artifact to, computed as the artifact streams. Keys and signatures travel as
// standard base64, hashes as lowercase hexadecimal.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace velarin {

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;
using SecretSeed = std::array<std::uint8_t, 32>;
using Sha256 = std::array<std::uint8_t, 32>;

// Fails when the text is not the base64 of exactly that many bytes.
Result<PublicKey> parse_public_key(std::string_view base64);
Result<Signature> parse_signature(std::string_view base64);
Result<SecretSeed> parse_secret_seed(std::string_view base64);
std::string to_base64(const std::uint8_t* bytes, std::size_t size);

// 64 lowercase hexadecimal digits, nothing else.
std::optional<Sha256> parse_sha256(std::string_view hex);
std::string to_hex(const Sha256& hash);

PublicKey public_key_of(const SecretSeed& seed);
Signature sign_text(std::string_view text, const SecretSeed& seed);
bool verify_text(std::string_view text, const Signature& signature, const PublicKey& key);

class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void update(const char* bytes, std::size_t size);
    Sha256 finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velarin
