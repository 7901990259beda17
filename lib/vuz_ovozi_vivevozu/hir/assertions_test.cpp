#include "vuz_ovozi_vivevozu/hir/assertions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/hir/clone.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;

std::string help_of(const NuvDiagnostic& d) {
  const auto help = d.help();
  return help ? std::string(*help) : std::string();
}

// One block assigning two constants to temporaries, returning the first.
struct TwoConstants {
  HIRFunction fn;
  BlockId entry;
  Place first;
};
TwoConstants two_constants(HirFixture& fx) {
  auto f = fx.function();
  const BlockId entry = f.block();
  const Place t = f.push(entry, Primitive{1.0});
  f.push(entry, Primitive{2.0});
  f.terminate(entry, ReturnTerminal{t});
  return TwoConstants{f.finish(), entry, t};
}

TEST(HirChecks, LvaluesAreTemporariesAssignedOnce) {
  HirFixture fx;
  auto [fn, entry, t] = two_constants(fx);
  EXPECT_FALSE(assert_consistent_identifiers(fn, fx.tables.identifiers));

  fn.instructions[1].lvalue = t;  // a second write of the same temporary
  fn.instructions[1].lvalue.loc = Span(4, 9);
  auto twice = assert_consistent_identifiers(fn, fx.tables.identifiers);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->message(), "Expected lvalues to be assigned exactly once");
  EXPECT_EQ(help_of(*twice), "Found duplicate assignment of '<unknown> $" +
                                 std::to_string(t.identifier.index()) + "'");
  ASSERT_EQ(twice->labels().size(), 1u);
  EXPECT_EQ(twice->labels()[0].span, Span(4, 9));

  fn.instructions[1].lvalue = fx.named("x");
  auto named = assert_consistent_identifiers(fn, fx.tables.identifiers);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->message(), "Expected all lvalues to be temporaries");
  EXPECT_EQ(help_of(*named), "Found named lvalue `x`");
}

// The marks of one check are not those of the next, also once the check
// numbers the marks carry have gone round: a function assigning t and u is
// checked, then 254 times one assigning only t, then the first again, with
// the same check number as its first time.
TEST(HirChecks, EachCheckStartsWithNoLvalueMarked) {
  HirFixture fx;
  auto [both, entry, t] = two_constants(fx);
  HIRFunction first = clone_in(both, fx.allocator);
  first.body.blocks[entry].instructions.truncate(1);
  EXPECT_FALSE(assert_consistent_identifiers(both, fx.tables.identifiers));
  for (int i = 0; i < 254; ++i) {
    ASSERT_FALSE(assert_consistent_identifiers(first, fx.tables.identifiers)) << i;
  }
  EXPECT_FALSE(assert_consistent_identifiers(both, fx.tables.identifiers));
  // A real second assignment is still found after all those checks.
  both.instructions[1].lvalue = t;
  EXPECT_TRUE(assert_consistent_identifiers(both, fx.tables.identifiers));
}

// A block naming an instruction past the function's table, or an lvalue
// past the identifier table, is a broken pipeline, not a finding: the check
// raises the internal errors the table lookups raise, and reads nothing
// past either table.
TEST(HirChecks, ReferencesPastTheTablesAreInternalErrors) {
  for (const bool instruction_past_table : {true, false}) {
    HirFixture fx;
    TwoConstants made = two_constants(fx);
    HIRFunction& fn = made.fn;
    const BlockId entry = made.entry;
    const size_t count = fx.tables.identifiers.size();
    std::string expected(kUnwrapNone);
    if (instruction_past_table) {
      fn.body.blocks[entry].instructions.push(InstructionIndex::from_usize(fn.instructions.size()));
    } else {
      fn.instructions[1].lvalue.identifier = IdentifierId::from_usize(count + 5);
      expected = "index out of bounds: the len is " + std::to_string(count) +
                 " but the index is " + std::to_string(count + 5);
    }
    EXPECT_EQ(internal_error_text(
                  [&] { (void)assert_consistent_identifiers(fn, fx.tables.identifiers); }),
              expected)
        << instruction_past_table;
  }
}

