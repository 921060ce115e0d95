#include "platform/win32/webview2/runtime_loader.h"

#include <objbase.h>

#include "platform/win32/webview2/hresult_text.h"

namespace zorvik::webview2 {
namespace {

std::wstring executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0)
      return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

class LoaderDll final : public RuntimeLoader {
 public:
  LoaderDll() {
    std::wstring folder = executable_folder();
    if (folder.empty()) {
      load_error_ = HRESULT_FROM_WIN32(GetLastError());
      return;
    }
    std::wstring path = folder + L"\\" + kLoaderDllName;
    // The search flags keep the loader's own dependencies to its folder and System32.
    module_ = LoadLibraryExW(path.c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module_ == nullptr) {
      load_error_ = HRESULT_FROM_WIN32(GetLastError());
      return;
    }
    create_ = reinterpret_cast<CreateEnvironmentWithOptionsFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, kCreateEnvironmentWithOptionsExport)));
    version_ = reinterpret_cast<GetAvailableBrowserVersionStringFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, kGetAvailableBrowserVersionStringExport)));
    if (create_ == nullptr || version_ == nullptr)
      load_error_ = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }

  // The runtime's objects may still run code the loader handed out; the DLL stays loaded.
  ~LoaderDll() override = default;

  Expected<std::wstring> available_runtime_version() override {
    if (FAILED(load_error_))
      return make_error(webview2_error_text(load_error_));
    LPWSTR version = nullptr;
    HRESULT hr = version_(nullptr, &version);
    std::wstring text = version ? version : L"";
    if (version)
      CoTaskMemFree(version);
    if (FAILED(hr))
      return make_error(webview2_error_text(hr));
    // A null or empty version also means "not installed".
    if (text.empty())
      return make_error(webview2_error_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    return text;
  }

  HRESULT create_environment(
      const std::wstring& browser_folder, const std::wstring& user_data_folder,
      ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    if (FAILED(load_error_))
      return load_error_;
    return create_(browser_folder.empty() ? nullptr : browser_folder.c_str(),
                   user_data_folder.empty() ? nullptr : user_data_folder.c_str(), options, handler);
  }

 private:
  HMODULE module_ = nullptr;
  HRESULT load_error_ = S_OK;
  CreateEnvironmentWithOptionsFn create_ = nullptr;
  GetAvailableBrowserVersionStringFn version_ = nullptr;
};

}  // namespace

std::unique_ptr<RuntimeLoader> open_loader_beside_executable() {
  return std::make_unique<LoaderDll>();
}

}  // namespace zorvik::webview2
