/*
 * Declares the WebView2 COM interfaces as abstract C++ structs, with the integer enum values, the
 * colour struct and the interface identifiers that go with them. Calls run both ways: the program
 * passes its own handler objects to the runtime's add_ and Create methods, and the runtime later
 * calls their Invoke with event arguments whose getters the program reads back. A runtime pointer
 * queried with one of the IIDs at the end is called through the struct of the same name, so each
 * struct's method order must match the runtime's slot for slot. Newer interface levels inherit the
 * level before, and the reserved-slot macros fill the runs of methods that are never called, so
 * the slot count keeps going where the parent stopped.
 */
#pragma once

// The WebView2 COM interfaces this program uses, declared from the published vtable order.
// Slots we never call keep their names so the order stays checkable; interfaces we implement
// carry every slot with its real signature because the runtime may call any of them.
// One struct per interface, single inheritance, pure virtual methods only: no destructor and
// no overloads, or the vtable would no longer match.

#include <eventtoken.h>
#include <objidl.h>
#include <windows.h>

namespace zorvik::webview2 {

using WebResourceContext = INT32;       // COREWEBVIEW2_WEB_RESOURCE_CONTEXT
using WebResourceSourceKinds = UINT32;  // COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS (flags)
using MoveFocusReason = INT32;
using CapturePreviewImageFormat = INT32;
using PdfToolbarItems = INT32;
using ProcessFailedKind = INT32;    // COREWEBVIEW2_PROCESS_FAILED_KIND
using ProcessFailedReason = INT32;  // COREWEBVIEW2_PROCESS_FAILED_REASON
using BoundsMode = INT32;
using WebErrorStatus = INT32;          // COREWEBVIEW2_WEB_ERROR_STATUS
using MemoryUsageTargetLevel = INT32;  // COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL

// Enums cross the ABI as plain 32-bit integers, so only the values the program passes or compares
// get names. MoveFocus given 0 moves focus in programmatically, with no Tab or Shift+Tab
// direction.
inline constexpr MoveFocusReason kMoveFocusProgrammatic = 0;
// Kinds that get_ProcessFailedKind reports: 0 means the browser process ended, and 1 and 2 mean a
// renderer exited or stopped responding.
inline constexpr ProcessFailedKind kBrowserProcessExited = 0;
inline constexpr ProcessFailedKind kRenderProcessExited = 1;
inline constexpr ProcessFailedKind kRenderProcessUnresponsive = 2;
// COREWEBVIEW2_WEB_ERROR_STATUS: each the one before + 1, from UNKNOWN = 0.
inline constexpr WebErrorStatus kWebErrorUnknown = 0;
// Numbers 2 to 4 and 8 have no name here. A status from get_WebErrorStatus that matches none of
// these constants is still a valid status.
inline constexpr WebErrorStatus kWebErrorCertificateCommonNameIsIncorrect = 1;
inline constexpr WebErrorStatus kWebErrorCertificateIsInvalid = 5;
inline constexpr WebErrorStatus kWebErrorServerUnreachable = 6;
inline constexpr WebErrorStatus kWebErrorTimeout = 7;
inline constexpr WebErrorStatus kWebErrorConnectionAborted = 9;
inline constexpr WebErrorStatus kWebErrorConnectionReset = 10;
inline constexpr WebErrorStatus kWebErrorDisconnected = 11;
inline constexpr WebErrorStatus kWebErrorCannotConnect = 12;
inline constexpr WebErrorStatus kWebErrorHostNameNotResolved = 13;
inline constexpr WebErrorStatus kWebErrorOperationCanceled = 14;
// Levels for ICoreWebView2_19's put_MemoryUsageTargetLevel. A runtime without that interface level
// has nowhere to set them.
inline constexpr MemoryUsageTargetLevel kMemoryUsageTargetNormal = 0;
inline constexpr MemoryUsageTargetLevel kMemoryUsageTargetLow = 1;

// COREWEBVIEW2_COLOR: four bytes in this order, passed by value.
struct WebView2Color {
  // An aggregate initialiser fills A first, so WebView2Color{255, 0, 0, 0} is opaque black, not a
  // red with zero alpha. apply_settings lists alpha, red, green, blue for that reason.
  BYTE A, R, G, B;
};

// Context 0 makes a filter match requests of every resource type.
inline constexpr WebResourceContext kWebResourceContextAll = 0;
// Every bit is set, so AddWebResourceRequestedFilterWithRequestSourceKinds with this mask matches
// every source-kind flag, including flags that have no name here.
inline constexpr WebResourceSourceKinds kWebResourceSourceKindsAll = 0xFFFFFFFFu;

// Forward declarations let the interfaces below refer to one another in any order. Where a type is
// only passed by pointer, it can stay incomplete in this header.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2Deferral;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2Settings;
// Handlers of events we never subscribe to: only their pointer types appear below.
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
// Not a handler, but it only appears as a returned pointer, so it is declared the same way.
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;

// The two navigation argument types are defined further down. NotificationReceived's arguments
// stay an incomplete type, since their handler only receives a pointer.
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NotificationReceivedEventArgs;

// ---- interfaces the program implements ----

struct ICoreWebView2EnvironmentOptions : IUnknown {
  // The runtime calls these getters while it creates the environment. By COM convention, each
  // LPWSTR an implementation hands out is allocated with CoTaskMemAlloc and freed by the runtime.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  // The BOOL getter writes TRUE or FALSE through `allow`. The eight methods fill slots 3 to 10.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // Called once with the outcome of environment creation. An implementation checks `errorCode`
  // before it touches `result`, and must AddRef `result` to keep it, because the pointer is only
  // lent for this call.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* result) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  // The controller arrives the same way. Its get_CoreWebView2 then gives the ICoreWebView2 that
  // the rest of the program drives.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* result) = 0;
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  // `result` is the script's completion value as JSON text, lent only for this call. Copying it is
  // the only way to keep it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR result) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  // `id` names the registered script. Passing it later to RemoveScriptToExecuteOnDocumentCreated
  // removes that script.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  // Raised only for requests that match a filter added on the web view. Putting a response on
  // `args` answers the request in place of the network.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  // Raised when page script posts a message to the host. `args` gives the message as JSON, or as
  // plain text when it was sent as a string.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
  // Raised when page script asks to close the window. The arguments carry nothing, hence the bare
  // IUnknown.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  // The runtime asks where a new window should open. The handler can supply a web view, mark the
  // request handled, or take a deferral and answer after Invoke returns.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  // The same handler type serves NavigationStarting and FrameNavigationStarting. Which add_ method
  // it was registered with is what tells a main-frame navigation from an iframe's.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  // Likewise serves NavigationCompleted and FrameNavigationCompleted. Its arguments pair with the
  // starting event through the NavigationId.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

// `args` is unused and may be null: the state is read from the web view.
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler : IUnknown {
  // Paired with get_ContainsFullScreenElement at slot 54 of ICoreWebView2, which the handler reads
  // when this fires.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// Nothing of `args` is read: leaving it unhandled keeps the runtime's own notification UI.
struct ICoreWebView2NotificationReceivedEventHandler : IUnknown {
  // Registered through ICoreWebView2_24's add_NotificationReceived. A runtime without that level
  // has no such event to subscribe to.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NotificationReceivedEventArgs* args) = 0;
};

// ---- interfaces the runtime implements ----

struct ICoreWebView2Environment : IUnknown {
  // Creation is asynchronous: a success return only means it started, and the controller or the
  // failure reaches `handler` later.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Builds the response that a WebResourceRequested handler puts on its arguments. `content` is
  // the body stream, `statusCode` and `reasonPhrase` make the status line, and `headers` is the
  // raw header block as one string.
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) = 0;
  // By COM convention, the caller frees the returned string with CoTaskMemFree, as for every
  // LPWSTR out-parameter in these interfaces.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;
  // Slots 6 and 7 end the environment's list. They are declared only so the count matches.
  virtual HRESULT STDMETHODCALLTYPE
  add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* eventHandler,
                                 EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

struct ICoreWebView2Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // The rectangle is passed by value and is measured in the parent window's client coordinates.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(
      ICoreWebView2ZoomFactorChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;
  // The program passes kMoveFocusProgrammatic here.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(
      ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(
      ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(
      ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler,
                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  // put_ParentWindow moves the web view under another window. NotifyParentWindowPositionChanged
  // tells it that an ancestor window moved, which is not a change of Bounds.
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Close ends the web view for good. Calls made afterwards on the controller or its web view
  // fail.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Slot 25, the controller's last. The web view comes with a reference the caller must Release,
  // as for every interface out-parameter here.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  // Slots 26 and 27, directly after get_CoreWebView2. They are reached by querying the controller
  // for IID_ICoreWebView2Controller2, as apply_settings does.
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(WebView2Color* backgroundColor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(WebView2Color backgroundColor) = 0;
};

struct ICoreWebView2 : IUnknown {
  // get_Settings opens the web view's vtable at slot 3. The slots run to
  // remove_WindowCloseRequested at 60, and ICoreWebView2_18's reserved range counts on from there.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Both start a navigation and return at once. The outcome is reported through
  // NavigationCompleted.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;
  // Each add_ fills in a token, and that token is what the matching remove_ takes to unsubscribe
  // the same handler.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(
      ICoreWebView2ContentLoadingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(
      ICoreWebView2SourceChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(
      ICoreWebView2HistoryChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* eventHandler,
                          EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* eventHandler,
                               EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler,
                          EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* eventHandler,
                          EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(
      ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  // The script runs in each new document before the page's own scripts. Its id arrives
  // asynchronously through the handler, so a removal has to wait for that id.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  // The HRESULT only says whether the script was queued. The script's result or error comes
  // through the handler.
  virtual HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CapturePreview(CapturePreviewImageFormat imageFormat, IStream* imageStream,
                 ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // PostWebMessageAsJson delivers a value the page receives parsed. PostWebMessageAsString
  // delivers the text as a string.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                             ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
  // Slot 37, counted from get_Settings at 3.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
      LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, void* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  // Slots 52 to 54: the change event and the state it announces.
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;
  // Requests reach this event only after AddWebResourceRequestedFilter has been called. A handler
  // alone sees nothing. The filter takes a URI pattern and a resource context such as
  // kWebResourceContextAll.
  virtual HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext resourceContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext resourceContext) = 0;
  // Slots 59 and 60 close the base interface.
  virtual HRESULT STDMETHODCALLTYPE
  add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;
};

// ICoreWebView2_2 ... ICoreWebView2_17 add 56 methods we never call (slots 61-116),
// ICoreWebView2_20 and _21 two more (121-122) and ICoreWebView2_23 one (125): only the count
// matters to reach the methods we call.
#define ZORVIK_WV2_RESERVED(n) virtual HRESULT STDMETHODCALLTYPE reserved_slot_##n() = 0;
// clang-format off
#define ZORVIK_WV2_RESERVED10(t) \
  ZORVIK_WV2_RESERVED(t##0) ZORVIK_WV2_RESERVED(t##1) ZORVIK_WV2_RESERVED(t##2) \
  ZORVIK_WV2_RESERVED(t##3) ZORVIK_WV2_RESERVED(t##4) ZORVIK_WV2_RESERVED(t##5) \
  ZORVIK_WV2_RESERVED(t##6) ZORVIK_WV2_RESERVED(t##7) ZORVIK_WV2_RESERVED(t##8) \
  ZORVIK_WV2_RESERVED(t##9)
// clang-format on

struct ICoreWebView2LaunchingExternalUriSchemeEventHandler;

// ICoreWebView2_18 holds slots 61 to 118: the 56 reserved ones, then the external-scheme event at
// 117 and 118. A pointer queried with its IID also serves every method of ICoreWebView2.
struct ICoreWebView2_18 : ICoreWebView2 {
  // RESERVED10(t) pastes a digit after t, so RESERVED10(7) names reserved_slot_70 to
  // reserved_slot_79 and RESERVED10(10) names 100 to 109. The names only need to be distinct. The
  // 9 + 40 + 7 = 56 slots are what place add_LaunchingExternalUriScheme at 117.
  ZORVIK_WV2_RESERVED(61)
  ZORVIK_WV2_RESERVED(62)
  ZORVIK_WV2_RESERVED(63)
  ZORVIK_WV2_RESERVED(64)
  ZORVIK_WV2_RESERVED(65)
  ZORVIK_WV2_RESERVED(66)
  ZORVIK_WV2_RESERVED(67)
  ZORVIK_WV2_RESERVED(68)
  ZORVIK_WV2_RESERVED(69)
  ZORVIK_WV2_RESERVED10(7)
  ZORVIK_WV2_RESERVED10(8)
  ZORVIK_WV2_RESERVED10(9)
  ZORVIK_WV2_RESERVED10(10)
  ZORVIK_WV2_RESERVED(110)
  ZORVIK_WV2_RESERVED(111)
  ZORVIK_WV2_RESERVED(112)
  ZORVIK_WV2_RESERVED(113)
  ZORVIK_WV2_RESERVED(114)
  ZORVIK_WV2_RESERVED(115)
  ZORVIK_WV2_RESERVED(116)
  virtual HRESULT STDMETHODCALLTYPE
  add_LaunchingExternalUriScheme(ICoreWebView2LaunchingExternalUriSchemeEventHandler* eventHandler,
                                 EventRegistrationToken* token) = 0;
  // A handler of this event can cancel, on its arguments, the runtime's hand-off of a URI to the
  // operating system.
  virtual HRESULT STDMETHODCALLTYPE
  remove_LaunchingExternalUriScheme(EventRegistrationToken token) = 0;
};

// Slots 119 and 120, directly after _18's last.
struct ICoreWebView2_19 : ICoreWebView2_18 {
  virtual HRESULT STDMETHODCALLTYPE get_MemoryUsageTargetLevel(MemoryUsageTargetLevel* level) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(MemoryUsageTargetLevel level) = 0;
};

// Skips 121 and 122, which puts the source-kinds filter methods at 123 and 124.
struct ICoreWebView2_22 : ICoreWebView2_19 {
  ZORVIK_WV2_RESERVED(121)
  ZORVIK_WV2_RESERVED(122)
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, WebResourceContext resourceContext,
      WebResourceSourceKinds requestSourceKinds) = 0;
  // Removal names the same URI, context and kinds that the filter was added with.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, WebResourceContext resourceContext,
      WebResourceSourceKinds requestSourceKinds) = 0;
};

// Skips slot 125, which leaves the notification event at 126 and 127.
struct ICoreWebView2_24 : ICoreWebView2_22 {
  ZORVIK_WV2_RESERVED(125)
  virtual HRESULT STDMETHODCALLTYPE
  add_NotificationReceived(ICoreWebView2NotificationReceivedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;
  // Slot 127 is the last slot declared for ICoreWebView2.
  virtual HRESULT STDMETHODCALLTYPE remove_NotificationReceived(EventRegistrationToken token) = 0;
};

#undef ZORVIK_WV2_RESERVED10
#undef ZORVIK_WV2_RESERVED

// One settings object per web view, reached through get_Settings. The getter comes before the
// setter for each property, from slot 3 to slot 20.
struct ICoreWebView2Settings : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;
};

// The user agent sits at slots 21 and 22. Each newer settings level inherits the one before, so a
// single Settings9 pointer reaches every setter below.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;
};

// apply_settings never queries this level. Its two slots, 23 and 24, are still what push
// Settings4's methods to 25.
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;
};

// Slots 25 to 28. The autofill setter is the last of them, after the password-autosave pair.
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
  virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;
};

// Slots 29 and 30.
struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
  virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) = 0;
};

// Slots 31 and 32.
struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
  virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) = 0;
};

// Settings7 and Settings8 have no identifier below. They are declared so that Settings9's methods
// fall at slots 37 and 38.
struct ICoreWebView2Settings7 : ICoreWebView2Settings6 {
  virtual HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(PdfToolbarItems* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(PdfToolbarItems value) = 0;
};

struct ICoreWebView2Settings8 : ICoreWebView2Settings7 {
  virtual HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL value) = 0;
};

// Slots 37 and 38. A runtime without this level answers E_NOINTERFACE, and apply_settings then
// leaves the setting alone.
struct ICoreWebView2Settings9 : ICoreWebView2Settings8 {
  virtual HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) = 0;
};

// put_Response answers the request. GetDeferral lets that answer come after Invoke returns, and
// the request waits until the deferral's Complete is called.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* context) = 0;
};

// When no response is put, the setters change in place what is sent: the URI, the method, the body
// and, through get_Headers, the headers.
struct ICoreWebView2WebResourceRequest : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

// GetHeader, Contains, SetHeader and RemoveHeader address a header by name. GetIterator walks all
// of them.
struct ICoreWebView2HttpRequestHeaders : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) = 0;
};

