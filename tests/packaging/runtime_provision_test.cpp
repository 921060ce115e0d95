/*
 * Checks provide_runtime against a scripted ProvisionSystem, one table row per way the step can
 * end. Each row's arrange function sets the fake's answers. The test then compares the outcome,
 * the exact report text and the exact sequence of calls the step made. The expected sequences fix
 * the order: look for the runtime, download the bootstrapper, check its signature, run it with
 * "/silent /install", remove the file, then look again. Removal follows every download attempt,
 * whether it failed, the signature was refused, the run did not start or the run finished.
 */
#include "runtime_provision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::setup {
namespace {

// The fields are the bootstrapper URL, the signer name the rejection texts quote, and the download
// path that every expected call string is built from.
const ProvisionSettings kSettings{"https://example.test/bootstrapper", "Microsoft Corporation",
                                  "C:\\temp\\zorvik-runtime-1\\setup.exe"};

// A system whose answers each row sets, recording what the step asked of it.
struct FakeSystem final : ProvisionSystem {
  std::optional<std::string> runtime_before;
  std::optional<std::string> runtime_after;  // once the bootstrapper has run
  // When set, download fails with this message; the step must still remove the path, as the
  // offline row expects.
  std::optional<std::string> download_error;
  // The default passes every field of the check, so rows that leave it alone go on to the run
  // step. The rejection rows vary the two flags and the name one at a time.
  SignatureCheck signature{true, true, "Microsoft Corporation", ""};
  // When set, run fails before `ran` is set, so a later find would still see runtime_before.
  std::optional<std::string> start_error;
  // The run's exit status; the rows show that a nonzero status alone does not decide the outcome.
  std::uint32_t exit_status = 0;

  // Recorded verbatim and compared whole with the row's expected list, so an extra, missing or
  // reordered call fails the row.
  std::vector<std::string> calls;
  // Becomes true only after a run that started, which switches find_runtime from runtime_before to
  // runtime_after.
  bool ran = false;

