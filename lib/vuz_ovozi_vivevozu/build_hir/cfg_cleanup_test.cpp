#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;

struct Shape {
  const char* name;
  void (*build)(HirFixture&, FunctionBuilder&);
};

// Graphs whose ordering drops blocks, keeps a join reached only as a
// fallthrough as a placeholder, walks a join again once a used edge reaches
// it, and follows a back edge.
const Shape kShapes[] = {
    {"straight, with a block nothing reaches",
     [](HirFixture& fx, FunctionBuilder& f) {
       const BlockId entry = f.block(), next = f.block(), dead = f.block();
       f.push(entry, Primitive{1.0});
       f.terminate(entry, GotoTerminal{next});
       f.push(dead, Primitive{2.0});
       f.terminate(dead, GotoTerminal{next});
       f.terminate(next, ReturnTerminal{fx.temp()});
     }},
    {"both arms return: the join is a placeholder",
     [](HirFixture& fx, FunctionBuilder& f) {
       const BlockId entry = f.block(), yes = f.block(), no = f.block(), join = f.block();
       f.terminate(entry, IfTerminal{fx.temp(), yes, no, join});
       f.push(yes, Primitive{1.0});
       f.terminate(yes, ReturnTerminal{fx.temp()});
       f.terminate(no, ReturnTerminal{fx.temp()});
       f.push(join, Primitive{2.0});
       f.terminate(join, ReturnTerminal{fx.temp()});
     }},
    {"one arm reaches the join after it was met as a fallthrough",
     [](HirFixture& fx, FunctionBuilder& f) {
       const BlockId entry = f.block(), yes = f.block(), no = f.block(), join = f.block(),
                     after = f.block();
       f.terminate(entry, IfTerminal{fx.temp(), yes, no, join});
       f.terminate(yes, GotoTerminal{join});
       f.terminate(no, ReturnTerminal{fx.temp()});
       f.push(join, Primitive{3.0});
       f.terminate(join, GotoTerminal{after});
       f.terminate(after, ReturnTerminal{fx.temp()});
     }},
    {"a loop with a back edge",
     [](HirFixture& fx, FunctionBuilder& f) {
       const BlockId entry = f.block(), test = f.block(BlockKind::Loop), body = f.block(),
                     exit = f.block();
       f.terminate(entry, WhileTerminal{test, body, exit});
       f.terminate(test, BranchTerminal{fx.temp(), body, exit, exit});
       f.push(body, Primitive{4.0});
       f.terminate(body, GotoTerminal{test, GotoVariant::Continue});
       f.terminate(exit, ReturnTerminal{fx.temp()});
     }},
};

std::vector<uint32_t> keys(const BlockMap& blocks) {
  std::vector<uint32_t> out;
  for (const BlockId id : blocks.keys()) out.push_back(id.index());
  return out;
}

// A switch in the entry over `count` cases, each going to one join that
// returns.
struct SwitchFunction {
  HIRFunction fn;
  BlockId entry;
  std::vector<BlockId> cases;
  BlockId join;
};
SwitchFunction switch_function(HirFixture& fx, int count) {
  FunctionBuilder f = fx.function();
  const BlockId entry = f.block();
  std::vector<BlockId> cases;
  for (int i = 0; i < count; ++i) cases.push_back(f.block());
  const BlockId join = f.block();
  ArenaVec<SwitchCase> list(fx.allocator);
  for (const BlockId block : cases) list.push(SwitchCase{fx.temp(), block, std::nullopt});
  f.terminate(entry, SwitchTerminal{fx.temp(), list, join});
  for (const BlockId block : cases) f.terminate(block, GotoTerminal{join});
  f.terminate(join, ReturnTerminal{fx.temp()});
  return SwitchFunction{f.finish(false), entry, std::move(cases), join};
}