// Read the current pair while get_HasCurrentHeader is TRUE, then call MoveNext. Its `hasNext`
// turns FALSE after the last pair. Both strings belong to the caller to free.
struct ICoreWebView2HttpHeadersCollectionIterator : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* hasCurrent) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* hasNext) = 0;
};

// The headers interface from get_Headers is only declared in this header, so through these
// declarations a response's headers come only from the raw string given to
// CreateWebResourceResponse.
struct ICoreWebView2WebResourceResponse : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* statusCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int statusCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reasonPhrase) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reasonPhrase) = 0;
};

// Until Complete is called, the runtime waits for the event's answer, so a deferral that is taken
// must be completed.
struct ICoreWebView2Deferral : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// get_Source is the URI of the document that posted. TryGetWebMessageAsString fails when the
// message was not a string, whereas get_WebMessageAsJson gives any message as JSON.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) = 0;
};

// Order as published: each setter precedes its getter here.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  // put_NewWindow gives the runtime a web view to open the new window in. put_Handled(TRUE)
  // without one means no window opens.
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* newWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** newWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  // A deferral lets the answer wait, for example until a web view created asynchronously is ready
  // for put_NewWindow.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  // The position and size the page asked for when it opened the window.
  virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) = 0;
};

// Height precedes Width in the published order.
struct ICoreWebView2WindowFeatures : IUnknown {
  // Left, Top, Height and Width mean something only when get_HasPosition or get_HasSize reports
  // TRUE.
  virtual HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* value) = 0;
};

