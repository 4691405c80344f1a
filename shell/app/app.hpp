#pragma once
// Start-up, the setup step and the two end rules, over the WindowShell and Os seams.
#include <memory>
#include <string>

#include "bridge.hpp"
#include "commands.hpp"
#include "config.hpp"
#include "os.hpp"
#include "window_shell.hpp"
#include "runtime.hpp"
#include "update_component.hpp"

namespace velarin {

inline constexpr std::size_t context_stack_bytes = std::size_t{8} * 1024 * 1024;
inline constexpr std::string_view thread_failure_text = "unable to create thread with 8MiB stack";
inline constexpr std::string_view build_failure_text = "error while building Velarin";

struct AppContext {
    AppConfig config;
};

// Builds the context on a thread with an 8 MiB stack and waits for it.
Result<AppContext> build_context(Os& os, std::string_view config_text);

// Makes the platform's update component; registered by the setup step when the configuration has an "updater"
// section.
using UpdateComponentFactory = std::function<Result<std::unique_ptr<UpdateComponent>>()>;

class App : public ShellEvents {
public:
    App(const AppConfig& config, WindowShell& shell, Os& os, NativeWindows* windows,
        UpdateComponentFactory make_update_component = {});

    // Once, on the loop thread, right after the configured windows were created. Fails (and start-up stops) when
    // the configured update component cannot be made.
    Result<void> setup();
    // The application-end rule: stops the service (up to about 8 s).
    void on_exit();

    void on_page_message(const std::string& label, std::string_view message,
                         std::function<void(std::string)> answer) override;
    // The main-window rule: destroying "main" ends the application with code 0, whatever else is open.
    void on_window_destroyed(const std::string& label) override;

private:
    const AppConfig& config_;
    WindowShell& shell_;
    Os& os_;
    UpdateComponentFactory make_update_component_;
    std::unique_ptr<UpdateComponent> update_component_;
    std::unique_ptr<Runtime> runtime_;
    CommandTable commands_;
    Bridge bridge_;
};

}  // namespace velarin
