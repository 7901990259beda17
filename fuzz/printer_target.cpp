// Fuzz target for the printer's parentheses: the input's bytes steer the
// generator of fuzz/tree_generator.h, and the tree it builds must print to
// code that reads back as the same tree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/tree_generator.h"
#include "nuv_allocator/check/internal_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    nuv::codegen::testing::TreeBuilder t;
    nuv::fuzz::Choices choices = nuv::fuzz::Choices::from_bytes(data, size);
    const nuv::ast::Program program = nuv::fuzz::generate_program(t, choices);
    const std::string failure = nuv::fuzz::check_round_trip(program);
    if (!failure.empty()) {
      std::fwrite(failure.data(), 1, failure.size(), stderr);
      std::fprintf(stderr, "\n");
      std::abort();
    }
  } catch (const nuv::InternalError& error) {
    std::fprintf(stderr, "internal error: %s\n", error.what());
    std::abort();
  }
  return 0;
}
