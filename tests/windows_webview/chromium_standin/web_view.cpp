// ICoreWebView2 and its settings.
#include "page_channel.h"
#include "runtime_state.h"
#include "support/base64.h"

namespace standin {

using zorvik::testing::base64_encode;

// ---- settings ----

struct SettingsObj : CoreObj {};

// Maps the vtable slot of a setting's put method to the name written in the record. The getter for
// the same setting sits one slot lower, and any slot not listed yields "?".
const char* setting_name(int slot) {
  static const std::map<int, const char*> names = {{4, "IsScriptEnabled"},
                                                   {6, "IsWebMessageEnabled"},
                                                   {8, "AreDefaultScriptDialogsEnabled"},
                                                   {10, "IsStatusBarEnabled"},
                                                   {12, "AreDevToolsEnabled"},
                                                   {14, "AreDefaultContextMenusEnabled"},
                                                   {16, "AreHostObjectsAllowed"},
                                                   {18, "IsZoomControlEnabled"},
                                                   {20, "IsBuiltInErrorPageEnabled"},
                                                   {24, "AreBrowserAcceleratorKeysEnabled"},
                                                   {26, "IsPasswordAutosaveEnabled"},
                                                   {28, "IsGeneralAutofillEnabled"},
                                                   {30, "IsPinchZoomEnabled"},
                                                   {32, "IsSwipeNavigationEnabled"},
                                                   {36, "IsReputationCheckingRequired"},
                                                   {38, "IsNonClientRegionSupportEnabled"}};
  auto it = names.find(slot);
  return it == names.end() ? "?" : it->second;
}
// The runtime's defaults that are not "on".
constexpr int kOffByDefault[] = {26, 38};

// Reads the flag stored under the put slot, not under the get slot this function occupies. With no
// stored flag, the value is TRUE unless the slot is in kOffByDefault. For example, before any put,
// slot 4 (scripts) reads TRUE and slot 26 (password autosave) reads FALSE.
template <int PutSlot>
HRESULT STDMETHODCALLTYPE setting_get(SettingsObj* self, BOOL* out) {
  auto it = self->core->flags.find(PutSlot);
  *out = it != self->core->flags.end()
             ? it->second
             : !std::count(std::begin(kOffByDefault), std::end(kOffByDefault), PutSlot);
  return S_OK;
}
// Once the core is closed, every put is refused. A nonzero BOOL is stored as TRUE, so reading back
// a put of 5 gives TRUE. Only slot 4 reaches the page, and its value is inverted because the
// protocol command takes "disabled".
template <int PutSlot>
HRESULT STDMETHODCALLTYPE setting_put(SettingsObj* self, BOOL value) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  core.flags[PutSlot] = value ? TRUE : FALSE;
  record({"setting", setting_name(PutSlot), std::to_string(value ? 1 : 0)});
  // Every other setting is only stored and recorded.
  if (PutSlot == 4)  // scripts on or off
    core.call("Emulation.setScriptExecutionDisabled", {{"value", !value}});
  return S_OK;
}
// An empty override means none was set, so the getter reports the browser's own user agent.
HRESULT STDMETHODCALLTYPE settings_user_agent(SettingsObj* self, LPWSTR* out) {
  const Core& core = *self->core;
  *out = co_string(core.user_agent.empty() ? core.browser->user_agent : core.user_agent);
  return S_OK;
}
// Putting an empty string clears the override. The empty value is recorded, and the browser's
// default agent is sent so that the page returns to it.
HRESULT STDMETHODCALLTYPE settings_put_user_agent(SettingsObj* self, LPCWSTR value) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  core.user_agent = narrow(value);
  record({"setting", "UserAgent", core.user_agent});
  core.call("Emulation.setUserAgentOverride",
            {{"userAgent", core.user_agent.empty() ? core.browser->user_agent : core.user_agent}});
  return S_OK;
}
// No closed check is made here, and nothing is sent to the page. The value is only stored, read
// back through slot 33, and recorded.
HRESULT STDMETHODCALLTYPE settings_put_pdf_items(SettingsObj* self, UINT32 value) {
  self->core->pdf_toolbar_items = value;
  record({"setting", "HiddenPdfToolbarItems", std::to_string(value)});
  return S_OK;
}

