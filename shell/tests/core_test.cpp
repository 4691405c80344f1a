// Argument conversion, duplicate keys, labels, configuration, page assets and the start-up rules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app.hpp"
#include "assets.hpp"
#include "command_args.hpp"
#include "config.hpp"
#include "executor.hpp"
#include "fake_os.hpp"
#include "fake_window_shell.hpp"
#include "json.hpp"

namespace velarin {
namespace {

// For texts known to be valid. The first value() unwraps the parse result and the second member is
// the document; a repeated key, reported beside it, is ignored here.
Json parse(const std::string& text) { return parse_json(text).value().value; }

// One argument of each kind, converted from the JSON text of its value; "" in refusal means accepted.
struct ConversionCase {
    // Picks the converter: "int64", "text" or "bool"; anything else is tested as a list of
    // rectangles.
    const char* kind;
    // Raw JSON, so a string value brings its own quotes: R"("5")" is a string and "5" a number.
    const char* value;
    // Only the ending of the message; the test adds the part naming argument and command.
    const char* refusal;
};

class ArgumentConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ArgumentConversion, StrictTypes) {
    const auto& c = GetParam();
    // A value of 1.5 becomes the arguments {"key":1.5}.
    Json args = parse(std::string(R"({"key":)") + c.value + "}");
    CommandArgs converter("cmd", args);
    // Stays empty when the converter accepts. Only acceptance is tested here; the converted values
    // are compared in the rectangle test below.
    std::string refusal;
    std::string kind = c.kind;
    if (kind == "int64") {
        auto r = converter.int64("key");
        if (!r) refusal = r.error();
    } else if (kind == "text") {
        auto r = converter.text("key");
        if (!r) refusal = r.error();
    } else if (kind == "bool") {
        auto r = converter.boolean("key");
        if (!r) refusal = r.error();
    } else {
        auto r = converter.hit_rects("key");
        if (!r) refusal = r.error();
    }
    if (std::string(c.refusal).empty()) {
        EXPECT_EQ(refusal, "");
    } else {
        // For "expected a boolean" the full text is "invalid argument `key` for command `cmd`:
        // expected a boolean".
        EXPECT_EQ(refusal, "invalid argument `key` for command `cmd`: " + std::string(c.refusal));
    }
}

constexpr const char* not_int64 = "expected a signed 64-bit integer";
// Always element 0, since each refused list holds a single rectangle.
constexpr const char* bad_rect =
    "element 0: expected {x, y, width, height, radius?} or [x, y, width, height] of signed 32-bit integers";

// Limits are tested on both sides: 9223372036854775807 passes and one more is refused. 1.0 and 1e3
// are whole in value but written as floating-point numbers, so they are refused too. For
// rectangles, the conversion checks type and 32-bit range only, which is why a width of 0 and a
// height of -1 pass. The array form needs exactly four numbers. The object form ignores unknown
// keys and may omit the radius, but a radius of null is not the same as an absent one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentConversion,
    ::testing::Values(
        ConversionCase{"int64", "0", ""}, ConversionCase{"int64", "-1", ""},
        ConversionCase{"int64", "9223372036854775807", ""}, ConversionCase{"int64", "-9223372036854775808", ""},
        ConversionCase{"int64", "9223372036854775808", not_int64},
        ConversionCase{"int64", "-9223372036854775809", not_int64},
        ConversionCase{"int64", "18446744073709551616", not_int64}, ConversionCase{"int64", "1.5", not_int64},
        ConversionCase{"int64", "1.0", not_int64}, ConversionCase{"int64", "1e3", not_int64},
        ConversionCase{"int64", R"("5")", not_int64}, ConversionCase{"int64", "null", not_int64},
        ConversionCase{"int64", "true", not_int64}, ConversionCase{"int64", "[5]", not_int64},
        ConversionCase{"text", R"("")", ""}, ConversionCase{"text", R"("Velarin — Table 1")", ""},
        ConversionCase{"text", "5", "expected a string"}, ConversionCase{"text", "null", "expected a string"},
        ConversionCase{"bool", "true", ""}, ConversionCase{"bool", "false", ""},
        ConversionCase{"bool", "1", "expected a boolean"}, ConversionCase{"bool", R"("true")", "expected a boolean"},
        ConversionCase{"bool", "null", "expected a boolean"}, ConversionCase{"rects", "[]", ""},
        ConversionCase{"rects", "[[1,2,3,4]]", ""},
        ConversionCase{"rects", R"([{"x":1,"y":2,"width":3,"height":4}])", ""},
        ConversionCase{"rects", R"([{"height":4,"width":3,"y":2,"x":1,"extra":true}])", ""},
        ConversionCase{"rects", "[[-2147483648,2147483647,0,-1]]", ""},
        ConversionCase{"rects", "[[2147483648,0,1,1]]", bad_rect},
        ConversionCase{"rects", "[[-2147483649,0,1,1]]", bad_rect}, ConversionCase{"rects", "[[1,2,3]]", bad_rect},
        ConversionCase{"rects", "[[1,2,3,4,5]]", bad_rect}, ConversionCase{"rects", "[[1.5,2,3,4]]", bad_rect},
        ConversionCase{"rects", R"([["1",2,3,4]])", bad_rect},
        ConversionCase{"rects", R"([{"x":1,"y":2,"width":3}])", bad_rect},
        ConversionCase{"rects", R"([{"x":1,"y":2,"width":3,"height":null}])", bad_rect},
        ConversionCase{"rects", R"([{"x":1,"y":2,"width":3,"height":4,"radius":2}])", ""},
        ConversionCase{"rects", R"([{"x":1,"y":2,"width":3,"height":4,"radius":2.5}])", bad_rect},
        ConversionCase{"rects", R"([{"x":1,"y":2,"width":3,"height":4,"radius":null}])", bad_rect},
        ConversionCase{"rects", "[null]", bad_rect}, ConversionCase{"rects", "[5]", bad_rect},
        ConversionCase{"rects", "{}", "expected a list of rectangles"},
        ConversionCase{"rects", "null", "expected a list of rectangles"}));

