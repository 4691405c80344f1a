#include "gtk_shell.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <glib-unix.h>

#include <cmath>
#include <csignal>
#include <utility>

#include "bridge_script.hpp"
#include "json.hpp"
#include "x11_overlay_stacking.hpp"

namespace velarin {

// generated from webkit_transport.js and webkit_relay.js
std::string_view webkit_transport_text();
std::string_view webkit_relay_text();

namespace {

constexpr const char* app_origin = "velarin://localhost";
constexpr const char* message_channel = "velarin";
// The message channel lives only in this script world: page scripts and frames run in the page's own world.
constexpr const char* bridge_world = "velarin-bridge";
// Memory the shared web process is held to, in MB.
constexpr guint web_process_memory_budget_mb = 600;
// glibc's default, which it otherwise raises to twice the largest block freed, up to 64 MiB
constexpr const char* malloc_trim_threshold = "131072";

bool is_app_address(const char* uri) {
    if (uri == nullptr) return false;
    std::string_view address = uri;
    std::string_view origin = app_origin;
    return address.substr(0, origin.size()) == origin &&
           (address.size() == origin.size() || address[origin.size()] == '/');
}

Error no_window(const std::string& label) { return fail("window `" + label + "` not found"); }

// Runs the task once on the loop thread at the given priority; the task is freed with its source.
void run_once_on_loop(int priority, std::function<void()> task) {
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

struct GtkShell::Window {
    GtkShell* shell = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool resizable = true;
    NativeHandle owned_xid = 0;  // an owned window's X id, kept above its owner by the stacking
};

struct GtkShellParts {
    WebKitWebContext* context = nullptr;
    // Compositing off in every view: far less memory each. An overlay shows only its X shape, which follows the
    // rounded outlines its page asks for, so nothing of it needs alpha from a compositor.
    WebKitSettings* settings = nullptr;
    WebKitWebView* automation_view = nullptr;        // handed to the automation session once
    bool automation = false;
    std::unique_ptr<X11OverlayStacking> stacking;
    guint stacking_source = 0;

    ~GtkShellParts() {
        if (stacking_source) g_source_remove(stacking_source);
        if (settings) g_object_unref(settings);
        if (context) g_object_unref(context);
    }

    static void serve(WebKitURISchemeRequest* request, gpointer data) {
        auto* shell = static_cast<GtkShell*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        AssetResponse response = is_app_address(uri)
                                     ? serve_asset(shell->assets_, webkit_uri_scheme_request_get_path(request))
                                     : AssetResponse{404, "text/plain", "not found"};
        GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* answer =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
        webkit_uri_scheme_response_set_status(answer, response.status, nullptr);
        webkit_uri_scheme_response_set_content_type(answer, response.mime.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", shell->config_.content_security_policy.c_str());
        std::string type = response.mime.rfind("text/", 0) == 0 ? response.mime + "; charset=utf-8" : response.mime;
        soup_message_headers_append(headers, "Content-Type", type.c_str());
        soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
        webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, answer);
        g_object_unref(answer);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    // The bridge exists only for the app's own pages: any other navigation, and every new window, is refused.
    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (is_app_address(uri)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* window = static_cast<GtkShell::Window*>(data);
        JSCContext* js = jsc_value_get_context(value);
        auto answer = [js = JSC_CONTEXT(g_object_ref(js)),
                       reply = webkit_script_message_reply_ref(reply)](const std::string& text) {
            JSCValue* result = jsc_value_new_string(js, text.c_str());
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        };
        if (!is_app_address(webkit_web_view_get_uri(window->view))) {
            answer(answer_refusal("the bridge serves only the app's own pages"));
            return TRUE;
        }
        if (!jsc_value_is_string(value)) {
            answer(answer_refusal("malformed bridge message: expected a JSON text"));
            return TRUE;
        }
        // as bytes: a C string would end the message at its first NUL character
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const char* characters = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        std::string message(characters ? characters : "", size);
        g_bytes_unref(bytes);
        window->shell->events_->on_page_message(window->label, message, std::move(answer));
        return TRUE;
    }

    static std::string answer_refusal(const std::string& text) {
        return to_json_text({{"ok", false}, {"error", text}});
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* window = static_cast<GtkShell::Window*>(data);
        GtkShell* shell = window->shell;
        std::string label = window->label;
        shell->forget(window);
        if (shell->events_) shell->events_->on_window_destroyed(label);
    }

    // A view closed by the page (window.close) or by an automation session.
    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* window = static_cast<GtkShell::Window*>(data);
        gtk_widget_destroy(window->window);
    }

    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
        auto* parts = static_cast<GtkShellParts*>(data);
        return std::exchange(parts->automation_view, nullptr);
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* shell = static_cast<GtkShell*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, shell->config_.package_name.c_str());
        unsigned major = 0, minor = 0, micro = 0;
        std::sscanf(shell->config_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
        webkit_application_info_set_version(info, major, minor, micro);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), shell->parts_.get());
    }
};