// Blocks handed over beside the map, in any order, are ordered as if they
// were in it: the same blocks in the same order, moved whole, and the same
// placeholders.
TEST(CfgCleanup, BlocksBesideTheMapAreOrderedAsIfInIt) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    for (const bool last_first : {false, true}) {
      HirFixture whole_fx;
      FunctionBuilder whole_builder = whole_fx.function();
      shape.build(whole_fx, whole_builder);
      HIRFunction whole = whole_builder.finish();
      const BlockMap expected = take_blocks_reverse_postorder(whole.body, whole_fx.allocator);

      HirFixture split_fx;
      FunctionBuilder split_builder = split_fx.function();
      shape.build(split_fx, split_builder);
      HIRFunction split = split_builder.finish();
      // Every block but the entry goes beside the map, the last block (the
      // highest id) first when `last_first`.
      BlockMap kept;
      std::vector<BasicBlock> more;
      for (auto& entry : split.body.blocks) {
        if (entry.key == split.body.entry) {
          kept.insert(entry.key, std::move(entry.value));
        } else {
          more.push_back(std::move(entry.value));
        }
      }
      if (last_first) std::reverse(more.begin(), more.end());
      split.body.blocks = std::move(kept);
      const BlockMap got = take_blocks_reverse_postorder(split.body, more, split_fx.allocator);

      ASSERT_EQ(keys(got), keys(expected));
      for (const auto& [id, want] : expected) {
        const BasicBlock& have = got[id];
        EXPECT_EQ(have.kind, want.kind) << id.index();
        EXPECT_EQ(have.terminal.kind(), want.terminal.kind()) << id.index();
        EXPECT_EQ(have.terminal.id, want.terminal.id) << id.index();
        EXPECT_EQ(std::vector<InstructionIndex>(have.instructions.begin(), have.instructions.end()),
                  std::vector<InstructionIndex>(want.instructions.begin(), want.instructions.end()))
            << id.index();
        EXPECT_EQ(std::vector<BlockId>(have.preds.begin(), have.preds.end()),
                  std::vector<BlockId>(want.preds.begin(), want.preds.end()))
            << id.index();
      }
    }
  }
}

// The ordering as its recursive definition states it: a visit marks the
// block, passes the used flag on to a block it reaches again, visits the
// fallthrough (unused) first, then the successors last first, and lists
// the block after its first visit. Used blocks stay, blocks met only as a
// used construct's fallthrough become placeholders.
struct ReferenceOrder {
  const BlockMap& blocks;
  std::vector<uint32_t> postorder;
  std::vector<uint8_t> visited, used, fallthrough;  // by block index

  void visit(BlockId id, bool is_used) {
    const uint32_t i = id.index();
    const bool was_visited = visited[i] != 0, was_used = used[i] != 0;
    visited[i] = 1;
    if (is_used) used[i] = 1;
    if (was_visited && !(is_used && !was_used)) return;
    const Terminal& terminal = blocks[id].terminal;
    if (const auto ft = terminal_fallthrough(terminal)) {
      if (is_used) fallthrough[ft->index()] = 1;
      visit(*ft, false);
    }
    const BlockIdList successors = each_terminal_successor(terminal);
    for (size_t k = successors.size(); k-- > 0;) visit(successors[k], is_used);
    if (!was_visited) postorder.push_back(i);
  }
};

// The predecessors as their recursive definition states them: from the
// entry, each successor in the map hears from the block in the order the
// walk meets the edges (once, however many edges), and a block's
// successors are walked once.
struct ReferencePredecessors {
  const BlockMap& blocks;
  std::vector<uint8_t> visited;                 // by block index
  std::vector<std::vector<BlockId>> preds;  // the same

  void visit(BlockId id) {
    visited[id.index()] = 1;
    for (const BlockId successor : each_terminal_successor(blocks[id].terminal)) {
      if (!blocks.contains_key(successor)) continue;
      std::vector<BlockId>& heard = preds[successor.index()];
      if (std::find(heard.begin(), heard.end(), id) == heard.end()) heard.push_back(id);
      if (visited[successor.index()] == 0) visit(successor);
    }
  }
};

