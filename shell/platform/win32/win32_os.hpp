#pragma once
// The Os seam on Windows: CreateProcessW without a console and with pipes, a Winsock loopback connect with a
// time limit, the LocalAppData known folder.
#include "os.hpp"

namespace velarin {

class Win32Os : public Os {
public:
    Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) override;
    Result<void> create_folders(const std::filesystem::path& folder) override;
    Result<std::unique_ptr<LogFile>> create_log_file(const std::filesystem::path& file) override;
    Result<LaunchedChild> launch(const std::filesystem::path& program, const std::filesystem::path& working_folder,
                                 LogFile& standard_error) override;
    bool loopback_port_answers(std::uint16_t port, std::chrono::milliseconds limit) override;
    std::optional<std::filesystem::path> local_data_folder() override;
    Result<std::filesystem::path> resource_folder() override;
    std::string_view executable_suffix() const override { return ".exe"; }
};

}  // namespace velarin
