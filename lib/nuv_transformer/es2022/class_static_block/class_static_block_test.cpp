// Static blocks as static private fields: the names they take, the scope
// flags of their code, and their cost in a class with many blocks.

#include "nuv_transformer/es2022/class_static_block/class_static_block.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "nuv_transformer/testing/lowering_walk.h"

namespace nuv::transformer {
namespace {

using testing::lower;

TransformerOptions static_block_options() {
  TransformerOptions options;
  options.env.class_static_block = true;
  return options;
}

TEST(ClassStaticBlockTest, PickSkipsTakenSuffixesAndMovesForward) {
  Allocator allocator;
  ClassStaticBlock::UsedNames used;
  used.add("2");
  used.add("4");
  used.add("10x");  // not a number: blocks nothing
  EXPECT_EQ(ClassStaticBlock::pick_private_name(used, allocator).as_str(), "_3");
  EXPECT_EQ(ClassStaticBlock::pick_private_name(used, allocator).as_str(), "_5");
  EXPECT_EQ(ClassStaticBlock::pick_private_name(used, allocator).as_str(), "_6");
}

TEST(ClassStaticBlockTest, MultiStatementBlockScopeBecomesStrictArrow) {
  testing::Lowered out = lower("class A { static { let a; let b; } }", static_block_options(),
                               testing::kScript);
  EXPECT_EQ(out.code, "class A {\n\tstatic #_ = (() => {\n\t\tlet a;\n\t\tlet b;\n\t})();\n}\n");
  // The only arrow scope is the former block's; class code is strict even in
  // a sloppy script.
  bool found = false;
  for (uint32_t i = 0; i < out.scoping.scopes_len(); ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    if ((out.scoping.scope_flags(scope) & semantic::ScopeFlags::Arrow) ==
        semantic::ScopeFlags::None) {
      continue;
    }
    found = true;
    EXPECT_EQ(out.scoping.scope_flags(scope), semantic::ScopeFlags::StrictMode |
                                                  semantic::ScopeFlags::Function |
                                                  semantic::ScopeFlags::Arrow);
  }
  EXPECT_TRUE(found);
}

// With the names `#_2` ... taken, a quadratic search would rescan them for
// every block; 10,000 blocks must stay fast.
TEST(ClassStaticBlockTest, ManyBlocksAndTakenNamesLowerInLinearTime) {
  constexpr int kCount = 10000;
  std::string source = "class A { #_; ";
  for (int i = 2; i <= kCount; ++i) source += "#_" + std::to_string(i) + "; ";
  for (int i = 0; i < kCount; ++i) source += "static { f(); } ";
  source += "}";
  const auto started = std::chrono::steady_clock::now();
  testing::Lowered out = lower(source, static_block_options());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_NE(out.code.find("static #_" + std::to_string(kCount + 1) + " = f();"), std::string::npos);
  EXPECT_NE(out.code.find("static #_" + std::to_string(2 * kCount) + " = f();"), std::string::npos);
  EXPECT_EQ(out.code.find("static {"), std::string::npos);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 5);
}

}  // namespace
}  // namespace nuv::transformer
