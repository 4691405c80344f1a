// Clicks through the GUI installer of Velarin ("Suivant", "Installer", "Fermer": each the dialog's button 1) and
// answers its message boxes with OK, printing their text (UTF-8), until the installer's windows are gone.
// With --until-velarin it only waits (up to 30 s) for the main window of a running Velarin.
#include <windows.h>

#include <cstdio>
#include <string>

#include "win32_text.hpp"

namespace {

struct Dialog {
    int buttons = 0;
    std::wstring text;
};

BOOL CALLBACK read_child(HWND child, LPARAM found) {
    auto* dialog = reinterpret_cast<Dialog*>(found);
    wchar_t class_name[16] = {};
    GetClassNameW(child, class_name, 16);
    wchar_t text[2048] = {};
    GetWindowTextW(child, text, 2048);
    if (std::wstring(class_name) == L"Button" && IsWindowVisible(child)) ++dialog->buttons;
    if (std::wstring(class_name) == L"Static") dialog->text += text;
    return TRUE;
}

BOOL CALLBACK visit(HWND window, LPARAM seen) {
    wchar_t class_name[16] = {};
    wchar_t title[256] = {};
    GetClassNameW(window, class_name, 16);
    GetWindowTextW(window, title, 256);
    if (std::wstring(class_name) != L"#32770" || std::wstring(title).find(L"Velarin") == std::wstring::npos ||
        !IsWindowVisible(window)) {
        return TRUE;
    }
    *reinterpret_cast<bool*>(seen) = true;
    Dialog dialog;
    EnumChildWindows(window, read_child, reinterpret_cast<LPARAM>(&dialog));
    if (GetWindow(window, GW_OWNER) != nullptr && dialog.buttons == 1) {  // a message box over the installer
        std::printf("%s\n", velarin::to_utf8(dialog.text).c_str());
        std::fflush(stdout);
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    } else if (GetWindow(window, GW_ENABLEDPOPUP) == nullptr) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1)));
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--until-velarin") {
        for (int round = 0; round < 300; ++round) {
            if (FindWindowW(L"VelarinWindow", L"Velarin")) return 0;
            Sleep(100);
        }
        return 1;
    }
    bool started = false;
    int quiet = 0;
    for (int round = 0; round < 600 && quiet < 8; ++round) {
        bool seen = false;
        EnumWindows(visit, reinterpret_cast<LPARAM>(&seen));
        started |= seen;
        quiet = started && !seen ? quiet + 1 : 0;
        Sleep(100);
    }
    return started ? 0 : 1;
}
