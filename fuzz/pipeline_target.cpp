// Fuzz target over the whole compiler call: source type from the file name,
// parse, analysis, print with or without a source map, and the rendering of
// every diagnostic's code frame. Any crash, sanitizer report or internal
// error is a finding; diagnostics about the input are not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/input.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_pipeline/driver/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nuv::fuzz::FuzzCall call = nuv::fuzz::decode_input(data, size);
  nuv::pipeline::TransformOptions options;
  options.sourcemap = call.source_map;
  try {
    const nuv::pipeline::TransformResult result =
        nuv::pipeline::run_transform(call.file_name, call.source, options);
    // A successful call has code or nothing to print; a failed one says why.
    if (result.fatal && result.errors.empty()) {
      std::fprintf(stderr, "fatal result without a diagnostic\n");
      std::abort();
    }
    if (call.source_map && !result.fatal && !result.map) {
      std::fprintf(stderr, "source map requested but missing\n");
      std::abort();
    }
  } catch (const nuv::InternalError& error) {
    std::fprintf(stderr, "internal error: %s\n", error.what());
    std::abort();
  }
  return 0;
}
