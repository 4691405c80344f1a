#pragma once
// What a WebView2 view of the app does with its events: the page served from memory under the app's origin,
// page messages handed to the application, every other origin and every new window refused. Plain functions
// over the WebView2 interfaces, so they run against fakes where no WebView2 runtime exists.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "assets.hpp"
#include "webview2_com.hpp"

namespace velarin {

// WebView2 serves custom content only under http(s) origins; the ".localhost" name never reaches a network.
inline constexpr wchar_t app_origin[] = L"http://velarin.localhost";
inline constexpr wchar_t app_request_filter[] = L"http://velarin.localhost/*";

bool is_app_address(std::wstring_view address);

// Answers a request under the app's origin from the embedded assets (the security policy on every answer,
// 404 for a path that is not one); leaves any other request alone.
HRESULT answer_resource_request(ICoreWebView2Environment& environment, ICoreWebView2WebResourceRequestedEventArgs& args,
                                std::span<const EmbeddedAsset> assets, const std::string& content_security_policy);

// Cancels a navigation that leaves the app's origin.
HRESULT refuse_foreign_navigation(ICoreWebView2NavigationStartingEventArgs& args);

// No page may open a window.
HRESULT refuse_new_window(ICoreWebView2NewWindowRequestedEventArgs& args);

// The page-side bridge posts {"id": n, "text": message}; the answer goes back as {"id": n, "answer": text}.
using PageMessageHandler = std::function<void(std::string message, std::function<void(std::string answer)> answer)>;
using PostToPage = std::function<void(const std::wstring& json)>;
HRESULT receive_page_message(ICoreWebView2WebMessageReceivedEventArgs& args, const PageMessageHandler& handle,
                             const PostToPage& post);

}  // namespace velarin
