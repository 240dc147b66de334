// Main of the benchmark programs: a fresh HOME and XDG folders, as for the
// tests, around Google Benchmark's own run.
#include <benchmark/benchmark.h>

#include "tests/support/TestEnv.h"

int main(int argc, char** argv) {
  lt::test::UseFreshHome();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  lt::test::RemoveFreshHome();
  return 0;
}
