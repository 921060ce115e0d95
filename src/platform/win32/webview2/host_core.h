#pragma once

// The state of one WebView2Host, shared by the files that make it up:
//   webview2_host.cpp    creation in order, the host and parent windows, focus, drops
//   settings_mapping.cpp the settings list in the runtime's calls
//   page_routing.cpp     requests to the program's schemes, posted messages, new windows
//   page_navigation.cpp  the main frame's navigations for PageLoads, the offline page
//   recovery.cpp         engine processes that failed
//   window_states.cpp    the window's states the web view takes part in: the page's full screen,
//                        minimised, notifications while in the background
// For the host's files only.

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32/network_watch.h"
#include "platform/win32/resume_watch.h"
#include "platform/win32/webview2/drop_target.h"
#include "platform/win32/webview2/page_requests.h"
#include "platform/win32/webview2/resource_requests.h"
#include "platform/win32/webview2/ui_thread_poster.h"
#include "platform/win32/webview2/webview2_host.h"
#include "window/page_loads.h"
#include "window/quiet_while_minimised.h"
#include "window/recovery_backoff.h"

namespace zorvik::webview2 {

// Timers of the host window.
inline constexpr UINT_PTR kDropCheckTimer = 1;
inline constexpr UINT_PTR kRecoveryTimer = 2;
inline constexpr UINT_PTR kRetryTimer = 3;
inline constexpr UINT_PTR kQuietTimer = 4;

// What the runtime tells of an engine process that ended; the reason, exit code and description
// only where the runtime has ICoreWebView2ProcessFailedEventArgs2.
struct ProcessFailure {
  ProcessFailedKind kind = 0;
  std::optional<ProcessFailedReason> reason;
  std::optional<int> exit_code;
  std::string description;  // "Audio Service" for some utility processes; often empty
};

struct WebView2Host::Core : std::enable_shared_from_this<WebView2Host::Core>,
                            PageNavigator,
                            QuietTarget {
  RuntimeLoader* loader = nullptr;
  HWND parent = nullptr;
  HWND host = nullptr;
  bool subclassed = false;
  std::unique_ptr<UiThreadPoster> poster;
  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> webview;
  // Kept whole: a failed browser process is answered by creating everything again from them.
  WebViewRequest request;
  WebViewLaunch launch;
  std::shared_ptr<ScriptEvaluator> evaluator;
  PagePolicy page_policy;  // made with the host; its launcher outlives a recovery
  std::unique_ptr<FileDropTakeover> drops;
  HRESULT last_drop_error = S_OK;
  PendingRequests pending;
  RecoveryBackoff backoff;
  enum class Recovery { None, Reload, Recreate } recovery = Recovery::None;
  std::string last_recovery_failure;  // said already; empty after a success
  std::string last_unresponsive;      // said already: the runtime repeats it every few seconds
  std::unique_ptr<PageLoads> loads;
  std::unique_ptr<NetworkWatch> network;
  std::unique_ptr<ResumeWatch> resume;
  std::map<UINT64, std::string> started_navigations;  // by navigation id: the address asked for
  std::unique_ptr<QuietWhileMinimised> quiet;  // none when the request keeps the page running
  bool page_full_screen = false;               // as last told to launch.on_page_full_screen

  ~Core() override;

  // ---- webview2_host.cpp ----
  // Creates the environment, the controller and everything the web view gets before it opens
  // the start address. False when the host window went away (or the program began to quit)
  // during one of the waits: nothing more is asked of the runtime then.
  Expected<bool> start(bool first);
  void fit_to_parent();
  void fit_controller();
  void focus_webview();
  void check_drops();
  void report(const std::string& text) const;
  // Lets go of the runtime's objects of this web view; the host window stays.
  void close_runtime();
  void host_destroyed();
  void timer(UINT_PTR id);

  // ---- page_routing.cpp ----
  Expected<void> route_page_calls();
  void execute_script(const std::string& script);
  void resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  void message_received(ICoreWebView2WebMessageReceivedEventArgs* args);
  void new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);

  // ---- page_navigation.cpp ----
  Expected<void> watch_navigations();
  void navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  void navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  void open(const std::string& url) override;
  std::optional<std::string> show_offline_page(const std::string& html,
                                               const std::string& failed_url) override;
  void schedule_retry(std::chrono::milliseconds delay) override;
  void cancel_retry() override;
  void say(const std::string& line) override;

  // ---- window_states.cpp ----
  Expected<void> watch_window_states();
  void full_screen_changed();
  // Tells the window the page no longer shows an element full screen, if it had said so.
  void leave_page_full_screen();
  void notification_received();
  void parent_resized(WPARAM kind);  // the parent's WM_SIZE
  void set_visible(bool visible) override;
  void set_low_memory(bool low) override;
  void schedule_check(std::chrono::milliseconds delay) override;
  void cancel_check() override;

  // ---- recovery.cpp ----
  void process_failed(const ProcessFailure& failure);
  void schedule(Recovery wanted);
  void recover();
};

// A script evaluator for one web view's replies, for any thread: the script runs on the UI
// thread, and nothing runs once the web view is gone.
std::shared_ptr<ScriptEvaluator> make_reply_evaluator(std::weak_ptr<WebView2Host::Core> core,
                                                      UiThreadTarget ui);

// ---- settings_mapping.cpp ----
// Applies the settings in their order, each through its runtime interface. The error is the
// failing call's text.
Expected<void> apply_settings(ICoreWebView2Controller* controller, ICoreWebView2* webview,
                              const std::vector<WebViewSettingValue>& settings);

}  // namespace zorvik::webview2
