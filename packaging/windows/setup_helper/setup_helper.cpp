// What the installers ask of Windows beyond their own scripting: closing a running copy of the
// program, and providing the WebView2 runtime (runtime_provision.h). The per-user setup calls the
// exports through NSIS's System plugin; the MSI calls ProvideWebView2Runtime as a deferred custom
// action.
//
//   NSIS:  System::Call '"$PLUGINSDIR\zorvik-setup-helper.dll"::zorvik_close_program(
//                         w "$INSTDIR\zorvik.exe", i 15000, w .r1, i ${NSIS_MAX_STRLEN}) i .r0'
#include <windows.h>
// After windows.h, which they build on.
#include <msi.h>
#include <msiquery.h>
#include <sddl.h>
#include <softpub.h>
#include <tlhelp32.h>
#include <urlmon.h>
#include <wincrypt.h>
#include <wininet.h>
#include <wintrust.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/system/os_random.h"
#include "common/system/windows_text.h"
#include "platform/win32/webview2/runtime_loader.h"
#include "platform/win32/webview2/runtime_search.h"
#include "runtime_provision.h"
#include "window/window_spec.h"

namespace zorvik::setup {
namespace {

std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  wchar_t* buffer = nullptr;
  // urlmon's own codes (INET_E_*) are described in its message table, not the system's.
  HMODULE urlmon = GetModuleHandleW(L"urlmon.dll");
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
          (urlmon ? FORMAT_MESSAGE_FROM_HMODULE : 0),
      urlmon, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", length);
  if (buffer)
    LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return text.empty() ? std::string("error ") + code : narrow(text) + " (" + code + ")";
}

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The folder that holds `path`.
std::wstring folder_of(const std::wstring& path) {
  auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

// ---- a running copy of the program ----

std::wstring process_image(HANDLE process) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
      path.resize(size);
      return path;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() > 32768)
      return {};
    path.resize(path.size() * 2);
  }
}

// The same file under two names (case, short names, links): same volume and file index.
bool same_file(const std::wstring& a, const std::wstring& b) {
  if (CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL)
    return true;
  auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    return file.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file.get(), &info);
  };
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return identity(a, first) && identity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

struct RunningCopy {
  DWORD id = 0;
  UniqueHandle process;
};

// Every process started from `program`. A list of processes the system would not give is an
// error: "none running" would let the files be replaced under a running copy.
Expected<std::vector<RunningCopy>> running_copies(const std::wstring& program) {
  std::vector<RunningCopy> copies;
  const std::wstring name(webview2::last_path_component(program));
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE)
    return make_error("cannot tell whether the program runs: no list of processes: " +
                      system_error_text(GetLastError()));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!Process32FirstW(snapshot.get(), &entry))
    return make_error(
        "cannot tell whether the program runs: the list of processes could not be read: " +
        system_error_text(GetLastError()));
  for (BOOL more = TRUE; more; more = Process32NextW(snapshot.get(), &entry)) {
    if (CompareStringOrdinal(entry.szExeFile, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL)
      continue;
    UniqueHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (process && same_file(process_image(process.get()), program))
      copies.push_back({entry.th32ProcessID, std::move(process)});
  }
  return copies;
}

