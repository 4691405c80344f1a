#pragma once
// The page files, Brotli-compressed into the executable at build time and decompressed per request.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace velarin {

struct EmbeddedAsset {
    std::string_view path;  // "/index.html", "/assets/index-<hash>.js", ...
    std::string_view mime;
    const unsigned char* compressed;
    std::size_t compressed_size;
    std::size_t size;
};

// The table generated from the page build.
std::span<const EmbeddedAsset> embedded_assets();

struct AssetResponse {
    int status = 200;
    std::string mime;
    std::string body;
};

Result<std::string> decompress(const EmbeddedAsset& asset);

// "/" is the document; an unknown path is a 404.
AssetResponse serve_asset(std::span<const EmbeddedAsset> assets, std::string_view path);

}  // namespace velarin
