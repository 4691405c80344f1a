/*
 * Downloads a URL over HTTPS with libcurl and passes the body on block by block instead of
 * collecting it. create() has to come first, because it sets libcurl up for the process and the
 * constructor is private. get() builds a fresh easy handle and a Transfer on its own stack, so
 * nothing of one download carries over to the next. While curl_easy_perform runs, on_body feeds
 * the receiver and stores its refusal in the Transfer; failure_text words the other failures.
 */
#include "curl_transport.hpp"

#include <curl/curl.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "update_texts.hpp"

#ifdef VELARIN_UPDATE_TEST_TRUST
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#endif

namespace velarin {

namespace {

struct Transfer {
    const UpdateTransport::Receiver& receive;
    std::optional<std::string> error;
};

// libcurl takes a return value other than the byte count it passed as an order to abort, which is
// how a receiver's refusal ends the download early.
std::size_t on_body(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    auto received = transfer.receive(bytes, size * count);
    if (!received) {
        transfer.error = received.error();
        return 0;  // stops the transfer
    }
    return size * count;
}

#ifdef VELARIN_UPDATE_TEST_TRUST
CURLcode add_authority(CURL*, void* context, void* user) {
    const auto& pem = *static_cast<const std::string*>(user);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (certificate == nullptr) return CURLE_SSL_CACERT_BADFILE;
    // The certificate joins the store libcurl has already prepared, so the usual authorities still
    // count. The store takes its own reference, hence the X509_free that follows.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context)), certificate);
    X509_free(certificate);
    return CURLE_OK;
}
#endif

std::string failure_text(CURLcode code, CURL* curl) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return std::string(https_only_text);
        case CURLE_OPERATION_TIMEDOUT:
            return std::string(timeout_text);
        case CURLE_PARTIAL_FILE:
            return std::string(incomplete_text);
        // CURLOPT_FAILONERROR turns statuses of 400 and above into this code. The number is read
        // back from the handle, which must therefore still be open: a 404 arrives here as status
        // 404.
        case CURLE_HTTP_RETURNED_ERROR: {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            return http_status_text(status);
        }
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return std::string(secure_connection_text);
        // Failed name lookups, refused connections and a sixth redirect, one past the limit set in
        // get(), all end up here.
        default:
            return std::string(unreachable_text);
    }
}

}  // namespace

Result<std::unique_ptr<CurlTransport>> CurlTransport::create() {
    // once per process; later calls only count up
    if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        return fail(std::string("libcurl: ") + curl_easy_strerror(code));
    }
    return std::unique_ptr<CurlTransport>(new CurlTransport());
}

#ifdef VELARIN_UPDATE_TEST_TRUST
Result<std::unique_ptr<CurlTransport>> CurlTransport::create_trusting(const std::filesystem::path& authority) {
    auto transport = create();
    if (!transport) return transport;
    std::ifstream file(authority);
    std::ostringstream pem;
    pem << file.rdbuf();
    if (!file) return fail("cannot read " + authority.string());
    transport.value()->extra_authority_ = pem.str();
    return transport;
}
#endif

Result<void> CurlTransport::get(const std::string& url, std::chrono::milliseconds limit, const Receiver& receive) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return fail(std::string(unreachable_text));
    Transfer transfer{receive, std::nullopt};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // Covers the whole transfer, from connecting to the last body byte, including time spent in
    // the receiver. libcurl reads 0 as no limit.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    // Keeps libcurl from using signals for its timeouts, which would disturb a process with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Velarin");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
#ifdef VELARIN_UPDATE_TEST_TRUST
    if (!extra_authority_.empty()) {
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, add_authority);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &extra_authority_);
    }
#endif
    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) return {};
    // The receiver's own error goes first: libcurl reports just a write error for it, which
    // failure_text would word as an unreachable server.
    if (transfer.error) return fail(*transfer.error);
    return fail(failure_text(code, handle));
}

}  // namespace velarin
