#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "common/system/expected.h"
#include "platform/win32/webview2/webview2_abi.h"

namespace zorvik::webview2 {

// The two things the program asks of Microsoft's WebView2 loader: whether a runtime is available,
// and an environment on it. Everything else goes through the runtime's own interfaces.
// Used on the UI thread only.
class RuntimeLoader {
 public:
  virtual ~RuntimeLoader() = default;

  // The version of the runtime environment creation would use, with no browser folder.
  // An error means no usable runtime (or no loader): the caller shows the missing-runtime dialog.
  virtual Expected<std::wstring> available_runtime_version() = 0;

  // Starts environment creation. An empty `browser_folder` lets the loader pick the installed
  // runtime (honouring its override variables and policies); an empty `user_data_folder` is
  // passed as none, so that the runtime applies its own default.
  // The handler is called later on this thread unless the returned HRESULT is a failure.
  virtual HRESULT create_environment(
      const std::wstring& browser_folder, const std::wstring& user_data_folder,
      ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) = 0;
};

// File name of Microsoft's loader, which ships beside the executable.
inline constexpr wchar_t kLoaderDllName[] = L"WebView2Loader.dll";

// The loader DLL in the executable's own folder, loaded by full path (never through the DLL
// search path) and kept loaded for the life of the returned object. A missing DLL or export is
// reported by both calls as "no runtime".
std::unique_ptr<RuntimeLoader> open_loader_beside_executable();

}  // namespace zorvik::webview2
