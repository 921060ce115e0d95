#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/http/message.h"

namespace zorvik {

// Evaluates a script in the page of one web view; called on the UI thread.
class ScriptEvaluator {
 public:
  virtual ~ScriptEvaluator() = default;
  virtual void evaluate_script(std::string script) = 0;
};

// Receives the texts a page posts through the message channel, on the UI thread.
// `caller_url` is the web view's current address.
class PageMessageHandler {
 public:
  virtual ~PageMessageHandler() = default;
  virtual void on_message(std::string_view text, std::string_view caller_url,
                          std::shared_ptr<ScriptEvaluator> page) = 0;
  // A page posted something other than a string (an object, a number). By default it is
  // dropped; the bridge answers it in the page's console as it does an unparsable text.
  virtual void on_non_string_message(std::shared_ptr<ScriptEvaluator> page) { (void)page; }
};

// Whether the web view that handlers were registered for still exists.
class WebViewPresence {
 public:
  bool alive() const { return alive_.load(std::memory_order_acquire); }
  void mark_gone() { alive_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> alive_{true};
};

struct SchemeRegistration {
  std::string scheme;  // "orvane", "ipc"
  std::shared_ptr<SchemeHandler> handler;
};

// Everything portable code gives a backend to set up one web view before its first navigation.
struct WebViewSetup {
  std::string label;                      // the web view's label (the window's)
  std::string identifier;                 // the application's identifier; names the data folder
  std::string start_url;                  // what the web view opens first
  std::vector<std::string> init_scripts;  // main frame only, before page scripts, in order
  std::vector<SchemeRegistration> schemes;
  std::shared_ptr<PageMessageHandler> message_handler;  // the "ipc" message channel
  std::shared_ptr<WebViewPresence> presence = std::make_shared<WebViewPresence>();
};

}  // namespace zorvik
