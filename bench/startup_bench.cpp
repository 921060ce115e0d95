// The work before the event loop: key, scripts, the descriptor on its own thread, assembly.
#include <benchmark/benchmark.h>

#include "app/shell_app.h"
#include "common/system/named_thread.h"
#include "support/recording_shell.h"

namespace zorvik {
namespace {

void BM_StartupBeforeLoop(benchmark::State& state) {
  for (auto _ : state) {
    testing::RecordingShell shell;
    shell.run_loop = false;
    benchmark::DoNotOptimize(run_application(shell));
  }
}
BENCHMARK(BM_StartupBeforeLoop)->Unit(benchmark::kMicrosecond);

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

BENCHMARK_MAIN();
