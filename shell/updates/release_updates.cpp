/*
 * Finds a newer release and installs it. make_checker validates the updater section and builds a
 * checker; check asks the endpoints in order and turns a signed manifest entry into an Update
 * holding the address, size and hash of the artifact. download_and_install then takes that Update,
 * streams the artifact to disk against the size and hash, and passes the file to the installer.
 * The signature is checked in the first step and not again in the second, so the Update must come
 * from check.
 */
#include "release_updates.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "release_manifest.hpp"
#include "semver.hpp"
#include "update_texts.hpp"

namespace velarin {

namespace {

// Keeps references to the transport and the installer, which must outlive it; the other settings
// are its own copies.
class ReleaseChecker final : public UpdateChecker {
public:
    ReleaseChecker(UpdateTransport& transport, UpdateInstaller& installer, std::string platform, SemVer running,
                   PublicKey key, std::vector<std::string> endpoints, UpdateSettings settings)
        : transport_(transport),
          installer_(installer),
          platform_(std::move(platform)),
          running_(std::move(running)),
          key_(key),
          endpoints_(std::move(endpoints)),
          settings_(std::move(settings)) {}

    Result<std::optional<Update>> check() override {
        // This value would be returned for an empty list, which make_checker refuses beforehand.
        Result<std::optional<Update>> outcome = fail(std::string(endpoints_invalid_text));
        // the first endpoint that serves a valid manifest decides
        for (const auto& endpoint : endpoints_) {
            outcome = check_endpoint(endpoint);
            // A result without an update is a success too and ends the search, so "nothing newer"
            // from the first endpoint hides the second. A failure moves on, and if all of them
            // fail the caller gets the last one's error.
            if (outcome) return outcome;
        }
        return outcome;
    }

    Result<void> download_and_install(const Update& update) override {
        auto path = installer_.download_path(update.version);
        if (!path) return fail(path.error());
        auto downloaded = download_verified(update, path.value());
        if (!downloaded) {
            // The error code selects the overload of remove that does not throw, so a failed
            // cleanup cannot replace the download's own error.
            std::error_code ignored;
            std::filesystem::remove(path.value(), ignored);
            return downloaded;
        }
        // Runs after verification, so a failed download leaves whatever the hook would stop
        // untouched. The test is needed because calling an empty std::function throws.
        if (settings_.before_install) settings_.before_install();
        auto installed = installer_.install(path.value(), update.version);
        std::error_code ignored;
        // Removed whether or not the install worked, and before hand_over, which may end the
        // process.
        std::filesystem::remove(path.value(), ignored);
        if (installed) installer_.hand_over();
        return installed;
    }

private:
    Result<std::optional<Update>> check_endpoint(const std::string& endpoint) {
        if (!is_https_address(endpoint)) return fail(std::string(https_only_text));
        std::string body;
        auto fetched = transport_.get(endpoint, settings_.check_limit, [&](const char* bytes, std::size_t size) {
            // Tested before appending, so body stays within the limit; a manifest of exactly
            // 1048576 bytes still passes.
            if (body.size() + size > manifest_byte_limit)
                return Result<void>(fail(std::string(manifest_too_large_text)));
            body.append(bytes, size);
            return Result<void>();
        });
        if (!fetched) return fail(fetched.error());
        auto manifest = parse_release_manifest(body);
        if (!manifest) return fail(manifest.error());
        // Equal precedence is no update either: running 1.4.0 is offered nothing by another 1.4.0,
        // while 1.4.1 goes on to the signature check.
        if (manifest.value().semver <= running_) return std::optional<Update>();
        auto entry = manifest.value().platforms.find(platform_);
        // a release that does not serve this platform is no update for it
        if (entry == manifest.value().platforms.end()) return std::optional<Update>();
        auto artifact = signed_artifact(manifest.value().version, entry->second);
        if (!artifact) return fail(artifact.error());
        Update update;
        update.version = manifest.value().version;
        update.artifact = std::move(artifact.value());
        return std::optional<Update>(std::move(update));
    }

