#pragma once

#include <windows.h>

#include <string>

namespace zorvik::webview2 {

// "WebView2 error: " + a description of `hr` and its code in hexadecimal, "(0x80004004)". The
// description is ours for the few codes the system may not describe (wine lacks most COM and
// OLE ones) or that mean more for a web view, and the system's for every other code; only a
// code nobody describes reads "unknown error 0x…".
std::string webview2_error_text(HRESULT hr);

// Takes a string the runtime allocated: converts it when `hr` succeeded and frees it either way.
// False when the call failed or the text is not well formed.
bool take_string(HRESULT hr, LPWSTR raw, std::string& out);

}  // namespace zorvik::webview2
