#include <gtest/gtest.h>

#include <cstdio>

#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv::hir_testing {
namespace {

TEST(Probe, Print) {
  const char* env = getenv("PROBE");
  if (env == nullptr) GTEST_SKIP();
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  const PipelineRun run = run_pipeline_until(env, "build_hir", {}, options);
  printf("reached=%d\n%s", run.reached, run.hir.c_str());
  for (auto& d : run.diagnostics) printf("diag: %s\n", d.c_str());
}

}  // namespace
}  // namespace nuv::vavuv::hir_testing
