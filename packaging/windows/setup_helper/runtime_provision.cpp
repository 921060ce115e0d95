/*
 * Runs the provisioning steps in a fixed order through `ProvisionSystem`: look for the runtime,
 * download, check the signature, run, then look again. Each failing step returns at once with its
 * outcome and one line of text. Every path after the download attempt removes the file, which also
 * ends the hold `check_signature` keeps on it.
 */
#include "runtime_provision.h"

#include <cinttypes>
#include <cstdio>

namespace zorvik::setup {
namespace {

std::string status_text(std::uint32_t status) {
  char text[16];
  // Eight upper-case hex digits after "0x" fill 10 of the 16 chars; a status of 1603 gives
  // "0x00000643".
  std::snprintf(text, sizeof text, "0x%08" PRIX32, status);
  return text;
}

}  // namespace

ProvisionReport provide_runtime(ProvisionSystem& system, const ProvisionSettings& settings) {
  if (auto found = system.find_runtime())
    return {ProvisionOutcome::AlreadyInstalled, "the WebView2 runtime is installed: " + *found};

  if (auto downloaded = system.download(settings.bootstrapper_url, settings.download_path);
      !downloaded) {
    system.remove(settings.download_path);  // a partial file
    return {ProvisionOutcome::DownloadFailed,
            "the WebView2 runtime is missing, and its installer could not be downloaded from " +
                settings.bootstrapper_url + ": " + downloaded.error().message};
  }

  const SignatureCheck signature = system.check_signature(settings.download_path);
  // Stays empty only when the signature is trusted, ends in a Microsoft root and names exactly
  // `expected_signer`; the first failing test gives the reason.
  std::string refused;
  if (!signature.trusted)
    refused = signature.problem;
  else if (!signature.microsoft_root)
    refused = "it is signed by \"" + signature.signer +
              "\" under a root certificate that is not one of Microsoft's";
  else if (signature.signer != settings.expected_signer)
    refused =
        "it is signed by \"" + signature.signer + "\", not by \"" + settings.expected_signer + "\"";
  if (!refused.empty()) {
    system.remove(settings.download_path);
    return {ProvisionOutcome::SignatureRejected,
            "the downloaded WebView2 runtime installer was deleted without running: " + refused};
  }

  auto status = system.run(settings.download_path, kBootstrapperArguments);
  // Removed whether or not the bootstrapper started.
  system.remove(settings.download_path);
  if (!status)
    return {ProvisionOutcome::BootstrapperFailed,
            "the WebView2 runtime installer did not start: " + status.error().message};

  // Its status alone proves nothing either way: the program's own search decides.
  if (auto found = system.find_runtime())
    return {ProvisionOutcome::Installed, "the WebView2 runtime was installed: " + *found};
  // A nonzero status counts only when the search finds nothing; a found runtime wins over any
  // status.
  if (*status != 0)
    return {ProvisionOutcome::BootstrapperFailed,
            "the WebView2 runtime installer failed with status " + status_text(*status)};
  return {ProvisionOutcome::StillMissing,
          "the WebView2 runtime installer ended, yet the program would still find no runtime"};
}

}  // namespace zorvik::setup