TEST(HirChecks, SuccessorsAndPredecessors) {
  HirFixture fx;
  auto f = fx.function();
  const BlockId entry = f.block(), other = f.block(), missing = BlockId::from_usize(40);
  f.terminate(entry, GotoTerminal{other});
  f.terminate(other, ReturnTerminal{fx.temp()});
  HIRFunction fn = f.finish();
  EXPECT_FALSE(assert_terminal_successors_exist(fn));
  EXPECT_FALSE(assert_terminal_preds_exist(fn));

  // A block without predecessors passes whatever its terminal is.
  fn.body.blocks[entry].terminal.data = IfTerminal{fx.temp(), entry, other, missing};
  fn.body.blocks[entry].terminal.loc = Span(1, 2);
  EXPECT_FALSE(assert_terminal_preds_exist(fn));
  auto unknown = assert_terminal_successors_exist(fn);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->message(), "Terminal successor references unknown block");
  EXPECT_EQ(help_of(*unknown), "Block bb40 does not exist for terminal 'If'");
  // With two unknown targets the first in the terminal's order is named.
  fn.body.blocks[entry].terminal.data =
      IfTerminal{fx.temp(), entry, BlockId::from_usize(41), missing};
  auto first = assert_terminal_successors_exist(fn);
  ASSERT_TRUE(first);
  EXPECT_EQ(help_of(*first), "Block bb41 does not exist for terminal 'If'");

  fn.body.blocks[entry].terminal.data = GotoTerminal{entry};
  auto wrong = assert_terminal_preds_exist(fn);  // `other` still names `entry`
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->message(), "Terminal successor does not reference correct predecessor");

  fn.body.blocks[other].preds.remove(entry);
  fn.body.blocks[other].preds.insert(missing);
  auto gone = assert_terminal_preds_exist(fn);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->message(), "Expected predecessor block to exist");
}

// entry: Switch with three cases into `join`, falling through to `join`;
// `gap` lies between the blocks' ids and names no block; `side` is a block
// that leads to `join` or returns. The check keeps its tables from one
// function to the next: the case after a passing one would pass too if the
// edges of the one before were still there.
TEST(HirChecks, PredecessorsAgainstEveryEdge) {
  struct Case {
    const char* what;
    int pred;  // 0: entry, 1: gap, 2: side, 3: an id past every block
    bool side_leads_to_join;
    const char* message;  // none: passes
  };
  const Case cases[] = {
      {"a switch's repeated edges", 0, false, nullptr},
      {"an id inside the function's range that names no block", 1, false,
       "Expected predecessor block to exist"},
      {"a block whose terminal leads there", 2, true, nullptr},
      {"a block whose terminal leads elsewhere", 2, false,
       "Terminal successor does not reference correct predecessor"},
      {"an id past every block", 3, false, "Expected predecessor block to exist"},
  };
  for (const Case& c : cases) {
    HirFixture fx;
    auto f = fx.function();
    const BlockId entry = f.block(), gap = f.block(), side = f.block(), join = f.block();
    const Place t = fx.temp();
    f.terminate(entry, SwitchTerminal{t,
                                      fx.list<SwitchCase>({{t, join, {}},
                                                           {t, join, {}},
                                                           {std::nullopt, join, {}}}),
                                      join});
    f.terminate(gap, ReturnTerminal{fx.temp()});
    if (c.side_leads_to_join) {
      f.terminate(side, GotoTerminal{join});
    } else {
      f.terminate(side, ReturnTerminal{fx.temp()});
    }
    f.terminate(join, ReturnTerminal{fx.temp()});
    HIRFunction fn = f.finish();
    fn.body.blocks.remove(gap);
    const BlockId preds[] = {entry, gap, side, BlockId::from_usize(join.index() + 7)};
    OrderedSet<BlockId>& join_preds = fn.body.blocks[join].preds;
    join_preds.clear();
    join_preds.insert(entry);
    if (c.pred != 0) join_preds.insert(preds[c.pred]);
    const auto result = assert_terminal_preds_exist(fn);
    if (c.message == nullptr) {
      EXPECT_FALSE(result) << c.what << ": " << result->message();
    } else {
      ASSERT_TRUE(result) << c.what;
      EXPECT_EQ(result->message(), c.message) << c.what;
    }
  }
}

