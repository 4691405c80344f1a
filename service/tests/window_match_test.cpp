// Matching of real X windows under Xvfb, with and without a reparenting window manager.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "sample_hands.hpp"
#include "service_process.hpp"

namespace velarin::testing {
namespace {

using namespace std::chrono_literals;

// Starts a program with its standard streams on /dev/null and returns its pid, which the caller
// hands to stop(). An empty `display` leaves DISPLAY as inherited; `keep_fd` names a descriptor
// the program must still have after the exec. A program that can't be executed ends with status
// 127, which is not reported here: callers notice that its effect is missing.
pid_t spawn(std::vector<std::string> arguments, const std::string& display, int keep_fd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Set after the fork, so the test process keeps its own DISPLAY.
        if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // Clears close-on-exec in the child alone; in the parent the descriptor keeps the flag and
        // does not leak into programs started later.
        if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
        std::vector<char*> argv;
        // The pointers lead into `arguments`, which is this function's own copy and stays
        // unchanged until the exec.
        argv.reserve(arguments.size() + 1);
        for (std::string& argument : arguments) argv.push_back(argument.data());
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Looks for an executable file of that name in the folders of PATH, so that tests can be skipped
// where a program is missing.
bool installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        // The last folder has no colon after it, so npos is cut to the length. With
        // "/usr/bin:/bin" the ends are 8 and 13; the next start, 14, is past the length and ends
        // the loop.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Asks the process to end and waits until it has, so that no zombie is left and what follows can
// rely on it being gone.
void stop(pid_t pid) {
    // Covers programs that were never started: kill() takes 0 and -1 as whole groups of processes,
    // this one among them.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// A private Xvfb, optionally with openbox.
class VirtualDisplay {
public:
    // Starts the server, learns its display number, connects and, if asked, waits for openbox.
    // Each early return leaves usable_ false, so callers must check usable() before anything else.
    explicit VirtualDisplay(bool window_manager) {
        int pipe_fds[2];
        // Close-on-exec on both ends; spawn() lifts it for the write end, in the Xvfb child.
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        // With -displayfd the server picks a free display itself and writes its number to the pipe
        // once it accepts connections, so parallel runs don't collide and no delay has to be
        // guessed.
        xvfb_ = spawn(
            {"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, "",
            pipe_fds[1]);
        ::close(pipe_fds[1]);
        // The number is read up to its newline. As the parent has closed its own write end, a
        // server that dies early gives end of file instead of a read that blocks forever.
        std::string number;
        char c = 0;
        while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipe_fds[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        connection_ = xcb_connect(name_.c_str(), nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for; the
        // destructor disconnects in that case too.
        if (xcb_connection_has_error(connection_)) return;
        // Points into data owned by the connection, so it is valid only until the disconnect.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        if (window_manager) {
            openbox_ = spawn({"openbox"}, name_);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            // Gives openbox 10 seconds to announce itself on the root window.
            while (!has_window_manager() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(50ms);
            if (!has_window_manager()) return;
            // openbox announces itself before it has finished starting; a map request sent in that moment is lost
            std::this_thread::sleep_for(500ms);
        }
        usable_ = true;
    }
    ~VirtualDisplay() {
        // Taken down in the reverse order of the start: the connection, then the window manager,
        // then the server both depend on.
        if (connection_) xcb_disconnect(connection_);
        stop(openbox_);
        stop(xvfb_);
    }

    bool usable() const { return usable_; }
    const std::string& name() const { return name_; }
    xcb_connection_t* connection() const { return connection_; }
    // Needs a usable display, as screen_ is null until the connection stands.
    xcb_window_t root() const { return screen_->root; }

    // Asks the server for the atom and waits for the reply; the 0 lets the server create the name
    // if it is new. The reply is allocated by xcb and freed here.
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    // Creates a top-level window, titles it and shows it. The position is a request: under a
    // window manager the client area may end up elsewhere, so tests read the real place with
    // origin().
    xcb_window_t open_window(const std::string& title, std::int16_t x, std::int16_t y, std::uint16_t width,
                             std::uint16_t height) {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        // The title is set before the window is mapped, so whoever reacts to the mapping can
        // already read it. The length is in bytes, not characters, as the format is 8.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_map_window(connection_, window);
        // Asks for the position again after mapping, as a window manager may have placed the
        // window itself; the move also flushes the requests queued above.
        move(window, x, y);
        return window;
    }

    void move(xcb_window_t window, std::int32_t x, std::int32_t y) {
        // The values must follow the order of the mask bits, x before y. Negative coordinates keep
        // their bit pattern in the cast. They are relative to the window's parent.
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        // Requests are only queued until a flush; without it the service would see no change while
        // the test polls over HTTP.
        xcb_flush(connection_);
    }

    // Replaces the title of a window that may already be shown, or gives one to a window created
    // without open_window().
    void rename(xcb_window_t window, const std::string& title) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_flush(connection_);
    }

    void resize(xcb_window_t window, std::uint32_t width, std::uint32_t height) {
        // Width before height, again in the order of the mask bits.
        const std::uint32_t values[] = {width, height};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection_);
    }

    void destroy(xcb_window_t window) {
        xcb_destroy_window(connection_, window);
        xcb_flush(connection_);
    }

    // The client area's origin in root coordinates, as the X server reports it.
    std::pair<int, int> origin(xcb_window_t window) {
        // Translates the window's own point (0, 0), so the offsets of any frames around it are
        // included.
        auto* reply = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr);
        std::pair<int, int> result{reply->dst_x, reply->dst_y};
        std::free(reply);
        return result;
    }

private:
    // A window manager that follows the EWMH convention sets this property on the root window, so
    // its presence is enough; the value is not followed.
    bool has_window_manager() {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, screen_->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        const bool found = reply && reply->value_len > 0;
        std::free(reply);
        return found;
    }

    // -1 stands for a process not started, which stop() ignores.
    pid_t xvfb_ = -1;
    pid_t openbox_ = -1;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    // Set as the last step of the constructor, so true means that every step before it succeeded.
    bool usable_ = false;
};

// Polls the matches until one satisfies the condition.
Json wait_for_match(httplib::Client& client, const std::function<bool(const Json&)>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Kept outside the loop so that the failure message can show the last answer.
    Json last;
    while (std::chrono::steady_clock::now() < deadline) {
        last = Json::parse(client.Get("/window-matches")->body);
        for (const Json& match : last["matches"]) {
            // Other titles, such as those of the scenario's fixed windows, are not offered to the
            // condition.
            if (match["window"]["title"] == "Velarin test table" && condition(match)) return match;
        }
        // The condition is also tried with a null value, even when a titled match exists but did
        // not satisfy it. A condition that wants a match must therefore refuse null first, and one
        // that waits for a match to go must also check the number of matches, since null alone
        // would pass at once.
        if (condition(Json())) return Json();
        std::this_thread::sleep_for(50ms);
    }
    // Records a failure without ending the test; the caller goes on with a null value.
    ADD_FAILURE() << "no such match: " << last.dump();
    return Json();
}

// A virtual display, with a window manager when the parameter says so, and the service watching it.
class RealWindows : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running. Openbox is required only for the
        // parameter that uses it.
        if (!installed("Xvfb") || (GetParam() && !installed("openbox")))
            GTEST_SKIP() << "Xvfb or openbox not installed";
        display_ = std::make_unique<VirtualDisplay>(GetParam());
        ASSERT_TRUE(display_->usable()) << "the virtual display did not start";
        ServiceOptions options{test_scenario()};
        // Points the service at the private display instead of the one the tests are run from.
        options.display = display_->name();
        service_ = std::make_unique<ServiceProcess>(options);
        ASSERT_TRUE(service_->ready());
        client_ = service_->client();
    }

    // The order matters: members are destroyed from the last to the first, so the client goes
    // before the service and the service before the display it watches.
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<ServiceProcess> service_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_P(RealWindows, FollowTheWindowWithTheScenarioTitle) {
    VirtualDisplay& display = *display_;
    auto& client = client_;

    // A decoy with another title, opened first, so that taking just any window would fail the
    // handle check.
    display.open_window("Another window", 0, 0, 200, 100);
    const xcb_window_t window = display.open_window("Velarin test table", 100, 150, 640, 480);
    Json match = wait_for_match(*client, [](const Json& m) { return !m.is_null(); });
    // The expected place is asked from the X server, because a window manager's decorations shift
    // the client area away from the requested 100, 150.
    const auto origin = display.origin(window);
    const auto left = origin.first;
    const auto top = origin.second;
    // The handle is that of the client window, also when a window manager has put it into a frame.
    EXPECT_EQ(match["window"]["handle"], window);
    EXPECT_EQ(match["window"]["left"], left);
    EXPECT_EQ(match["window"]["top"], top);
    EXPECT_EQ(match["window"]["width"], 640);
    EXPECT_EQ(match["window"]["height"], 480);
    EXPECT_EQ(match["table"]["table_identifier"], "Real");
    // Taken before the move, to check that the move raises it.
    const std::int64_t revision = Json::parse(client->Get("/window-matches")->body)["revision"];

    // Moving the frame (or the window itself without a manager) moves the match.
    xcb_window_t moved = window;
    // Under a window manager the parent of the client is its frame. Moving the frame leaves the
    // client's position relative to its parent unchanged, so the service has to follow the frame
    // as well.
    if (GetParam()) {
        auto* tree = xcb_query_tree_reply(display.connection(), xcb_query_tree(display.connection(), window), nullptr);
        moved = tree->parent;
        std::free(tree);
    }
    display.move(moved, 400, 300);
    // Waits for a changed left edge, since the old place may still be reported for a moment.
    match = wait_for_match(*client, [&](const Json& m) { return !m.is_null() && m["window"]["left"] != left; });
    const auto [new_left, new_top] = display.origin(window);
    EXPECT_EQ(match["window"]["left"], new_left);
    EXPECT_EQ(match["window"]["top"], new_top);
    EXPECT_GT(Json::parse(client->Get("/window-matches")->body)["revision"].get<std::int64_t>(), revision);

    // An unmapped window is no longer matched; the fixed windows stay.
    xcb_unmap_window(display.connection(), window);
    xcb_flush(display.connection());
    // The null value is offered even while the window is still matched, so the count decides: two
    // matches are the fixed windows alone.
    wait_for_match(*client, [&](const Json& m) {
        if (!m.is_null()) return false;
        const Json matches = Json::parse(client->Get("/window-matches")->body)["matches"];
        return matches.size() == 2;
    });
}

// The service learns of changes from the X server's events: each kind must reach the matches.
TEST_P(RealWindows, FollowTitleSizeAndLifeOfTheWindows) {
    VirtualDisplay& display = *display_;
    auto& client = client_;
    // Counts the matches beyond the scenario's two fixed windows, which have to be present for the
    // subtraction to hold.
    const auto real_matches = [&] {
        return Json::parse(client->Get("/window-matches")->body)["matches"].size() - 2;  // two fixed windows
    };

    // A window that gets the table's title only after it was shown.
    const xcb_window_t window = display.open_window("Chargement…", 50, 60, 500, 400);
    // Leaves the service time to notice the window, so that a count of zero means it was looked at
    // and passed over.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(real_matches(), 0u);
    display.rename(window, "Velarin test table");
    wait_for_match(*client, [](const Json& m) { return !m.is_null(); });

    display.resize(window, 720, 540);
    // Waits for the new width, then checks the height in the same answer; both come from one
    // resize.
    Json match = wait_for_match(*client, [](const Json& m) { return !m.is_null() && m["window"]["width"] == 720; });
    EXPECT_EQ(match["window"]["height"], 540);

    display.rename(window, "Une autre table");
    // real_matches() is what makes this wait: m.is_null() alone holds on the first poll.
    wait_for_match(*client, [&](const Json& m) { return m.is_null() && real_matches() == 0; });
    // The same window, still shown, must be picked up again when its title returns.
    display.rename(window, "Velarin test table");
    wait_for_match(*client, [](const Json& m) { return !m.is_null(); });

    // A second window with the title, then the first one destroyed: the match follows the one left.
    const xcb_window_t second = display.open_window("Velarin test table", 300, 200, 400, 300);
    // The second window is already open at this point, so the match can pass to it without a new
    // window appearing.
    display.destroy(window);
    // Asks for the handle, as the title is the same for both windows.
    match = wait_for_match(*client, [&](const Json& m) { return !m.is_null() && m["window"]["handle"] == second; });
    EXPECT_EQ(match["window"]["width"], 400);
}

TEST(RealWindowsDisplayLost, TheServiceKeepsServingTheFixedWindows) {
    if (!installed("Xvfb")) GTEST_SKIP() << "Xvfb not installed";
    // Held by pointer so that the server can be ended while the service runs on.
    auto display = std::make_unique<VirtualDisplay>(false);
    ASSERT_TRUE(display->usable());
    ServiceOptions options{test_scenario()};
    options.display = display->name();
    ServiceProcess service(options);
    ASSERT_TRUE(service.ready());
    auto client = service.client();
    display->open_window("Velarin test table", 10, 10, 300, 200);
    // A real match must exist first; otherwise its absence later would prove nothing.
    wait_for_match(*client, [](const Json& m) { return !m.is_null(); });

    display.reset();  // the X server goes away
    // The match from the lost display must go, and the two fixed ones, which don't need a display,
    // must stay.
    wait_for_match(*client, [&](const Json& m) {
        return m.is_null() && Json::parse(client->Get("/window-matches")->body)["matches"].size() == 2;
    });
    EXPECT_EQ(client->Get("/health")->status, 200);
}

// Window managers that make their frames override-redirect: a frame is a table when it holds a managed client (a
// child with WM_STATE); an override-redirect window holding none (a menu, a tooltip, an overlay) never is.
TEST(OverrideRedirectFrames, AFrameHoldingAManagedClientIsMatchedABareWindowIsNot) {
    if (!installed("Xvfb")) GTEST_SKIP() << "Xvfb not installed";
    // No window manager here: the test builds the frames itself and plays the manager's part.
    VirtualDisplay display(false);
    ASSERT_TRUE(display.usable());
    ServiceOptions options{test_scenario()};
    options.display = display.name();
    ServiceProcess service(options);
    ASSERT_TRUE(service.ready());
    auto client = service.client();
    xcb_connection_t* x = display.connection();
    // Creates a window without a title and leaves it unmapped, under any parent.
    // `override_redirect` is 1 for windows a manager would leave alone and 0 for ordinary clients.
    const auto create = [&](xcb_window_t parent, std::int16_t left, std::int16_t top, std::uint16_t width,
                            std::uint16_t height, std::uint32_t override_redirect) {
        const xcb_window_t window = xcb_generate_id(x);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, window, parent, left, top, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                          &override_redirect);
        return window;
    };
    const auto real_matches = [&] { return Json::parse(client->Get("/window-matches")->body)["matches"].size() - 2; };

    // Has the table's title but no child, so it must not be matched although it is shown.
    const xcb_window_t bare = create(display.root(), 20, 20, 300, 200, 1);
    display.rename(bare, "Velarin test table");
    xcb_map_window(x, bare);
    const xcb_window_t frame = create(display.root(), 100, 80, 660, 510, 1);
    // An ordinary client at 10, 20 inside the frame; it alone gets the title and WM_STATE, the
    // frame gets neither.
    const xcb_window_t table = create(frame, 10, 20, 640, 480, 0);
    // The two fields of WM_STATE, the state (1 is normal) and the icon window (none), which a
    // window manager would normally write.
    const std::uint32_t normal_state[] = {1, XCB_NONE};
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, table, display.atom("WM_STATE"), display.atom("WM_STATE"), 32, 2,
                        normal_state);
    display.rename(table, "Velarin test table");
    // Mapped while its frame is still hidden, so it becomes visible only when the frame is mapped
    // next.
    xcb_map_window(x, table);
    xcb_map_window(x, frame);
    xcb_flush(x);

