#pragma once
// Text helpers shared by the Win32 adapters.
#include <cstdint>
#include <string>
#include <string_view>

namespace velarin {

// The system's description of an error code (as from GetLastError), in UTF-8 without the trailing line break.
std::string windows_error_text(std::uint32_t code);

// "{system message} (os error {code})", the form the Os seam reports.
std::string windows_os_error_text(std::uint32_t code);

// UTF-16 to UTF-8 and back; an unpaired surrogate or a malformed sequence becomes U+FFFD.
std::string to_utf8(std::wstring_view text);
std::wstring to_wide(const std::string& utf8);

}  // namespace velarin
