// Waits for the message box titled "Velarin" of another program, prints its text (UTF-8) and presses OK.
// Exit code 1 when no such box appears within 60 s.
#include <windows.h>

#include <cstdio>
#include <string>

#include "win32_text.hpp"

namespace {

BOOL CALLBACK collect_text(HWND child, LPARAM found) {
    wchar_t class_name[16] = {};
    GetClassNameW(child, class_name, 16);
    if (std::wstring(class_name) != L"Static") return TRUE;
    wchar_t text[2048] = {};
    if (GetWindowTextW(child, text, 2048) > 0) *reinterpret_cast<std::wstring*>(found) += text;
    return TRUE;
}

}  // namespace

int main() {
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (HWND box = FindWindowW(L"#32770", L"Velarin")) {
            std::wstring text;
            EnumChildWindows(box, collect_text, reinterpret_cast<LPARAM>(&text));
            std::printf("%s\n", velarin::to_utf8(text).c_str());
            std::fflush(stdout);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(100);
    }
    std::printf("no message box\n");
    return 1;
}
