/*
 * Downloads HTTPS addresses over a WinHTTP session that lives as long as the transport. A get
 * checks the scheme, opens a connection and a request, reads the status and then hands the body to
 * the receiver in pieces, all synchronously on the calling thread. One deadline, fixed on entry,
 * is turned into fresh timeouts before each blocking step. Failures of a get come back as the
 * shared update texts, not as raw system codes.
 */
#include "winhttp_transport.hpp"

#include <windows.h>
#include <winhttp.h>

#include <vector>

#include "release_manifest.hpp"
#include "update_texts.hpp"
#include "win32_text.hpp"
#include "winhttp_handle.hpp"

namespace velarin {

namespace {

// Folds WinHTTP codes into four texts: timeout, wrong scheme, TLS or certificate trouble, and
// unreachable for everything else, such as a name that does not resolve.
std::string failure_text(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
            return std::string(timeout_text);
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return std::string(https_only_text);
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return std::string(secure_connection_text);
        default:
            return std::string(unreachable_text);
    }
}

// What is left of the limit, at least 1 ms, as WinHTTP takes it.
int remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Past the deadline the difference is 0 or negative, and WinHTTP reads a timeout of 0 as no
    // limit, so 1 is the floor.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

}  // namespace

Result<std::unique_ptr<WinHttpTransport>> WinHttpTransport::create() {
    HINTERNET session =
        WinHttpOpen(L"Velarin", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) {
        // before Windows 8.1 there is no automatic proxy
        session = WinHttpOpen(L"Velarin", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (session == nullptr) return fail("WinHTTP: " + windows_os_error_text(GetLastError()));
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
    protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
#endif
    WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols));
    return std::unique_ptr<WinHttpTransport>(new WinHttpTransport(session));
}

WinHttpTransport::~WinHttpTransport() { WinHttpCloseHandle(static_cast<HINTERNET>(session_)); }

Result<void> WinHttpTransport::get(const std::string& url, std::chrono::milliseconds limit, const Receiver& receive) {
    if (!is_https_address(url)) return fail(std::string(https_only_text));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::wstring wide = to_wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks for a pointer into wide instead of a copy; the parts
    // are not null-terminated, so the strings below are built with their lengths.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) return fail(std::string(unreachable_text));
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) return fail(std::string(https_only_text));
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The query is split off as extra info and must be joined again: "/a?b=1" arrives as "/a" and
    // "?b=1".
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    const InternetHandle connection(WinHttpConnect(static_cast<HINTERNET>(session_), host.c_str(), parts.nPort, 0));
    if (!connection) return fail(failure_text(GetLastError()));
    // Declared after the connection, so it is closed before it.
    const InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!request) return fail(failure_text(GetLastError()));
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));

    // Timeouts apply to a single step, so each step gets what is left: of a 30 s limit with 12 s
    // used, the next step may wait 18 s.
    auto arm = [&] {
        const int left = remaining(deadline);
        return WinHttpSetTimeouts(request.get(), left, left, left, left);
    };
    if (!arm() ||
        !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        return fail(failure_text(GetLastError()));
    }
    if (!arm() || !WinHttpReceiveResponse(request.get(), nullptr)) return fail(failure_text(GetLastError()));

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return fail(failure_text(GetLastError()));
    }
    // a redirect is left unfollowed only when it leads from https to http
    if (status >= 300 && status < 400) return fail(std::string(https_only_text));
    if (status != 200) return fail(http_status_text(static_cast<long>(status)));

    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // A server that sends a few bytes at a time never trips the read timeout, so the total is
        // checked here as well.
        if (std::chrono::steady_clock::now() >= deadline) return fail(std::string(timeout_text));
        DWORD read = 0;
        if (!arm() || !WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
            const DWORD error = GetLastError();
            // the connection closed before the announced length
            if (error == ERROR_WINHTTP_CONNECTION_ERROR) return fail(std::string(incomplete_text));
            return fail(failure_text(error));
        }
        // Zero bytes mark the end of the body. A failure from receive ends the download and is
        // returned unchanged, while the handles close on the way out.
        if (read == 0) return {};
        if (auto received = receive(buffer.data(), read); !received) return received;
    }
}

}  // namespace velarin
