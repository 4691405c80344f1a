// A poker client's table window in a process of its own: the title comes as the first argument; the window is
// shown, brought to the front, and the program ends when the window is closed.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR title, int) {
    WNDCLASSW table_class{};
    table_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcW(hwnd, message, wparam, lparam);
    };
    table_class.hInstance = instance;
    table_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    table_class.lpszClassName = L"VelarinForeignTable";
    if (!RegisterClassW(&table_class)) return 1;
    HWND table = CreateWindowExW(0, L"VelarinForeignTable", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 640, 480,
                                 nullptr, nullptr, instance, nullptr);
    if (table == nullptr) return 1;
    SetForegroundWindow(table);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