    Json match = wait_for_match(*client, [](const Json& m) { return !m.is_null(); });
    // The match names the client, not the frame around it.
    EXPECT_EQ(match["window"]["handle"], table);
    // Root coordinates: the frame's 100, 80 plus the client's 10, 20 give 110, 100.
    EXPECT_EQ(match["window"]["left"], 110);
    EXPECT_EQ(match["window"]["top"], 100);
    EXPECT_EQ(match["window"]["width"], 640);
    EXPECT_EQ(match["window"]["height"], 480);
    // One match, so the bare window with the same title adds none.
    EXPECT_EQ(real_matches(), 1u);

    // Moves of the frame and title changes of its client reach the matches.
    display.move(frame, 300, 250);
    // The frame's new place, 300, 250, plus the offset 10, 20 gives 310, 270.
    match = wait_for_match(*client, [](const Json& m) { return !m.is_null() && m["window"]["left"] == 310; });
    EXPECT_EQ(match["window"]["top"], 270);
    display.rename(table, "Une autre table");
    wait_for_match(*client, [&](const Json& m) { return m.is_null() && real_matches() == 0; });

    // A client put into the bare window, and managed only then, makes it a frame.
    const xcb_window_t late = create(bare, 5, 5, 200, 100, 0);
    // The title and the mapping come first and WM_STATE last, so the service has to notice the
    // property when it arrives and not just look for it when the window appears.
    display.rename(late, "Velarin test table");
    xcb_map_window(x, late);
    xcb_flush(x);
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, late, display.atom("WM_STATE"), display.atom("WM_STATE"), 32, 2,
                        normal_state);
    xcb_flush(x);
    match = wait_for_match(*client, [](const Json& m) { return !m.is_null(); });
    EXPECT_EQ(match["window"]["handle"], late);
    // The bare window's 20 plus the client's 5.
    EXPECT_EQ(match["window"]["left"], 25);
}

