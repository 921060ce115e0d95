#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zorvik {

// A WebView2 runtime the program can use.
struct InstalledRuntime {
  std::string version;                                  // empty when only a folder is known
  std::optional<std::filesystem::path> browser_folder;  // a fixed runtime named by an override
};

// Finds a runtime as Microsoft documents it for an unpackaged program: the override variable
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, else the BrowserExecutableFolder policy (machine, then
// user; this executable's name, then "*"), else the registered evergreen runtime version for
// the machine or the user. Nothing found: no runtime.
std::optional<InstalledRuntime> find_webview_runtime();

}  // namespace zorvik
