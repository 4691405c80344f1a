#pragma once
#include <string>
#include <string_view>

namespace velarin {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// UTF-8 to UTF-16 code units; each byte that does not start a well-formed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace velarin
