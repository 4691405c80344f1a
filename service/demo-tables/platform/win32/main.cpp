// velarin-demo-tables.exe <scenario.json> [<hands folder>]: the demo tables as plain top-level windows of the
// clients' titles, client areas of the scenario's sizes in physical pixels, painted with GDI; with a folder, a timer
// deals a hand at one table after the other into it. It ends when its last window is closed.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "demo_tables.hpp"

namespace {

constexpr wchar_t kWindowClass[] = L"VelarinDemoTable";

// Both are globals because deal and table_procedure are called by Windows with no argument of
// ours: wWinMain fills them, and the callbacks read them on the same thread.
std::unique_ptr<velarin::Dealing> dealing;
int open_windows = 0;

// Converts UTF-8 in two calls: the first only measures, the second fills. The length is passed
// explicitly, so no terminator is counted in the result; an empty text measures 0 and comes back
// empty.
std::wstring wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), size);
    return converted;
}

// Parts run from 0 to 1 and are rounded to the nearest byte: 0.85 gives 216.75, so 217. The clamp
// keeps a part outside that range from wrapping in the cast to BYTE.
COLORREF colour(const velarin::Colour& c) {
    const auto byte = [](double part) { return static_cast<BYTE>(std::lround(std::clamp(part, 0.0, 1.0) * 255)); };
    return RGB(byte(c.red), byte(c.green), byte(c.blue));
}

// A GDI object selected into the context while it lives, deleted after.
class Selected {
public:
    // The object is owned from here on, so callers pass a freshly created pen or brush and keep no
    // handle to it.
    Selected(HDC context, HGDIOBJ object)
        : context_(context), object_(object), previous_(SelectObject(context, object)) {}
    ~Selected() {
        // The earlier object goes back first, because GDI objects must not be deleted while still
        // selected into a context.
        SelectObject(context_, previous_);
        DeleteObject(object_);
    }
    // A copy would restore and delete the same object twice.
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC context_;
    HGDIOBJ object_;
    HGDIOBJ previous_;
};

