#pragma once

#include <string>

#include "common/system/worker_pool.h"

namespace zorvik::webview2 {

// Hands URIs to the system shell's default action (ShellExecuteExW "open": the default browser
// for http and https, the mail program for mailto:) on a thread of its own, so that a slow
// handler lookup or a DDE conversation never holds the UI thread. Only the page-request
// policy's system_uri comes here. A launch that fails is said on standard error; nothing is
// shown to the page. Made on the UI thread and shared by a web view and its popups; the thread
// starts with the first launch, and destruction waits for launches already asked for.
class SystemLauncher {
 public:
  SystemLauncher();
  SystemLauncher(const SystemLauncher&) = delete;
  SystemLauncher& operator=(const SystemLauncher&) = delete;

  void open(std::string uri);

 private:
  WorkerPool thread_;
};

}  // namespace zorvik::webview2
