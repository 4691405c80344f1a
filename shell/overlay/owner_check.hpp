#pragma once
// Checks that a poker window is still the one the tracking service reported before an overlay is laid over it.
#include <cstdint>
#include <string>

#include "native_windows.hpp"
#include "result.hpp"

namespace velarin {

// The handle as a native window when it exists, is shown, is not minimised and carries exactly the expected title.
Result<NativeHandle> check_owner_window(NativeWindows& windows, std::int64_t handle, const std::string& expected_title);

}  // namespace velarin
