#include <windows.h>

#include <vector>

#include "environment.hpp"

namespace velarin {

// Read in UTF-16: getenv gives the ANSI code page's bytes, not UTF-8, and loses what that code page cannot hold, so
// a data folder under "C:\Users\Zoé" would be another folder to the service.
std::string environment_variable(const char* name) {
    std::wstring wide_name;
    for (const char* at = name; *at; ++at) wide_name += static_cast<wchar_t>(*at);  // names are ASCII
    std::vector<wchar_t> value(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return "";
        if (length < value.size()) {
            const int size =
                WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
            std::string text(static_cast<std::size_t>(size), '\0');
            WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(length), text.data(), size, nullptr,
                                nullptr);
            return text;
        }
        value.resize(length);  // the size it needs, its end included
    }
}

}  // namespace velarin
