#include "owner_check.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "utf16.hpp"

namespace velarin {

Result<NativeHandle> check_owner_window(NativeWindows& windows, std::int64_t handle,
                                        const std::string& expected_title) {
    if (handle <= 0 || expected_title.empty()) return fail("Handle de table invalide");
    const NativeHandle window = handle;
    if (!windows.is_window(window) || !windows.is_visible(window) || windows.is_iconic(window))
        return fail("La fenêtre de table n'est plus visible");

    std::array<char16_t, owner_title_capacity> buffer{};
    const int read = windows.window_text(window, buffer.data(), owner_title_capacity);
    if (read <= 0) return fail("La fenêtre de table a changé");
    // A misbehaving adapter must not make us read past what the buffer can hold.
    const auto length = static_cast<std::size_t>(std::min(read, owner_title_capacity - 1));
    if (utf16_to_utf8(std::u16string_view(buffer.data(), length)) != expected_title)
        return fail("La fenêtre de table a changé");
    return window;
}

}  // namespace velarin
