// The WebView2 handlers of the Windows shell, driven by fake WebView2 objects: no WebView2 runtime runs here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets.hpp"
#include "config.hpp"
#include "web_content.hpp"
#include "webview2_fakes.hpp"
#include "webview2_runtime.hpp"
#include "win32_text.hpp"

namespace velarin {
namespace {

using testing::FakeEnvironment;
using testing::FakeNavigationStarting;
using testing::FakeNewWindowRequested;
using testing::FakeResourceRequested;
using testing::FakeWebMessage;

// The embedded configuration is parsed on the first call and the same object is handed out from
// then on. The policy given to answer_resource_request and the policy expected in the headers
// therefore come from one parse, and the tests hold no copy of its text that would need updating
// with the configuration.
const AppConfig& config() {
    static const AppConfig parsed = [] {
        auto result = parse_app_config(embedded_config_text());
        EXPECT_TRUE(result.ok());
        return result.value();
    }();
    return parsed;
}

// Cuts out the text between "name: " and the next CRLF: from "Content-Type: text/css\r\n" it
// returns "text/css". A last header without CRLF works too, because find then gives npos and
// substr clamps the oversized count to the end of the text. A missing header gives "". The name
// must match in case, and it is looked for anywhere in the text, not just at line starts.
std::string header_value(const std::wstring& headers, const std::string& name) {
    const std::string text = to_utf8(headers);
    const std::string key = name + ": ";
    auto start = text.find(key);
    if (start == std::string::npos) return "";
    start += key.size();
    return text.substr(start, text.find("\r\n", start) - start);
}

// The bundle's path is looked up by MIME type, so the tests need not know its file name. The first
// match in the list wins. The result is appended straight to the origin, so it has to begin with a
// slash; with no script among the assets the address would be the bare origin.
std::string script_path() {
    for (const EmbeddedAsset& asset : embedded_assets()) {
        if (asset.mime == "text/javascript") return std::string(asset.path);
    }
    return "";
}

TEST(WebView2Serving, AnswersTheAppOriginFromMemoryWithThePolicyAndLeavesOtherOriginsAlone) {
    struct Case {
        std::string name;
        std::string address;
        std::optional<int> status;  // nullopt: the request is left alone
        std::string type;
    };
    // The query string must not affect which file is found, and a path that matches no asset is
    // still answered, with a 404, since it belongs to the app's origin. The last three addresses
    // differ from that origin in host or port only, so a comparison by mere prefix would wrongly
    // take "velarin.localhostx".
    const std::vector<Case> cases = {
        {"the document at the root", "http://velarin.localhost/", 200, "text/html; charset=utf-8"},
        {"the overlay's document", "http://velarin.localhost/index.html?overlay=7", 200, "text/html; charset=utf-8"},
        {"the script bundle", "http://velarin.localhost" + script_path(), 200, "text/javascript; charset=utf-8"},
        {"an unknown file", "http://velarin.localhost/assets/missing.js", 404, "text/plain; charset=utf-8"},
        {"a path outside the page", "http://velarin.localhost/../secret", 404, "text/plain; charset=utf-8"},
        {"the service", "http://127.0.0.1:8100/health", std::nullopt, ""},
        {"the app's name on another port", "http://velarin.localhost:8100/index.html", std::nullopt, ""},
        {"a longer host name", "http://velarin.localhostx/index.html", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes for each case, so a response left by one address cannot satisfy the checks of
        // the next.
        FakeEnvironment environment;
        FakeResourceRequested args;
        args.request.uri = to_wide(c.address);
        // Success is expected in every case: a 404 and a request left alone are both normal
        // outcomes of the handler, told apart by the response that is set or not.
        ASSERT_EQ(answer_resource_request(environment, args, embedded_assets(), config().content_security_policy),
                  S_OK);
        if (!c.status) {
            EXPECT_EQ(args.response, nullptr);
            continue;
        }
        // Comparing addresses shows that the handler attached the very response the environment
        // created. The policy is then checked on 404 answers as well as on served files.
        ASSERT_EQ(args.response, &environment.response);
        EXPECT_EQ(environment.response.status, *c.status);
        EXPECT_EQ(header_value(environment.response.headers, "Content-Security-Policy"),
                  config().content_security_policy);
        EXPECT_EQ(header_value(environment.response.headers, "Content-Type"), c.type);
        if (*c.status == 200) {
            EXPECT_FALSE(environment.response.body().empty());
        }
    }
}

// Assets may be stored compressed, and compressed bytes would pass the non-empty check of the test
// above. Finding "<html" in the body shows that plain markup went out; on failure the first 200
// bytes are printed.
TEST(WebView2Serving, ServesTheDocumentDecompressed) {
    FakeEnvironment environment;
    FakeResourceRequested args;
    args.request.uri = L"http://velarin.localhost/index.html";
    ASSERT_EQ(answer_resource_request(environment, args, embedded_assets(), config().content_security_policy), S_OK);
    const std::string body = environment.response.body();
    EXPECT_NE(body.find("<html"), std::string::npos) << body.substr(0, 200);
}

TEST(WebView2Navigation, OnlyTheAppOriginIsReached) {
    // The flag tells whether the navigation must be cancelled. Scheme, host and port all count:
    // https on the right host is refused, as is a host that merely begins with the app's name. The
    // origin without a trailing slash still passes, while an empty address is refused.
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"http://velarin.localhost/index.html", false},
        {L"http://velarin.localhost/index.html?overlay=12#top", false},
        {L"http://velarin.localhost", false},
        {L"http://127.0.0.1:8100/", true},
        {L"https://velarin.localhost/", true},
        {L"velarin://localhost/index.html", true},
        {L"about:blank", true},
        {L"http://velarin.localhost.attacker/", true},
        {L"", true},
    };
    for (const auto& [address, refused] : cases) {
        SCOPED_TRACE(to_utf8(address));
        FakeNavigationStarting args;
        args.uri = address;
        ASSERT_EQ(refuse_foreign_navigation(args), S_OK);
        EXPECT_EQ(args.cancelled != FALSE, refused);
    }
}

// In WebView2, an event marked as handled without a new window opens nothing, whereas an unhandled
// one gets a default popup. Both halves are needed: handled must be set and new_window must stay
// null.
TEST(WebView2Navigation, NoPageOpensAWindow) {
    FakeNewWindowRequested args;
    ASSERT_EQ(refuse_new_window(args), S_OK);
    EXPECT_TRUE(args.handled);
    EXPECT_EQ(args.new_window, nullptr);
}

TEST(WebView2Messages, PassesTheBridgeTextOnAndSendsTheAnswerBackUnderItsId) {
    struct Case {
        std::string name;
        std::wstring source;
        std::wstring json;
        // nullopt means that the application's callback never ran, which an empty string could not
        // express.
        std::optional<std::string> handed_on;  // what the application receives
        std::vector<std::string> posted;       // what goes back to the page
    };
    // A message is a JSON object whose "text" is itself a string. In the first case the inner text
    // is unescaped once and handed on, and the answer returns under id 4. With the number 12 as
    // text, the application is not called, yet id 7 gets an error, so the page's call does not
    // wait forever. Posted messages are compared as text, so the order of the keys, "answer"
    // before "id", matters too.
    const std::vector<Case> cases = {
        {"a command from the app's page",
         L"http://velarin.localhost/index.html?overlay=5",
         LR"({"id":4,"text":"{\"kind\":\"invoke\",\"command\":\"overlay_at_cursor\"}"})",
         R"({"kind":"invoke","command":"overlay_at_cursor"})",
         {R"({"answer":"ANSWER","id":4})"}},
        {"text with accents",
         L"http://velarin.localhost/",
         LR"({"id":5,"text":"Fenêtre \u00e9"})",
         "Fenêtre é",
         {R"({"answer":"ANSWER","id":5})"}},
        // any other sender gets no answer: it would reach the app's page under an id of the page's own calls
        {"another origin", L"http://127.0.0.1:8100/", LR"({"id":6,"text":"{}"})", std::nullopt, {}},
        {"an empty frame",
         L"about:blank",
         LR"({"id":1,"text":"{\"kind\":\"window\",\"op\":\"close\"}"})",
         std::nullopt,
         {}},
        {"a sandboxed srcdoc frame", L"about:srcdoc", LR"({"id":1,"text":"{}"})", std::nullopt, {}},
        {"a data address", L"data:text/html,<p>x</p>", LR"({"id":1,"text":"{}"})", std::nullopt, {}},
        {"a look-alike host", L"http://velarin.localhost.example/", LR"({"id":1,"text":"{}"})", std::nullopt, {}},
        {"no source", L"", LR"({"id":1,"text":"{}"})", std::nullopt, {}},
        {"no text",
         L"http://velarin.localhost/",
         LR"({"id":7,"text":12})",
         std::nullopt,
         {R"({"answer":")" +
          std::string(R"({\"error\":\"malformed bridge message: expected a JSON text\",\"ok\":false})") +
          R"(","id":7})"}},
        {"no id: nobody to answer", L"http://velarin.localhost/", LR"({"text":"{}"})", std::nullopt, {}},
        {"a plain string", L"http://velarin.localhost/", LR"("hello")", std::nullopt, {}},
        {"not JSON", L"http://velarin.localhost/", L"{", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWebMessage args;
        args.source = c.source;
        args.json = c.json;
        std::optional<std::string> handed_on;
        std::vector<std::string> posted;
        // The first callback stands for the application and answers at once, the second for the
        // channel back to the page. "ANSWER" is not JSON, so finding it quoted in the posted
        // message shows that the answer travels as a plain string.
        ASSERT_EQ(receive_page_message(
                      args,
                      [&](std::string message, std::function<void(std::string)> answer) {
                          handed_on = message;
                          answer("ANSWER");
                      },
                      [&](const std::wstring& json) { posted.push_back(to_utf8(json)); }),
                  S_OK);
        EXPECT_EQ(handed_on, c.handed_on);
        EXPECT_EQ(posted, c.posted);
    }
}