// ---- navigations: the main frame's, and an iframe's through FrameNavigationStarting ----

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  // The NavigationId matches the one the completed event reports, which pairs the two events.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_RequestHeaders(ICoreWebView2HttpRequestHeaders** requestHeaders) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // Setting Cancel to TRUE inside the handler stops the navigation before it proceeds.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;
};

// ---- other schemes: the runtime's launch of a scheme the OS has a handler for ----

struct ICoreWebView2LaunchingExternalUriSchemeEventArgs : IUnknown {
  // Uri is the link being launched, and InitiatingOrigin the origin of the page that launched it.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) = 0;
  // A deferral lets the decision to cancel come after Invoke returns.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) = 0;
};

struct ICoreWebView2LaunchingExternalUriSchemeEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2* sender, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  // get_IsSuccess is FALSE for a navigation that failed or was stopped. get_WebErrorStatus then
  // gives the reason as one of the kWebError values.
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(WebErrorStatus* webErrorStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;
};

// Runtimes from SDK 1.0.1245.22 on; older ones answer E_NOINTERFACE.
struct ICoreWebView2NavigationCompletedEventArgs2 : ICoreWebView2NavigationCompletedEventArgs {
  // Reached by querying the completed arguments for
  // IID_ICoreWebView2NavigationCompletedEventArgs2.
  virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) = 0;
};

