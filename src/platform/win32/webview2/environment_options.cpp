/*
 * Serves the environment options the runtime reads through an ICoreWebView2EnvironmentOptions
 * object. Each text getter copies a stored optional string into memory from CoTaskMemAlloc, and
 * each setter replaces the stored string. The single sign-on flag is kept beside the values and
 * starts FALSE.
 */
#include "platform/win32/webview2/environment_options.h"

#include <objbase.h>

#include <cstring>

namespace zorvik::webview2 {
namespace {

// The runtime frees what a getter returns with CoTaskMemFree.
HRESULT copy_out(const std::optional<std::wstring>& value, LPWSTR* out) {
  // A null out pointer fails with E_POINTER. Otherwise *out is set to nullptr first, so the unset
  // and out-of-memory returns leave no stale pointer.
  if (out == nullptr)
    return E_POINTER;
  *out = nullptr;
  if (!value)
    return S_OK;
  // The byte count includes the terminator: L"en" is 3 wide characters, which is 6 bytes with
  // Windows's 2-byte wchar_t. The memcpy copies the terminator as well.
  size_t bytes = (value->size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (copy == nullptr)
    return E_OUTOFMEMORY;
  std::memcpy(copy, value->c_str(), bytes);
  *out = copy;
  return S_OK;
}

std::optional<std::wstring> copy_in(LPCWSTR value) {
  // A null string unsets the option, while an empty string is kept as a set, empty value.
  if (value == nullptr)
    return std::nullopt;
  return std::wstring(value);
}

class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(EnvironmentOptionValues values) : values_(std::move(values)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return com_entry([&] { return copy_out(values_.additional_browser_arguments, value); });
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return com_entry([&] {
      values_.additional_browser_arguments = copy_in(value);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return com_entry([&] { return copy_out(values_.language, value); });
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    return com_entry([&] {
      values_.language = copy_in(value);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return com_entry([&] { return copy_out(values_.target_compatible_browser_version, value); });
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return com_entry([&] {
      values_.target_compatible_browser_version = copy_in(value);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    return com_entry([&] {
      if (allow == nullptr)
        return E_POINTER;
      *allow = allow_single_sign_on_;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    return com_entry([&] {
      allow_single_sign_on_ = allow;
      return S_OK;
    });
  }

 private:
  EnvironmentOptionValues values_;
  // This flag is not part of EnvironmentOptionValues, so make_environment_options always starts it
  // at FALSE.
  BOOL allow_single_sign_on_ = FALSE;
};

}  // namespace

ComRef<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values) {
  return ComRef<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(values)));
}

}  // namespace zorvik::webview2
