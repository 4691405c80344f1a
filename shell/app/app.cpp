/*
 * Parses the configuration on a large-stack thread, then wires page messages to the command table
 * and runs the service for the application's lifetime. Constructing App only connects the parts;
 * setup() creates the optional update component first and launches the service last, so a failed
 * component leaves nothing running. on_exit() stops the service again.
 */
#include "app.hpp"

#include <optional>

#include "supervisor.hpp"

namespace velarin {

Result<AppContext> build_context(Os& os, std::string_view config_text) {
    std::optional<Result<AppConfig>> config;
    // The two failures stay apart: ran covers the thread, the optional holds the parser's own
    // result.
    auto ran = os.run_on_thread_with_stack(context_stack_bytes, [&] { config.emplace(parse_app_config(config_text)); });
    if (!ran) return fail(std::string(thread_failure_text));
    if (!*config) return fail(config->error());
    return AppContext{std::move(config->value())};
}

// The command table is built while runtime_ and update_component_ are still null; it refers to the
// members themselves, so it sees what setup() stores later.
App::App(const AppConfig& config, WindowShell& shell, Os& os, NativeWindows* windows,
         UpdateComponentFactory make_update_component)
    : config_(config),
      shell_(shell),
      os_(os),
      make_update_component_(std::move(make_update_component)),
      commands_(make_command_table(CommandServices{config_, runtime_, shell_, windows, &update_component_, &os_})),
      bridge_(commands_, config_.access, shell_) {}

Result<void> App::setup() {
    if (config_.components.contains("updater") && make_update_component_) {
        auto component = make_update_component_();
        if (!component) return fail(component.error());
        update_component_ = std::move(component.value());
    }
    runtime_ = std::make_unique<Runtime>();
    launch_service(os_, *runtime_);
    return {};
}

void App::on_exit() { stop_service(runtime_.get()); }

void App::on_page_message(const std::string& label, std::string_view message, std::function<void(std::string)> answer) {
    bridge_.handle(label, message, std::move(answer));
}

void App::on_window_destroyed(const std::string& label) {
    if (label == "main") shell_.request_exit(0);
}

}  // namespace velarin