GtkShell::GtkShell(const AppConfig& config, std::span<const EmbeddedAsset> assets)
    : config_(config), assets_(assets), parts_(std::make_unique<GtkShellParts>()) {}

GtkShell::~GtkShell() {
    // executor tasks finishing now find the loop closed, and none outlives the shell within the bound
    close_loop_queue();
    executor_.stop(std::chrono::seconds(2));
    for (auto& [label, window] : windows_) {
        g_signal_handlers_disconnect_by_data(window->window, window.get());
    }
}

Result<std::unique_ptr<GtkShell>> GtkShell::create(const AppConfig& config, std::span<const EmbeddedAsset> assets,
                                                   std::optional<std::filesystem::path> data_folder) {
    // Left to raise its trim threshold as large blocks are freed, malloc kept some 9 MiB of freed heap in the web
    // process. The engine's processes take the fixed one from our environment; set while no thread runs yet.
    g_setenv("MALLOC_TRIM_THRESHOLD_", malloc_trim_threshold, FALSE);
    if (!gtk_init_check(nullptr, nullptr)) return fail("no display");
    std::unique_ptr<GtkShell> shell(new GtkShell(config, assets));
    shell->loop_thread_ = std::this_thread::get_id();
    GtkShellParts& parts = *shell->parts_;

    WebKitWebsiteDataManager* data;
    if (data_folder) {
        // local storage survives restarts: it lives in the per-user data folder
        std::string base = (*data_folder / config.identifier / "web").string();
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                               base.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new_ephemeral();
    }
    // The overlays share one web process. Left to itself it keeps freed memory and engine caches for as long as
    // the machine has memory to spare, which over an evening of panels is tens of MiB; with a budget it gives them
    // back: what it can rebuild above half of it, more above three quarters. It is never killed for it, which
    // would blank every overlay at once.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, web_process_memory_budget_mb);
    // strict first: the conservative threshold must stay below it, and the default strict one is 0.5
    webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.75);
    webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.5);
    parts.context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(data);
    if (parts.context == nullptr) return fail("no web context");

    auto stacking = open_x11_overlay_stacking();
    if (!stacking.ok()) return fail(stacking.error());
    parts.stacking = std::move(stacking.value());
    parts.stacking_source = g_unix_fd_add(
        parts.stacking->connection_fd(), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            static_cast<X11OverlayStacking*>(data)->handle_events();
            return G_SOURCE_CONTINUE;
        },
        parts.stacking.get());
    webkit_web_context_set_cache_model(parts.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(parts.context, "velarin", GtkShellParts::serve, shell.get(), nullptr);

    // WebKitWebDriver starts the browser with the address of its inspector server: only then is automation allowed.
    parts.automation = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    if (parts.automation) {
        webkit_web_context_set_automation_allowed(parts.context, TRUE);
        g_signal_connect(parts.context, "automation-started", G_CALLBACK(GtkShellParts::on_automation_started),
                         shell.get());
    }

    parts.settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(parts.settings, FALSE);
    webkit_settings_set_enable_developer_extras(parts.settings, parts.automation);
    webkit_settings_set_hardware_acceleration_policy(parts.settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return shell;
}

int GtkShell::run(std::function<void()> started) {
    run_once_on_loop(G_PRIORITY_HIGH, std::move(started));
    // Ctrl+C or a polite kill ends the application the usual way, so the service is stopped too.
    struct Ending {
        GtkShell* shell;
        int code;
    };
    static Ending interrupted{this, 128 + SIGINT}, terminated{this, 128 + SIGTERM};
    auto on_signal = [](gpointer data) -> gboolean {
        auto* ending = static_cast<Ending*>(data);
        ending->shell->request_exit(ending->code);
        return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGINT, on_signal, &interrupted);
    g_unix_signal_add(SIGTERM, on_signal, &terminated);
    gtk_main();
    close_loop_queue();
    return exit_code_;
}

void GtkShell::post_to_loop(std::function<void()> task) {
    {
        std::lock_guard guard(loop_queue_->lock);
        if (!loop_queue_->open) return;  // dropped: a waiting caller sees its promise broken
        loop_queue_->tasks.push_back(std::move(task));
    }
    run_once_on_loop(G_PRIORITY_DEFAULT, [queue = loop_queue_] {
        std::function<void()> next;
        {
            std::lock_guard guard(queue->lock);
            if (queue->tasks.empty()) return;
            next = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        next();
    });
}

void GtkShell::close_loop_queue() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard guard(loop_queue_->lock);
    loop_queue_->open = false;
    dropped.swap(loop_queue_->tasks);
}

void GtkShell::run_on_executor(std::function<void()> task) { executor_.run(std::move(task)); }

bool GtkShell::on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

void* GtkShell::any_view() const {
    for (const auto& [label, window] : windows_) return window->view;
    return nullptr;
}

Result<void> GtkShell::create_window(const WindowAttributes& a) {
    if (!is_valid_window_label(a.label)) return fail(std::string(invalid_label_text));
    if (windows_.count(a.label) != 0) return fail("a window labelled `" + a.label + "` already exists");

    auto record = std::make_unique<Window>();
    Window* w = record.get();
    w->shell = this;
    w->label = a.label;
    w->resizable = a.resizable;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::velarin", G_CALLBACK(GtkShellParts::on_message), w);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, message_channel, bridge_world);
    const std::string origin = to_json_text(app_origin);
    const char* allow[] = {"velarin://localhost/*", nullptr};
    // appended, not "(" + …: GCC 12 at -O3 reports a false -Wrestrict on a literal plus a temporary string
    std::string relay = "(";
    relay.append(webkit_relay_text()).append(")(").append(origin).append(");");
    std::string bridge = "(";
    bridge.append(bridge_script_text()).append(")(").append(to_json_text(a.label)).append(", ").append(origin);
    bridge.append(", ").append(webkit_transport_text()).append(");");
    for (WebKitUserScript* script :
         {webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, allow, nullptr),
          webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr)}) {
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    auto* related = static_cast<WebKitWebView*>(any_view());
    // A related view shares the first view's web process and takes its automation state from it.
    GObject* view_object = related
                               ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                       "user-content-manager", content, "settings", parts_->settings,
                                                       nullptr))
                               : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts_->context,
                                                       "user-content-manager", content, "settings", parts_->settings,
                                                       "is-controlled-by-automation", parts_->automation, nullptr));
    g_object_unref(content);
    w->view = WEBKIT_WEB_VIEW(view_object);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(GtkShellParts::decide_policy), nullptr);
    g_signal_connect(w->view, "close", G_CALLBACK(GtkShellParts::on_view_close), w);

    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w->window);
    gtk_window_set_title(window, a.title.c_str());
    gtk_window_set_default_size(window, a.inner_width, a.inner_height);
    if (!a.resizable) gtk_widget_set_size_request(w->window, a.inner_width, a.inner_height);
    gtk_window_set_resizable(window, a.resizable);
    // on X11 the window manager draws the frame and its shadow: no decorations, no shadow
    gtk_window_set_decorated(window, a.decorations);
    gtk_window_set_focus_on_map(window, a.focused && a.focusable);
    gtk_window_set_accept_focus(window, a.focusable);
    gtk_window_set_skip_taskbar_hint(window, !a.taskbar);
    gtk_window_set_skip_pager_hint(window, !a.taskbar);
    if (a.transparent) {
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->window))) {
            gtk_widget_set_visual(w->window, rgba);
        }
        gtk_widget_set_app_paintable(w->window, TRUE);
        GdkRGBA clear = {0, 0, 0, 0};
        webkit_web_view_set_background_color(w->view, &clear);
    }
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    gtk_widget_show(GTK_WIDGET(w->view));
    gtk_widget_realize(w->window);

    if (a.owner) {
        // No window manager manages an owned window: none would list it, activate it, or stack it anywhere but
        // where the stacking puts it, directly above its owner.
        gdk_window_set_override_redirect(gtk_widget_get_window(w->window), TRUE);
        GdkWindow* owner = gdk_x11_window_foreign_new_for_display(GDK_X11_DISPLAY(gtk_widget_get_display(w->window)),
                                                                  static_cast<::Window>(*a.owner));
        if (owner == nullptr) {
            gtk_widget_destroy(w->window);
            return fail("owner window " + std::to_string(*a.owner) + " not found");
        }
        gdk_window_set_transient_for(gtk_widget_get_window(w->window), owner);
        g_object_unref(owner);
        w->owned_xid = static_cast<NativeHandle>(GDK_WINDOW_XID(gtk_widget_get_window(w->window)));
        parts_->stacking->follow(w->owned_xid, *a.owner);
    }

    g_signal_connect(w->window, "destroy", G_CALLBACK(GtkShellParts::on_destroy), w);
    windows_.emplace(a.label, std::move(record));
    if (parts_->automation && a.label == config_.main_window.label) parts_->automation_view = w->view;
    webkit_web_view_load_uri(w->view, (std::string(app_origin) + "/" + a.url).c_str());
    if (a.visible) show(a.label);
    return {};
}

