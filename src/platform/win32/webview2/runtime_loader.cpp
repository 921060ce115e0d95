/*
 * Implements the built-in loader on top of the real process. SystemOfThisProcess answers the
 * search's questions through the Win32 environment, registry, file-version and token calls, and
 * BuiltinLoader uses it both to probe for a runtime and to create environments. A creation keeps
 * its state in a shared PendingCreation that every attempt reads and that the completion relay
 * captures, which keeps the state alive until the last completion. Each attempt searches afresh,
 * loads the client DLL, applies the argument override to the caller's options and calls the
 * internal entry point. A failed completion may start one more attempt before the program's
 * handler is told.
 */
#include "platform/win32/webview2/runtime_loader.h"

#include <objbase.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/handler_types.h"
#include "platform/win32/webview2/hresult_text.h"

namespace zorvik::webview2 {
namespace {

using InternalEntryPoint = HRESULT(STDAPICALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
using GetAppIdFn = HRESULT(STDAPICALLTYPE*)(PWSTR*);

std::wstring module_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A return equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call is repeated; 0 means failure and gives an empty path.
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0)
      return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The process, the registry and the file system as the search sees them.
class SystemOfThisProcess final : public RuntimeSearchSystem {
 public:
  std::optional<std::wstring> environment_variable(std::wstring_view name) override {
    std::wstring key(name);
    DWORD length = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
    // The size includes the terminating null, so 1 means the variable is set but empty, and 0
    // means it is unset; both count as absent.
    if (length <= 1)
      return std::nullopt;
    std::wstring value(length, L'\0');
    // The second call returns the length without the null, which trims the extra character.
    value.resize(GetEnvironmentVariableW(key.c_str(), value.data(), length));
    if (value.empty())
      return std::nullopt;
    return value;
  }

  std::optional<RegistryValue> registry_value(RegistryRoot root, RegistryView view,
                                              const std::wstring& key,
                                              const std::wstring& value) override {
    HKEY hive = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    REGSAM access = KEY_READ | (view == RegistryView::Only32Bit ? KEY_WOW64_32KEY : 0);
    HKEY opened = nullptr;
    if (RegOpenKeyExW(hive, key.c_str(), 0, access, &opened) != ERROR_SUCCESS)
      return std::nullopt;
    std::optional<RegistryValue> result;
    // The first query only learns the value's type and size, and the second query reads the data.
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(opened, value.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
      // Room for a terminating null the writer may have left out.
      std::vector<BYTE> data(bytes + 2 * sizeof(wchar_t), 0);
      DWORD size = bytes;
      if (RegQueryValueExW(opened, value.c_str(), nullptr, &type, data.data(), &size) ==
          ERROR_SUCCESS) {
        // A DWORD of any other size is left unread, and so are types other than DWORD and the two
        // string types; in those cases the result stays empty.
        if (type == REG_DWORD && size == sizeof(DWORD)) {
          RegistryValue number{RegistryValue::Type::Number, {}, 0};
          std::memcpy(&number.number, data.data(), sizeof(DWORD));
          result = std::move(number);
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
          // The data may or may not end in nulls, so every trailing null is stripped from the
          // text.
          std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
          while (!text.empty() && text.back() == L'\0')
            text.pop_back();
          result = RegistryValue{
              type == REG_SZ ? RegistryValue::Type::Text : RegistryValue::Type::ExpandableText,
              std::move(text), 0};
        }
      }
    }
    // Reached on every path after a successful open, so the key is always closed.
    RegCloseKey(opened);
    return result;
  }

  std::wstring expand_environment_strings(const std::wstring& text) override {
    DWORD length = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (length == 0)
      return text;
    std::wstring expanded(length, L'\0');
    length = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), length);
    // A failure, or a result that grew between the two calls, hands back the unexpanded text.
    if (length == 0 || length > expanded.size())
      return text;
    expanded.resize(length - 1);  // the count includes the terminating null
    return expanded;
  }

  bool file_exists(const std::wstring& path) override {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A directory with the name does not count as a file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::optional<std::wstring> file_product_version(const std::wstring& path) override {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
      return std::nullopt;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
      return std::nullopt;
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), kClientDllVersionResource, reinterpret_cast<void**>(&text),
                        &length) ||
        text == nullptr || length == 0)
      return std::nullopt;
    // The reported length can include the terminator, so the trailing nulls are stripped below.
    std::wstring version(text, length);
    while (!version.empty() && version.back() == L'\0')
      version.pop_back();
    return version;
  }

  std::wstring executable_folder() override {
    std::wstring path = module_path();
    auto slash = path.find_last_of(L"\\/");
    // Everything before the last separator; a path with none, or a failed lookup, gives an empty
    // folder.
    return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
  }

  std::wstring executable_name() override {
    return std::wstring(last_path_component(module_path()));
  }

  std::optional<std::wstring> app_user_model_id() override {
    // Windows 7 and later; looked up so the executable still loads on Vista.
    auto get = reinterpret_cast<GetAppIdFn>(reinterpret_cast<void*>(GetProcAddress(
        GetModuleHandleW(L"shell32.dll"), "GetCurrentProcessExplicitAppUserModelID")));
    PWSTR id = nullptr;
    if (get == nullptr || FAILED(get(&id)) || id == nullptr)
      return std::nullopt;
    std::wstring text = id;
    CoTaskMemFree(id);
    return text;
  }

  bool process_is_elevated() override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
      return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool read =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return !read || elevation.TokenIsElevated != 0;
  }
};

