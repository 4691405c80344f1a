/*
 * Turns system error codes into UTF-8 text and converts strings between UTF-8 and UTF-16. Each
 * conversion calls the Windows API twice, once to measure the output and once to fill a string of
 * exactly that size.
 */
#include "win32_text.hpp"

#include <windows.h>

#include <string_view>

namespace velarin {

std::string windows_error_text(std::uint32_t code) {
    wchar_t* message = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    // A code without a system text still gives a message: its number follows the French prefix.
    if (length == 0 || message == nullptr) return "Erreur système " + std::to_string(code);
    std::wstring_view units(message, length);
    // windows_os_error_text appends to this text, so a message ending in "\r\n" must lose both
    // units first.
    while (!units.empty() && (units.back() == L'\n' || units.back() == L'\r' || units.back() == L' '))
        units.remove_suffix(1);
    // units only views the buffer the system allocated, so the copy must come before LocalFree.
    std::string text = to_utf8(units);
    LocalFree(message);
    return text;
}

std::string windows_os_error_text(std::uint32_t code) {
    return windows_error_text(code) + " (os error " + std::to_string(code) + ")";
}

// Without flags both conversions replace what they cannot convert (an unpaired surrogate, a malformed
// sequence) with U+FFFD.
std::string to_utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring to_wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), size);
    return out;
}

}  // namespace velarin
