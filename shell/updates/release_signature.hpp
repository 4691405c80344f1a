#pragma once
// Release signatures: Ed25519 over the SHA-512 of the artifact (Ed25519ph), so an artifact is verified as it
// streams, never held whole in memory. Keys and signatures travel as standard base64.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "result.hpp"

namespace velarin {

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;
using SecretSeed = std::array<std::uint8_t, 32>;

// Fails when the text is not the base64 of exactly that many bytes.
Result<PublicKey> parse_public_key(std::string_view base64);
Result<Signature> parse_signature(std::string_view base64);
Result<SecretSeed> parse_secret_seed(std::string_view base64);
std::string to_base64(const std::uint8_t* bytes, std::size_t size);

// Hashes what it is given; the signature is checked once, at the end.
class StreamVerifier {
public:
    StreamVerifier();
    ~StreamVerifier();
    StreamVerifier(const StreamVerifier&) = delete;
    StreamVerifier& operator=(const StreamVerifier&) = delete;

    void update(const char* bytes, std::size_t size);
    bool verify(const Signature& signature, const PublicKey& key);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class StreamSigner {
public:
    explicit StreamSigner(const SecretSeed& seed);
    ~StreamSigner();
    StreamSigner(const StreamSigner&) = delete;
    StreamSigner& operator=(const StreamSigner&) = delete;

    void update(const char* bytes, std::size_t size);
    Signature finish();
    const PublicKey& public_key() const { return public_key_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    PublicKey public_key_{};
};

}  // namespace velarin
