#pragma once
// The WindowShell on Windows: Win32 windows, each hosting one WebView2 controller of the one environment, the
// message loop of the main thread, tasks posted through it, and an executor for the asynchronous commands.
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "assets.hpp"
#include "config.hpp"
#include "direct_composition.hpp"
#include "executor.hpp"
#include "window_shell.hpp"

namespace velarin {

class Win32Shell final : public WindowShell {
public:
    // On the thread that will run the loop. Fails when the system refuses the shell's window classes.
    static Result<std::unique_ptr<Win32Shell>> create(const AppConfig& config, std::span<const EmbeddedAsset> assets);
    ~Win32Shell() override;

    void set_events(ShellEvents& events) { events_ = &events; }
    // Every window created afterwards gets a web view of this environment.
    void set_environment(ICoreWebView2Environment* environment);
    // Makes a new environment when the engine's browser process has ended; every view is then made anew.
    using EnvironmentFactory = std::function<HRESULT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>;
    void set_environment_factory(EnvironmentFactory factory) { environment_factory_ = std::move(factory); }
    // Told when the web view of a window cannot be made; the window is destroyed right after.
    using ViewFailure = std::function<void(const std::string& label, const std::string& text)>;
    void set_view_failure(ViewFailure failure) { view_failure_ = std::move(failure); }
    // Where a transparent window's view draws: DirectComposition unless replaced (tests).
    void set_composition(AttachComposition attach) { attach_composition_ = std::move(attach); }
    // Runs when Windows ends the session: the process may be ended as soon as this returns.
    void set_session_end(std::function<void()> ending) { session_end_ = std::move(ending); }
    // Dispatches messages until request_exit; returns its code.
    int run();

    void post_to_loop(std::function<void()> task) override;
    void run_on_executor(std::function<void()> task) override;
    bool on_loop_thread() const override;

    Result<void> create_window(const WindowAttributes& attributes) override;
    bool has_window(const std::string& label) const override;
    std::vector<std::string> window_labels() const override;
    Result<NativeHandle> native_handle(const std::string& label) override;
    Result<std::string> title(const std::string& label) override;
    Result<bool> is_visible(const std::string& label) override;
    Result<double> scale_factor(const std::string& label) override;
    Result<WindowGeometry> outer_geometry(const std::string& label) override;
    Result<WindowGeometry> inner_geometry(const std::string& label) override;
    Result<void> set_position(const std::string& label, std::int32_t x, std::int32_t y) override;
    Result<void> set_size(const std::string& label, std::int32_t width, std::int32_t height) override;
    Result<void> show(const std::string& label) override;
    Result<void> hide(const std::string& label) override;
    Result<void> close(const std::string& label) override;
    Result<void> destroy(const std::string& label) override;
    Result<void> set_focusable(const std::string& label, bool focusable) override;
    Result<void> focus(const std::string& label) override;
    void broadcast(const std::string& event, const std::string& payload_json) override;
    Result<void> open_url(const std::string& url) override;
    void request_exit(int code) override;

    struct Window;
    struct Parts;

private:
    Win32Shell(const AppConfig& config, std::span<const EmbeddedAsset> assets);
    Result<Window*> find(const std::string& label) const;
    Result<void> request_view(Window& window);
    void attach_view(Window& window);
    void view_failed(const std::string& label, const std::string& text);
    void recreate_view(const std::string& label);
    void recover_environment();
    void forget(const std::string& label);
    void end_session();

    const AppConfig& config_;
    std::span<const EmbeddedAsset> assets_;
    std::unique_ptr<Parts> parts_;
    ShellEvents* events_ = nullptr;
    std::function<void()> session_end_;
    EnvironmentFactory environment_factory_;
    ViewFailure view_failure_;
    AttachComposition attach_composition_ = attach_direct_composition;
    bool recovering_ = false;
    std::map<std::string, std::unique_ptr<Window>> windows_;
    Executor executor_{4};
    std::thread::id loop_thread_;
    int exit_code_ = 0;
};

}  // namespace velarin
