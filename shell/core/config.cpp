/*
 * Turns the configuration text into an AppConfig and answers questions about it: which window may
 * perform which operation, and whether updates are offered to a caller. parse_app_config works in
 * stages, from JSON syntax through the texts, the window, the policy and the access rules to the
 * components. It returns at the first failure, so a half-filled configuration is not handed out.
 */
#include "config.hpp"

namespace velarin {

namespace {

// A final "*" compares only the part before it: "table-*" covers "table-1" and "table-" but not
// "table". A lone "*" covers every label, and a "*" elsewhere is an ordinary character.
bool matches(std::string_view pattern, std::string_view label) {
    if (!pattern.empty() && pattern.back() == '*') {
        return label.substr(0, pattern.size() - 1) == pattern.substr(0, pattern.size() - 1);
    }
    return pattern == label;
}

// For required keys: absence and a wrong type get separate messages, and the library's exception
// goes no further.
template <typename T>
Result<T> read(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return fail(std::string("configuration: missing ") + key);
    try {
        return found->get<T>();
    } catch (const Json::exception&) {
        return fail(std::string("configuration: wrong type for ") + key);
    }
}

}  // namespace

bool AccessRules::covers(std::string_view label) const {
    for (const auto& pattern : window_patterns) {
        if (matches(pattern, label)) return true;
    }
    return false;
}

// Patterns and operations are not paired: a window covered by one pattern has every listed
// operation. Operations are compared exactly, so a "*" there is no wildcard.
bool AccessRules::allows(std::string_view label, std::string_view operation) const {
    if (!covers(label)) return false;
    for (const auto& granted : operations) {
        if (granted == operation) return true;
    }
    return false;
}

Result<AppConfig> parse_app_config(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return fail("configuration: " + parsed.error());
    if (parsed.value().duplicate) return fail("configuration: key given twice: " + parsed.value().duplicate->key);
    const Json& root = parsed.value().value;
    if (!root.is_object()) return fail("configuration: not an object");

    AppConfig config;
    struct Text {
        const char* key;
        std::string* into;
    };
    for (auto [key, into] : {Text{"version", &config.version}, Text{"identifier", &config.identifier},
                             Text{"packageName", &config.package_name}}) {
        auto value = read<std::string>(root, key);
        if (!value) return fail(value.error());
        *into = value.value();
    }

    const Json& app = root.value("app", Json::object());
    const Json& windows = app.value("windows", Json::array());
    // A missing app or windows section has become an empty list by now and is refused with the
    // same message as two windows.
    if (!windows.is_array() || windows.size() != 1) return fail("configuration: exactly one window expected");
    const Json& window = windows[0];
    try {
        WindowAttributes& main = config.main_window;
        // at throws for a missing key, which makes these five required. value below falls back
        // only when the key is absent; a wrong type still throws and is reported by the catch.
        main.label = window.at("label").get<std::string>();
        main.url = window.at("url").get<std::string>();
        main.title = window.at("title").get<std::string>();
        main.inner_width = window.at("width").get<int>();
        main.inner_height = window.at("height").get<int>();
        main.visible = window.value("visible", true);
        main.decorations = window.value("decorations", true);
        main.shadow = window.value("shadow", true);
        main.transparent = window.value("transparent", false);
        main.resizable = window.value("resizable", true);
        main.focused = window.value("focus", true);
        main.focusable = window.value("focusable", true);
        // Stored the other way round: without skipTaskbar the window appears in the taskbar.
        main.taskbar = !window.value("skipTaskbar", false);

        std::string policy;
        // Joins the directives into one header value: {"default-src":"'self'","img-src":"data:"}
        // becomes "default-src 'self'; img-src data:". An empty object leaves the policy empty,
        // which is refused after the try block.
        for (const auto& [directive, sources] : app.at("security").at("csp").items()) {
            if (!policy.empty()) policy += "; ";
            policy += directive + " " + sources.get<std::string>();
        }
        config.content_security_policy = policy;

        const Json& rules = root.at("accessRules");
        config.access.window_patterns = rules.at("windows").get<std::vector<std::string>>();
        config.access.operations = rules.at("operations").get<std::vector<std::string>>();
    } catch (const Json::exception& error) {
        return fail(std::string("configuration: ") + error.what());
    }
    if (config.content_security_policy.empty()) return fail("configuration: empty content security policy");

    config.components = root.value("components", Json::object());
    if (!config.components.is_object()) return fail("configuration: components must be an object");
    return config;
}

// Checks only that the public key is a non-empty string and the endpoint list has entries, not
// what they contain. The caller is compared with the literal "main", not with the configured
// window label.
bool updates_available(const Json& components, std::string_view caller_label) {
    auto section = components.find("updater");
    if (section == components.end() || !section->is_object()) return false;
    auto pubkey = section->find("pubkey");
    if (pubkey == section->end() || !pubkey->is_string() || pubkey->get_ref<const std::string&>().empty()) {
        return false;
    }
    auto endpoints = section->find("endpoints");
    if (endpoints == section->end() || !endpoints->is_array() || endpoints->empty()) return false;
    return caller_label == "main";
}

}  // namespace velarin