// ---- process failures and drops from other programs ----

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  // Gives one of the three kinds named above, or another kind that has no name here.
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

struct ICoreWebView2FrameInfoCollection;

// Since SDK 1.0.818.41: why the process ended. Only the first three are called.
struct ICoreWebView2ProcessFailedEventArgs2 : ICoreWebView2ProcessFailedEventArgs {
  // The reason, exit code and description take slots 4 to 6, after get_ProcessFailedKind at 3.
  // get_FrameInfosForFailedProcess at 7 only rounds out the count.
  virtual HRESULT STDMETHODCALLTYPE get_Reason(ProcessFailedReason* reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExitCode(int* exitCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* processDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** frames) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  // Subscribed through add_ProcessFailed on ICoreWebView2, slots 25 and 26.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

struct ICoreWebView2RasterizationScaleChangedEventHandler;

// ICoreWebView2Controller3 flattened into its heir: only slot 37 is called, the others keep the
// count.
struct ICoreWebView2Controller4 : ICoreWebView2Controller2 {
  // Counting on from Controller2's 26 and 27, get_RasterizationScale is slot 28 and
  // put_AllowExternalDrop lands at 37.
  virtual HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler* eventHandler,
                                EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_RasterizationScaleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BoundsMode(BoundsMode* boundsMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BoundsMode(BoundsMode boundsMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) = 0;
  // put_AllowExternalDrop(FALSE) stops items dragged in from other programs from being dropped
  // into the page.
  virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) = 0;
};

// ---- interface identifiers ----

inline constexpr GUID IID_ICoreWebView2EnvironmentOptions = {
    0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
// These are the identifiers that QueryInterface compares. A handler the program implements is
// expected to accept its own IID, and a runtime pointer queried with one of these is used through
// the struct of the same name.
inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = {
    0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = {
    0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
inline constexpr GUID IID_ICoreWebView2ExecuteScriptCompletedHandler = {
    0x49511172, 0xCC67, 0x4BCA, {0x99, 0x23, 0x13, 0x71, 0x12, 0xF4, 0xC4, 0xCC}};
inline constexpr GUID IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler = {
    0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};
inline constexpr GUID IID_ICoreWebView2WebResourceRequestedEventHandler = {
    0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};
inline constexpr GUID IID_ICoreWebView2WebMessageReceivedEventHandler = {
    0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
inline constexpr GUID IID_ICoreWebView2WindowCloseRequestedEventHandler = {
    0x5C19E9E0, 0x092F, 0x486B, {0xAF, 0xFA, 0xCA, 0x82, 0x31, 0x91, 0x30, 0x39}};
inline constexpr GUID IID_ICoreWebView2NewWindowRequestedEventHandler = {
    0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
inline constexpr GUID IID_ICoreWebView2NavigationStartingEventHandler = {
    0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventHandler = {
    0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};
inline constexpr GUID IID_ICoreWebView2NavigationStartingEventArgs = {
    0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventArgs = {
    0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventArgs2 = {
    0xFDF8B738, 0xEE1E, 0x4DB2, {0xA3, 0x29, 0x8D, 0x7D, 0x7B, 0x74, 0xD7, 0x92}};
inline constexpr GUID IID_ICoreWebView2Environment = {
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
inline constexpr GUID IID_ICoreWebView2Controller = {
    0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
// Controller2 and Controller4 are further interfaces of the controller object. The pointer queried
// with Controller4's IID is used through the flattened layout above.
inline constexpr GUID IID_ICoreWebView2Controller2 = {
    0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
inline constexpr GUID IID_ICoreWebView2Controller4 = {
    0x97D418D5, 0xA426, 0x4E49, {0xA1, 0x51, 0xE1, 0xA1, 0x0F, 0x32, 0x7D, 0x9E}};
inline constexpr GUID IID_ICoreWebView2ProcessFailedEventHandler = {
    0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
inline constexpr GUID IID_ICoreWebView2ProcessFailedEventArgs = {
    0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
inline constexpr GUID IID_ICoreWebView2ProcessFailedEventArgs2 = {
    0x4DAB9422, 0x46FA, 0x4C3E, {0xA5, 0xD2, 0x41, 0xD2, 0x07, 0x1D, 0x36, 0x80}};
inline constexpr GUID IID_ICoreWebView2 = {
    0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
// _18, _19, _22 and _24 each name one interface level. A runtime too old for a level answers
// E_NOINTERFACE to its IID, and the methods declared on that level cannot be called.
inline constexpr GUID IID_ICoreWebView2_18 = {
    0x7A626017, 0x28BE, 0x49B2, {0xB8, 0x65, 0x3B, 0xA2, 0xB3, 0x52, 0x2D, 0x90}};
inline constexpr GUID IID_ICoreWebView2_19 = {
    0x6921F954, 0x79B0, 0x437F, {0xA9, 0x97, 0xC8, 0x58, 0x11, 0x89, 0x7C, 0x68}};
inline constexpr GUID IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler = {
    0x74F712E0, 0x8165, 0x43A9, {0xA1, 0x3F, 0x0C, 0xCE, 0x59, 0x7E, 0x75, 0xDF}};
inline constexpr GUID IID_ICoreWebView2LaunchingExternalUriSchemeEventArgs = {
    0x07D1A6C3, 0x7175, 0x4BA1, {0x93, 0x06, 0xE5, 0x93, 0xCA, 0x07, 0xE4, 0x6C}};
inline constexpr GUID IID_ICoreWebView2_22 = {
    0xDB75DFC7, 0xA857, 0x4632, {0xA3, 0x98, 0x69, 0x69, 0xDD, 0xE2, 0x6C, 0x0A}};
inline constexpr GUID IID_ICoreWebView2_24 = {
    0x39A7AD55, 0x4287, 0x5CC1, {0x88, 0xA1, 0xC6, 0xF4, 0x58, 0x59, 0x38, 0x24}};
inline constexpr GUID IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler = {
    0xE45D98B1, 0xAFEF, 0x45BE, {0x8B, 0xAF, 0x6C, 0x77, 0x28, 0x86, 0x7F, 0x73}};
inline constexpr GUID IID_ICoreWebView2NotificationReceivedEventHandler = {
    0x89C5D598, 0x8788, 0x423B, {0xBE, 0x97, 0xE6, 0xE0, 0x1C, 0x0F, 0x9E, 0xE3}};
// apply_settings queries levels 2, 4, 5, 6 and 9 from the object that get_Settings returns.
inline constexpr GUID IID_ICoreWebView2Settings = {
    0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
inline constexpr GUID IID_ICoreWebView2Settings2 = {
    0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}};
inline constexpr GUID IID_ICoreWebView2Settings3 = {
    0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}};
inline constexpr GUID IID_ICoreWebView2Settings4 = {
    0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}};
inline constexpr GUID IID_ICoreWebView2Settings5 = {
    0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}};
inline constexpr GUID IID_ICoreWebView2Settings6 = {
    0x11CB3ACD, 0x9BC8, 0x43B8, {0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71, 0x4F, 0x87}};
inline constexpr GUID IID_ICoreWebView2Settings9 = {
    0x0528A73B, 0xE92D, 0x49F4, {0x92, 0x7A, 0xE5, 0x47, 0xDD, 0xDA, 0xA3, 0x7D}};
// The identifiers of the request, its headers and the response, for querying the pointers the
// resource event hands over.
inline constexpr GUID IID_ICoreWebView2WebResourceRequestedEventArgs = {
    0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
inline constexpr GUID IID_ICoreWebView2WebResourceRequest = {
    0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
inline constexpr GUID IID_ICoreWebView2HttpRequestHeaders = {
    0xE86CAC0E, 0x5523, 0x465C, {0xB5, 0x36, 0x8F, 0xB9, 0xFC, 0x8C, 0x8C, 0x60}};
inline constexpr GUID IID_ICoreWebView2HttpHeadersCollectionIterator = {
    0x0702FC30, 0xF43B, 0x47BB, {0xAB, 0x52, 0xA4, 0x2C, 0xB5, 0x52, 0xAD, 0x9F}};
inline constexpr GUID IID_ICoreWebView2WebResourceResponse = {
    0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};
inline constexpr GUID IID_ICoreWebView2Deferral = {
    0xC10E7F7B, 0xB585, 0x46F0, {0xA6, 0x23, 0x8B, 0xEF, 0xBF, 0x3E, 0x4E, 0xE0}};
inline constexpr GUID IID_ICoreWebView2WebMessageReceivedEventArgs = {
    0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
// The identifiers of the new-window arguments and of the window features those arguments give.
inline constexpr GUID IID_ICoreWebView2NewWindowRequestedEventArgs = {
    0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
inline constexpr GUID IID_ICoreWebView2WindowFeatures = {
    0x5EAF559F, 0xB46E, 0x4397, {0x88, 0x60, 0xE4, 0x22, 0xF2, 0x87, 0xFF, 0x1E}};

}  // namespace zorvik::webview2
