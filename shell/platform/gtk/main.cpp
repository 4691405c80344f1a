// Velarin on Linux: the start-up sequence, then the event loop, then the application-end rule; after an installed
// update, the new version in place of this process. "velarin --version" prints the version and nothing else starts.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app.hpp"
#include "assets.hpp"
#include "config.hpp"
#include "gtk_shell.hpp"
#include "linux_updates.hpp"
#include "x11_native_windows.hpp"
#include "posix_os.hpp"

using namespace velarin;

namespace {

int stop_with(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    return 1;
}

int print_version() {
    auto config = parse_app_config(embedded_config_text());
    if (!config) return stop_with(config.error());
    std::printf("%s\n", config.value().version.c_str());
    return 0;
}

// restart_into: set when an installed update takes over once everything here has ended.
int run(std::optional<std::filesystem::path>& restart_into) {
    PosixOs os;

    auto context = build_context(os, embedded_config_text());
    if (!context) return stop_with(context.error());
    const AppConfig& config = context.value().config;

    auto shell = GtkShell::create(config, embedded_assets(), os.local_data_folder());
    if (!shell) return stop_with(build_failure_text);
    auto windows = open_x11_native_windows();
    if (!windows) return stop_with(windows.error());
    App app(config, *shell.value(), os, windows.value().get(), [&]() -> Result<std::unique_ptr<UpdateComponent>> {
        auto tree = os.resource_folder();
        if (!tree) return fail(tree.error());
        return make_linux_update_component(tree.value(), config.version, [&](const std::filesystem::path& program) {
            shell.value()->post_to_loop([&, program] {
                restart_into = program;
                shell.value()->request_exit(0);
            });
        });
    });
    shell.value()->set_events(app);

    bool started = false;
    int code = shell.value()->run([&] {
        if (auto created = shell.value()->create_window(config.main_window); !created) {
            std::fprintf(stderr, "%s: %s\n", build_failure_text.data(), created.error().c_str());
            shell.value()->request_exit(1);
            return;
        }
        started = true;
        if (auto setup = app.setup(); !setup) {
            std::fprintf(stderr, "%s\n", setup.error().c_str());
            shell.value()->request_exit(1);
        }
    });
    if (started) app.on_exit();
    return code;
}

}  // namespace

// An exception that reaches main ends the process through std::terminate, which reports it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") return print_version();
    std::optional<std::filesystem::path> restart_into;
    const int code = run(restart_into);
    if (!restart_into) return code;
    // the same process id goes on as the new version, with the same environment
    std::string program = restart_into->string();
    char* arguments[] = {program.data(), nullptr};
    ::execv(program.c_str(), arguments);
    std::fprintf(stderr, "%s : %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
