#include "web_content.hpp"

#include <windows.h>

#include <shlwapi.h>

#include "json.hpp"
#include "win32_text.hpp"

namespace velarin {

namespace {

// The address's path, without query or fragment; "" when the address is not under the app's origin.
std::wstring_view app_path(std::wstring_view address) {
    std::wstring_view origin = app_origin;
    if (address.substr(0, origin.size()) != origin) return {};
    std::wstring_view rest = address.substr(origin.size());
    if (!rest.empty() && rest.front() != L'/' && rest.front() != L'?' && rest.front() != L'#') return {};
    rest = rest.substr(0, rest.find_first_of(L"?#"));
    return rest.empty() ? std::wstring_view(L"/") : rest;
}

}  // namespace

bool is_app_address(std::wstring_view address) { return !app_path(address).empty(); }

HRESULT answer_resource_request(ICoreWebView2Environment& environment, ICoreWebView2WebResourceRequestedEventArgs& args,
                                std::span<const EmbeddedAsset> assets, const std::string& content_security_policy) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    HRESULT result = args.get_Request(&request);
    if (FAILED(result)) return result;
    CoTaskText address;
    result = request->get_Uri(address.out());
    if (FAILED(result)) return result;
    std::wstring_view path = app_path(address.get());
    if (path.empty()) return S_OK;

    AssetResponse response = serve_asset(assets, to_utf8(path));
    std::string type = response.mime.rfind("text/", 0) == 0 ? response.mime + "; charset=utf-8" : response.mime;
    std::wstring headers = to_wide("Content-Type: " + type + "\r\nContent-Security-Policy: " + content_security_policy +
                                   "\r\nX-Content-Type-Options: nosniff");
    ComPtr<IStream> body;
    body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                  static_cast<UINT>(response.body.size())));
    if (!body) return E_OUTOFMEMORY;
    const wchar_t* reason = response.status == 200 ? L"OK" : response.status == 404 ? L"Not Found" : L"Internal Error";
    ComPtr<ICoreWebView2WebResourceResponse> answer;
    result = environment.CreateWebResourceResponse(body.Get(), response.status, reason, headers.c_str(), &answer);
    if (FAILED(result)) return result;
    return args.put_Response(answer.Get());
}

HRESULT refuse_foreign_navigation(ICoreWebView2NavigationStartingEventArgs& args) {
    CoTaskText address;
    HRESULT result = args.get_Uri(address.out());
    if (FAILED(result) || !is_app_address(address.get())) return args.put_Cancel(TRUE);
    return S_OK;
}

HRESULT refuse_new_window(ICoreWebView2NewWindowRequestedEventArgs& args) {
    // Handled without a new window given: the page's window.open gets null and nothing opens.
    return args.put_Handled(TRUE);
}

HRESULT receive_page_message(ICoreWebView2WebMessageReceivedEventArgs& args, const PageMessageHandler& handle,
                             const PostToPage& post) {
    CoTaskText envelope_text;
    if (FAILED(args.get_WebMessageAsJson(envelope_text.out()))) return S_OK;
    // Only the app's top-level page is answered: an answer goes to the top-level page whatever sent the message,
    // so answering another sender could settle one of the page's own calls with a foreign answer.
    CoTaskText source;
    if (FAILED(args.get_Source(source.out())) || !is_app_address(source.get())) return S_OK;
    auto envelope = parse_json(to_utf8(envelope_text.get()));
    // Without a numeric id there is no one to answer: such a message did not come from the bridge script.
    if (!envelope || !envelope.value().value.is_object()) return S_OK;
    const Json& fields = envelope.value().value;
    auto id = fields.find("id");
    if (id == fields.end() || !id->is_number_integer()) return S_OK;
    auto answer = [post, id = id->get<std::int64_t>()](std::string text) {
        post(to_wide(to_json_text({{"id", id}, {"answer", std::move(text)}})));
    };

    auto text = fields.find("text");
    if (text == fields.end() || !text->is_string()) {
        answer(to_json_text({{"ok", false}, {"error", "malformed bridge message: expected a JSON text"}}));
        return S_OK;
    }
    handle(text->get<std::string>(), std::move(answer));
    return S_OK;
}

}  // namespace velarin