// Seeded random graphs of every construct kind, with joins, back edges,
// blocks reached only as a fallthrough and blocks never reached: the
// ordering keeps, drops and stands in for blocks in the order the
// recursive definition gives.
TEST(CfgCleanup, OrderingFollowsTheRecursiveDefinition) {
  uint64_t state = 0x9e3779b97f4a7c15u;
  auto next = [&](uint32_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return uint32_t((state >> 33) % bound);
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    HirFixture fx;
    FunctionBuilder f = fx.function();
    const uint32_t count = 2 + next(14);
    std::vector<BlockId> ids;
    for (uint32_t i = 0; i < count; ++i) ids.push_back(f.block());
    auto any = [&] { return ids[next(count)]; };
    for (const BlockId id : ids) {
      f.push(id, Primitive{double(id.index())});
      switch (next(7)) {
        case 0:
          f.terminate(id, GotoTerminal{any()});
          break;
        case 1:
          f.terminate(id, IfTerminal{fx.temp(), any(), any(), any()});
          break;
        case 2:
          f.terminate(id, BranchTerminal{fx.temp(), any(), any(), any()});
          break;
        case 3: {
          ArenaVec<SwitchCase> cases(fx.allocator);
          for (uint32_t c = 1 + next(3); c-- > 0;) cases.push(SwitchCase{fx.temp(), any()});
          f.terminate(id, SwitchTerminal{fx.temp(), cases, any()});
          break;
        }
        case 4:
          f.terminate(id, LabelTerminal{any(), any()});
          break;
        case 5:
          f.terminate(id, WhileTerminal{any(), any(), any()});
          break;
        default:
          f.terminate(id, ReturnTerminal{fx.temp()});
          break;
      }
    }
    HIRFunction fn = f.finish(false);
    ReferenceOrder reference{fn.body.blocks, {}, std::vector<uint8_t>(count + ids[0].index()),
                             std::vector<uint8_t>(count + ids[0].index()),
                             std::vector<uint8_t>(count + ids[0].index())};
    reference.visit(fn.body.entry, true);
    std::vector<uint32_t> want_keys;
    std::vector<bool> want_placeholder;
    for (size_t k = reference.postorder.size(); k-- > 0;) {
      const uint32_t i = reference.postorder[k];
      if (reference.used[i] == 0 && reference.fallthrough[i] == 0) continue;
      want_keys.push_back(i);
      want_placeholder.push_back(reference.used[i] == 0);
    }
    std::vector<TerminalKind> kinds;
    for (const BlockId id : ids) kinds.push_back(fn.body.blocks[id].terminal.kind());

    BlockMap got = take_blocks_reverse_postorder(fn.body, fx.allocator);
    ASSERT_EQ(keys(got), want_keys);
    size_t k = 0;
    for (const auto& [id, block] : got) {
      const bool placeholder = want_placeholder[k++];
      EXPECT_EQ(block.terminal.kind(), placeholder ? TerminalKind::Unreachable
                                                   : kinds[id.index() - ids[0].index()])
          << id.index();
      EXPECT_EQ(block.instructions.len(), placeholder ? 0u : 1u) << id.index();
    }

    // The ordered graph's terminals still name the blocks it dropped, and
    // its placeholders stand for blocks with other edges: the predecessors
    // skip the first and follow the walk's order through the second.
    HIR ordered;
    ordered.entry = fn.body.entry;
    ordered.blocks = std::move(got);
    const size_t span = count + ids[0].index();
    ReferencePredecessors want_preds{ordered.blocks, std::vector<uint8_t>(span),
                                     std::vector<std::vector<BlockId>>(span)};
    want_preds.visit(ordered.entry);
    mark_predecessors(ordered);
    for (const auto& [id, block] : ordered.blocks) {
      EXPECT_EQ(std::vector<BlockId>(block.preds.begin(), block.preds.end()),
                want_preds.preds[id.index()])
          << id.index();
    }
  }
}