TEST(ArgumentConversionResult, RectanglesKeepTheirValuesInEitherForm) {
    Json args = parse(R"({"rects":[[1,-2,3,4],{"x":5,"y":6,"width":7,"height":8},)"
                      R"({"x":9,"y":10,"width":11,"height":12,"radius":-3}]})");
    // Both forms may be mixed in one list and keep their order.
    auto rects = CommandArgs("set_overlay_regions", args).hit_rects("rects");
    ASSERT_TRUE(rects.ok());
    // the radius's range is the command's own rule, like the sides'
    EXPECT_EQ(rects.value(), (std::vector<HitRect>{{1, -2, 3, 4, 0}, {5, 6, 7, 8, 0}, {9, 10, 11, 12, -3}}));
    EXPECT_EQ(CommandArgs("c", Json::object()).text("label").error(),
              "invalid argument `label` for command `c`: missing");
}

TEST(StrictJson, DuplicateKeysAreReportedWithTheirDepth) {
    auto flat = parse_json(R"({"a":1,"b":2,"a":3})");
    // A repeated key does not fail the parse. It is reported beside the value, and the caller
    // decides what to refuse.
    ASSERT_TRUE(flat.ok());
    ASSERT_TRUE(flat.value().duplicate.has_value());
    EXPECT_EQ(flat.value().duplicate->key, "a");
    // The outermost object counts as 1.
    EXPECT_EQ(flat.value().duplicate->object_depth, 1);

    auto nested = parse_json(R"({"args":{"rects":[{"x":1,"x":2}]}})");
    ASSERT_TRUE(nested.value().duplicate.has_value());
    EXPECT_EQ(nested.value().duplicate->key, "x");
    // The root is 1, the "args" object 2 and the rectangle 3; the array between them adds nothing.
    EXPECT_EQ(nested.value().duplicate->object_depth, 3);

    // the same key in sibling objects is no duplicate
    EXPECT_FALSE(parse_json(R"([{"a":1},{"a":2}])").value().duplicate.has_value());
    // The same key one level deeper belongs to another object and is no duplicate either.
    EXPECT_FALSE(parse_json(R"({"a":{"a":1}})").value().duplicate.has_value());
    EXPECT_FALSE(parse_json(R"({"a":1)").ok());
    // Arrays count towards this limit, unlike object_depth above. The text is well formed, so its
    // depth is the only reason to refuse it.
    EXPECT_EQ(parse_json(std::string(100000, '[') + std::string(100000, ']')).error(), "nested deeper than 256 levels");
    EXPECT_TRUE(parse_json(std::string(200, '[') + std::string(200, ']')).ok());
    // The byte 0xff cannot occur in UTF-8.
    EXPECT_FALSE(parse_json("\"\xff\"").ok());
}

