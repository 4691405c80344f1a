#pragma once
// The program's own commands, registered as one table and matched by exact name.
#include <functional>
#include <type_traits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_args.hpp"
#include "config.hpp"
#include "json.hpp"
#include "native_windows.hpp"
#include "result.hpp"
#include "window_shell.hpp"
#include "runtime.hpp"
#include "os.hpp"
#include "updates.hpp"

namespace velarin {

enum class RunsOn { loop, executor };

// What the shell supplies from the call itself, never from the page's arguments.
struct CallContext {
    std::string caller_label;
};

using CommandBehaviour = std::function<Result<Json>()>;

// A result as the bridge answers it: the value as JSON (through convert when given; null for none), or the
// refusal unchanged.
template <typename T, typename Convert = std::identity>
Result<Json> to_answer(Result<T> result, Convert convert = {}) {
    if (!result) return fail(result.error());
    if constexpr (std::is_void_v<T>) {
        return Json(nullptr);
    } else {
        return Json(convert(result.value()));
    }
}

struct Command {
    std::string name;
    RunsOn runs = RunsOn::loop;
    // Converts the arguments (on the loop thread) and binds them to the behaviour; a conversion refusal stops the
    // call before the behaviour runs.
    std::function<Result<CommandBehaviour>(const CallContext&, const CommandArgs&)> prepare;
};

class CommandTable {
public:
    explicit CommandTable(std::vector<Command> commands) : commands_(std::move(commands)) {}
    const Command* find(std::string_view name) const;
    const std::vector<Command>& commands() const { return commands_; }

private:
    std::vector<Command> commands_;
};

struct CommandServices {
    const AppConfig& config;
    // Set by the setup step; a command reaching it earlier is a programming error.
    const std::unique_ptr<Runtime>& runtime;
    WindowShell& shell;
    NativeWindows* windows;  // for the overlay commands
    // For the update commands: the component the setup step registered (none without an "updater" section) and
    // the Os that starts the service again after an installation.
    const std::unique_ptr<UpdateComponent>* update_component = nullptr;
    Os* os = nullptr;
    UpdateLimits update_limits = {};
};

CommandTable make_command_table(CommandServices services);

}  // namespace velarin