BOOL CALLBACK ask_window_to_close(HWND window, LPARAM data) {
  const auto& copies = *reinterpret_cast<const std::vector<RunningCopy>*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  bool ours = std::any_of(copies.begin(), copies.end(),
                          [owner](const RunningCopy& copy) { return copy.id == owner; });
  wchar_t class_name[64] = L"";
  GetClassNameW(window, class_name, 64);
  // Only the program's own windows: the web view's and COM's hidden ones are not for closing.
  if (ours && narrow(class_name) == kDefaultWindowClass)
    PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

// Asks every running copy to close as the user would, and waits for them, at most `timeout_ms`.
bool close_program(const std::wstring& program, DWORD timeout_ms, std::string& report) {
  auto running = running_copies(program);
  if (!running) {
    report = running.error().message;
    return false;
  }
  std::vector<RunningCopy>& copies = *running;
  if (copies.empty()) {
    report = "the program is not running";
    return true;
  }
  EnumWindows(ask_window_to_close, reinterpret_cast<LPARAM>(&copies));
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (RunningCopy& copy : copies) {
    ULONGLONG now = GetTickCount64();
    WaitForSingleObject(copy.process.get(),
                        now < deadline ? static_cast<DWORD>(deadline - now) : 0);
  }
  auto still_running = running_copies(program);
  if (!still_running) {
    report = still_running.error().message;
    return false;
  }
  std::vector<RunningCopy>& left = *still_running;
  if (left.empty()) {
    report = "the running program closed (" + std::to_string(copies.size()) + " process" +
             (copies.size() == 1 ? "" : "es") + ")";
    return true;
  }
  report = "the program is still running after " + std::to_string(timeout_ms / 1000) +
           " seconds (process " + std::to_string(left.front().id) + ")";
  return false;
}

// ---- providing the runtime ----

// The search as the installed program will run it: its own folder and file name, this process's
// environment, the machine's and the installing user's registry.
class SystemOfInstalledProgram final : public webview2::RuntimeSearchSystem {
 public:
  explicit SystemOfInstalledProgram(const std::wstring& program)
      : system_(webview2::open_runtime_search_system()), program_(program) {}

  std::optional<std::wstring> environment_variable(std::wstring_view name) override {
    return system_->environment_variable(name);
  }
  std::optional<webview2::RegistryValue> registry_value(webview2::RegistryRoot root,
                                                        webview2::RegistryView view,
                                                        const std::wstring& key,
                                                        const std::wstring& value) override {
    return system_->registry_value(root, view, key, value);
  }
  std::wstring expand_environment_strings(const std::wstring& text) override {
    return system_->expand_environment_strings(text);
  }
  bool file_exists(const std::wstring& path) override { return system_->file_exists(path); }
  std::optional<std::wstring> file_product_version(const std::wstring& path) override {
    return system_->file_product_version(path);
  }
  std::wstring executable_folder() override { return folder_of(program_); }
  std::wstring executable_name() override {
    return std::wstring(webview2::last_path_component(program_));
  }
  std::optional<std::wstring> app_user_model_id() override { return std::nullopt; }
  bool process_is_elevated() override { return system_->process_is_elevated(); }

 private:
  std::unique_ptr<webview2::RuntimeSearchSystem> system_;
  std::wstring program_;
};

// Whether the chain ends in one of Microsoft's own roots, by the system's Microsoft-root policy:
// its product roots and the 2011 root that signs what Microsoft ships to other machines. Any root
// in the machine's store passes WinVerifyTrust; only these are Microsoft's.
bool ends_in_microsoft_root(PCCERT_CHAIN_CONTEXT chain) {
  CERT_CHAIN_POLICY_PARA para{};
  para.cbSize = sizeof para;
  para.dwFlags = MICROSOFT_ROOT_CERT_CHAIN_POLICY_CHECK_APPLICATION_ROOT_FLAG;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_MICROSOFT_ROOT, chain, &para, &status))
    return false;
#ifdef ZORVIK_SETUP_TEST_ROOT
  // Test builds only: the tests' own root stands for Microsoft's, so that a bootstrapper they sign
  // runs. The product's helper has no such root.
  if (status.dwError != ERROR_SUCCESS && chain->cChain > 0) {
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    const CERT_CONTEXT* root =
        simple->cElement > 0 ? simple->rgpElement[simple->cElement - 1]->pCertContext : nullptr;
    static constexpr unsigned char kTestRoot[] = {
#include ZORVIK_SETUP_TEST_ROOT
    };
    return root && root->cbCertEncoded == sizeof kTestRoot &&
           std::equal(kTestRoot, kTestRoot + sizeof kTestRoot, root->pbCertEncoded);
  }
#endif
  return status.dwError == ERROR_SUCCESS;
}

struct SignerChain {
  bool microsoft_root = false;
  std::string revocation_problem;  // empty: no certificate of the chain revoked, all checked
};

std::string revocation_unknown(const std::string& detail) {
  return "whether the certificates of its signature were revoked could not be checked (is the "
         "machine offline, or the certificate authority's server out of reach?): " +
         detail;
}

// The signer's chain, built afresh with every certificate's revocation checked but the root's
// (whose trust is the store's, not a list's), from the certificates the signature carries.
// WinVerifyTrust was asked for the same; the chain says it whatever the trust provider made of
// it, and is what the Microsoft-root policy looks at.
SignerChain signer_chain(PCCERT_CONTEXT signer) {
  SignerChain result;
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, signer, nullptr, signer->hCertStore, &para,
                               CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &chain)) {
    result.revocation_problem =
        revocation_unknown("no chain: " + system_error_text(GetLastError()));
    return result;
  }
  const DWORD errors = chain->TrustStatus.dwErrorStatus;
  if (errors & CERT_TRUST_IS_REVOKED)
    result.revocation_problem = "a certificate of its signature was revoked";
  else if (errors & (CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION))
    result.revocation_problem = revocation_unknown(
        errors & CERT_TRUST_IS_OFFLINE_REVOCATION ? "the revocation server is offline"
                                                  : "no revocation list or responder answered");
  result.microsoft_root = ends_in_microsoft_root(chain);
  CertFreeCertificateChain(chain);
  return result;
}

