#include "win32_text.hpp"

#include <windows.h>

#include <string_view>

#include "utf16.hpp"

namespace velarin {

std::string windows_error_text(std::uint32_t code) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0 || message == nullptr) return "Erreur système " + std::to_string(code);
    std::u16string_view units(reinterpret_cast<const char16_t*>(message), length);
    while (!units.empty() && (units.back() == u'\n' || units.back() == u'\r' || units.back() == u' '))
        units.remove_suffix(1);
    std::string text = utf16_to_utf8(units);
    LocalFree(message);
    return text;
}

std::string windows_os_error_text(std::uint32_t code) {
    return windows_error_text(code) + " (os error " + std::to_string(code) + ")";
}

std::wstring to_wide(const std::string& utf8) {
    const std::u16string units = utf8_to_utf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string to_utf8(std::wstring_view wide) {
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace velarin
