/*
 * Answers one JSON text from a page with one JSON text. handle parses the message, reads its kind
 * and passes it to invoke, window_operation, event_operation or open_url; each outcome becomes a
 * Result<Json> that answer_text renders. Window, event and URL requests check the access rules
 * first and are answered before handle returns. A program command is looked up in the command
 * table and may instead run on the executor, with its answer posted back to the loop.
 */
#include "bridge.hpp"

#include "echoed.hpp"

#include <memory>
#include <optional>

namespace velarin {

namespace {

Error malformed(std::string_view detail) { return fail("malformed bridge message: " + std::string(detail)); }

// The operation may be the page's own text, so it is shortened; the caller label does not come
// from the message and is shown whole.
Error not_allowed(std::string_view operation, std::string_view caller) {
    return fail("operation `" + echoed(operation) + "` is not allowed for window `" + std::string(caller) + "`");
}

Result<std::string> text_field(const Json& message, const char* key) {
    auto found = message.find(key);
    if (found == message.end() || !found->is_string()) return malformed(std::string("`") + key + "` must be a string");
    return found->get<std::string>();
}

// A missing key and a value that json_int32 does not accept give the same refusal.
Result<std::int32_t> int32_field(const Json& message, const char* key) {
    auto found = message.find(key);
    std::optional<std::int32_t> number = found == message.end() ? std::nullopt : json_int32(*found);
    if (!number) return malformed(std::string("`") + key + "` must be a signed 32-bit integer");
    return *number;
}

Json geometry_position(const WindowGeometry& g) { return {{"x", g.x}, {"y", g.y}}; }
Json geometry_size(const WindowGeometry& g) { return {{"width", g.width}, {"height", g.height}}; }

}  // namespace

bool is_valid_event_name(std::string_view name) { return is_valid_window_label(name); }

std::string answer_text(const Result<Json>& answer) {
    if (answer) return to_json_text({{"ok", true}, {"value", answer.value()}});
    return to_json_text({{"ok", false}, {"error", answer.error()}});
}

void Bridge::handle(const std::string& caller, std::string_view message, std::function<void(std::string)> answer) {
    // reply holds answer by reference, so it must not outlive this call or be used once answer has
    // been moved on to invoke.
    auto reply = [&answer](const Result<Json>& result) { answer(answer_text(result)); };
    auto parsed = parse_json(message);
    // the parser's description quotes the text it stopped in
    if (!parsed) return reply(malformed(echoed(parsed.error(), 4 * echo_limit)));
    const Json& root = parsed.value().value;
    if (!root.is_object()) return reply(malformed("expected a JSON object"));
    const auto& duplicate = parsed.value().duplicate;
    // A key repeated in the outermost object makes the message itself ambiguous, as in
    // {"kind":"emit","kind":"invoke"}, so it is refused before kind is read. A deeper repeat waits
    // until the kind is known, because invoke names the command in its refusal.
    if (duplicate && duplicate->object_depth == 1) {
        return reply(malformed("key `" + echoed(duplicate->key) + "` given twice"));
    }
    auto kind = text_field(root, "kind");
    if (!kind) return reply(Error{kind.error()});

    if (kind.value() == "invoke") return invoke(caller, root, parsed.value(), std::move(answer));
    // For the other kinds a nested repeat, such as a payload {"a":1,"a":2}, is refused here,
    // before any operation runs.
    if (duplicate) return reply(malformed("key `" + echoed(duplicate->key) + "` given twice"));
    if (kind.value() == "window") return reply(window_operation(caller, root));
    if (kind.value() == "emit" || kind.value() == "listen") return reply(event_operation(caller, kind.value(), root));
    if (kind.value() == "openUrl") return reply(open_url(caller, root));
    reply(malformed("unknown kind `" + echoed(kind.value()) + "`"));
}

void Bridge::invoke(const std::string& caller, const Json& message, const ParsedJson& parsed,
                    std::function<void(std::string)> answer) {
    auto reply = [&answer](const Result<Json>& result) { answer(answer_text(result)); };
    auto name = text_field(message, "command");
    if (!name) return reply(Error{name.error()});
    const Command* command = commands_.find(name.value());
    if (command == nullptr) return reply(fail("unknown command `" + echoed(name.value()) + "`"));

    // Absent and null args both count as {}. The empty object is static because CommandArgs keeps
    // a reference to it rather than a copy.
    static const Json no_arguments = Json::object();
    const Json* args = &no_arguments;
    if (auto found = message.find("args"); found != message.end() && !found->is_null()) {
        if (!found->is_object()) {
            return reply(fail("invalid arguments for command `" + name.value() + "`: expected a JSON object"));
        }
        args = &*found;
    }
    // handle has already refused repeats in the outermost object, so this one lies deeper, and the
    // command is now known and can be named.
    if (parsed.duplicate) return reply(fail(argument_error_text(name.value(), parsed.duplicate->key, "given twice")));

    // CommandArgs refers into the parsed message, which is gone once handle returns. A behaviour
    // that runs on the executor must therefore hold copies of its arguments, not pointers into the
    // JSON.
    auto behaviour = command->prepare(CallContext{caller}, CommandArgs(command->name, *args));
    if (!behaviour) return reply(Error{behaviour.error()});

    if (command->runs == RunsOn::loop) return reply(behaviour.value()());

    // The answer is sent from the loop thread once the task is done; the loop is not blocked meanwhile.
    auto task = std::make_shared<CommandBehaviour>(std::move(behaviour.value()));
    // Shared pointers let the closures below be copied without copying the bound arguments or the
    // answer function.
    auto deliver = std::make_shared<std::function<void(std::string)>>(std::move(answer));
    // The closure captures the shell and not this bridge, so the shell has to outlive the task.
    WindowShell* shell = &shell_;
    shell_.run_on_executor([task, deliver, shell] {
        // The behaviour and the JSON rendering both run on the executor; only the finished text
        // crosses to the loop.
        auto text = std::make_shared<std::string>(answer_text((*task)()));
        shell->post_to_loop([deliver, text] { (*deliver)(std::move(*text)); });
    });
}

// The order of checks matters: permission first, then the label, then the window's existence, so a
// caller without the grant learns nothing about which windows exist. "windows" concerns no single
// window and is answered before a label is required.
Result<Json> Bridge::window_operation(const std::string& caller, const Json& message) {
    auto op = text_field(message, "op");
    if (!op) return Error{op.error()};
    const std::string& name = op.value();
    if (!access_.allows(caller, "window:" + name)) return not_allowed(name, caller);
    if (name == "windows") return Json(shell_.window_labels());

    auto label = text_field(message, "label");
    if (!label) return Error{label.error()};
    const std::string& target = label.value();
    if (!shell_.has_window(target)) return fail("window `" + echoed(target) + "` not found");

    if (name == "title") return to_answer(shell_.title(target));
    if (name == "isVisible") return to_answer(shell_.is_visible(target));
    if (name == "scaleFactor") {
        return to_answer(shell_.scale_factor(target));
    }
    // Position is taken from the outer geometry and size from the inner one, so the two answers do
    // not describe the same rectangle.
    if (name == "position") return to_answer(shell_.outer_geometry(target), geometry_position);
    if (name == "size") return to_answer(shell_.inner_geometry(target), geometry_size);
    if (name == "show") return to_answer(shell_.show(target));
    if (name == "close") return to_answer(shell_.close(target));
    if (name == "setPosition") {
        auto x = int32_field(message, "x");
        if (!x) return Error{x.error()};
        auto y = int32_field(message, "y");
        if (!y) return Error{y.error()};
        return to_answer(shell_.set_position(target, x.value(), y.value()));
    }
    if (name == "setSize") {
        auto width = int32_field(message, "width");
        if (!width) return Error{width.error()};
        auto height = int32_field(message, "height");
        if (!height) return Error{height.error()};
        // Zero is refused as well as negatives: 800 by 0 fails here and never reaches the shell.
        if (width.value() <= 0 || height.value() <= 0) return malformed("a window size must be positive");
        return to_answer(shell_.set_size(target, width.value(), height.value()));
    }
    // Reached only when the access rules grant a name that no branch above handles; other unknown
    // names already fail as not allowed.
    return fail("unknown window operation `" + echoed(name) + "`");
}

// Both kinds need their own grant, "event:emit" or "event:listen", and a valid name. For listen
// that check is the whole work, and the null answer tells the page it passed; the bridge records
// no listener.
Result<Json> Bridge::event_operation(const std::string& caller, const std::string& kind, const Json& message) {
    if (!access_.allows(caller, "event:" + kind)) return not_allowed(kind, caller);
    auto event = text_field(message, "event");
    if (!event) return Error{event.error()};
    if (!is_valid_event_name(event.value())) {
        return malformed("event names are made only of letters, digits, `-`, `/`, `:` and `_`");
    }
    if (kind == "emit") {
        // A missing payload is broadcast as the text null, the same as an explicit null.
        auto payload = message.find("payload");
        shell_.broadcast(event.value(), to_json_text(payload == message.end() ? Json(nullptr) : *payload));
    }
    return Json(nullptr);
}

Result<Json> Bridge::open_url(const std::string& caller, const Json& message) {
    if (!access_.allows(caller, "opener:openUrl")) return not_allowed("openUrl", caller);
    auto url = text_field(message, "url");
    if (!url) return Error{url.error()};
    const std::string& address = url.value();
    // Only addresses a browser or mail client handles: no files, no other programs' schemes.
    for (std::string_view scheme : {"https://", "http://", "mailto:"}) {
        // rfind with position 0 can match only at the start, so this is a prefix test. It is
        // case-sensitive, and a scheme found later in the address does not count.
        if (address.rfind(scheme, 0) == 0) return to_answer(shell_.open_url(address));
    }
    return fail("only http, https and mailto addresses can be opened");
}

}  // namespace velarin
