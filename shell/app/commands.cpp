/*
 * Builds the table in which the bridge looks up program commands. Each entry's prepare step
 * converts the arguments and copies them, with the caller label where needed, into a behaviour
 * that later calls the update, service or overlay function. The closures copy CommandServices, but
 * its members are mostly references and pointers, so what they refer to must outlive the table and
 * any behaviour still running. The runtime is looked up only when a behaviour runs, so the table
 * can be built before setup has registered it.
 */
#include "commands.hpp"

#include <cstdio>
#include <cstdlib>

#include "supervisor.hpp"
#include "updates.hpp"
#include "overlay_commands.hpp"

namespace velarin {

namespace {

// Takes the owning pointer by reference, so it sees a runtime registered after the table was
// built. A call before that aborts with a message rather than dereferencing null.
Runtime& managed(const std::unique_ptr<Runtime>& runtime) {
    if (!runtime) {
        std::fputs("the runtime state is used before the setup step registered it\n", stderr);
        std::abort();
    }
    return *runtime;
}

// Assembled anew for each call, so it picks up the component as it is at that moment.
UpdateServices update_services(const CommandServices& s) {
    Runtime& runtime = managed(s.runtime);
    // Two levels can be empty: no pointer was supplied, or the pointer it leads to holds nothing
    // yet. Both give a null component.
    UpdateComponent* component = s.update_component != nullptr ? s.update_component->get() : nullptr;
    // The stop and start callbacks refer to the Runtime itself, which must outlive them. The start
    // callback dereferences os, which is null by default and so has to be set before an update
    // restarts the service.
    ServiceControl service{[&runtime] { stop_service(&runtime); },
                           [os = s.os, &runtime] { launch_service(*os, runtime); }};
    return UpdateServices{s.config.components, s.config.version,   runtime.updates,
                          component,           std::move(service), s.update_limits};
}

}  // namespace

// Exact match, first entry wins. The returned pointer leads into the table's own vector and is
// valid as long as the table is.
const Command* CommandTable::find(std::string_view name) const {
    for (const auto& command : commands_) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

CommandTable make_command_table(CommandServices s) {
    std::vector<Command> commands;

    commands.push_back({"desktop_backend_status", RunsOn::loop,
                        [s](const CallContext&, const CommandArgs&) -> Result<CommandBehaviour> {
                            return CommandBehaviour(
                                [s] { return Result<Json>(service_status(managed(s.runtime)).to_json()); });
                        }});

    commands.push_back({"desktop_update_version", RunsOn::loop,
                        [s](const CallContext& call, const CommandArgs&) -> Result<CommandBehaviour> {
                            return CommandBehaviour([s, caller = call.caller_label] {
                                return Result<Json>(update_version(s.config.components, s.config.version, caller));
                            });
                        }});

    commands.push_back({"desktop_check_update", RunsOn::executor,
                        [s](const CallContext& call, const CommandArgs&) -> Result<CommandBehaviour> {
                            return CommandBehaviour(
                                [s, caller = call.caller_label] { return check_update(update_services(s), caller); });
                        }});

    // The version is converted on the loop thread, so a missing or non-string one is refused
    // before any work is queued on the executor.
    commands.push_back({"desktop_install_update", RunsOn::executor,
                        [s](const CallContext& call, const CommandArgs& args) -> Result<CommandBehaviour> {
                            auto version = args.text("version");
                            if (!version) return fail(version.error());
                            return CommandBehaviour([s, caller = call.caller_label, version = version.value()] {
                                return install_update(update_services(s), caller, version);
                            });
                        }});

    // Without native windows the table ends here, and the four overlay commands are answered as
    // unknown. The entries below rely on this return when they dereference s.windows.
    if (s.windows == nullptr) return CommandTable(std::move(commands));
    // Arguments are read one by one and the first failure is the answer: with both label and title
    // missing, the refusal names label. The request is then copied into the closure, since the
    // message is gone when the executor runs it.
    commands.push_back({"create_table_overlay", RunsOn::executor,
                        [s](const CallContext&, const CommandArgs& args) -> Result<CommandBehaviour> {
                            CreateOverlayRequest request;
                            auto label = args.text("label");
                            if (!label) return fail(label.error());
                            auto owner = args.int64("ownerHandle");
                            if (!owner) return fail(owner.error());
                            auto owner_title = args.text("ownerTitle");
                            if (!owner_title) return fail(owner_title.error());
                            auto title = args.text("title");
                            if (!title) return fail(title.error());
                            request = {label.value(), owner.value(), owner_title.value(), title.value()};
                            return CommandBehaviour(
                                [s, request] { return to_answer(create_table_overlay(s.shell, *s.windows, request)); });
                        }});

    // The page supplies only the rectangles; the label passed on is the caller's, from the call
    // context. The same holds for the editing flag below.
    commands.push_back({"set_overlay_regions", RunsOn::loop,
                        [s](const CallContext& call, const CommandArgs& args) -> Result<CommandBehaviour> {
                            auto rects = args.hit_rects("rects");
                            if (!rects) return fail(rects.error());
                            return CommandBehaviour([s, caller = call.caller_label, rects = rects.value()] {
                                return to_answer(set_overlay_regions(s.shell, *s.windows, caller, rects));
                            });
                        }});

    commands.push_back({"set_overlay_editing", RunsOn::loop,
                        [s](const CallContext& call, const CommandArgs& args) -> Result<CommandBehaviour> {
                            auto editing = args.boolean("editing");
                            if (!editing) return fail(editing.error());
                            return CommandBehaviour([s, caller = call.caller_label, editing = editing.value()] {
                                return to_answer(set_overlay_editing(s.shell, *s.windows, caller, editing));
                            });
                        }});

    commands.push_back({"overlay_at_cursor", RunsOn::loop,
                        [s](const CallContext& call, const CommandArgs&) -> Result<CommandBehaviour> {
                            return CommandBehaviour([s, caller = call.caller_label] {
                                return to_answer(overlay_at_cursor(s.shell, *s.windows, caller));
                            });
                        }});

    return CommandTable(std::move(commands));
}

}  // namespace velarin
