#pragma once
// Hand-history bytes to UTF-8 text: UTF-8 with or without a byte-order mark, else Windows-1252.
#include <string>
#include <string_view>

namespace velarin {

// Valid UTF-8 is kept (its byte-order mark dropped); anything else is read as Windows-1252.
std::string decode_history_text(std::string_view bytes);

}  // namespace velarin