    // What the release key says about the offered release. The signed version must be the offered one, which is
    // newer than the running version: an old release, however well signed, cannot pass for a new one.
    Result<ReleaseArtifact> signed_artifact(const std::string& offered_version, const ManifestEntry& entry) {
        // The signature covers the exact text of the release field, so it is checked on that text
        // before anything is parsed out of it.
        if (!verify_text(entry.release, entry.signature, key_)) {
            return fail(std::string(release_signature_invalid_text));
        }
        auto statement = parse_release_statement(entry.release, "platforms." + platform_ + ".release");
        if (!statement) return fail(statement.error());
        // A genuine statement for another platform, filed under this one's key in the manifest,
        // would pass the signature check and offer the wrong artifact.
        if (statement.value().platform != platform_) {
            return fail(signed_for_other_platform_text(statement.value().platform));
        }
        // Compares the text, not the precedence: 1.2.0+a and 1.2.0+b rank equal but are refused
        // here.
        if (statement.value().version != offered_version) {
            return fail(signed_version_mismatch_text(statement.value().version, offered_version));
        }
        // The address comes from the entry, outside the signed text; the signed size and hash are
        // what tie the downloaded bytes to the release.
        return ReleaseArtifact{entry.url, statement.value().size, statement.value().sha256};
    }

    // Streams the artifact to the file while hashing it, never past the signed size; the file is complete and is
    // the signed one when this succeeds.
    Result<void> download_verified(const Update& update, const std::filesystem::path& path) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file) return fail("Impossible d'enregistrer la mise à jour dans " + path.string() + ".");
        Sha256Stream hash;
        std::uint64_t received = 0;
        auto fetched = transport_.get(
            update.artifact.url, update.download_limit, [&](const char* bytes, std::size_t size) -> Result<void> {
                // Refuses the piece before counting, hashing or writing it: with a signed size of
                // 100 and 90 received, a piece of 20 makes 110 and stops the transfer.
                if (received + size > update.artifact.size) {
                    return fail(std::string(oversize_text));
                }
                received += size;
                hash.update(bytes, size);
                if (!file.write(bytes, static_cast<std::streamsize>(size))) {
                    return fail("Impossible d'enregistrer la mise à jour dans " + path.string() + ".");
                }
                return {};
            });
        if (!fetched) return fetched;
        // Closing flushes the buffered bytes, so a full disk may show only now; the stream is
        // therefore tested after the close.
        file.close();
        if (!file) return fail("Impossible d'enregistrer la mise à jour dans " + path.string() + ".");
        // Catches a transfer that ended early without an error, and gives it a clearer text than a
        // hash mismatch would.
        if (received != update.artifact.size) return fail(std::string(incomplete_text));
        if (hash.finish() != update.artifact.sha256) return fail(std::string(artifact_mismatch_text));
        return {};
    }

    UpdateTransport& transport_;
    UpdateInstaller& installer_;
    std::string platform_;
    SemVer running_;
    PublicKey key_;
    std::vector<std::string> endpoints_;
    UpdateSettings settings_;
};

}  // namespace

Result<std::unique_ptr<UpdateChecker>> ReleaseUpdateComponent::make_checker(const Json& section,
                                                                            UpdateSettings settings) {
    auto running = parse_semver(running_version_);
    if (!running) return fail("La version de Velarin « " + running_version_ + " » n'est pas une version sémantique.");
    const auto pubkey = section.find("pubkey");
    if (pubkey == section.end() || !pubkey->is_string()) {
        return fail("La clé publique des mises à jour est manquante.");
    }
    auto key = parse_public_key(pubkey->get<std::string>());
    if (!key) return fail(key.error());
    const auto endpoints = section.find("endpoints");
    if (endpoints == section.end() || !endpoints->is_array() || endpoints->empty()) {
        return fail(std::string(endpoints_invalid_text));
    }
    std::vector<std::string> addresses;
    for (const auto& endpoint : *endpoints) {
        // One entry that is not a string rejects the whole list. The https rule is applied later,
        // per endpoint, so one plain http address fails alone and the next is tried.
        if (!endpoint.is_string()) return fail(std::string(endpoints_invalid_text));
        addresses.push_back(endpoint.get<std::string>());
    }
    return std::unique_ptr<UpdateChecker>(std::make_unique<ReleaseChecker>(
        transport_, installer_, platform_, *running, key.value(), std::move(addresses), std::move(settings)));
}

}  // namespace velarin
