// Properties of deep copy and structural equality over sample trees of every
// node, record and enum type (see generated/sample_trees.h).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "nuv_ast/ast/ast.h"
#include "nuv_ast/generated/sample_trees.h"

namespace nuv::ast {
namespace {

using sample::Ids;
using sample::Spec;

// Overwrites every byte the arena has handed out: whatever a copy still
// shares with it reads as garbage afterwards.
void scribble(Allocator& arena) {
  for (ChunkFooter* f = arena.current_footer(); f != nullptr; f = f->prev) {
    std::memset(f->data, 0xA5, size_t(reinterpret_cast<std::byte*>(f) - f->data));
  }
}

constexpr int kSeeds = 60;

// A copy is equal to its source, is exactly the sample in every field
// (spans, raw texts, bases included) with the ids its mask gives, has every
// list bound to the target arena at its exact length, and survives the
// source's storage being overwritten.
template <typename T>
void copy_properties(const char* type) {
  SCOPED_TRACE(type);
  for (int seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    const Spec spec{.seed = uint64_t(seed), .noise = uint64_t(seed) + 1000};
    Allocator source_arena;
    Allocator fresh_arena;
    Allocator kept_arena;
    const T source = sample::build<T>(source_arena, spec);
    ASSERT_EQ(sample::check(source, source_arena, spec, Ids::kAsBuilt), "");

    const T fresh = clone_in(source, fresh_arena);
    const T kept = clone_in_with_semantic_ids(source, kept_arena);
    EXPECT_TRUE(content_eq(source, fresh));
    EXPECT_TRUE(content_eq(fresh, source));
    EXPECT_TRUE(content_eq(source, kept));

    scribble(source_arena);
    EXPECT_EQ(sample::check(fresh, fresh_arena, spec, Ids::kFresh), "");
    EXPECT_EQ(sample::check(kept, kept_arena, spec, Ids::kAsBuilt), "");
    // Copying a copy goes on giving the same tree.
    Allocator again_arena;
    const T again = clone_in_with_semantic_ids(fresh, again_arena);
    EXPECT_EQ(sample::check(again, again_arena, spec, Ids::kFresh), "");
  }
}

TEST(SampleTreeTest, CopiesAreExactAndIndependentForEveryType) {
#define NUV_COPY_CASE(T) copy_properties<T>(#T);
  NUV_AST_SAMPLE_TYPES(NUV_COPY_CASE)
#undef NUV_COPY_CASE
}

// Samples that differ only in what equality skips are equal; changing any
// one compared decision (a flag, operator, text, number, variant, list
// length or presence of an optional child) makes them unequal, both ways.
template <typename T>
void equality_properties(const char* type) {
  SCOPED_TRACE(type);
  for (int seed = 0; seed < 6; ++seed) {
    SCOPED_TRACE(seed);
    const Spec spec{.seed = uint64_t(seed), .noise = 7, .max_depth = 4};
    Allocator arena;
    const T a = sample::build<T>(arena, spec);
    Spec other_noise = spec;
    other_noise.noise = 8;
    const T b = sample::build<T>(arena, other_noise);
    EXPECT_TRUE(content_eq(a, a));
    EXPECT_TRUE(content_eq(a, b));
    EXPECT_TRUE(content_eq(b, a));

    const int64_t decisions = sample::decisions<T>(spec);
    for (int64_t k = 0; k < decisions; ++k) {
      Spec perturbed = other_noise;
      perturbed.perturb = k;
      const T c = sample::build<T>(arena, perturbed);
      EXPECT_FALSE(content_eq(a, c)) << sample::perturbed_field<T>(perturbed);
      EXPECT_FALSE(content_eq(c, a)) << sample::perturbed_field<T>(perturbed);
    }
  }
}

TEST(SampleTreeTest, EqualityComparesExactlyTheComparedFields) {
#define NUV_EQ_CASE(T) equality_properties<T>(#T);
  NUV_AST_SAMPLE_TYPES(NUV_EQ_CASE)
#undef NUV_EQ_CASE
}

}  // namespace
}  // namespace nuv::ast