// Builds the 39-entry table once, on first use. The fold expression installs each listed setting's
// getter at Put - 1 and its putter at Put. For example, 4 puts setting_get<4> at 3 and
// setting_put<4> at 4. The user agent and PDF toolbar pairs are set by hand.
const VTable& settings_table() {
  static VTable t = [] {
    VTable v(39);
    // The template lambda turns each slot number into a template argument, so every setting gets
    // its own getter and putter instantiation.
    [&]<int... Put>(std::integer_sequence<int, Put...>) {
      ((v.set(Put - 1, setting_get<Put>), v.set(Put, setting_put<Put>)), ...);
    }
    (std::integer_sequence<int, 4, 6, 8, 10, 12, 14, 16, 18, 20, 24, 26, 28, 30, 32, 36, 38>{});
    v.set(21, settings_user_agent).set(22, settings_put_user_agent);
    v.set(33, core_get<&Core::pdf_toolbar_items>).set(34, settings_put_pdf_items);
    return v;
  }();
  return t;
}

// ---- the web view ----

HRESULT STDMETHODCALLTYPE webview_settings(WebViewObj* self, void** out) {
  // Each call makes a new settings object that shares the web view's core. Flags put through one
  // such object are therefore seen through any other.
  std::vector<GUID> iids(std::begin(kIidSettings), std::end(kIidSettings));
  auto* settings = make_fake<SettingsObj>(settings_table(), "ICoreWebView2Settings", iids);
  settings->core = self->core;
  *out = settings;
  return S_OK;
}
// An address with no colon, and so no scheme, is rejected. For example, "example.com" gives
// E_INVALIDARG while "about:blank" passes. program_navigated is set before the command is sent.
HRESULT STDMETHODCALLTYPE webview_navigate(WebViewObj* self, LPCWSTR uri) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  std::string address = narrow(uri);
  if (address.find(':') == std::string::npos)
    return E_INVALIDARG;
  record({"navigate", address});
  core.program_navigated = true;
  core.call("Page.navigate", {{"url", address}});
  return S_OK;
}
// The HTML travels as a base64 data URL. Only the narrowed text's byte count goes into the record,
// never the text itself.
HRESULT STDMETHODCALLTYPE webview_navigate_to_string(WebViewObj* self, LPCWSTR html) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  std::string text = narrow(html);
  record({"navigate-to-string", std::to_string(text.size()) + " bytes"});
  core.program_navigated = true;
  core.call("Page.navigate",
            {{"url", "data:text/html;charset=utf-8;base64," +
                         base64_encode(std::vector<std::uint8_t>(text.begin(), text.end()))}});
  return S_OK;
}
// Registration is refused after close, but removal (below) is not, so handlers can still be taken
// off a closed view.
template <WebViewEvent E>
HRESULT STDMETHODCALLTYPE webview_add(WebViewObj* self, void* handler,
                                      EventRegistrationToken* token) {
  if (self->core->closed)
    return kClosed;
  return self->core->events[E].add(handler, token);
}
template <WebViewEvent E>
HRESULT STDMETHODCALLTYPE webview_remove(WebViewObj* self, EventRegistrationToken token) {
  return self->core->events[E].remove(token);
}
// The record's index is the number of scripts stored when the call is made, before the browser has
// answered. The handler is add_ref'd here and released in the callback right after its single
// Invoke (slot 3).
HRESULT STDMETHODCALLTYPE webview_add_script(WebViewObj* self, LPCWSTR script, void* handler) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  std::string source = narrow(script);
  record({"script", std::to_string(core.scripts.size()), source});
  if (handler)
    add_ref(handler);
  // The weak pointer lets the callback run after the core is gone. In that case the script is
  // neither stored nor copied to frame sessions, but the handler is still invoked.
  std::weak_ptr<Core> weak = core.weak_from_this();
  core.call("Page.addScriptToEvaluateOnNewDocument", {{"source", source}},
            [weak, handler, source](const json& result, const std::string& error) {
              // The identifier is empty when the result carries none, as on an error.
              std::string id = result.value("identifier", std::string());
              auto alive = weak.lock();
              if (alive && error.empty()) {
                alive->scripts.emplace_back(id, source);
                // On success the same script is also registered in every frame session already
                // attached.
                for (const std::string& child : alive->frame_sessions)
                  alive->devtools().call("Page.addScriptToEvaluateOnNewDocument",
                                         {{"source", source}}, child);
              }
              if (handler) {
                std::wstring wide = widen(id);
                call_slot(handler, 3, error.empty() ? S_OK : E_FAIL, wide.c_str());
                release(handler);
              }
            });
  return S_OK;
}
// No closed check is made. Local entries with that identifier are erased, and the removal is sent
// through core.call whether or not an entry was found.
HRESULT STDMETHODCALLTYPE webview_remove_script(WebViewObj* self, LPCWSTR id) {
  Core& core = *self->core;
  std::string identifier = narrow(id);
  std::erase_if(core.scripts, [&](const auto& s) { return s.first == identifier; });
  core.call("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", identifier}});
  return S_OK;
}