void GtkShell::forget(Window* window) {
    if (window->owned_xid) parts_->stacking->forget(window->owned_xid);
    if (parts_->automation_view == window->view) parts_->automation_view = nullptr;
    windows_.erase(window->label);
}

template <typename Use>
auto GtkShell::with_window(const std::string& label, Use use) const {
    using Answer = decltype(use(std::declval<Window&>()));
    auto found = windows_.find(label);
    if (found == windows_.end()) return Answer(no_window(label));
    return use(*found->second);
}

template <typename Use>
auto GtkShell::with_gdk_window(const std::string& label, Use use) const {
    using Answer = decltype(use(std::declval<Window&>(), std::declval<GdkWindow*>()));
    return with_window(label, [&](Window& w) -> Answer {
        GdkWindow* gdk = gtk_widget_get_window(w.window);
        if (gdk == nullptr) return fail("window `" + label + "` has no native window");
        return use(w, gdk);
    });
}

bool GtkShell::has_window(const std::string& label) const { return windows_.count(label) != 0; }

std::vector<std::string> GtkShell::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
}

Result<NativeHandle> GtkShell::native_handle(const std::string& label) {
    return with_gdk_window(label, [](Window&, GdkWindow* gdk) -> Result<NativeHandle> {
        return static_cast<NativeHandle>(GDK_WINDOW_XID(gdk));
    });
}

