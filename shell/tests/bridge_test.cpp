// The bridge: message forms, command lookup and dispatch, refusals, access rules for window and event operations.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "bridge.hpp"
#include "fake_native_windows.hpp"
#include "fake_window_shell.hpp"
#include "updates.hpp"

namespace velarin {
namespace {

using namespace std::chrono_literals;
using testing::FakeNativeWindows;
using testing::FakeWindowShell;

// Keeps everything from the compiled-in configuration except the components, so the access rules
// under test are the program's own.
AppConfig test_config(Json components = Json::object()) {
    auto config = parse_app_config(embedded_config_text());
    EXPECT_TRUE(config.ok());
    AppConfig result = config.value();
    result.components = std::move(components);
    return result;
}

// A key and a non-empty endpoint list are what make updates count as available to the main window.
const Json complete_updater = {{"updater", {{"pubkey", "key"}, {"endpoints", {"https://127.0.0.1:1/latest.json"}}}}};

// Runs the real command table and Bridge against a fake shell. Tests stay on their own thread and
// talk to the bridge only through the shell's loop, so every answer crosses threads as a future.
// The member order matters: table_ is built from config_, runtime_ and shell_, and bridge_ from
// table_.
class BridgeTest : public ::testing::Test {
protected:
    // Two windows exist from the start, one for each label form the access rules cover: the exact
    // "main" and the "overlay-" prefix.
    explicit BridgeTest(Json components = Json::object()) : config_(test_config(std::move(components))) {
        shell_.add_window("main", 1);
        shell_.add_window("overlay-7", 7);
        runtime_ = std::make_unique<Runtime>();
    }

    // Hands a message to the bridge on the loop thread, as the shells do; the answer comes later.
    std::future<std::string> post(const std::string& caller, const std::string& message) {
        // Shared between the callbacks because the answer may come after post has returned. A
        // second answer to the same message would throw, since a promise can be set only once.
        auto answered = std::make_shared<std::promise<std::string>>();
        // Caller and message are copied, as the references may be gone by the time the loop runs
        // this.
        shell_.post_to_loop([this, caller, message, answered] {
            bridge_.handle(caller, message, [answered](std::string text) { answered->set_value(std::move(text)); });
        });
        return answered->get_future();
    }

    // Sends a message and returns the parsed answer, waiting for an executor task when there is one.
    Json send(const std::string& caller, const std::string& message) {
        auto answer = post(caller, message);
        // The limit turns a lost answer into a failed test instead of a hang.
        if (answer.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "no answer to " << message;
            return Json();
        }
        return Json::parse(answer.get());
    }
    // The arguments are pasted in as raw JSON text, so a test can send repeated keys or wrong
    // types that a Json object could not hold or would hide. The command name is not escaped.
    Json invoke(const std::string& caller, const std::string& command, const std::string& args = "{}") {
        return send(caller, R"({"kind":"invoke","command":")" + command + R"(","args":)" + args + "}");
    }
    // The default is true here and false in value below, so an answer without an "ok" member fails
    // either check.
    static std::string refusal(const Json& answer) {
        EXPECT_FALSE(answer.value("ok", true)) << answer.dump();
        return answer.value("error", "");
    }
    static Json value(const Json& answer) {
        EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
        return answer.value("value", Json());
    }

