#include "release_signature.hpp"

#include <sodium.h>

#include <cstdlib>

namespace velarin {

namespace {

// libsodium keeps its setup once per process; a repeated call is cheap and harmless.
void ensure_sodium() {
    if (sodium_init() < 0) std::abort();
}

template <std::size_t N>
Result<std::array<std::uint8_t, N>> decode(std::string_view base64, const char* what) {
    ensure_sodium();
    std::array<std::uint8_t, N> bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    const bool decoded = sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &length,
                                           &end, sodium_base64_VARIANT_ORIGINAL) == 0;
    if (!decoded || end != base64.data() + base64.size() || length != N) {
        return fail(std::string(what) + " n'est pas le base64 de " + std::to_string(N) + " octets.");
    }
    return bytes;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64) {
    return decode<32>(base64, "La clé publique des mises à jour");
}
Result<Signature> parse_signature(std::string_view base64) { return decode<64>(base64, "La signature"); }
Result<SecretSeed> parse_secret_seed(std::string_view base64) { return decode<32>(base64, "La clé privée"); }

std::string to_base64(const std::uint8_t* bytes, std::size_t size) {
    ensure_sodium();
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

struct StreamVerifier::State {
    crypto_sign_state sign;
};

StreamVerifier::StreamVerifier() : state_(std::make_unique<State>()) {
    ensure_sodium();
    crypto_sign_init(&state_->sign);
}
StreamVerifier::~StreamVerifier() = default;

void StreamVerifier::update(const char* bytes, std::size_t size) {
    crypto_sign_update(&state_->sign, reinterpret_cast<const unsigned char*>(bytes), size);
}

bool StreamVerifier::verify(const Signature& signature, const PublicKey& key) {
    return crypto_sign_final_verify(&state_->sign, signature.data(), key.data()) == 0;
}

struct StreamSigner::State {
    crypto_sign_state sign;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret;
    ~State() { sodium_memzero(secret.data(), secret.size()); }
};

StreamSigner::StreamSigner(const SecretSeed& seed) : state_(std::make_unique<State>()) {
    ensure_sodium();
    crypto_sign_seed_keypair(public_key_.data(), state_->secret.data(), seed.data());
    crypto_sign_init(&state_->sign);
}
StreamSigner::~StreamSigner() = default;

void StreamSigner::update(const char* bytes, std::size_t size) {
    crypto_sign_update(&state_->sign, reinterpret_cast<const unsigned char*>(bytes), size);
}

Signature StreamSigner::finish() {
    Signature signature{};
    crypto_sign_final_create(&state_->sign, signature.data(), nullptr, state_->secret.data());
    return signature;
}

}  // namespace velarin
