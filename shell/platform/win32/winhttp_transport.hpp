#pragma once
// The update component's transport on Windows: WinHTTP over HTTPS only, the system's certificate store; a
// redirect from https to http is not followed and fails like an http address.
#include <memory>

#include "release_updates.hpp"

namespace velarin {

class WinHttpTransport final : public UpdateTransport {
public:
    static Result<std::unique_ptr<WinHttpTransport>> create();
    ~WinHttpTransport() override;

    Result<void> get(const std::string& url, std::chrono::milliseconds limit, const Receiver& receive) override;

private:
    explicit WinHttpTransport(void* session) : session_(session) {}
    void* session_;  // HINTERNET
};

}  // namespace velarin
