#pragma once
#include <string>
#include <string_view>

namespace velarin {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

}  // namespace velarin