// The script's result as JSON.stringify gives it; "null" for what it cannot encode.
void script_result(Core& core, const json& result, const std::string& error,
                   std::function<void(HRESULT, const std::string&)> done) {
  if (!error.empty())
    return done(E_FAIL, "null");
  if (result.contains("exceptionDetails"))
    return done(S_OK, "null");
  const json& value = result.value("result", json::object());
  // Objects come back as remote ids because evaluate asked for returnByValue false. JSON.stringify
  // then runs in the page with this bound to the object. The remote object is released after done,
  // and only if the core still lives.
  if (value.contains("objectId")) {
    const std::string object = value["objectId"].get<std::string>();
    std::weak_ptr<Core> weak = core.weak_from_this();
    core.call("Runtime.callFunctionOn",
              {{"objectId", object},
               {"functionDeclaration", "function () { return JSON.stringify(this) }"},
               {"returnByValue", true}},
              [weak, object, done](const json& r, const std::string& e) {
                const json& v = r.value("result", json::object());
                // JSON.stringify gives undefined for what it cannot encode.
                done(e.empty() ? S_OK : E_FAIL, v.contains("value") && v["value"].is_string()
                                                    ? v["value"].get<std::string>()
                                                    : "null");
                if (auto alive = weak.lock())
                  alive->call("Runtime.releaseObject", {{"objectId", object}});
              });
    return;
  }
  if (value.contains("unserializableValue"))
    return done(S_OK, value["unserializableValue"] == "-0" ? "0" : "null");
  if (!value.contains("value"))
    return done(S_OK, "null");  // undefined, a symbol
  done(S_OK, value["value"].dump());
}