// A target between the function's block ids that names no block, after a
// function whose blocks covered it: the check keeps its table between uses.
TEST(HirChecks, SuccessorsInsideTheIdRange) {
  for (const bool removed : {false, true}) {
    HirFixture fx;
    auto f = fx.function();
    const BlockId entry = f.block(), gap = f.block(), last = f.block();
    f.terminate(entry, IfTerminal{fx.temp(), gap, last, last});
    f.terminate(gap, GotoTerminal{last});
    f.terminate(last, ReturnTerminal{fx.temp()});
    HIRFunction fn = f.finish();
    if (removed) fn.body.blocks.remove(gap);
    const auto result = assert_terminal_successors_exist(fn);
    ASSERT_EQ(result.has_value(), removed);
    if (removed) {
      EXPECT_EQ(help_of(*result),
                "Block bb" + std::to_string(gap.index()) + " does not exist for terminal 'If'");
    }
  }
}

// entry: [1] t, [2] If -> consequent [3] Goto / fallthrough [4] u, [5] Return.
// The If's block range is 2:4.
struct NestingFixture {
  HirFixture fx;
  Place t, u;
  HIRFunction fn;

  NestingFixture() {
    FunctionBuilder f = fx.function();
    const BlockId entry = f.block(), consequent = f.block(), fallthrough = f.block();
    t = f.push(entry, Primitive{true});
    f.terminate(entry, IfTerminal{t, consequent, fallthrough, fallthrough});
    f.terminate(consequent, GotoTerminal{fallthrough});
    u = f.push(fallthrough, Primitive{1.0});
    f.terminate(fallthrough, ReturnTerminal{u});
    fn = f.finish();
  }
};

// Scopes on the fixture's two places and the nesting check's detail.
struct NestingCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> scopes;  // on t, then u
  const char* overlap;                                // the detail, or null when everything nests
};

TEST(HirChecks, BlockAndScopeNesting) {
  const NestingCase cases[] = {
      {"overlap", {{2, 6}, {4, 8}}, "Items overlap but are not nested: 2:6(4:8)"},
      {"scope ending where the block starts", {{1, 2}}, nullptr},
      {"scope straddling the block's end", {{3, 6}}, "Items overlap but are not nested: 2:4(3:6)"},
      {"same start, the longer first", {{2, 6}, {2, 3}}, nullptr},
      {"equal to the block range", {{2, 4}}, nullptr},
      {"an empty scope takes no part", {{3, 3}}, nullptr},
  };
  for (const NestingCase& c : cases) {
    SCOPED_TRACE(c.name);
    NestingFixture n;
    const Place* places[] = {&n.t, &n.u};
    for (size_t i = 0; i < c.scopes.size(); ++i) {
      n.fx.set_scope(*places[i], n.fx.scope(c.scopes[i].first, c.scopes[i].second));
    }
    auto result = assert_valid_block_nesting(n.fn, n.fx.tables);
    if (c.overlap == nullptr) {
      EXPECT_FALSE(result) << result->message();
    } else {
      ASSERT_TRUE(result);
      EXPECT_EQ(result->message(), "Invalid nesting in program blocks or scopes");
      EXPECT_EQ(help_of(*result), c.overlap);
    }
  }
}

