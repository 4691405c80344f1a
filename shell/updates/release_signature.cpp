/*
 * Makes and checks Ed25519 signatures over text, converts keys, signatures and hashes to and from
 * text, and hashes data piece by piece, with libsodium doing the cryptography and the base64. The
 * three base64 parsers share one decoder and differ in length and error wording. Signing and
 * deriving the public key both expand the seed into a short-lived key object that wipes its
 * secret. The streaming hash is set up by its constructor, fed by update and closed by finish, in
 * that order.
 */
#include "release_signature.hpp"

#include <sodium.h>

#include <cstdlib>

namespace velarin {

namespace {

// libsodium keeps its setup once per process; a repeated call is cheap and harmless.
void ensure_sodium() {
    // sodium_init returns 0 the first time, 1 when already set up and a negative value on failure,
    // so 1 must pass.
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
    // Because end is passed, libsodium leaves trailing characters for the caller to notice, hence
    // the comparison with the end of the input. Too many bytes fail in the call itself; too few
    // are caught by length, so 31 bytes do not pass for 32.
    if (!decoded || end != base64.data() + base64.size() || length != N) {
        return fail(std::string(what) + " n'est pas le base64 de " + std::to_string(N) + " octets.");
    }
    return bytes;
}

// The expanded secret key, wiped when it goes.
struct SecretKey {
    explicit SecretKey(const SecretSeed& seed) {
        ensure_sodium();
        crypto_sign_seed_keypair(public_key.data(), secret.data(), seed.data());
    }
    ~SecretKey() { sodium_memzero(secret.data(), secret.size()); }
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;

    PublicKey public_key{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
};

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64) {
    return decode<32>(base64, "La clé publique des mises à jour");
}
Result<Signature> parse_signature(std::string_view base64) { return decode<64>(base64, "La signature"); }
Result<SecretSeed> parse_secret_seed(std::string_view base64) { return decode<32>(base64, "La clé privée"); }

std::string to_base64(const std::uint8_t* bytes, std::size_t size) {
    ensure_sodium();
    // The macro counts the terminating zero: 32 bytes encode to 44 characters, so the size is 45
    // here and 44 after the resize.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

std::optional<Sha256> parse_sha256(std::string_view hex) {
    constexpr std::string_view digits = "0123456789abcdef";
    Sha256 hash{};
    if (hex.size() != hash.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < hash.size(); ++i) {
        const auto high = digits.find(hex[2 * i]);
        const auto low = digits.find(hex[2 * i + 1]);
        if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
        // "a3" gives 10 * 16 + 3 = 163; an uppercase "A3" was refused above, since digits holds
        // lowercase letters.
        hash[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return hash;
}

std::string to_hex(const Sha256& hash) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (const auto byte : hash) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0f];
    }
    return hex;
}

PublicKey public_key_of(const SecretSeed& seed) { return SecretKey(seed).public_key; }

Signature sign_text(std::string_view text, const SecretSeed& seed) {
    const SecretKey key(seed);
    Signature signature{};
    // The length output is skipped because a detached signature has a fixed 64 bytes. Building the
    // key has already initialised libsodium.
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         key.secret.data());
    return signature;
}

bool verify_text(std::string_view text, const Signature& signature, const PublicKey& key) {
    ensure_sodium();
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       text.size(), key.data()) == 0;
}

struct Sha256Stream::State {
    crypto_hash_sha256_state hash;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
    ensure_sodium();
    crypto_hash_sha256_init(&state_->hash);
}
// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(const char* bytes, std::size_t size) {
    crypto_hash_sha256_update(&state_->hash, reinterpret_cast<const unsigned char*>(bytes), size);
}

// Ends the hash state: call it once, after the last update.
Sha256 Sha256Stream::finish() {
    Sha256 hash{};
    crypto_hash_sha256_final(&state_->hash, hash.data());
    return hash;
}

}  // namespace velarin