    AppConfig config_;
    FakeWindowShell shell_;
    FakeNativeWindows windows_;  // no window exists
    std::unique_ptr<Runtime> runtime_;
    // runtime_ is still null at this point, because members are initialised before the constructor
    // body runs. The services refer to the unique_ptr itself, which cannot be copied, and so find
    // the Runtime created in the body.
    CommandTable table_ = make_command_table(CommandServices{config_, runtime_, shell_, &windows_});
    Bridge bridge_{table_, config_.access, shell_};
};

TEST_F(BridgeTest, TableHoldsTheProgramCommands) {
    std::vector<std::string> names;
    for (const auto& command : table_.commands()) names.push_back(command.name);
    std::vector<std::string> expected = {"desktop_backend_status", "desktop_update_version", "desktop_check_update",
                                         "desktop_install_update"};
    for (auto name : {"create_table_overlay", "set_overlay_regions", "set_overlay_editing", "overlay_at_cursor"}) {
        expected.push_back(name);
    }
    // Compared as lists, so an added, missing or reordered command fails: four backend and update
    // commands, then four overlay commands.
    EXPECT_EQ(names, expected);
}

TEST_F(BridgeTest, BackendStatusAnswersTheSupervisorStateAtOnce) {
    // Nothing was launched, so this is the state a new Runtime begins with.
    EXPECT_EQ(value(invoke("main", "desktop_backend_status")), Json::parse(R"({"state":"starting"})"));
    runtime_->supervisor->status = BackendStatus::failed("Le port local 8100 est déjà utilisé.");
    EXPECT_EQ(value(invoke("overlay-7", "desktop_backend_status")),
              Json::parse(R"({"state":"failed","message":"Le port local 8100 est déjà utilisé."})"));
    // no arguments at all, or null, are the same as an empty object
    EXPECT_EQ(value(send("main", R"({"kind":"invoke","command":"desktop_backend_status"})"))["state"], "failed");
    EXPECT_EQ(value(send("main", R"({"kind":"invoke","command":"desktop_backend_status","args":null})"))["state"],
              "failed");
    // No executor thread was used: all four answers were given on the loop itself.
    EXPECT_TRUE(shell_.executor_threads().empty());
}

// Names are matched exactly, letter case included, and the refusal quotes the name as it was sent.
// A window operation cannot be reached by writing it as a command name.
TEST_F(BridgeTest, UnknownNamesAndWrongCaseAreRefused) {
    EXPECT_EQ(refusal(invoke("main", "desktop_Backend_status")), "unknown command `desktop_Backend_status`");
    EXPECT_EQ(refusal(invoke("main", "DESKTOP_BACKEND_STATUS")), "unknown command `DESKTOP_BACKEND_STATUS`");
    EXPECT_EQ(refusal(invoke("main", "plugin:window|hide")), "unknown command `plugin:window|hide`");
}

TEST_F(BridgeTest, MalformedMessagesAreRefusedWithoutRunningAnything) {
    // From text that is no JSON, through JSON that is no object, to missing, mistyped or unknown
    // fields. The last two rows would pass an ordinary parser, which keeps just one of the
    // repeated values; here they are refused, so no choice between "main" and "overlay-7" is ever
    // made.
    const char* messages[] = {
        "",
        "not json",
        R"({"kind":"invoke","command":"desktop_backend_status")",
        "[1,2]",
        "42",
        R"({"command":"desktop_backend_status"})",
        R"({"kind":7})",
        R"({"kind":"teleport"})",
        R"({"kind":"invoke","command":5})",
        R"({"kind":"invoke","kind":"invoke","command":"desktop_backend_status"})",
        R"({"kind":"window","op":"show","label":"main","label":"overlay-7"})",
    };
    for (const char* message : messages) {
        // rfind with position 0 tests for a prefix; the rest of the text depends on the case.
        EXPECT_EQ(refusal(send("main", message)).rfind("malformed bridge message: ", 0), 0u) << message;
    }
    // Not even a has_window lookup was made for the row that names a window.
    EXPECT_TRUE(shell_.operations.empty());
}

TEST_F(BridgeTest, RefusalsEchoOnlyTheStartOfWhatThePageSent) {
    // One mebibyte of text, of which a refusal may quote 64 bytes and an ellipsis.
    const std::string huge(1 << 20, 'n');
    const std::string cut = std::string(64, 'n') + "…";
    std::string accented = "x";  // one byte, then two-byte characters: byte 64 falls inside one
    while (accented.size() < (1 << 20)) accented += "é";
    std::string accented_cut = "x";
    // 1 + 31 × 2 = 63 bytes. The next "é" would take bytes 64 and 65, so it is dropped whole and
    // the quoted text stays valid UTF-8.
    for (int i = 0; i < 31; ++i) accented_cut += "é";
    accented_cut += "…";
    struct Case {
        std::string message;
        std::string refusal;
    };
    // The oversized text sits in turn in the command, the kind, the operation, the window label
    // and a repeated key. A key repeated at the top level makes the message malformed, while one
    // repeated inside "args" is reported as an argument error of the command.
    const Case cases[] = {
        {R"({"kind":"invoke","command":")" + huge + R"("})", "unknown command `" + cut + "`"},
        {R"({"kind":"invoke","command":")" + accented + R"("})", "unknown command `" + accented_cut + "`"},
        {R"({"kind":")" + huge + R"("})", "malformed bridge message: unknown kind `" + cut + "`"},
        {R"({"kind":"window","op":")" + huge + R"("})", "operation `" + cut + "` is not allowed for window `main`"},
        {R"({"kind":"window","op":"show","label":")" + huge + R"("})", "window `" + cut + "` not found"},
        {R"({"kind":"emit",")" + huge + R"(":1,")" + huge + R"(":2})",
         "malformed bridge message: key `" + cut + "` given twice"},
        {R"({"kind":"invoke","command":"desktop_backend_status","args":{")" + huge + R"(":1,")" + huge + R"(":2}})",
         "invalid argument `" + cut + "` for command `desktop_backend_status`: given twice"},
    };
    for (const auto& [message, expected] : cases) {
        EXPECT_EQ(refusal(send("main", message)), expected) << expected;
    }
    // the parser's own description quotes the text where it stopped
    std::string unclosed = R"({"kind":"invoke","command":")" + huge;
    std::string parse_error = refusal(send("main", unclosed));
    EXPECT_EQ(parse_error.rfind("malformed bridge message: ", 0), 0u);
    // The exact wording belongs to the parser, so only its length is bounded.
    EXPECT_LT(parse_error.size(), 300u) << parse_error.substr(0, 300);
    // only the lookup of the unknown window reached the shell
    EXPECT_EQ(shell_.operations, std::vector<std::string>{"has_window " + huge});
}

TEST_F(BridgeTest, NonObjectArgumentsAreRefused) {
    // An array is refused even when it holds an object. null is not listed because it counts as an
    // empty object.
    for (const char* args : {"[]", "5", R"("x")", "true", "[{}]"}) {
        EXPECT_EQ(refusal(invoke("main", "desktop_backend_status", args)),
                  "invalid arguments for command `desktop_backend_status`: expected a JSON object")
            << args;
    }
}

TEST_F(BridgeTest, KeyGivenTwiceIsRefusedNamingKeyAndCommand) {
    // There is no updater section here, so a command that ran would answer that updates are
    // unavailable. Getting this text instead shows that repeated keys are caught before the
    // command starts.
    EXPECT_EQ(refusal(invoke("main", "desktop_install_update", R"({"version":"1.0.0","version":"2.0.0"})")),
              "invalid argument `version` for command `desktop_install_update`: given twice");
    // also when the key is one the command does not read, or deeper in a value
    EXPECT_EQ(refusal(invoke("main", "desktop_backend_status", R"({"a":1,"a":2})")),
              "invalid argument `a` for command `desktop_backend_status`: given twice");
    // Only the inner key is named, not the path that leads to it.
    EXPECT_EQ(refusal(invoke("main", "desktop_backend_status", R"({"a":{"x":1,"x":2}})")),
              "invalid argument `x` for command `desktop_backend_status`: given twice");
}

TEST_F(BridgeTest, WithoutUpdaterSectionUpdatesAreUnavailable) {
    // Asking for the version gives a null value, not a refusal; checking and installing are
    // refused with the same text.
    EXPECT_EQ(value(invoke("main", "desktop_update_version")), Json(nullptr));
    EXPECT_EQ(refusal(invoke("main", "desktop_check_update")), updates_unavailable_text);
    EXPECT_EQ(refusal(invoke("main", "desktop_install_update", R"({"version":"1.0.0"})")), updates_unavailable_text);
    // asynchronous commands ran on executor threads, never on the loop
    ASSERT_EQ(shell_.executor_threads().size(), 2u);
    for (auto id : shell_.executor_threads()) EXPECT_NE(id, shell_.loop_thread());
}

// Both install calls would end in "updates unavailable" if they reached the command. The argument
// texts, and the empty executor list, show that conversion happens before a task is queued.
TEST_F(BridgeTest, ArgumentErrorsComeBeforeTheBehaviour) {
    EXPECT_EQ(refusal(invoke("main", "desktop_install_update")),
              "invalid argument `version` for command `desktop_install_update`: missing");
    EXPECT_EQ(refusal(invoke("main", "desktop_install_update", R"({"version":1})")),
              "invalid argument `version` for command `desktop_install_update`: expected a string");
    EXPECT_TRUE(shell_.executor_threads().empty());
}

TEST_F(BridgeTest, AsynchronousCommandsDoNotBlockTheLoop) {
    // handle() returns to the loop before the task has answered; the answer comes through the loop later
    std::promise<bool> answered_at_once;
    auto slow = std::make_shared<std::promise<std::string>>();
    shell_.post_to_loop([&] {
        // Shared, because the callback sets it after this lambda has returned. It needs no atomic:
        // it is set and read on the loop thread alone.
        auto answered = std::make_shared<bool>(false);
        bridge_.handle("main", R"({"kind":"invoke","command":"desktop_check_update"})",
                       [answered, slow, this](std::string text) {
                           *answered = true;
                           EXPECT_TRUE(shell_.on_loop_thread());
                           slow->set_value(std::move(text));
                       });
        // False however fast the task is: its answer has to come through the loop, and the loop is
        // still busy with this lambda. An answer given inside handle would make it true.
        answered_at_once.set_value(*answered);
    });
    EXPECT_FALSE(answered_at_once.get_future().get());
    auto answer = slow->get_future();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(refusal(Json::parse(answer.get())), updates_unavailable_text);
}

// The same fixture with a complete updater section, so that refusals here depend on the calling
// window and not on the configuration.
class UpdaterBridgeTest : public BridgeTest {
protected:
    UpdaterBridgeTest() : BridgeTest(complete_updater) {}
};

TEST_F(UpdaterBridgeTest, VersionOnlyForTheMainWindow) {
    EXPECT_EQ(value(invoke("main", "desktop_update_version")), "0.1.1");
    // The section is complete, yet an overlay gets the same answers as a build without one.
    EXPECT_EQ(value(invoke("overlay-7", "desktop_update_version")), Json(nullptr));
    EXPECT_EQ(refusal(invoke("overlay-7", "desktop_check_update")), updates_unavailable_text);
}

TEST_F(BridgeTest, OverlayCommandsConvertTheirArgumentsFirst) {
    // The caller is an overlay, so the command would accept the window; the missing argument is
    // the only possible reason.
    EXPECT_EQ(refusal(invoke("overlay-7", "set_overlay_regions")),
              "invalid argument `rects` for command `set_overlay_regions`: missing");
    EXPECT_EQ(refusal(invoke("overlay-7", "set_overlay_editing", R"({"editing":"true"})")),
              "invalid argument `editing` for command `set_overlay_editing`: expected a boolean");
    // The other three arguments are valid, which leaves the handle as the cause. Digits inside a
    // string are not converted, nor is 1.5 rounded.
    EXPECT_EQ(refusal(invoke("main", "create_table_overlay",
                             R"({"label":"overlay-5","ownerHandle":"5","ownerTitle":"t","title":"t"})")),
              "invalid argument `ownerHandle` for command `create_table_overlay`: expected a signed 64-bit integer");
    EXPECT_EQ(refusal(invoke("main", "create_table_overlay",
                             R"({"label":"overlay-5","ownerHandle":1.5,"ownerTitle":"t","title":"t"})")),
              "invalid argument `ownerHandle` for command `create_table_overlay`: expected a signed 64-bit integer");
    // the commands' own refusals pass through unchanged
    EXPECT_EQ(refusal(invoke("main", "set_overlay_regions", R"({"rects":[]})")), "Fenêtre HUD attendue");
    EXPECT_EQ(refusal(invoke("main", "overlay_at_cursor")), "Fenêtre HUD attendue");
    EXPECT_EQ(refusal(invoke("main", "set_overlay_editing", R"({"editing":true})")), "Fenêtre HUD attendue");
}

TEST_F(BridgeTest, WindowOperationsFollowTheAccessRules) {
    shell_.add_window("settings", 3);
    shell_.add_window("overlay-8", 8);
    // The list comes back in alphabetical order although "settings" was added before "overlay-8",
    // and it includes a window that has no rights of its own.
    EXPECT_EQ(value(send("main", R"({"kind":"window","op":"windows"})")),
              Json::parse(R"(["main","overlay-7","overlay-8","settings"])"));
    EXPECT_EQ(value(send("overlay-7", R"({"kind":"window","op":"position","label":"main"})")),
              Json::parse(R"({"x":10,"y":20})"));
    EXPECT_EQ(value(send("main", R"({"kind":"window","op":"size","label":"overlay-7"})")),
              Json::parse(R"({"width":298,"height":178})"));
    // Drops what the queries above recorded, so that the list below can be compared exactly.
    shell_.operations.clear();
    value(send("main", R"({"kind":"window","op":"setPosition","label":"overlay-7","x":-5,"y":30})"));
    value(send("main", R"({"kind":"window","op":"setSize","label":"overlay-7","width":640,"height":480})"));
    value(send("main", R"({"kind":"window","op":"show","label":"overlay-7"})"));
    // Rights belong to the caller, not the target: one overlay may close another.
    value(send("overlay-7", R"({"kind":"window","op":"close","label":"overlay-8"})"));
    // Each operation is preceded by a lookup of its target, and the negative coordinate arrives
    // unchanged.
    EXPECT_EQ(shell_.operations,
              (std::vector<std::string>{"has_window overlay-7", "set_position(-5,30) overlay-7", "has_window overlay-7",
                                        "set_size(640x480) overlay-7", "has_window overlay-7", "show overlay-7",
                                        "has_window overlay-8", "close overlay-8"}));
    shell_.operations.clear();

    // hiding and creating are not granted; a window outside the rules gets nothing
    EXPECT_EQ(refusal(send("main", R"({"kind":"window","op":"hide","label":"overlay-7"})")),
              "operation `hide` is not allowed for window `main`");
    // "overlay-9" does not exist, but the answer is "not allowed" and not "not found": rights are
    // checked before the window is looked up.
    EXPECT_EQ(refusal(send("main", R"({"kind":"window","op":"create","label":"overlay-9"})")),
              "operation `create` is not allowed for window `main`");
    // "settings" is an existing window whose label matches no rule, so queries, operations, events
    // in both directions and opening addresses are all denied, even on "main".
    for (const char* message :
         {R"({"kind":"window","op":"windows"})", R"({"kind":"window","op":"show","label":"main"})",
          R"({"kind":"emit","event":"hud-x","payload":1})", R"({"kind":"listen","event":"hud-x"})",
          R"({"kind":"openUrl","url":"https://127.0.0.1/"})"}) {
        EXPECT_NE(refusal(send("settings", message)).find("is not allowed for window `settings`"), std::string::npos)
            << message;
    }
    // Covers the refused hide and create as well: none of them got as far as a lookup.
    EXPECT_TRUE(shell_.operations.empty());
    EXPECT_TRUE(shell_.broadcasts.empty());

    // Once the operation is granted, the target has to exist.
    EXPECT_EQ(refusal(send("main", R"({"kind":"window","op":"show","label":"overlay-404"})")),
              "window `overlay-404` not found");
    // Coordinates must be whole numbers; 1.5 is refused, not rounded.
    EXPECT_EQ(refusal(send("main", R"({"kind":"window","op":"setPosition","label":"main","x":1.5,"y":0})")),
              "malformed bridge message: `x` must be a signed 32-bit integer");
    // One zero side is enough for refusal, although the height of 5 is fine.
    EXPECT_EQ(refusal(send("main", R"({"kind":"window","op":"setSize","label":"main","width":0,"height":5})")),
              "malformed bridge message: a window size must be positive");
}

TEST_F(BridgeTest, EventsAreBroadcastToEveryWindow) {
    EXPECT_EQ(value(send("main", R"({"kind":"emit","event":"hud:favorite-statistics-changed","payload":{"a":[1]}})")),
              Json(nullptr));
    // No payload is given: it is broadcast as the text "null", so listeners always receive valid
    // JSON.
    value(send("overlay-7", R"({"kind":"emit","event":"hud-consultation-selected"})"));
    value(send("overlay-7", R"({"kind":"listen","event":"hud-consultation-selected"})"));
    // Payloads travel as serialised text. The listen request adds no entry of its own.
    EXPECT_EQ(shell_.broadcasts,
              (std::vector<std::pair<std::string, std::string>>{{"hud:favorite-statistics-changed", R"({"a":[1]})"},
                                                                {"hud-consultation-selected", "null"}}));
    // Blanks, parentheses and semicolons are not accepted in an event name, while the hyphens and
    // colon used above are.
    EXPECT_EQ(refusal(send("main", R"({"kind":"emit","event":"bad name();"})")).rfind("malformed", 0), 0u);
}

TEST_F(BridgeTest, OnlyWebAndMailAddressesAreOpened) {
    value(send("main", R"({"kind":"openUrl","url":"https://127.0.0.1/aide"})"));
    EXPECT_EQ(refusal(send("main", R"({"kind":"openUrl","url":"file:///etc/passwd"})")),
              "only http, https and mailto addresses can be opened");
    // The refused file address never reached the shell.
    EXPECT_EQ(shell_.operations, std::vector<std::string>{"open_url https://127.0.0.1/aide"});
}

}  // namespace
}  // namespace velarin