class WindowsProvisionSystem final : public ProvisionSystem {
 public:
  explicit WindowsProvisionSystem(const std::wstring& program) : program_(program) {}

  std::optional<std::string> find_runtime() override {
    SystemOfInstalledProgram system(program_);
    auto found = webview2::find_runtime(system, webview2::read_loader_overrides(system), {});
    if (!found)
      return std::nullopt;
    return narrow(found->version) + " (" + narrow(found->client_dll) + ")";
  }

  Expected<void> download(const std::string& url, const std::string& path) override {
    const std::wstring address = widen(url);
    // A copy from an earlier attempt would hide what the server has now.
    DeleteUrlCacheEntryW(address.c_str());
    HRESULT hr = URLDownloadToFileW(nullptr, address.c_str(), widen(path).c_str(), 0, nullptr);
    if (FAILED(hr))
      return make_error(hresult_text(hr));
    return {};
  }

  SignatureCheck check_signature(const std::string& path) override {
    const std::wstring file_path = widen(path);
    // Held without write or delete sharing until it has run, so what runs is what was checked.
    held_.reset(CreateFileW(file_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (held_.get() == INVALID_HANDLE_VALUE) {
      held_.release();
      return {false, false, {}, "it cannot be opened: " + system_error_text(GetLastError())};
    }
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = file_path.c_str();
    file.hFile = held_.get();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Every certificate of the chain but the root, whose trust is the store's and not a list's.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    SignatureCheck check;
    check.trusted = status == ERROR_SUCCESS;
    if (CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData)) {
      CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
      if (signer && signer->csCertChain > 0 && signer->pasCertChain[0].pCert) {
        wchar_t name[256] = L"";
        CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                           name, 256);
        check.signer = narrow(name);
      }
      if (signer && signer->csCertChain > 0 && signer->pasCertChain[0].pCert) {
        SignerChain chain = signer_chain(signer->pasCertChain[0].pCert);
        check.microsoft_root = chain.microsoft_root;
        if (status == ERROR_SUCCESS && !chain.revocation_problem.empty()) {
          check.trusted = false;
          check.problem = chain.revocation_problem;
        }
      }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    switch (status) {
      case ERROR_SUCCESS:
        break;  // the chain's own revocation problem, if any, is said above
      case TRUST_E_NOSIGNATURE:
      case TRUST_E_SUBJECT_FORM_UNKNOWN:
      case TRUST_E_PROVIDER_UNKNOWN:
        check.problem = "it is not signed";
        break;
      case TRUST_E_BAD_DIGEST:
        check.problem = "it was altered after it was signed";
        break;
      case CERT_E_REVOKED:
      case CRYPT_E_REVOKED:
        check.problem = "a certificate of its signature was revoked";
        break;
      case CERT_E_REVOCATION_FAILURE:
      case CRYPT_E_REVOCATION_OFFLINE:
      case CRYPT_E_NO_REVOCATION_CHECK:
        check.problem = revocation_unknown(hresult_text(status));
        break;
      default:
        check.problem = "its signature is not trusted: " + hresult_text(status);
    }
    return check;
  }

  Expected<std::uint32_t> run(const std::string& path, const std::string& arguments) override {
    const std::wstring program = widen(path);
    std::wstring command = L"\"" + program + L"\" " + widen(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder_of(program).c_str(), &startup, &started))
      return make_error(system_error_text(GetLastError()));
    CloseHandle(started.hThread);
    UniqueHandle process(started.hProcess);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.get(), &status);
    return static_cast<std::uint32_t>(status);
  }

  void remove(const std::string& path) override {
    held_.reset();
    DeleteFileW(widen(path).c_str());
  }

 private:
  std::wstring program_;
  UniqueHandle held_;
};