TEST(StrictJson, ANulCharacterIsRefusedNotTakenForTheEnd) {
    using namespace std::string_literals;
    // The s suffix keeps the length of a literal, so the NUL bytes are part of the text: between
    // two documents, alone, and inside a string.
    for (const std::string& text : {R"({"a":1})"s + '\0' + R"({"b":2})", "\0"s, R"({"a":"x)"s + '\0' + R"("})"}) {
        EXPECT_FALSE(parse_json(text).ok()) << text.size();
    }
    // Counted from zero: "[", "1" and "]" are bytes 0 to 2.
    EXPECT_EQ(parse_json("[1]\0"s).error(), "NUL character at byte 3");
    EXPECT_TRUE(parse_json(R"({"a":"\u0000"})").ok());  // escaped, it is a character like any other
}

TEST(WindowLabels, OnlyLettersDigitsAndFourMarks) {
    // Together these use all four marks: hyphen, slash, colon and underscore.
    for (const char* good : {"main", "overlay-123", "a/b:c_d", "X9"}) EXPECT_TRUE(is_valid_window_label(good)) << good;
    // Letters means ASCII letters, so "fenêtre" fails; a newline at the very end is caught as
    // well.
    for (const char* bad : {"", "overlay 1", "overlay.1", "main\n", "fenêtre", "a+b", "overlay-1?x"}) {
        EXPECT_FALSE(is_valid_window_label(bad)) << bad;
    }
}

// The updater section must be present exactly when the build sets VELARIN_TEST_UPDATER, so each
// kind of build checks its own configuration.
TEST(Configuration, CompiledInConfigurationIsValid) {
    auto parsed = parse_app_config(embedded_config_text());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const AppConfig& config = parsed.value();
#if VELARIN_TEST_UPDATER
    EXPECT_TRUE(config.components.contains("updater"));
#else
    EXPECT_FALSE(config.components.contains("updater"));
#endif
}

TEST(Configuration, AccessRulesCoverMainAndOverlaysOnly) {
    const AppConfig config = parse_app_config(embedded_config_text()).value();
    // "overlay-" with nothing after it still matches: the rule is a prefix whose remainder may be
    // empty.
    for (const char* label : {"main", "overlay-1", "overlay-"}) {
        EXPECT_TRUE(config.access.allows(label, "window:setPosition")) << label;
        EXPECT_TRUE(config.access.allows(label, "event:emit")) << label;
        // Hiding and creating are withheld even from the windows that have rights.
        EXPECT_FALSE(config.access.allows(label, "window:hide")) << label;
        EXPECT_FALSE(config.access.allows(label, "window:create")) << label;
    }
    // "main" must match as a whole, the prefix needs its hyphen, and letter case counts.
    for (const char* label : {"mainx", "Overlay-1", "overlay", "settings"}) {
        EXPECT_FALSE(config.access.allows(label, "window:windows")) << label;
    }
}

