/*
 * Answers a request path from a table of embedded files, with the decompressed body or a
 * plain-text error.
 */
#include "assets.hpp"

#include <brotli/decode.h>

namespace velarin {

// produced goes in as the buffer's capacity and comes out as the bytes written, so output shorter
// than the recorded size is refused just like a failed decode.
Result<std::string> decompress(const EmbeddedAsset& asset) {
    std::string body(asset.size, '\0');
    std::size_t produced = body.size();
    auto outcome = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &produced,
                                           reinterpret_cast<std::uint8_t*>(body.data()));
    if (outcome != BROTLI_DECODER_RESULT_SUCCESS || produced != asset.size) {
        return fail("cannot decompress " + std::string(asset.path));
    }
    return body;
}

AssetResponse serve_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
    if (path == "/" || path.empty()) path = "/index.html";
    for (const auto& asset : assets) {
        if (asset.path != path) continue;
        auto body = decompress(asset);
        if (!body) return {500, "text/plain", body.error()};
        return {200, std::string(asset.mime), std::move(body.value())};
    }
    return {404, "text/plain", "not found"};
}

}  // namespace velarin