Result<std::string> GtkShell::title(const std::string& label) {
    return with_window(label, [](Window& w) -> Result<std::string> {
        const char* text = gtk_window_get_title(GTK_WINDOW(w.window));
        return std::string(text ? text : "");
    });
}

Result<bool> GtkShell::is_visible(const std::string& label) {
    return with_window(label, [](Window& w) -> Result<bool> { return gtk_widget_get_visible(w.window) != FALSE; });
}

Result<double> GtkShell::scale_factor(const std::string& label) {
    return with_window(
        label, [](Window& w) -> Result<double> { return static_cast<double>(gtk_widget_get_scale_factor(w.window)); });
}

Result<WindowGeometry> GtkShell::outer_geometry(const std::string& label) {
    return with_gdk_window(label, [](Window&, GdkWindow* gdk) -> Result<WindowGeometry> {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        int scale = gdk_window_get_scale_factor(gdk);
        return WindowGeometry{frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
    });
}

Result<WindowGeometry> GtkShell::inner_geometry(const std::string& label) {
    return with_gdk_window(label, [](Window& w, GdkWindow* gdk) -> Result<WindowGeometry> {
        int x = 0, y = 0, width = 0, height = 0;
        gdk_window_get_origin(gdk, &x, &y);
        gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
        int scale = gdk_window_get_scale_factor(gdk);
        return WindowGeometry{x * scale, y * scale, width * scale, height * scale};
    });
}

// An owned window has no frame and nothing but the shell moves it: where GDK last heard from the server it is
// (known without a request) is where it is, and asking for that place or size again every pass would cost X
// requests and a layout pass for nothing.
Result<void> GtkShell::set_position(const std::string& label, std::int32_t x, std::int32_t y) {
    return with_window(label, [&](Window& w) -> Result<void> {
        int scale = gtk_widget_get_scale_factor(w.window);
        if (w.owned_xid && gtk_widget_get_mapped(w.window)) {
            int at_x = 0, at_y = 0;
            gdk_window_get_position(gtk_widget_get_window(w.window), &at_x, &at_y);
            if (at_x == x / scale && at_y == y / scale) return {};
        }
        gtk_window_move(GTK_WINDOW(w.window), x / scale, y / scale);
        return {};
    });
}

Result<void> GtkShell::set_size(const std::string& label, std::int32_t width, std::int32_t height) {
    return with_window(label, [&](Window& w) -> Result<void> {
        int scale = gtk_widget_get_scale_factor(w.window);
        int logical_width = std::max(1, width / scale);
        int logical_height = std::max(1, height / scale);
        if (w.owned_xid && gtk_widget_get_mapped(w.window)) {
            GdkWindow* gdk = gtk_widget_get_window(w.window);
            if (gdk_window_get_width(gdk) == logical_width && gdk_window_get_height(gdk) == logical_height) return {};
        }
        // a window that the user cannot resize keeps the size it asks for
        if (!w.resizable) gtk_widget_set_size_request(w.window, logical_width, logical_height);
        gtk_window_resize(GTK_WINDOW(w.window), logical_width, logical_height);
        return {};
    });
}

Result<void> GtkShell::show(const std::string& label) {
    return with_window(label, [this](Window& w) -> Result<void> {
        gtk_widget_show(w.window);
        if (w.owned_xid) parts_->stacking->set_wanted_shown(w.owned_xid, true);
        return {};
    });
}

Result<void> GtkShell::hide(const std::string& label) {
    return with_window(label, [this](Window& w) -> Result<void> {
        if (w.owned_xid) parts_->stacking->set_wanted_shown(w.owned_xid, false);
        gtk_widget_hide(w.window);
        return {};
    });
}

Result<void> GtkShell::close(const std::string& label) {
    return with_window(label, [](Window& w) -> Result<void> {
        gtk_window_close(GTK_WINDOW(w.window));
        return {};
    });
}

Result<void> GtkShell::destroy(const std::string& label) {
    return with_window(label, [](Window& w) -> Result<void> {
        gtk_widget_destroy(w.window);
        return {};
    });
}

Result<void> GtkShell::set_focusable(const std::string& label, bool focusable) {
    return with_window(label, [&](Window& w) -> Result<void> {
        gtk_window_set_accept_focus(GTK_WINDOW(w.window), focusable);
        return {};
    });
}

Result<void> GtkShell::focus(const std::string& label) {
    return with_window(label, [](Window& w) -> Result<void> {
        if (w.owned_xid) {
            // No window manager would activate it: it takes the keyboard itself.
            GdkDisplay* display = gtk_widget_get_display(w.window);
            gdk_x11_display_error_trap_push(display);
            XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), static_cast<::Window>(w.owned_xid), RevertToPointerRoot,
                           CurrentTime);
            if (gdk_x11_display_error_trap_pop(display) != 0) return fail("window `" + w.label + "` is not shown");
            return {};
        }
        gtk_window_present_with_time(GTK_WINDOW(w.window), gtk_get_current_event_time());
        return {};
    });
}

void GtkShell::broadcast(const std::string& event, const std::string& payload_json) {
    std::string script =
        "window.__VELARIN__ && window.__VELARIN__.__dispatch(" + to_json_text(event) + ", " + payload_json + ");";
    for (const auto& [label, window] : windows_) {
        if (!is_app_address(webkit_web_view_get_uri(window->view))) continue;
        webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

Result<void> GtkShell::open_url(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "cannot open " + url;
        if (error) g_error_free(error);
        return fail(text);
    }
    return {};
}

void GtkShell::request_exit(int code) {
    exit_code_ = code;
    if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace velarin
