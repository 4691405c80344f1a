#pragma once
// The page side's one door into the native side. A page posts a JSON text:
//   {"kind":"invoke","command":NAME,"args":{...}}            a program command
//   {"kind":"window","op":OP,"label":L,...}                   a generic window operation, under the access rules
//   {"kind":"emit","event":E,"payload":P} / {"kind":"listen","event":E}
//   {"kind":"openUrl","url":U}
// and gets back {"ok":true,"value":V} or {"ok":false,"error":TEXT}. The bridge's own refusals are English.
#include <functional>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "config.hpp"
#include "window_shell.hpp"

namespace velarin {

class Bridge {
public:
    Bridge(const CommandTable& commands, const AccessRules& access, WindowShell& shell)
        : commands_(commands), access_(access), shell_(shell) {}

    // On the loop thread. answer is called exactly once, on the loop thread: at once, or when an executor task
    // has finished.
    void handle(const std::string& caller, std::string_view message, std::function<void(std::string)> answer);

private:
    void invoke(const std::string& caller, const Json& message, const ParsedJson& parsed,
                std::function<void(std::string)> answer);
    Result<Json> window_operation(const std::string& caller, const Json& message);
    Result<Json> event_operation(const std::string& caller, const std::string& kind, const Json& message);
    Result<Json> open_url(const std::string& caller, const Json& message);

    const CommandTable& commands_;
    const AccessRules& access_;
    WindowShell& shell_;
};

std::string answer_text(const Result<Json>& answer);

// Event names follow the window-label alphabet.
bool is_valid_event_name(std::string_view name);

}  // namespace velarin
