#include "nuv_pipeline/driver/guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "nuv_pipeline/testing/broken_pipeline.h"

namespace nuv::pipeline {
namespace {

TEST(CatchInternalErrors, PassesTheValueThrough) {
  auto outcome = catch_internal_errors([] { return 42; });
  ASSERT_TRUE(std::holds_alternative<int>(outcome));
  EXPECT_EQ(std::get<int>(outcome), 42);
}

TEST(CatchInternalErrors, EveryExceptionBecomesItsText) {
  const auto text_of = [](auto thrower) {
    auto outcome = catch_internal_errors([&]() -> int {
      thrower();
      return 0;
    });
    EXPECT_TRUE(std::holds_alternative<InternalFailure>(outcome));
    return std::get<InternalFailure>(outcome).message;
  };
  EXPECT_EQ(text_of([] { NUV_UNREACHABLE(); }), "internal error: entered unreachable code");
  EXPECT_EQ(text_of([] { throw std::bad_alloc(); }), "out of memory");
  EXPECT_EQ(text_of([] { throw std::length_error("vector too long"); }), "vector too long");
  EXPECT_EQ(text_of([] { throw 7; }), "internal error: unknown exception");
}

// The whole driver runs, then the conversion of a broken map trips the
// encoder's invariant; the sanitizer build checks that nothing leaks.
TEST(CatchInternalErrors, StopsAPipelineThatTripsAnInvariant) {
  TransformOptions options;
  options.sourcemap = true;
  auto outcome = catch_internal_errors([&] {
    return testing::run_transform_with_broken_map("a.js", "let a = 1;", std::move(options));
  });
  ASSERT_TRUE(std::holds_alternative<InternalFailure>(outcome));
  EXPECT_EQ(std::get<InternalFailure>(outcome).message, testing::kBrokenMapError);
}

// A transformer hook that finds a loop without its scope stops the call with
// the text of a missing value; in TypeScript its own hook checks first.
TEST(CatchInternalErrors, StopsATransformerHookThatFindsNoScope) {
  const std::pair<const char*, const char*> runs[] = {{"hook.ts", "let a: number = 1; for (;;) {}"},
                                                       {"hook.js", "let a = 1; for (;;) {}"}};
  for (const auto& run : runs) {
    auto outcome = catch_internal_errors(
        [&] { return testing::run_broken_pipeline(run.first, run.second, std::nullopt); });
    ASSERT_TRUE(std::holds_alternative<InternalFailure>(outcome)) << run.first;
    EXPECT_EQ(std::get<InternalFailure>(outcome).message, kUnwrapNone) << run.first;
  }
  // Without a loop the same pipeline is the real one.
  auto outcome = catch_internal_errors(
      [] { return testing::run_broken_pipeline("hook.ts", "let a: number = 1;", std::nullopt); });
  ASSERT_TRUE(std::holds_alternative<TransformResult>(outcome));
  EXPECT_EQ(std::get<TransformResult>(outcome).code, "let a = 1;\n");
}

}  // namespace
}  // namespace nuv::pipeline