// Hand `number` at table "Alpha II": the blinds and `names` seated from seat 1, everybody folds to the big blind;
// the hero, Dee, is dealt cards when he is seated.
std::string folded_hand(int number, const std::vector<std::string>& names) {
    // At least two names are needed for the blinds.
    std::string body =
        names[0] + ": posts small blind $0.50\n" + names[1] + ": posts big blind $1\n*** HOLE CARDS ***\n";
    // Without Dee at the table no cards are shown, and the hand says nothing about the hero's
    // seat.
    if (std::find(names.begin(), names.end(), "Dee") != names.end()) body += "Dealt to Dee [Ah Kd]\n";
    // The players after the blinds fold first, then the small blind, so names[1] wins with half of
    // the big blind returned.
    for (std::size_t i = 2; i < names.size(); ++i) body += names[i] + ": folds\n";
    body += names[0] + ": folds\nUncalled bet ($0.50) returned to " + names[1] + "\n" + names[1] +
            " collected $1 from pot\n";
    // The blank lines part this hand from the next one, as hands are appended to the same file.
    return pokerstars_hand(std::to_string(number), names, 1, body) + "\n\n";
}

// A client's window is matched from its title and the imported hands of its table, and follows that table.
TEST(RealTables, AWindowIsMatchedToItsTableFromTheImportedHands) {
    if (!installed("Xvfb")) GTEST_SKIP() << "Xvfb not installed";
    VirtualDisplay display(false);
    ASSERT_TRUE(display.usable());
    TempFolder histories;
    // A scenario without tables, so there are no fixed windows and each match counted below comes
    // from a real window.
    ServiceOptions options{Json{{"tables", Json::array()}}};
    options.display = display.name();
    ServiceProcess service(options);
    ASSERT_TRUE(service.ready());
    auto client = service.client();
    // Tells the service which folder to import; the hand files are written there later, while it
    // runs.
    ASSERT_EQ(put_json(*client, "/sources/pokerstars", {{"path", histories.path().string()}})->status, 200);
    const auto matches = [&] { return Json::parse(client->Get("/window-matches")->body); };
    // Polls the whole answer for up to 10 seconds. The condition is checked once more at the end,
    // so a timeout is recorded as a failure, and the last answer is returned either way.
    const auto await = [&](const std::function<bool(const Json&)>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        Json last = matches();
        while (!condition(last) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            last = matches();
        }
        EXPECT_TRUE(condition(last)) << last.dump().substr(0, 600);
        return last;
    };

    // A table window before its table has a hand, and a window of another table: neither is matched.
    const std::string title = "Alpha II - $0.50/$1 USD - No Limit Hold'em - Logged In as Dee";
    const xcb_window_t window = display.open_window(title, 40, 50, 792, 546);
    display.open_window("Beta III - $0.50/$1 USD - No Limit Hold'em - Logged In as Dee", 0, 0, 300, 200);
    // Time for the service to see both windows, so that zero matches is a decision and not a
    // delay.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(matches()["matches"].size(), 0u);
    const std::int64_t before = matches()["revision"];

    // The temporary stream closes at the end of the statement, so the hand is on disk before the
    // polling starts.
    std::ofstream(histories.path() / "HH20241201 Alpha II.txt", std::ios::app) << folded_hand(1, {"Ann", "Bob", "Dee"});
    Json answer = await([](const Json& m) { return m["matches"].size() == 1; });
    EXPECT_GT(answer["revision"].get<std::int64_t>(), before);
    // Refers into `answer`, so it may not be used after `answer` is assigned again below.
    const Json& match = answer["matches"][0];
    EXPECT_EQ(match["window"]["handle"], window);
    EXPECT_EQ(match["window"]["title"], title);
    EXPECT_EQ(match["window"]["width"], 792);
    EXPECT_EQ(match["table"]["room"], "pokerstars");
    EXPECT_EQ(match["table"]["table_identifier"], "Alpha II");
    EXPECT_EQ(match["table"]["seat_capacity"], 6);
    // Dee is the third name.
    EXPECT_EQ(match["table"]["hero_seat"], 3);
    EXPECT_EQ(match["table"]["players"].size(), 3u);
    EXPECT_EQ(match["table"]["players"][2]["player_id"], "pokerstars:Dee");

    // Bob leaves, Cid and Eve sit down: the next hand moves the players, the revision rises.
    const std::int64_t seated = answer["revision"];
    // Appended to the same file, so the service must pick up what was added to a history it has
    // already read.
    std::ofstream(histories.path() / "HH20241201 Alpha II.txt", std::ios::app)
        << folded_hand(2, {"Ann", "Cid", "Dee", "Eve"});
    answer = await(
        [](const Json& m) { return m["matches"].size() == 1 && m["matches"][0]["table"]["players"].size() == 4; });
    EXPECT_GT(answer["revision"].get<std::int64_t>(), seated);
    EXPECT_EQ(answer["matches"][0]["table"]["players"][1]["name"], "Cid");
    // Ann was in both hands; Cid, in seat 2 now, took Bob's place.
    EXPECT_EQ(answer["matches"][0]["table"]["players"][0]["hands"], 2);
    // Dee is third in this hand too, so the seat stays.
    EXPECT_EQ(answer["matches"][0]["table"]["hero_seat"], 3);

    // The window goes away: so does the match.
    display.destroy(window);
    await([](const Json& m) { return m["matches"].empty(); });
}

