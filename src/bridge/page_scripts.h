#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "window/init_scripts.h"

namespace zorvik {

// What shapes the page scripts for one run.
struct PageScriptOptions {
  std::string os_name;            // page-side operating-system name: "windows" or "linux"
  bool use_https_scheme = false;  // the web view serves the shell's schemes over https
  bool freeze_prototype = false;  // the descriptor's freeze-prototype setting
};

// The scripts every page receives before its own. Prepared once at start-up: the transport
// script holds the invoke key in its closure, so no global of the page ever carries it.
class PageScripts {
 public:
  // Template faults are build faults and end the program (fail-fast).
  static PageScripts prepare(std::string_view invoke_key, const PageScriptOptions& options);

  // In injection order: internals, transport, metadata, combined, then the module scripts in
  // registration order (empty ones skipped).
  std::vector<std::string> for_webview(std::string_view window_label,
                                       std::string_view webview_label,
                                       const std::vector<std::string>& module_scripts) const;

  const std::string& internals_script() const { return internals_; }
  const std::string& transport_script() const { return transport_; }
  const std::string& combined_script() const { return combined_; }
  std::string metadata_script(std::string_view window_label, std::string_view webview_label) const;

 private:
  std::string internals_;
  std::string transport_;
  std::string combined_;
};

// Module scripts, each added to every page by its module.
std::string path_module_script(std::string_view os_name);    // separator and delimiter
std::string event_module_script();                           // listener removal
std::string window_module_script(std::string_view os_name);  // drag regions

}  // namespace zorvik
