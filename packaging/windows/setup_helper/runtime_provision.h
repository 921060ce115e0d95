#pragma once

// Providing the WebView2 runtime at install time when the program would find none: Microsoft's
// Evergreen bootstrapper is downloaded, its Authenticode signature (revocation included), the root
// its signer's chain ends in (one of Microsoft's own) and its signer are checked, it runs silently,
// and the runtime is looked for again as the program looks for it. A download that fails the
// check is deleted and never run: a display name alone proves nothing, since any root a machine
// trusts (an enterprise's, a TLS-inspecting proxy's) can issue a certificate with any name.
// Everything done to the system goes through `ProvisionSystem`, so each outcome is tested without
// Windows. Texts are UTF-8.
//
//   ProvisionReport report = provide_runtime(system, {url, "Microsoft Corporation", file});
//   log(report.text);  // "the WebView2 runtime was installed: 143.0.3650.58"

#include <cstdint>
#include <optional>
#include <string>

#include "common/system/expected.h"

namespace zorvik::setup {

struct ProvisionSettings {
  std::string bootstrapper_url;
  std::string expected_signer;  // the subject name of the certificate that signed it
  std::string download_path;    // in a folder only the installing account can write
};

// The arguments the bootstrapper runs with: silent, and per user unless the installer is elevated.
inline constexpr char kBootstrapperArguments[] = "/silent /install";

enum class ProvisionOutcome {
  AlreadyInstalled,    // found before anything was downloaded
  Installed,           // the bootstrapper ran and the runtime is found now
  DownloadFailed,      // offline, or the server gave no file
  SignatureRejected,   // unsigned, altered, or signed by someone else: deleted, never run
  BootstrapperFailed,  // it did not start, or ended with an error and left no runtime
  StillMissing,        // it ended well, yet the program would still find no runtime
};

struct ProvisionReport {
  ProvisionOutcome outcome;
  std::string text;  // one line for the installer's log and messages
};

// What the system said of a file's signature, and who signed it.
struct SignatureCheck {
  // A valid Authenticode signature that the system trusts, no certificate of the signer's chain
  // revoked (and the revocation servers reached).
  bool trusted = false;
  bool microsoft_root = false;  // the signer's chain ends in one of Microsoft's own roots
  std::string signer;           // the signing certificate's subject name; empty when unsigned
  std::string problem;          // why it is not trusted
};

class ProvisionSystem {
 public:
  virtual ~ProvisionSystem() = default;
  // The runtime the installed program would start, described ("143.0.3650.58 in C:\..."); nullopt
  // when it would find none.
  virtual std::optional<std::string> find_runtime() = 0;
  virtual Expected<void> download(const std::string& url, const std::string& path) = 0;
  // Keeps the file from changing until it has been run or removed.
  virtual SignatureCheck check_signature(const std::string& path) = 0;
  // The exit status of the program, run to its end.
  virtual Expected<std::uint32_t> run(const std::string& path, const std::string& arguments) = 0;
  virtual void remove(const std::string& path) = 0;
};

ProvisionReport provide_runtime(ProvisionSystem& system, const ProvisionSettings& settings);

}  // namespace zorvik::setup