TEST(Configuration, UpdatesAvailableOnlyWithACompleteSectionForMain) {
    struct Case {
        const char* components;
        const char* caller;
        bool available;
    };
    // The second row is the complete form; the others change one thing at a time: the caller, an
    // empty or non-string key, an empty list, a lone string in place of a list, a missing member
    // or no section at all.
    const Case cases[] = {
        {R"({})", "main", false},
        {R"({"updater":{"pubkey":"k","endpoints":["https://127.0.0.1/u"]}})", "main", true},
        {R"({"updater":{"pubkey":"k","endpoints":["https://127.0.0.1/u"]}})", "overlay-1", false},
        {R"({"updater":{"pubkey":"","endpoints":["https://127.0.0.1/u"]}})", "main", false},
        {R"({"updater":{"pubkey":5,"endpoints":["https://127.0.0.1/u"]}})", "main", false},
        {R"({"updater":{"pubkey":"k","endpoints":[]}})", "main", false},
        {R"({"updater":{"pubkey":"k","endpoints":"https://127.0.0.1/u"}})", "main", false},
        {R"({"updater":{"pubkey":"k"}})", "main", false},
        {R"({"updater":null})", "main", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updates_available(parse(c.components), c.caller), c.available) << c.components << " " << c.caller;
    }
}

TEST(Configuration, BrokenConfigurationIsRefused) {
    EXPECT_FALSE(parse_app_config("{").ok());
    // Valid JSON, but the configuration has to be an object.
    EXPECT_FALSE(parse_app_config("[]").ok());
    // The parser only reports a repeated key; the configuration turns it into an error instead of
    // choosing between "1" and "2".
    EXPECT_EQ(parse_app_config(R"({"version":"1","version":"2"})").error(), "configuration: key given twice: version");
}

TEST(PageAssets, DocumentScriptAndStylesheetAreServedFromMemory) {
    auto assets = embedded_assets();
    // The checks below read the document and count types on the assumption of exactly these three.
    ASSERT_EQ(assets.size(), 3u);
    auto document = serve_asset(assets, "/index.html");
    EXPECT_EQ(document.status, 200);
    EXPECT_EQ(document.mime, "text/html");
    EXPECT_NE(document.body.find("<div id=\"root\">"), std::string::npos);
    // The bare root path serves the same document.
    EXPECT_EQ(serve_asset(assets, "/").body, document.body);
    int scripts = 0, styles = 0;
    for (const auto& asset : assets) {
        // Strictly smaller, so an asset stored without any gain from compression fails here.
        EXPECT_LT(asset.compressed_size, asset.size) << asset.path;
        auto served = serve_asset(assets, asset.path);
        EXPECT_EQ(served.status, 200);
        // size is the length after unpacking, and that is what gets served.
        EXPECT_EQ(served.body.size(), asset.size);
        if (served.mime == "text/javascript") ++scripts;
        if (served.mime == "text/css") ++styles;
        if (asset.path != "/index.html") {
            // The document must mention the path of each other asset, so a page built with
            // different file names is noticed.
            EXPECT_NE(document.body.find(std::string(asset.path)), std::string::npos) << asset.path;
        }
    }
    EXPECT_EQ(scripts, 1);
    EXPECT_EQ(styles, 1);
}

TEST(PageAssets, UnknownPathIsA404AndCorruptDataA500) {
    auto assets = embedded_assets();
    // Paths are compared exactly: no folder listing, no change of case and no resolving of "..",
    // even where the result would be an existing page.
    for (const char* path : {"/missing.json", "/index.htm", "/assets/", "/INDEX.HTML", "/../index.html"}) {
        EXPECT_EQ(serve_asset(assets, path).status, 404) << path;
    }
    const unsigned char garbage[] = {1, 2, 3, 4, 5};
    // Five stored bytes that claim to unpack to 100.
    const EmbeddedAsset broken[] = {{"/index.html", "text/html", garbage, sizeof garbage, 100}};
    // The path is known, so the failure to unpack is a 500 and not a 404.
    EXPECT_EQ(serve_asset(broken, "/index.html").status, 500);
}

// The shell stops its executor before it goes: a task already running finishes first, waiting ones never start.
TEST(Executor, StopDropsWaitingTasksAndWaitsForTheRunningOne) {
    // With one worker, the second task has to wait for as long as the first is blocked.
    Executor executor(1);
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first_finished = false, second_ran = false;
    executor.run([&] {
        started.set_value();
        released.wait();
        first_finished = true;
    });
    executor.run([&] { second_ran = true; });
    // Without this wait, stop could come before the first task had begun and drop it as a waiting
    // one.
    started.get_future().wait();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // stop is waiting by then
        release.set_value();
    });
    // The minute is only an upper limit; stop returns once the running task ends.
    executor.stop(std::chrono::seconds(60));
    EXPECT_TRUE(first_finished);
    // A task handed over after stop is dropped too; the last check covers both.
    executor.run([&] { second_ran = true; });
    releaser.join();
    EXPECT_FALSE(second_ran);
}

TEST(Executor, StopGivesUpOnATaskThatDoesNotEnd) {
    Executor executor(1);
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    // released is copied because the task may still be waiting when stop gives up; the copy keeps
    // the shared state alive.
    executor.run([&started, released] {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();
    executor.stop(std::chrono::milliseconds(10));  // returns although the task still runs
    // Lets the abandoned task end, so that its thread is not left blocked.
    release.set_value();
}

TEST(StartUp, ContextFailures) {
    testing::FakeOs no_threads;
    // The configuration text is the valid compiled-in one, so the error can only come from the
    // system layer, and it is passed on unchanged.
    EXPECT_EQ(build_context(no_threads, embedded_config_text()).error(), "unable to create thread with 8MiB stack");
}

TEST(StartUp, MainWindowRuleEndsOnlyWithMain) {
    const AppConfig config = parse_app_config(embedded_config_text()).value();
    testing::FakeWindowShell shell;
    testing::FakeOs os;
    App app(config, shell, os, nullptr);
    app.on_window_destroyed("overlay-1");
    app.on_window_destroyed("settings");
    // Closing an overlay or another window asks for no exit.
    EXPECT_TRUE(shell.exit_codes.empty());
    app.on_window_destroyed("main");
    // Exactly one exit request, with code 0.
    EXPECT_EQ(shell.exit_codes, std::vector<int>{0});
    app.on_exit();  // the runtime was never registered: nothing to stop
}

}  // namespace
}  // namespace velarin