// done wraps the handler so that script_result can report exactly once. The handler is released
// after its single call. If the core has gone before the answer arrives, the handler gets kClosed
// and "null".
HRESULT STDMETHODCALLTYPE webview_execute(WebViewObj* self, LPCWSTR script, void* handler) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  if (handler)
    add_ref(handler);
  std::weak_ptr<Core> weak = core.weak_from_this();
  core.call("Runtime.evaluate", {{"expression", narrow(script)}, {"returnByValue", false}},
            [weak, handler](const json& result, const std::string& error) {
              auto done = [handler](HRESULT hr, const std::string& json_text) {
                if (!handler)
                  return;
                std::wstring wide = widen(json_text);
                call_slot(handler, 3, hr, wide.c_str());
                release(handler);
              };
              if (auto alive = weak.lock())
                script_result(*alive, result, error, done);
              else
                done(kClosed, "null");
            });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_reload(WebViewObj* self) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  record({"reload"});
  core.call("Page.reload");
  return S_OK;
}
// value_json is pasted into the expression as source text, so it must already be valid JSON.
// post_json checks this by parsing, and post_string produces it through json_string. If
// chrome.webview or the dispatch member is missing, the expression does nothing in the page.
HRESULT post_to_page(Core& core, const std::string& value_json) {
  if (core.closed)
    return kClosed;
  core.call("Runtime.evaluate",
            {{"expression", "(() => { const c = window.chrome && window.chrome.webview; c && c['" +
                                dispatch_name() + "'] && c['" + dispatch_name() + "'](" +
                                value_json + ") })()"}});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_post_json(WebViewObj* self, LPCWSTR message) {
  std::string text = narrow(message);
  // The message is parsed without exceptions. For example, "{" is rejected while "1" is accepted.
  if (json::parse(text, nullptr, false).is_discarded())
    return E_INVALIDARG;
  return post_to_page(*self->core, text);
}
HRESULT STDMETHODCALLTYPE webview_post_string(WebViewObj* self, LPCWSTR message) {
  // A null message is posted as the empty string.
  return post_to_page(*self->core, json_string(message ? message : L""));
}
// params must parse as JSON. On success the handler receives the dumped result with S_OK; on
// failure it receives {"message": error} with E_FAIL. The handler is add_ref'd here and released
// after that one call.
HRESULT STDMETHODCALLTYPE webview_devtools_call(WebViewObj* self, LPCWSTR method, LPCWSTR params,
                                                void* handler) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  json p = json::parse(narrow(params), nullptr, false);
  if (p.is_discarded())
    return E_INVALIDARG;
  if (handler)
    add_ref(handler);
  core.call(narrow(method), p, [handler](const json& result, const std::string& error) {
    if (!handler)
      return;
    std::wstring wide = widen(error.empty() ? result.dump() : json{{"message", error}}.dump());
    call_slot(handler, 3, error.empty() ? S_OK : E_FAIL, wide.c_str());
    release(handler);
  });
  return S_OK;
}
// The browser process as Windows knows it: ending it ends the browser.
HRESULT STDMETHODCALLTYPE webview_browser_process(WebViewObj* self, UINT32* out) {
  // Reports 0 when the browser has no DevTools connection.
  const auto& devtools = self->core->browser->devtools;
  *out = devtools ? devtools->process().process_id : 0;
  return S_OK;
}
// history_index and history_count are kept elsewhere on the core. With index 1 of 3 entries, both
// back and forward are possible.
HRESULT STDMETHODCALLTYPE webview_can_go_back(WebViewObj* self, BOOL* out) {
  *out = self->core->history_index > 0;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_can_go_forward(WebViewObj* self, BOOL* out) {
  *out = self->core->history_index + 1 < self->core->history_count;
  return S_OK;
}
// The history is fetched fresh from the browser instead of using history_index. The call returns
// S_OK before any navigation happens. A target outside the entries is dropped silently; for
// example, currentIndex 0 with Step -1 gives -1, and nothing is sent. Errors are also dropped
// silently.
template <int Step>
HRESULT STDMETHODCALLTYPE webview_go(WebViewObj* self) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  std::weak_ptr<Core> weak = core.weak_from_this();
  core.call("Page.getNavigationHistory", json::object(),
            [weak](const json& history, const std::string& error) {
              auto alive = weak.lock();
              if (!alive || !error.empty())
                return;
              const int at = history.value("currentIndex", 0) + Step;
              const json& entries = history.value("entries", json::array());
              if (at >= 0 && at < static_cast<int>(entries.size()))
                alive->call("Page.navigateToHistoryEntry", {{"entryId", entries[at]["id"]}});
            });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_stop(WebViewObj* self) {
  if (self->core->closed)
    return kClosed;
  self->core->call("Page.stopLoading");
  return S_OK;
}
// Only levels 0 and 1 are accepted. The level is stored and recorded, and nothing is sent to the
// browser.
HRESULT STDMETHODCALLTYPE webview_memory_target(WebViewObj* self, INT32 level) {
  Core& core = *self->core;
  if (core.closed)
    return kClosed;
  if (level != 0 && level != 1)
    return E_INVALIDARG;
  core.memory_target = level;
  record({"webview", "MemoryUsageTargetLevel", std::to_string(level)});
  return S_OK;
}
// A URI is required, and context must be from 0 to 16 inclusive. Identical filters are appended
// again rather than merged. Interception is recomputed after every change.
HRESULT add_filter(Core& core, LPCWSTR uri, INT32 context, UINT32 kinds) {
  if (core.closed)
    return kClosed;
  if (uri == nullptr || context < 0 || context > 16)
    return E_INVALIDARG;
  core.filters.push_back({narrow(uri), context, kinds});
  record({"filter", narrow(uri), std::to_string(context), hex(kinds)});
  core.browser->update_interception();
  return S_OK;
}
// Removes every filter whose URI, context and kinds all match exactly, so a filter added with
// other kinds stays. There is no closed check, and an unknown filter still gives S_OK.
HRESULT remove_filter(Core& core, LPCWSTR uri, INT32 context, UINT32 kinds) {
  std::string text = narrow(uri);
  std::erase_if(core.filters, [&](const Filter& f) {
    return f.uri == text && f.context == context && f.kinds == kinds;
  });
  core.browser->update_interception();
  return S_OK;
}
// The older filter reaches the main frame and same-origin frames: taken here as the document's.
HRESULT STDMETHODCALLTYPE webview_filter(WebViewObj* self, LPCWSTR uri, INT32 context) {
  return add_filter(*self->core, uri, context, kSourceDocument);
}
HRESULT STDMETHODCALLTYPE webview_remove_filter(WebViewObj* self, LPCWSTR uri, INT32 context) {
  return remove_filter(*self->core, uri, context, kSourceDocument);
}
HRESULT STDMETHODCALLTYPE webview_filter_kinds(WebViewObj* self, LPCWSTR uri, INT32 context,
                                               UINT32 kinds) {
  // A filter with no source kinds is rejected.
  if (kinds == 0)
    return E_INVALIDARG;
  return add_filter(*self->core, uri, context, kinds);
}
HRESULT STDMETHODCALLTYPE webview_remove_filter_kinds(WebViewObj* self, LPCWSTR uri, INT32 context,
                                                      UINT32 kinds) {
  return remove_filter(*self->core, uri, context, kinds);
}

// Builds the 128-slot web view table once. Each event index from 0 to kWebViewEventCount - 1 gets
// its add at kWebViewEventSlots[E] and its remove one slot later. go<-1> at 40 is back and go<1>
// at 41 is forward.
const VTable& webview_table() {
  static VTable t = [] {
    VTable v(128);
    v.set(3, webview_settings).set(4, core_text_get<&Core::url>).set(5, webview_navigate);
    v.set(6, webview_navigate_to_string);
    [&]<int... E>(std::integer_sequence<int, E...>) {
      ((v.set(kWebViewEventSlots[E], webview_add<static_cast<WebViewEvent>(E)>),
        v.set(kWebViewEventSlots[E] + 1, webview_remove<static_cast<WebViewEvent>(E)>)),
       ...);
    }
    (std::make_integer_sequence<int, kWebViewEventCount>{});
    v.set(27, webview_add_script).set(28, webview_remove_script).set(29, webview_execute);
    v.set(31, webview_reload).set(32, webview_post_json).set(33, webview_post_string);
    v.set(36, webview_devtools_call).set(37, webview_browser_process);
    v.set(38, webview_can_go_back).set(39, webview_can_go_forward);
    v.set(40, webview_go<-1>).set(41, webview_go<1>).set(43, webview_stop);
    v.set(48, core_text_get<&Core::title>).set(54, core_get<&Core::full_screen>);
    v.set(57, webview_filter).set(58, webview_remove_filter);
    v.set(119, core_get<&Core::memory_target>).set(120, webview_memory_target);
    v.set(123, webview_filter_kinds).set(124, webview_remove_filter_kinds);
    return v;
  }();
  return t;
}

}  // namespace standin
