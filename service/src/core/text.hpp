#pragma once
// Text helpers for request data: UTF-8 checks, path segment decoding, texts fit for the log and for refusals.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarin {

bool is_valid_utf8(std::string_view text);

// Number of Unicode code points of valid UTF-8 text.
std::size_t count_code_points(std::string_view text);

// True when a JSON text escapes a UTF-16 surrogate without its pair ("\\ud800"), which no UTF-8 text can hold.
bool escapes_lone_surrogate(std::string_view json_text);

// Decodes %XX escapes; nullopt for a malformed escape. '+' stays '+' (path, not form data).
std::optional<std::string> percent_decode(std::string_view text);

// Splits the path of a request target ("/a/b%2Fc?x=1") into decoded segments: {"a", "b/c"}.
// nullopt when an escape is malformed or a segment is not valid UTF-8.
std::optional<std::vector<std::string>> path_segments(std::string_view target);

// The text with its control characters (C0, DEL and C1) written as escapes, so that it can go into the log.
std::string escape_control(std::string_view text);

// At most the first 40 code points of a text that came from a client, with "…" when it was longer.
std::string short_prefix(std::string_view text);

}  // namespace velarin