// A switch with more cases than a terminal commonly has: every case is
// reached from the switch, and the join hears from the cases in the order
// the walk visits them, the first case first.
TEST(CfgCleanup, PredecessorsOfAManyCaseSwitch) {
  HirFixture fx;
  auto [fn, entry, cases, join] = switch_function(fx, 12);
  mark_predecessors(fn.body);
  for (const BlockId block : cases) {
    const OrderedSet<BlockId>& preds = fn.body.blocks[block].preds;
    EXPECT_EQ(std::vector<BlockId>(preds.begin(), preds.end()), std::vector<BlockId>{entry});
  }
  const OrderedSet<BlockId>& heard = fn.body.blocks[join].preds;
  std::vector<BlockId> from(heard.begin(), heard.end());
  ASSERT_FALSE(from.empty());
  EXPECT_EQ(from.front(), cases.front());
  std::sort(from.begin(), from.end());
  EXPECT_EQ(from, cases);
}

// However many cases a switch has (a few, gathered on the stack, or more),
// the ordering puts them in the order they are written, between the switch
// and its join.
TEST(CfgCleanup, SwitchCasesAreOrderedAsWritten) {
  for (const int count : {1, 2, 3, 4, 5, 12}) {
    SCOPED_TRACE(count);
    HirFixture fx;
    auto [fn, entry, cases, join] = switch_function(fx, count);
    std::vector<uint32_t> expected{entry.index()};
    for (const BlockId block : cases) expected.push_back(block.index());
    expected.push_back(join.index());
    EXPECT_EQ(keys(order_blocks_reverse_postorder(fn.body, fx.allocator)), expected);
    EXPECT_EQ(keys(take_blocks_reverse_postorder(fn.body, fx.allocator)), expected);
  }
}