// entry: [1] t, [2] If -> [3] Goto / fallthrough: [4] u, [5] If -> [6] Goto /
// fallthrough: [7] Return. The block ranges are 2:4 and 5:7. The check does
// not depend on the order of the blocks in the map: with the map reversed,
// the constructs come last first.
TEST(HirChecks, NestingIsTheSameWhateverTheBlockOrder) {
  const NestingCase cases[] = {
      {"each scope around one construct", {{1, 4}, {4, 7}}, nullptr},
      {"one scope around both", {{1, 7}, {4, 5}}, nullptr},
      {"a scope from the first construct into the second",
       {{3, 6}},
       "Items overlap but are not nested: 2:4(3:6)"},
      {"a scope from before the first into the second",
       {{1, 6}},
       "Items overlap but are not nested: 1:6(5:7)"},
  };
  for (const NestingCase& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reversed ? ", blocks reversed" : ""));
      HirFixture fx;
      FunctionBuilder f = fx.function();
      const BlockId entry = f.block(), first = f.block(), middle = f.block(), second = f.block(),
                    last = f.block();
      const Place t = f.push(entry, Primitive{true});
      f.terminate(entry, IfTerminal{t, first, middle, middle});
      f.terminate(first, GotoTerminal{middle});
      const Place u = f.push(middle, Primitive{1.0});
      f.terminate(middle, IfTerminal{u, second, last, last});
      f.terminate(second, GotoTerminal{last});
      f.terminate(last, ReturnTerminal{fx.temp()});
      HIRFunction fn = f.finish();
      if (reversed) {
        OrderedMap<BlockId, BasicBlock> backwards;
        for (uint32_t i = fn.body.blocks.len(); i-- > 0;) {
          auto& entry_at = *(fn.body.blocks.begin() + i);
          backwards.insert(entry_at.key, std::move(entry_at.value));
        }
        fn.body.blocks = std::move(backwards);
      }
      const Place* places[] = {&t, &u};
      for (size_t i = 0; i < c.scopes.size(); ++i) {
        fx.set_scope(*places[i], fx.scope(c.scopes[i].first, c.scopes[i].second));
      }
      const auto result = assert_valid_block_nesting(fn, fx.tables);
      if (c.overlap == nullptr) {
        EXPECT_FALSE(result) << result->message();
      } else {
        ASSERT_TRUE(result);
        EXPECT_EQ(help_of(*result), c.overlap);
      }
    }
  }
}

TEST(HirChecks, CollectsNonEmptyScopesInFirstSeenOrder) {
  NestingFixture n;
  const ReactiveScopeId empty = n.fx.scope(5, 5);
  const ReactiveScopeId second = n.fx.scope(4, 6);
  const ReactiveScopeId first = n.fx.scope(1, 3);
  n.fx.set_scope(n.t, first);
  n.fx.set_scope(n.u, second);
  const Place unused = n.fx.temp();
  n.fx.set_scope(unused, empty);
  EXPECT_EQ(collect_reactive_scopes(n.fn, n.fx.tables),
            (std::vector<ReactiveScopeId>{first, second}));
  // A kept list is cleared before it is filled.
  std::vector<ReactiveScopeId> kept{empty, empty, empty};
  collect_reactive_scopes_into(n.fn, n.fx.tables, kept);
  EXPECT_EQ(kept, (std::vector<ReactiveScopeId>{first, second}));
  n.fx.set_scope(n.u, empty);
  EXPECT_EQ(collect_reactive_scopes(n.fn, n.fx.tables), std::vector<ReactiveScopeId>{first});
  collect_reactive_scopes_into(n.fn, n.fx.tables, kept);
  EXPECT_EQ(kept, std::vector<ReactiveScopeId>{first});
}

TEST(HirChecks, VariableReferenceKindTexts) {
  EXPECT_EQ(var_ref_kind_text(VarRefKind::Local), "local");
  EXPECT_EQ(var_ref_kind_text(VarRefKind::Context), "context");
  EXPECT_EQ(var_ref_kind_text(VarRefKind::Destructure), "destructure");
}

}  // namespace
}  // namespace nuv::vavuv
