// One page message through the bridge: parse, dispatch, argument conversion of every command, the window and
// event operations, over the fake window shell and fake native windows.
// Input: the calling window's label, optionally followed by planned failures (" create_window",
// " set_region", ...), a newline, then the message text. Without a newline the caller is "main".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "bridge.hpp"
#include "fake_native_windows.hpp"
#include "fake_window_shell.hpp"

namespace {

using velarin::Json;
using velarin::testing::FakeNativeWindows;
using velarin::testing::FakeStep;
using velarin::testing::FakeWindowShell;

constexpr velarin::NativeHandle table_handle = 5;  // a poker table window an overlay may be created over
constexpr std::size_t refusal_limit = 1024;

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %.300s\n", what, detail.c_str());
    std::abort();
}

struct Desktop {
    velarin::AppConfig config;
    FakeWindowShell shell;
    FakeNativeWindows native;
    std::unique_ptr<velarin::Runtime> runtime = std::make_unique<velarin::Runtime>();
    velarin::CommandTable table;
    velarin::Bridge bridge;

    Desktop()
        : config(velarin::parse_app_config(velarin::embedded_config_text()).value()),
          table(velarin::make_command_table(velarin::CommandServices{config, runtime, shell, &native})),
          bridge(table, config.access, shell) {}

    // On the loop thread: the same windows for every input.
    void reset(std::string_view failures) {
        shell.windows.clear();
        shell.operations.clear();
        shell.off_loop_calls.clear();
        shell.failures.clear();
        shell.add_window("main", 1, true);
        shell.add_window("overlay-7", 7);
        native = FakeNativeWindows{};
        native.add(1, "Velarin");
        native.add(7, "Velarin — Table 1", table_handle);
        native.add(table_handle, "Table 1");
        native.cursor = {3, 3};
        native.window_at_cursor = 7;
        static const std::pair<std::string_view, FakeStep> steps[] = {{"create_region", FakeStep::create_region},
                                                                      {"combine_region", FakeStep::combine_region},
                                                                      {"set_region", FakeStep::set_region},
                                                                      {"cursor_position", FakeStep::cursor_position}};
        while (!failures.empty()) {
            std::size_t space = failures.find(' ');
            std::string_view name = failures.substr(0, space);
            failures = space == std::string_view::npos ? std::string_view() : failures.substr(space + 1);
            bool native_step = false;
            for (const auto& [step_name, step] : steps) {
                if (name == step_name) {
                    native.fail_on_call[step] = 1;
                    native_step = true;
                }
            }
            if (!native_step && !name.empty()) shell.failures[std::string(name)] = "échec prévu";
        }
    }
};

Desktop& desktop() {
    static Desktop* instance = new Desktop();  // lives until the process ends: its loop thread serves every input
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view head = "main";
    std::string_view message = input;
    if (std::size_t newline = input.find('\n'); newline != std::string_view::npos) {
        head = input.substr(0, newline);
        message = input.substr(newline + 1);
    }
    const std::string caller(head.substr(0, head.find(' ')));
    const std::string_view failures = head.find(' ') == std::string_view::npos ? "" : head.substr(head.find(' ') + 1);

    Desktop& d = desktop();
    auto answered = std::make_shared<std::promise<std::string>>();
    auto answer = answered->get_future();
    auto calls = std::make_shared<int>(0);
    d.shell.post_to_loop([&d, &caller, &failures, message, answered, calls] {
        d.reset(failures);
        d.bridge.handle(caller, message, [answered, calls](std::string text) {
            if (++*calls > 1) finding("answered twice", text);
            answered->set_value(std::move(text));
        });
    });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) finding("never answered", caller);
    const std::string text = answer.get();

    auto parsed = velarin::parse_json(text);
    if (!parsed || !parsed.value().value.is_object() || !parsed.value().value.contains("ok")) {
        finding("answer is not an answer", text);
    }
    const Json& reply = parsed.value().value;
    if (reply["ok"] == false &&
        (!reply.contains("error") || !reply["error"].is_string() || text.size() > refusal_limit)) {
        finding("refusal without a short text", text);
    }

    // The loop is idle once the answer is in; read the fakes there all the same.
    std::promise<void> checked;
    d.shell.post_to_loop([&d, &checked] {
        if (!d.native.misuse.empty()) finding("region misused", d.native.misuse.front());
        if (d.native.live_regions() != 0) finding("region left behind", std::to_string(d.native.live_regions()));
        if (!d.shell.off_loop_calls.empty()) finding("window operation off the loop", d.shell.off_loop_calls.front());
        checked.set_value();
    });
    checked.get_future().wait();
    return 0;
}