// A function of one block: its predecessors are itself when its terminal
// leads back to it from the entry, else none, whatever it held before; its
// ordering keeps it when it names no other block and fails on the id it
// names otherwise, as for any id without a block.
TEST(CfgCleanup, ASingleBlock) {
  struct Case {
    const char* name;
    bool entry_is_the_block;
    // The terminal of block `self`, naming `missing` where it names another.
    Terminal (*terminal)(HirFixture&, BlockId self, BlockId missing);
    bool preds_itself;
    bool orders;
  };
  const Case cases[] = {
      {"returns", true,
       [](HirFixture& fx, BlockId, BlockId) {
         return Terminal{ReturnTerminal{fx.temp()}, {}, {}};
       },
       false, true},
      {"jumps to itself", true,
       [](HirFixture&, BlockId self, BlockId) {
         return Terminal{GotoTerminal{self}, {}, {}};
       },
       true, true},
      {"branches to itself twice", true,
       [](HirFixture& fx, BlockId self, BlockId) {
         return Terminal{IfTerminal{fx.temp(), self, self, self}, {}, {}};
       },
       true, true},
      {"jumps to a block it lacks", true,
       [](HirFixture&, BlockId, BlockId missing) {
         return Terminal{GotoTerminal{missing}, {}, {}};
       },
       false, false},
      {"falls through to a block it lacks", true,
       [](HirFixture& fx, BlockId self, BlockId missing) {
         return Terminal{IfTerminal{fx.temp(), self, self, missing}, {}, {}};
       },
       true, false},
      {"is not the entry", false,
       [](HirFixture&, BlockId self, BlockId) {
         return Terminal{GotoTerminal{self}, {}, {}};
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HirFixture fx;
    FunctionBuilder f = fx.function();
    const BlockId self = f.block();
    const BlockId missing = BlockId::from_usize(self.index() + 7);
    f.push(self, Primitive{1.0});
    HIRFunction fn = f.finish(false);
    BasicBlock& block = fn.body.blocks[self];
    block.terminal = c.terminal(fx, self, missing);
    block.preds.insert(missing);  // stale: every list is made anew
    if (!c.entry_is_the_block) fn.body.entry = missing;
    mark_predecessors(fn.body);
    const OrderedSet<BlockId>& preds = fn.body.blocks[self].preds;
    EXPECT_EQ(std::vector<BlockId>(preds.begin(), preds.end()),
              c.preds_itself ? std::vector<BlockId>{self} : std::vector<BlockId>{});
    if (c.orders) {
      const BlockMap ordered = take_blocks_reverse_postorder(fn.body, fx.allocator);
      ASSERT_EQ(ordered.len(), 1u);
      EXPECT_EQ(ordered.begin()->key, self);
      EXPECT_EQ(ordered.begin()->value.instructions.len(), 1u);
    } else {
      const auto order = [&] { (void)take_blocks_reverse_postorder(fn.body, fx.allocator); };
      EXPECT_NE(internal_error_text(order), kNoInternalError);
    }
  }
}

// Terminals naming blocks the ordering dropped: a loop's update, a
// do-while's test and two try handlers, one whose fallthrough only the
// handler reached (it goes) and one whose fallthrough another block reaches
// too (it stays, without the handler among its predecessors). The one walk
// repairs them as the three repairs one after another do.
TEST(CfgCleanup, OneWalkRepairsTerminalsAsTheThreeRepairsDo) {
  const BlockId gone = BlockId::from_usize(900);
  const BlockId gone_too = BlockId::from_usize(901);
  auto build = [&](HirFixture& fx) {
    FunctionBuilder f = fx.function();
    const BlockId entry = f.block(), body = f.block(), after_for = f.block(), after_do = f.block(),
                  try_block = f.block(), lone = f.block(), second = f.block(), shared = f.block(),
                  other = f.block();
    f.terminate(entry, ForTerminal{body, body, gone, body, after_for});
    f.terminate(body, GotoTerminal{after_for});
    f.terminate(after_for, DoWhileTerminal{after_do, gone, after_do});
    f.terminate(after_do, TryTerminal{try_block, std::nullopt, gone, lone});
    f.terminate(try_block, GotoTerminal{lone});
    f.terminate(lone, TryTerminal{second, std::nullopt, gone_too, shared});
    f.terminate(second, IfTerminal{fx.temp(), shared, other, shared});
    f.terminate(other, GotoTerminal{shared});
    f.terminate(shared, ReturnTerminal{fx.temp()});
    HIRFunction fn = f.finish(false);
    mark_predecessors(fn.body);
    // The handlers were there when the predecessors were made.
    fn.body.blocks[lone].preds = OrderedSet<BlockId>(fx.allocator);
    fn.body.blocks[lone].preds.insert(gone);
    fn.body.blocks[shared].preds.insert(gone_too);
    return fn;
  };
  auto shape = [](const HIRFunction& fn) {
    std::vector<std::string> rows;
    for (const auto& [id, block] : fn.body.blocks) {
      std::string row =
          std::to_string(id.index()) + ":" + std::to_string(int(block.terminal.kind()));
      if (const auto* loop = std::get_if<ForTerminal>(&block.terminal.data)) {
        row += loop->update ? " update" : " no update";
      }
      for (const BlockId pred : block.preds) row += " <" + std::to_string(pred.index());
      rows.push_back(row);
    }
    return rows;
  };
  HirFixture one_fx;
  HIRFunction one = build(one_fx);
  HirFixture three_fx;
  HIRFunction three = build(three_fx);
  const std::vector<std::string> before = shape(one);
  repair_terminals_of_removed_blocks(one.body);
  drop_unreachable_loop_updates(three.body.blocks);
  drop_dead_do_while_tests(three.body.blocks);
  remove_unreachable_try_handlers(three.body);
  EXPECT_EQ(shape(one), shape(three));
  EXPECT_NE(shape(one), before);
  // One block fewer, no loop update, and no terminal naming a gone block.
  EXPECT_EQ(size_t(one.body.blocks.len()) + 1, before.size());
  for (const auto& entry : one.body.blocks) {
    const BlockId id = entry.key;
    const BasicBlock& block = entry.value;
    for_each_terminal_successor(block.terminal, [&](BlockId successor) {
      EXPECT_NE(successor, gone) << id.index();
      EXPECT_NE(successor, gone_too) << id.index();
    });
    EXPECT_FALSE(block.preds.contains(gone_too)) << id.index();
  }
}

}  // namespace
}  // namespace nuv::vavuv
