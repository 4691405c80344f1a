#pragma once
// The WindowShell on Linux: GTK 3 windows hosting WebKitGTK 4.1 views of the app scheme velarin://localhost.
// One web context with persistent website data; every view after the first is related to it, so all windows
// share one web process.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "assets.hpp"
#include "config.hpp"
#include "executor.hpp"
#include "window_shell.hpp"

namespace velarin {

struct GtkShellParts;

class GtkShell final : public WindowShell {
public:
    // Fails when GTK has no display or the web context cannot be made.
    static Result<std::unique_ptr<GtkShell>> create(const AppConfig& config, std::span<const EmbeddedAsset> assets,
                                                    std::optional<std::filesystem::path> data_folder);
    ~GtkShell() override;

    void set_events(ShellEvents& events) { events_ = &events; }
    // Runs started() on the loop, then the loop until request_exit; returns the exit code.
    int run(std::function<void()> started);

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

private:
    GtkShell(const AppConfig& config, std::span<const EmbeddedAsset> assets);
    // Answers use(window) for the window labelled `label`, or the refusal that there is none.
    template <typename Use>
    auto with_window(const std::string& label, Use use) const;
    // Same, with its GDK window, or the refusal that it has none yet.
    template <typename Use>
    auto with_gdk_window(const std::string& label, Use use) const;
    void forget(Window* window);
    void* any_view() const;

    const AppConfig& config_;
    std::span<const EmbeddedAsset> assets_;
    std::unique_ptr<GtkShellParts> parts_;
    ShellEvents* events_ = nullptr;
    std::map<std::string, std::unique_ptr<Window>> windows_;
    // Tasks posted to the loop; closed once the loop has ended, after which posted tasks are dropped.
    struct LoopQueue {
        std::mutex lock;
        std::deque<std::function<void()>> tasks;
        bool open = true;
    };
    void close_loop_queue();
    std::shared_ptr<LoopQueue> loop_queue_ = std::make_shared<LoopQueue>();
    Executor executor_{4};
    std::thread::id loop_thread_;
    int exit_code_ = 0;

    friend struct GtkShellParts;
};

}  // namespace velarin
