// The printer's round trip over generated trees, as a deterministic test:
// trees from consecutive seeds, each printed, parsed back and compared (see
// fuzz/tree_generator.h).
//
//   nuv_printer_sweep [first seed] [count]     default: 1 and 20000
//
// Prints each failing seed with its reason and exits with 1 when any failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/tree_generator.h"
#include "nuv_allocator/check/internal_error.h"

int main(int argc, char** argv) {
  const uint64_t first = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
  const uint64_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20000;
  uint64_t failed = 0;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    std::string failure;
    try {
      nuv::codegen::testing::TreeBuilder t;
      nuv::fuzz::Choices choices = nuv::fuzz::Choices::seeded(seed);
      const nuv::ast::Program program = nuv::fuzz::generate_program(t, choices);
      failure = nuv::fuzz::check_round_trip(program);
    } catch (const nuv::InternalError& error) {
      failure = std::string("internal error: ") + error.what();
    }
    if (failure.empty()) continue;
    // The first few in full; the count says how many more.
    if (++failed <= 20) std::printf("seed %llu: %s\n\n", (unsigned long long)seed, failure.c_str());
  }
  std::printf("%llu passed, %llu failed\n", (unsigned long long)(count - failed),
              (unsigned long long)failed);
  return failed == 0 ? 0 : 1;
}
