#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "common/system/expected.h"
#include "platform/win32/webview2/runtime_search.h"
#include "platform/win32/webview2/webview2_abi.h"

namespace zorvik::webview2 {

// The two things the program asks of a WebView2 loader: whether a runtime is available, and an
// environment on it. Everything else goes through the runtime's own interfaces.
// Used on the UI thread only.
class RuntimeLoader {
 public:
  virtual ~RuntimeLoader() = default;

  // The runtime environment creation would use, with no browser folder. An error means no
  // usable runtime: the caller shows the missing-runtime dialog.
  virtual Expected<FoundRuntime> available_runtime() = 0;
  // Its version alone.
  Expected<std::wstring> available_runtime_version() {
    auto runtime = available_runtime();
    if (!runtime)
      return std::move(runtime).error();
    return std::move(runtime->version);
  }

  // Starts environment creation. An empty `browser_folder` takes the installed runtime (or the
  // one the overrides name); an empty `user_data_folder` takes the loader's default, the folder
  // Microsoft's loader would use. The handler is called later on this thread unless the returned
  // HRESULT is a failure; kNoRuntimeFound when no usable runtime is installed (any more).
  virtual HRESULT create_environment(
      const std::wstring& browser_folder, const std::wstring& user_data_folder,
      ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) = 0;
};

// Microsoft's loader's answer when it finds no runtime.
inline constexpr HRESULT kNoRuntimeFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// The loader built into the executable: finds the runtime as Microsoft's loader does
// (runtime_search.h) and starts it through its client DLL's internal entry point
// (runtime_layout.h), trying a failed creation once more. The probe, every creation and the
// retry each search afresh, overrides and policies included, so an environment made after an
// Evergreen update (a recovery, a second window) starts the version installed now, never the
// removed folder of an earlier one. A runtime whose DLL does not load or lacks the entry point is
// still available: creation fails with the system's error. Client DLLs stay loaded for the life
// of the process.
std::unique_ptr<RuntimeLoader> open_builtin_loader();

// The process, its registry and its files as the built-in loader's search reads them; the
// installers look for the runtime through it too, as the installed program will.
std::unique_ptr<RuntimeSearchSystem> open_runtime_search_system();

}  // namespace zorvik::webview2