  std::optional<std::string> find_runtime() override {
    calls.push_back("find");
    // With neither value set, both finds report nothing; that is the StillMissing case.
    return ran ? runtime_after : runtime_before;
  }
  Expected<void> download(const std::string& url, const std::string& path) override {
    calls.push_back("download " + url + " " + path);
    if (download_error)
      return make_error(*download_error);
    return {};
  }
  SignatureCheck check_signature(const std::string& path) override {
    calls.push_back("check " + path);
    return signature;
  }
  Expected<std::uint32_t> run(const std::string& path, const std::string& arguments) override {
    calls.push_back("run " + path + " " + arguments);
    if (start_error)
      return make_error(*start_error);
    ran = true;
    return exit_status;
  }
  void remove(const std::string& path) override { calls.push_back("remove " + path); }
};

// The expected call strings are derived from kSettings, so they stay in step with it.
const std::string kRun = "run " + kSettings.download_path + " /silent /install";
const std::string kRemove = "remove " + kSettings.download_path;
const std::string kDownload =
    "download " + kSettings.bootstrapper_url + " " + kSettings.download_path;
const std::string kCheck = "check " + kSettings.download_path;

struct Row {
  const char* name;
  // A plain function pointer; the rows' lambdas capture nothing, so each converts to one.
  void (*arrange)(FakeSystem&);
  ProvisionOutcome outcome;
  std::string text;
  std::vector<std::string> calls;
};

TEST(RuntimeProvision, EachOutcomeAndWhatItDid) {
  const std::vector<Row> rows = {
      {"the program would find a runtime: nothing is downloaded",
       [](FakeSystem& s) { s.runtime_before = "143.0.3650.58"; },
       ProvisionOutcome::AlreadyInstalled,
       "the WebView2 runtime is installed: 143.0.3650.58",
       {"find"}},
      {"missing, then installed by the bootstrapper",
       [](FakeSystem& s) { s.runtime_after = "143.0.3650.58"; },
       ProvisionOutcome::Installed,
       "the WebView2 runtime was installed: 143.0.3650.58",
       {"find", kDownload, kCheck, kRun, kRemove, "find"}},
      {"offline: the partial file goes, the installation goes on",
       [](FakeSystem& s) { s.download_error = "The server name cannot be resolved"; },
       ProvisionOutcome::DownloadFailed,
       "the WebView2 runtime is missing, and its installer could not be downloaded from "
       "https://example.test/bootstrapper: The server name cannot be resolved",
       {"find", kDownload, kRemove}},
      {"unsigned: deleted, never run",
       [](FakeSystem& s) {
         // Neither flag holds and the name is empty; the report uses the check's own reason text.
         s.signature = {false, false, "", "it is not signed"};
       },
       ProvisionOutcome::SignatureRejected,
       "the downloaded WebView2 runtime installer was deleted without running: it is not signed",
       {"find", kDownload, kCheck, kRemove}},
      {"a valid signature by someone else: deleted, never run",
       [](FakeSystem& s) {
         // Both flags hold, but the name differs, and the report names both signers.
         s.signature = {true, true, "Someone Else", ""};
       },
       ProvisionOutcome::SignatureRejected,
       "the downloaded WebView2 runtime installer was deleted without running: it is signed by "
       "\"Someone Else\", not by \"Microsoft Corporation\"",
       {"find", kDownload, kCheck, kRemove}},
      {"the expected name on an untrusted signature: deleted, never run",
       [](FakeSystem& s) {
         // The name matches, but the first flag is false, so the check's reason is reported and
         // the name is never compared.
         s.signature = {false, true, "Microsoft Corporation", "it was altered after it was signed"};
       },
       ProvisionOutcome::SignatureRejected,
       "the downloaded WebView2 runtime installer was deleted without running: it was altered "
       "after it was signed",
       {"find", kDownload, kCheck, kRemove}},
      {"the expected name under another root (an enterprise's, a proxy's): deleted, never run",
       [](FakeSystem& s) {
         // Only the second flag fails, and the report text speaks of the root certificate.
         s.signature = {true, false, "Microsoft Corporation", ""};
       },
       ProvisionOutcome::SignatureRejected,
       "the downloaded WebView2 runtime installer was deleted without running: it is signed by "
       "\"Microsoft Corporation\" under a root certificate that is not one of Microsoft's",
       {"find", kDownload, kCheck, kRemove}},
      {"the name differs only in case: deleted, never run",
       [](FakeSystem& s) {
         // The name comparison is case-sensitive: a lower-case name is rejected like a different
         // signer.
         s.signature = {true, true, "microsoft corporation", ""};
       },
       ProvisionOutcome::SignatureRejected,
       "the downloaded WebView2 runtime installer was deleted without running: it is signed by "
       "\"microsoft corporation\", not by \"Microsoft Corporation\"",
       {"find", kDownload, kCheck, kRemove}},
      {"the bootstrapper cannot start",
       [](FakeSystem& s) { s.start_error = "Access is denied. (os error 5)"; },
       ProvisionOutcome::BootstrapperFailed,
       "the WebView2 runtime installer did not start: Access is denied. (os error 5)",
       {"find", kDownload, kCheck, kRun, kRemove}},
      {"it fails and leaves no runtime",
       [](FakeSystem& s) { s.exit_status = 0x80040C01; },
       ProvisionOutcome::BootstrapperFailed,
       "the WebView2 runtime installer failed with status 0x80040C01",
       {"find", kDownload, kCheck, kRun, kRemove, "find"}},
      {"an error status with the runtime in place counts as installed",
       [](FakeSystem& s) {
         // Exit status 1 with runtime_after set still yields Installed, because the second find
         // decides the outcome.
         s.exit_status = 1;
         s.runtime_after = "144.0.3700.0";
       },
       ProvisionOutcome::Installed,
       "the WebView2 runtime was installed: 144.0.3700.0",
       {"find", kDownload, kCheck, kRun, kRemove, "find"}},
      {"it ends well, yet the program would still find none",
       [](FakeSystem&) {},
       ProvisionOutcome::StillMissing,
       "the WebView2 runtime installer ended, yet the program would still find no runtime",
       {"find", kDownload, kCheck, kRun, kRemove, "find"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh fake for each row, so `ran` and `calls` never carry over from an earlier row.
    FakeSystem system;
    row.arrange(system);
    // The row's outcome, text and calls are then checked in turn; SCOPED_TRACE tags any failure
    // with the row's name.
    ProvisionReport report = provide_runtime(system, kSettings);
    EXPECT_EQ(report.outcome, row.outcome);
    EXPECT_EQ(report.text, row.text);
    EXPECT_EQ(system.calls, row.calls);
  }
}

}  // namespace
}  // namespace zorvik::setup
