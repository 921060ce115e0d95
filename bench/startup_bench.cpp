// The work before the event loop: the log, key, scripts, the descriptor on its own thread,
// assembly.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/shell_app.h"
#include "common/log/log.h"
#include "common/system/named_thread.h"
#include "support/recording_shell.h"

namespace zorvik {
namespace {

std::string g_log_folder;

// With the program's log registered (see main), so the start-up line is written to a file.
void BM_StartupBeforeLoop(benchmark::State& state) {
  for (auto _ : state) {
    testing::RecordingShell shell;
    shell.run_loop = false;
    benchmark::DoNotOptimize(run_application(shell));
  }
}
BENCHMARK(BM_StartupBeforeLoop)->Unit(benchmark::kMicrosecond);

// What main adds before it: the log's folder made (it exists after the first run) and its file
// opened, and closed again here.
void BM_OpenLog(benchmark::State& state) {
  const std::string path = g_log_folder + "/opened/zorvik.log";
  for (auto _ : state) {
    Log log(path);
    benchmark::DoNotOptimize(log.file_path());
  }
}
BENCHMARK(BM_OpenLog)->Unit(benchmark::kMicrosecond);

void BM_BuildDescriptor(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(build_app_descriptor());
}
BENCHMARK(BM_BuildDescriptor)->Unit(benchmark::kMicrosecond);

void BM_DescriptorThread(benchmark::State& state) {
  for (auto _ : state) {
    auto r = run_on_named_thread("bench", 8 << 20, [] {});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DescriptorThread)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorvik

int main(int argc, char** argv) {
  // As the program starts: its log registered first, here in a folder of the benchmark's own.
  std::string folder = (std::filesystem::temp_directory_path() / "zorvik-startup-bench-XXXXXX");
  if (!mkdtemp(folder.data()))
    return 1;
  zorvik::g_log_folder = folder;
  zorvik::register_program_log(std::make_unique<zorvik::Log>(folder + "/zorvik.log"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