Json demo_scenario() {
    std::ifstream file(VELARIN_DEMO_SCENARIO);
    return Json::parse(file);
}

TEST(DemoTables, EveryTableOfTheDemoScenarioIsOpenedAndMatched) {
    if (!installed("Xvfb") || !installed("openbox")) GTEST_SKIP() << "Xvfb or openbox not installed";
    VirtualDisplay display(true);
    ASSERT_TRUE(display.usable());
    const Json scenario = demo_scenario();
    // A separate program opens the scenario's windows, on the same display that the service
    // watches.
    const pid_t tables = spawn({VELARIN_DEMO_TABLES_BINARY, VELARIN_DEMO_SCENARIO}, display.name());
    ServiceOptions options{scenario};
    options.display = display.name();
    ServiceProcess service(options);
    ASSERT_TRUE(service.ready());
    auto client = service.client();
    // The expected number comes from the scenario, so tables can be added to it without changing
    // this test.
    const std::size_t expected = scenario["tables"].size();
    Json matches;
    // Longer than the other waits, since a whole program has to start and open its windows.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        matches = Json::parse(client->Get("/window-matches")->body)["matches"];
        if (matches.size() == expected) break;
        std::this_thread::sleep_for(100ms);
    }
    // Stopped before the assertion, which would otherwise leave the program running when it fails;
    // `matches` already holds the answer to be checked.
    stop(tables);
    ASSERT_EQ(matches.size(), expected) << matches.dump().substr(0, 400);
    // Compared by index, so the matches must also come in the order of the scenario's tables.
    for (std::size_t i = 0; i < expected; ++i) {
        const Json& wanted = scenario["tables"][i]["window"];
        EXPECT_EQ(matches[i]["window"]["title"], wanted["title"]);
        EXPECT_EQ(matches[i]["window"]["width"], wanted["width"]);
        EXPECT_EQ(matches[i]["window"]["height"], wanted["height"]);
    }
    // The demo's table management is valid as the main window reads it: one hand per table with two cards or none.
    const Json managed = Json::parse(client->Get("/table-management")->body)["tables"];
    ASSERT_EQ(managed.size(), expected);
    for (const Json& table : managed) {
        ASSERT_TRUE(table["hand"].is_object()) << table.dump();
        const Json& cards = table["hand"]["hero_cards"];
        EXPECT_TRUE(cards.is_null() || (cards.size() == 2 && cards[0] != cards[1])) << table.dump();
    }
}