// A new folder for the download that only the installing account (and the system and the
// administrators) can write: nobody else can plant a file beside what runs elevated.
Expected<std::wstring> make_download_folder() {
  std::wstring temp(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
  if (length == 0 || length > temp.size())
    return make_error("no folder for temporary files: " + system_error_text(GetLastError()));
  temp.resize(length);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)", SDDL_REVISION_1, &descriptor,
          nullptr))
    return make_error("no security descriptor: " + system_error_text(GetLastError()));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  std::wstring folder;
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 8 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    std::array<std::uint8_t, 8> random{};
    if (!fill_os_random(random))
      break;
    wchar_t name[32];
    std::swprintf(name, 32, L"zorvik-runtime-%02x%02x%02x%02x%02x%02x%02x%02x", random[0],
                  random[1], random[2], random[3], random[4], random[5], random[6], random[7]);
    folder = temp + name;
    error = CreateDirectoryW(folder.c_str(), &attributes) ? ERROR_SUCCESS : GetLastError();
  }
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS)
    return make_error("cannot make a download folder: " + system_error_text(error));
  return folder;
}

ProvisionReport provide(const std::wstring& url, const std::wstring& signer,
                        const std::wstring& program) {
  WindowsProvisionSystem system(program);
  auto folder = make_download_folder();
  if (!folder)
    return {ProvisionOutcome::DownloadFailed, folder.error().message};
  ProvisionReport report = provide_runtime(
      system, {narrow(url), narrow(signer), narrow(*folder + L"\\MicrosoftEdgeWebview2Setup.exe")});
  RemoveDirectoryW(folder->c_str());
  return report;
}

void copy_report(const std::string& text, wchar_t* out, int size) {
  if (!out || size <= 0)
    return;
  std::wstring wide = widen(text);
  const std::size_t count = std::min(wide.size(), static_cast<std::size_t>(size - 1));
  std::copy_n(wide.begin(), count, out);
  out[count] = L'\0';
}

}  // namespace
}  // namespace zorvik::setup

using zorvik::setup::ProvisionOutcome;

// 0 when no copy of `program` runs any more, 1 when one still runs after `timeout_ms`.
extern "C" __declspec(dllexport) int zorvik_close_program(const wchar_t* program, int timeout_ms,
                                                          wchar_t* report, int report_size) {
  try {
    std::string text;
    bool closed =
        zorvik::setup::close_program(program, static_cast<DWORD>(std::max(timeout_ms, 0)), text);
    zorvik::setup::copy_report(text, report, report_size);
    return closed ? 0 : 1;
  } catch (...) {
    zorvik::setup::copy_report("cannot tell whether the program runs", report, report_size);
    return 1;
  }
}

// The ProvisionOutcome as a number, and its line in `report`.
extern "C" __declspec(dllexport) int zorvik_provide_runtime(const wchar_t* url,
                                                            const wchar_t* signer,
                                                            const wchar_t* program, wchar_t* report,
                                                            int report_size) {
  try {
    auto result = zorvik::setup::provide(url, signer, program);
    zorvik::setup::copy_report(result.text, report, report_size);
    return static_cast<int>(result.outcome);
  } catch (...) {
    zorvik::setup::copy_report("the WebView2 runtime could not be provided", report, report_size);
    return static_cast<int>(ProvisionOutcome::BootstrapperFailed);
  }
}

// The MSI's deferred custom action. CustomActionData: the bootstrapper's address, the expected
// signer and the installed program's path, separated by tabs. Its outcome goes to the
// installation's log; the installation goes on either way, as the per-user setup's does.
extern "C" __declspec(dllexport) UINT __stdcall ProvideWebView2Runtime(MSIHANDLE install) {
  auto log = [install](const std::string& text) {
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, zorvik::widen("Zorvik: " + text).c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
  };
  try {
    DWORD size = 0;
    wchar_t empty[1] = L"";
    MsiGetPropertyW(install, L"CustomActionData", empty, &size);
    std::wstring data(size + 1, L'\0');
    size = static_cast<DWORD>(data.size());
    MsiGetPropertyW(install, L"CustomActionData", data.data(), &size);
    data.resize(size);
    std::vector<std::wstring> fields;
    for (std::size_t start = 0;;) {
      std::size_t tab = data.find(L'\t', start);
      fields.push_back(data.substr(start, tab - start));
      if (tab == std::wstring::npos)
        break;
      start = tab + 1;
    }
    if (fields.size() != 3) {
      log("the WebView2 runtime step was given " + std::to_string(fields.size()) +
          " settings instead of 3; nothing was done");
      return ERROR_SUCCESS;
    }
    log(zorvik::setup::provide(fields[0], fields[1], fields[2]).text);
  } catch (...) {
    log("the WebView2 runtime could not be provided");
  }
  return ERROR_SUCCESS;
}