void paint(HWND window, const velarin::DemoTable& table) {
    PAINTSTRUCT paint_info;
    // BeginPaint also marks the window as painted; without it and EndPaint, WM_PAINT would keep
    // coming back.
    HDC context = BeginPaint(window, &paint_info);
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    const velarin::TablePicture picture = velarin::picture_of(table, client.right, client.bottom);
    HBRUSH background = CreateSolidBrush(colour(picture.background));
    FillRect(context, &client, background);
    DeleteObject(background);
    {
        // The felt: an oval with a rail.
        const Selected pen(context, CreatePen(PS_SOLID, static_cast<int>(picture.rail_width), colour(picture.rail)));
        // The enclosing braces end pen and brush right after the ellipse, in reverse order, so the
        // context has its earlier objects back before the labels select theirs.
        const Selected brush(context, CreateSolidBrush(colour(picture.felt)));
        Ellipse(context, static_cast<int>(picture.centre.x - picture.felt_half_width),
                static_cast<int>(picture.centre.y - picture.felt_half_height),
                static_cast<int>(picture.centre.x + picture.felt_half_width),
                static_cast<int>(picture.centre.y + picture.felt_half_height));
    }
    SetBkMode(context, TRANSPARENT);
    SetTextColor(context, RGB(200, 210, 205));
    std::wstring title = wide(table.title);
    RECT middle = client;
    // With its bottom at the felt's centre, the rectangle puts the title just above the middle;
    // DT_BOTTOM works only together with DT_SINGLELINE.
    middle.bottom = static_cast<LONG>(picture.centre.y);
    DrawTextW(context, title.data(), static_cast<int>(title.size()), &middle, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    SetTextColor(context, colour(picture.label_text));
    for (const velarin::SeatLabel& seat : picture.seats) {
        std::wstring name = wide(seat.text);
        SIZE extent{};
        GetTextExtentPoint32W(context, name.data(), static_cast<int>(name.size()), &extent);
        // The text gets 8 pixels on each side, but a label is at least 70 wide: a name of 40
        // pixels gives 70, one of 100 gives 116.
        const int width = std::max(70, static_cast<int>(extent.cx) + 16);
        RECT label{static_cast<LONG>(seat.centre.x) - width / 2, static_cast<LONG>(seat.centre.y) - 12,
                   static_cast<LONG>(seat.centre.x) + width / 2, static_cast<LONG>(seat.centre.y) + 12};
        // A null pen leaves the label without an outline, which RoundRect would otherwise draw.
        const Selected pen(context, CreatePen(PS_NULL, 0, 0));
        const Selected brush(context, CreateSolidBrush(colour(seat.hero ? picture.hero_label : picture.label)));
        RoundRect(context, label.left, label.top, label.right, label.bottom, 12, 12);
        DrawTextW(context, name.data(), static_cast<int>(name.size()), &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(window, &paint_info);
}

LRESULT CALLBACK table_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            // The pointer was stored by wWinMain, and the table it points to must outlive the
            // window.
            paint(window, *reinterpret_cast<const velarin::DemoTable*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
            return 0;
        case WM_DESTROY:
            // Closing a window reaches this through DefWindowProcW, which destroys it; the last
            // one posts the quit message that ends the loop in wWinMain.
            if (--open_windows == 0) PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

// The first hand that fails stops the dealing for good, while the windows stay open. The timer
// belongs to no window, hence the null handle to end it.
void CALLBACK deal(HWND, UINT, UINT_PTR timer, DWORD) {
    if (!dealing->deal_next()) KillTimer(nullptr, timer);
}

}  // namespace

// An exception that reaches main ends the process through std::terminate, which reports it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The scenario's sizes are the client areas' in physical pixels, as the service measures them.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    // Skips the program's name; with a count of 0 both ends coincide and the vector is empty. The
    // paths copy the strings, so the list can be freed next.
    std::vector<std::filesystem::path> arguments(list + std::min(count, 1), list + count);
    LocalFree(list);
    auto prepared = velarin::prepare_demo(arguments);
    if (const auto* refusal = std::get_if<velarin::DemoRefusal>(&prepared)) {
        std::cerr << refusal->text << "\n";
        return refusal->code;
    }
    // Lives until the message loop is over, since each window keeps a pointer into its tables.
    const velarin::DemoRun run = std::get<velarin::DemoRun>(std::move(prepared));

    // Zeroed fields mean no background brush: Windows erases nothing, and paint fills the whole
    // client area itself.
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = table_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0) {
        std::cerr << "velarin-demo-tables: cannot register its window class (" << GetLastError() << ")\n";
        return 1;
    }
    constexpr DWORD style = WS_OVERLAPPEDWINDOW;
    for (const velarin::DemoTable& table : run.tables) {
        RECT frame{table.left, table.top, table.left + table.width, table.top + table.height};
        // Grows the client rectangle by title bar and borders; only its size is used below, so
        // left and top place the outer corner of the window, not the client area.
        AdjustWindowRectExForDpi(&frame, style, FALSE, 0, GetDpiForSystem());
        HWND window =
            CreateWindowExW(0, kWindowClass, wide(table.title).c_str(), style, table.left, table.top,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
        if (window == nullptr) {
            std::cerr << "velarin-demo-tables: cannot open the window of " << table.title << " (" << GetLastError()
                      << ")\n";
            return 1;
        }
        // Must precede ShowWindow: the style lacks WS_VISIBLE, so no painting asks for the table
        // before it is set.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&table));
        ShowWindow(window, SW_SHOWNOACTIVATE);
        ++open_windows;
    }
    if (run.folder) {
        // Created before the timer, whose callback uses it unchecked.
        dealing = std::make_unique<velarin::Dealing>(*run.folder, run.tables);
        SetTimer(nullptr, 0, velarin::kHandEveryMs, deal);
    }
    MSG message;
    // GetMessageW gives 0 for the quit message and -1 for an error; both end the loop. Dispatching
    // also calls deal when the timer is due.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
