#pragma once
// An Os on which nothing can start, for the start-up paths a real system cannot be made to fail: the context
// thread fails with the system's "EAGAIN", and every other call fails too.
#include "os.hpp"

namespace velarin::testing {

class FakeOs final : public Os {
public:
    Result<void> run_on_thread_with_stack(std::size_t, std::function<void()>) override { return fail("EAGAIN"); }
    Result<void> create_folders(const std::filesystem::path&) override { return fail("unavailable"); }
    Result<std::unique_ptr<LogFile>> create_log_file(const std::filesystem::path&) override {
        return fail("unavailable");
    }
    Result<LaunchedChild> launch(const std::filesystem::path&, const std::filesystem::path&, LogFile&) override {
        return fail("unavailable");
    }
    bool loopback_port_answers(std::uint16_t, std::chrono::milliseconds) override { return false; }
    std::optional<std::filesystem::path> local_data_folder() override { return std::nullopt; }
    Result<std::filesystem::path> resource_folder() override { return fail("unavailable"); }
    std::string_view executable_suffix() const override { return ""; }
};

}  // namespace velarin::testing