// The demo as `make run` plays it: the tables write their hands into a folder, the service imports it as a player's
// folder and matches every table window from its title, and the players' counts grow as hands are played.
TEST(DemoTables, PlayingTheyWriteHandsThatTheServiceImportsAndMatchesToTheirWindows) {
    if (!installed("Xvfb") || !installed("openbox")) GTEST_SKIP() << "Xvfb or openbox not installed";
    VirtualDisplay display(true);
    ASSERT_TRUE(display.usable());
    const Json scenario = demo_scenario();
    TempFolder hands;
    // The third argument is the folder into which the tables write their hands.
    const pid_t tables =
        spawn({VELARIN_DEMO_TABLES_BINARY, VELARIN_DEMO_SCENARIO, hands.path().string()}, display.name());
    // The service is given no tables, so it can know them only from the window titles and the
    // imported hands.
    ServiceOptions options{Json{{"tables", Json::array()}}};
    options.display = display.name();
    ServiceProcess service(options);
    ASSERT_TRUE(service.ready());
    auto client = service.client();
    for (const char* room : {"winamax", "pokerstars"}) {
        // Made here so that the folder exists when it is set as a source; it does no harm if the
        // tables have already created it.
        std::filesystem::create_directories(hands.path() / room);
        ASSERT_EQ(
            put_json(*client, std::string("/sources/") + room, {{"path", (hands.path() / room).string()}})->status,
            200);
    }
    const std::size_t expected = scenario["tables"].size();
    // The highest hand count among the players at the table with that title, or -1 when no window
    // with it is matched, which is below any real count.
    const auto hands_at = [](const Json& matches, const std::string& title) -> std::int64_t {
        for (const Json& match : matches) {
            if (match["window"]["title"] != title) continue;
            std::int64_t most = 0;
            for (const Json& player : match["table"]["players"])
                most = std::max(most, player["hands"].get<std::int64_t>());
            return most;
        }
        return -1;
    };
    // The title that the window has while playing, taken from the table's "play" entry and not
    // from "window".
    const std::string first_title = scenario["tables"][0]["play"]["title"];
    Json matches;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    // A window is matched only after its table's first hand has been written and imported, hence
    // the longer wait.
    while (std::chrono::steady_clock::now() < deadline) {
        matches = Json::parse(client->Get("/window-matches")->body)["matches"];
        if (matches.size() == expected) break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_EQ(matches.size(), expected) << matches.dump().substr(0, 600);
    for (const Json& table : scenario["tables"]) {
        // Found by title, so the order of the matches does not matter here.
        const Json match = *std::find_if(matches.begin(), matches.end(), [&](const Json& m) {
            return m["window"]["title"] == table["play"]["title"];
        });
        EXPECT_EQ(match["table"]["room"], table["room"]);
        EXPECT_EQ(match["table"]["table_identifier"], table["play"]["table_name"]);
        EXPECT_EQ(match["table"]["seat_capacity"], table["seat_capacity"]);
        EXPECT_EQ(match["table"]["hero_seat"], table["hero_seat"]);
        EXPECT_EQ(match["table"]["players"].size(), table["players"].size());
    }
    // More hands, more hands counted for the players of that table.
    const std::int64_t before = hands_at(matches, first_title);
    deadline = std::chrono::steady_clock::now() + 30s;
    // Runs until the count passes the earlier one; a table that is briefly unmatched gives -1 and
    // just prolongs the wait.
    while (std::chrono::steady_clock::now() < deadline &&
           hands_at(Json::parse(client->Get("/window-matches")->body)["matches"], first_title) <= before) {
        std::this_thread::sleep_for(200ms);
    }
    stop(tables);
    // Asked afresh, so the loop's end by timeout shows up as a failure here.
    EXPECT_GT(hands_at(Json::parse(client->Get("/window-matches")->body)["matches"], first_title), before);
}

// Runs each RealWindows test twice, without and with openbox; the names "Bare" and "Openbox" show
// in the test's name which run failed.
INSTANTIATE_TEST_SUITE_P(WindowManager, RealWindows, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "Bare"; });

}  // namespace
}  // namespace velarin::testing