TEST(EngineProcessListing, GroupsTheEnvironmentsProcessesByKindOrRefusesWhatItCannotRead) {
    FakeEnvironment environment;
    // The kinds arrive mixed, with the two renderers apart, so the expected text proves grouping
    // and not mere order of arrival: the browser comes first although it is third here, and ids 31
    // and 32 share one line. The value 42 has no enumerator and must appear by its number.
    const std::pair<COREWEBVIEW2_PROCESS_KIND, INT32> processes[] = {{COREWEBVIEW2_PROCESS_KIND_RENDERER, 31},
                                                                     {COREWEBVIEW2_PROCESS_KIND_UTILITY, 40},
                                                                     {COREWEBVIEW2_PROCESS_KIND_BROWSER, 30},
                                                                     {COREWEBVIEW2_PROCESS_KIND_RENDERER, 32},
                                                                     {static_cast<COREWEBVIEW2_PROCESS_KIND>(42), 50}};
    for (const auto& [kind, id] : processes) {
        testing::FakeProcessInfo info;
        info.kind = kind;
        info.id = id;
        environment.processes.processes.push_back(info);
    }
    EXPECT_EQ(engine_process_listing(environment).value(),
              "navigateur : 1 (30)\nrendu : 2 (31, 32)\nutilitaire : 1 (40)\nautre (42) : 1 (50)\n");

    environment.processes.processes.clear();
    // No processes is a success with empty text, distinct from the two errors below.
    EXPECT_EQ(engine_process_listing(environment).value(), "");

    // A runtime older than the process list.
    testing::Stub<ICoreWebView2Environment> old;
    // GetProcessInfos belongs to a later interface than ICoreWebView2Environment, so an
    // environment without it has to give a readable error, not an empty list.
    EXPECT_EQ(engine_process_listing(old).error(),
              "Le runtime Microsoft Edge WebView2 installé est trop ancien pour lister ses processus.");

    struct Unreadable : FakeEnvironment {
        HRESULT STDMETHODCALLTYPE GetProcessInfos(ICoreWebView2ProcessInfoCollection**) override { return E_FAIL; }
    } unreadable;
    // rfind with position 0 can match at the start only, which makes this a prefix test. What
    // follows the parenthesis is not compared.
    EXPECT_EQ(engine_process_listing(unreadable)
                  .error()
                  .rfind("La liste des processus du moteur WebView2 est illisible (", 0),
              0u);
}

}  // namespace
}  // namespace velarin
