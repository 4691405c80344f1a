#pragma once
// The demo that an installation ships beside its service, run as `make run` runs it on Linux: the demo tables deal
// into a folder of the demo, the service keeps the demo's own data and no scenario table, and the rooms' sources
// become the demo's folders once the service answers. The player's own service data stays untouched.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "result.hpp"

namespace velarin {

class Win32Demo {
public:
    // Nothing (a null pointer) when `service_folder` holds no velarin-demo-tables.exe. Otherwise prepares `folder`
    // (hands\winamax, hands\pokerstars, service-data, no-tables.json), points this process's environment, which
    // the service inherits, at the demo's data and empty scenario, starts the demo tables (their standard error and
    // what goes wrong here into `folder`\demo-tables.log) and keeps putting the sources to 127.0.0.1:`port` until
    // the service answers, for up to `answer_limit`.
    static Result<std::unique_ptr<Win32Demo>> start(const std::filesystem::path& service_folder,
                                                    const std::filesystem::path& folder, std::uint16_t port,
                                                    std::chrono::milliseconds answer_limit);
    // Ends the demo tables and stops putting the sources.
    ~Win32Demo();
    Win32Demo(const Win32Demo&) = delete;
    Win32Demo& operator=(const Win32Demo&) = delete;

private:
    struct State;
    explicit Win32Demo(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace velarin