// What a creation needs until its completion reaches the program.
struct PendingCreation {
  // Every attempt reads the overrides and registry through this same object.
  SystemOfThisProcess system;
  std::wstring browser_folder;
  std::wstring user_data_folder;
  ComRef<ICoreWebView2EnvironmentOptions> options;
  // Read once from the caller's options when the creation starts, so each attempt rebuilds the
  // arguments from them, not from the previous attempt's result.
  std::optional<std::wstring> program_arguments;  // the options' own, before any override
  // Set while the options hold override-built arguments, so an attempt that finds no override puts
  // the program's own arguments back.
  bool arguments_replaced = false;
  ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler;
  // Counted before each attempt's search; the relay compares it with kEnvironmentCreationAttempts.
  int attempts = 0;
};

// The options' browser arguments as this attempt's overrides want them.
void apply_argument_override(PendingCreation& pending, const LoaderOverrides& overrides) {
  // Without options there is nowhere to put arguments, and the override is not applied.
  if (!pending.options)
    return;
  if (overrides.additional_browser_arguments) {
    // The program's arguments come first: "--a" with an override of "--b" gives "--a --b".
    std::wstring arguments =
        effective_browser_arguments(overrides, pending.program_arguments.value_or(L""));
    pending.options->put_AdditionalBrowserArguments(arguments.c_str());
    pending.arguments_replaced = true;
  } else if (pending.arguments_replaced) {
    pending.options->put_AdditionalBrowserArguments(
        pending.program_arguments ? pending.program_arguments->c_str() : nullptr);
    pending.arguments_replaced = false;
  }
}

// One attempt: the overrides and the installed runtimes read afresh, the runtime's client DLL
// loaded and its entry point called. An Evergreen update may have registered a new version and
// removed the folder of the one used before, so nothing of an earlier search is kept. Its
// completion starts the next attempt after a failure while attempts remain; only the last
// outcome reaches the program's handler.
HRESULT attempt(const std::shared_ptr<PendingCreation>& pending) {
  // Counted before anything can fail, so an attempt that fails synchronously still uses up its
  // turn.
  ++pending->attempts;
  LoaderOverrides overrides = read_loader_overrides(pending->system);
  std::optional<FoundRuntime> runtime =
      find_runtime(pending->system, overrides, pending->browser_folder);
  // A synchronous failure like this one does not call the handler for this attempt; the caller or
  // the relay gets it as the returned HRESULT.
  if (!runtime)
    return kNoRuntimeFound;

  // Its dependencies come from its own folder and System32 only.
  HMODULE module = LoadLibraryExW(runtime->client_dll.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr)
    return HRESULT_FROM_WIN32(GetLastError());
  auto entry = reinterpret_cast<InternalEntryPoint>(
      reinterpret_cast<void*>(GetProcAddress(module, kInternalEntryPoint)));
  if (entry == nullptr) {
    // The error is taken before FreeLibrary, which may overwrite the last error.
    HRESULT missing = HRESULT_FROM_WIN32(GetLastError());
    FreeLibrary(module);
    return missing;
  }
  // Deliberately never freed: the runtime's objects run code from it for the whole process.

  apply_argument_override(*pending, overrides);
  std::wstring data_folder =
      effective_user_data_folder(pending->system, overrides, pending->user_data_folder);
  auto relay =
      EnvironmentCompleted::make([pending](HRESULT error, ICoreWebView2Environment* environment) {
        // With two attempts allowed, the first completion fails at count 1, starts attempt 2, and
        // that attempt's completion goes to the handler whatever it reports.
        if (FAILED(error) && pending->attempts < kEnvironmentCreationAttempts) {
          HRESULT restarted = attempt(pending);
          if (SUCCEEDED(restarted))
            return S_OK;
          // A retry that fails at once replaces the first error, and the handler gets that error
          // instead.
          error = restarted;
        }
        // The environment is passed only on success, so the handler never sees one alongside a
        // failure.
        return pending->handler->Invoke(error, SUCCEEDED(error) ? environment : nullptr);
      });
  // The entry point's own HRESULT is returned; when it fails, the relay may never be called.
  return entry(kCheckRunningInstance, static_cast<int>(runtime->type), data_folder.c_str(),
               pending->options.get(), relay.get());
}

class BuiltinLoader final : public RuntimeLoader {
 public:
  Expected<FoundRuntime> available_runtime() override {
    SystemOfThisProcess system;
    // An empty browser folder means the overrides or installed channels decide, just as an unfixed
    // creation would.
    auto runtime = find_runtime(system, read_loader_overrides(system), {});
    if (!runtime)
      return make_error(webview2_error_text(kNoRuntimeFound));
    return std::move(*runtime);
  }

  HRESULT create_environment(
      const std::wstring& browser_folder, const std::wstring& user_data_folder,
      ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    auto pending = std::make_shared<PendingCreation>();
    pending->browser_folder = browser_folder;
    pending->user_data_folder = user_data_folder;
    // Options and handler are retained here so they outlive the caller's references across both
    // attempts.
    pending->options = ComRef<ICoreWebView2EnvironmentOptions>::retain(options);
    if (options != nullptr) {
      LPWSTR ours = nullptr;
      if (SUCCEEDED(options->get_AdditionalBrowserArguments(&ours)) && ours != nullptr)
        pending->program_arguments = ours;
      // The string is freed whenever one came back, even if the getter reported failure.
      if (ours != nullptr)
        CoTaskMemFree(ours);
    }
    pending->handler =
        ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
    // A failure here reaches the caller as the return value, and the handler is never called.
    return attempt(pending);
  }
};

}  // namespace

std::unique_ptr<RuntimeLoader> open_builtin_loader() {
  return std::make_unique<BuiltinLoader>();
}

std::unique_ptr<RuntimeSearchSystem> open_runtime_search_system() {
  // The same system type as the loader's own, so installers see exactly what the loader's search
  // sees.
  return std::make_unique<SystemOfThisProcess>();
}

}  // namespace zorvik::webview2
