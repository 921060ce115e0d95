#pragma once

#include <string>

namespace standin {

// The page's side of the runtime's host channel, window.chrome.webview, installed before any
// script of a document: postMessage serialises the message as JSON and hands it, with the
// document's address, to `binding`; "message" listeners receive what the host posts through
// the member `dispatch` of the channel; window.close asks the host, as the runtime does; and a
// change of the document's full-screen element and each notification the page makes are told to
// the host. Only the main frame has the channel; every frame loses the binding.
std::string page_channel_script(const std::string& binding, const std::string& dispatch);

// The binding's payloads: "m" + address + "\n" + JSON of a posted message, "c" for a close, "f1"
// or "f0" when the document comes to show an element full screen or no longer does, "n" + title
// for a notification the page makes.
constexpr char kPostedMessage = 'm';
constexpr char kCloseAsked = 'c';
constexpr char kFullScreenChange = 'f';
constexpr char kNotificationMade = 'n';

// A JSON text's string value as UTF-16, unpaired surrogates kept; false when the JSON text is not
// one string.
bool json_string_value(const std::string& json, std::wstring& value);
// A UTF-16 text as a JSON string, unpaired surrogates escaped.
std::string json_string(const std::wstring& text);

}  // namespace standin
