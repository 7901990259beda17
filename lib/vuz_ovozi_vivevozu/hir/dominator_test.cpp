/*
 * These tests build small control-flow graphs by hand, run the post-dominator, unconditional-block
 * and control-dependency passes over them, and compare the answers with ones worked out from the
 * edges. Small helpers turn a diagnostic into a test failure and reduce hash sets and mark arrays
 * to ascending index lists, so that results compare with plain equality. Block indices are
 * expected to rise in the order the blocks are made, because the expected lists are written in
 * that order. The later tests cover malformed predecessor sets, ids beyond the exit, agreement
 * between the set and flat-list forms, and output storage that is filled twice.
 */
#include "vuz_ovozi_vivevozu/hir/dominator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::HirFixture;

// A hash set iterates in no fixed order, so the indices are sorted before a test compares them
// with a literal list.
std::vector<uint32_t> sorted(const FastHashSet<BlockId>& set) {
  std::vector<uint32_t> out;
  for (BlockId id : set) out.push_back(id.index());
  std::sort(out.begin(), out.end());
  return out;
}

// The marked blocks of `out` after filling it for `fn`.
std::vector<uint32_t> unconditional(const HIRFunction& fn, BlockId exit, UnconditionalBlocks& out) {
  // ADD_FAILURE records the failure and carries on. The ASSERT macros return without a value, so
  // they cannot be used in a helper that returns a vector.
  if (auto d = compute_unconditional_blocks(fn, exit, out)) ADD_FAILURE() << d->message();
  std::vector<uint32_t> marked;
  // Walking the marks by rising index makes the result ascending without a sort.
  for (uint32_t b = 0; b < out.marks.size(); ++b) {
    if (out.contains(BlockId::from_usize(b))) marked.push_back(b);
  }
  return marked;
}

// Starts from empty storage, which gives the storage-reuse test a reference result that no earlier
// fill can have touched.
std::vector<uint32_t> unconditional(const HIRFunction& fn, BlockId exit) {
  UnconditionalBlocks out;
  return unconditional(fn, exit, out);
}

ControlDependencyLists lists_of(const HIRFunction& fn, BlockId exit) {
  ControlDependencyLists out;
  if (auto d = compute_control_dependency_lists(fn.body.blocks, exit, out)) {
    ADD_FAILURE() << d->message();
  }
  return out;
}

// Returns a reference into `result`. Passing a temporary is fine when the caller copies the value
// in the same statement; a caller that binds a reference must keep the variant in a named
// variable. On a diagnostic the failure is recorded first, then std::get throws, which ends the
// test.
template <typename T>
const T& ok(const OrDiagnostic<T>& result) {
  if (const auto* d = std::get_if<NuvDiagnostic>(&result)) ADD_FAILURE() << d->message();
  return std::get<T>(result);
}

TEST(PostDominators, IfWithoutElseThenReturn) {
  HirFixture fx;
  auto f = fx.function();
  const BlockId entry = f.block(), consequent = f.block(), fallthrough = f.block();
  // The alternate and the fallthrough are the same block, so the edges are entry to consequent,
  // entry to fallthrough, and consequent to fallthrough.
  f.terminate(entry, IfTerminal{fx.temp(), consequent, fallthrough, fallthrough});
  f.terminate(consequent, GotoTerminal{fallthrough});
  f.terminate(fallthrough, ReturnTerminal{fx.temp()});
  const HIRFunction fn = f.finish();
  // Taken after the last block is made, because the exit's id has to be larger than theirs.
  const BlockId exit = fx.tables.next_block_id();

  const PostDominatorTree tree = ok(compute_post_dominator_tree(fn.body.blocks, exit));
  EXPECT_EQ(tree.get(entry), fallthrough);
  EXPECT_EQ(tree.get(consequent), fallthrough);
  EXPECT_EQ(tree.get(fallthrough), exit);
  // The virtual exit is the root of the tree and is recorded as its own immediate post-dominator.
  EXPECT_EQ(tree.get(exit), exit);

  EXPECT_EQ(unconditional(fn, exit),
            (std::vector<uint32_t>{entry.index(), fallthrough.index()}));

  const ControlDependencies deps = ok(compute_control_dependencies(fn.body.blocks, exit));
  // Checked before `at`, which needs the key to be present. A block that nothing decides has no
  // entry in the map at all, rather than an empty set.
  ASSERT_TRUE(deps.contains(consequent));
  EXPECT_EQ(sorted(deps.at(consequent)), std::vector<uint32_t>{entry.index()});
  EXPECT_FALSE(deps.contains(entry));
  EXPECT_FALSE(deps.contains(fallthrough));
}

// With no return, nothing connects to the virtual exit. Each block is then its own immediate
// post-dominator, the entry is the one block certain to run, and both arms depend on the entry's
// branch.
TEST(PostDominators, EveryPathThrows) {
  HirFixture fx;
  auto f = fx.function();
  const BlockId entry = f.block(), left = f.block(), right = f.block();
  f.terminate(entry, IfTerminal{fx.temp(), left, right, right});
  f.terminate(left, ThrowTerminal{fx.temp()});
  f.terminate(right, ThrowTerminal{fx.temp()});
  const HIRFunction fn = f.finish();
  const BlockId exit = fx.tables.next_block_id();

  const PostDominatorTree tree = ok(compute_post_dominator_tree(fn.body.blocks, exit));
  for (BlockId id : {entry, left, right}) EXPECT_EQ(tree.get(id), id);
  EXPECT_EQ(unconditional(fn, exit), std::vector<uint32_t>{entry.index()});
  const ControlDependencies deps = ok(compute_control_dependencies(fn.body.blocks, exit));
  EXPECT_EQ(sorted(deps.at(left)), std::vector<uint32_t>{entry.index()});
  EXPECT_EQ(sorted(deps.at(right)), std::vector<uint32_t>{entry.index()});
}

TEST(PostDominators, SelfPostDominatingBranchWalksPastItself) {
  // entry -> loop; loop branches back to itself or to `spin`, which loops
  // forever: no block reaches a return.
  HirFixture fx;
  auto f = fx.function();
  const BlockId entry = f.block(), loop = f.block(), spin = f.block();
  f.terminate(entry, GotoTerminal{loop});
  f.terminate(loop, BranchTerminal{fx.temp(), loop, spin, spin});
  f.terminate(spin, GotoTerminal{spin});
  const HIRFunction fn = f.finish();
  const BlockId exit = fx.tables.next_block_id();
  const ControlDependencies deps = ok(compute_control_dependencies(fn.body.blocks, exit));
  // No block here reaches the exit, so each is its own post-dominator. The loop therefore does not
  // post-dominate the entry, and the entry counts as a decider although it ends in a plain goto.
  // The loop also decides itself through its back edge.
  EXPECT_EQ(sorted(deps.at(loop)), (std::vector<uint32_t>{entry.index(), loop.index()}));
  EXPECT_EQ(sorted(deps.at(spin)), (std::vector<uint32_t>{loop.index(), spin.index()}));
}

// A block whose successor comes after it in the walk's order (here `x`,
// whose loop through `y` is reached last) is only settled by a later pass:
// the first one sees `a` alone and takes it, the second sees `y` join the
// return through `b` too.
TEST(PostDominators, ABlockBeforeItsLoopIsSettledByALaterPass) {
  HirFixture fx;
  auto f = fx.function();
  const BlockId entry = f.block(), x = f.block(), a = f.block(), y = f.block(), b = f.block(),
                ret = f.block();
  f.terminate(entry, GotoTerminal{x});
  // The edges form two ways out: x to a to ret, and x to y to b to ret, with y also able to go
  // back to x.
  f.terminate(x, BranchTerminal{fx.temp(), a, y, a});
  f.terminate(a, GotoTerminal{ret});
  f.terminate(y, BranchTerminal{fx.temp(), x, b, b});
  f.terminate(b, GotoTerminal{ret});
  f.terminate(ret, ReturnTerminal{fx.temp()});
  const HIRFunction fn = f.finish();
  const BlockId exit = fx.tables.next_block_id();

  const PostDominatorTree tree = ok(compute_post_dominator_tree(fn.body.blocks, exit));
  // Neither `a` nor `y` lies on every path from x, so the paths first meet again at ret. An answer
  // of `a` here would mean the iteration stopped after its first pass.
  EXPECT_EQ(tree.get(x), ret);
  EXPECT_EQ(tree.get(y), ret);
  EXPECT_EQ(tree.get(entry), x);
  EXPECT_EQ(tree.get(a), ret);
  EXPECT_EQ(tree.get(b), ret);
  const ControlDependencies deps = ok(compute_control_dependencies(fn.body.blocks, exit));
  EXPECT_EQ(sorted(deps.at(a)), std::vector<uint32_t>{x.index()});
  // The back edge from y decides whether x runs again. The entry is not a decider, because x
  // post-dominates it.
  EXPECT_EQ(sorted(deps.at(x)), std::vector<uint32_t>{y.index()});
  EXPECT_EQ(sorted(deps.at(y)), std::vector<uint32_t>{x.index()});
  EXPECT_EQ(sorted(deps.at(b)), std::vector<uint32_t>{y.index()});
}

TEST(PostDominators, ErrorsAndLongChains) {
  HirFixture fx;
  auto f = fx.function();
  const BlockId dead = f.block(), ret = f.block();
  f.terminate(dead, ThrowTerminal{fx.temp()});
  f.terminate(ret, ReturnTerminal{fx.temp()});
  HIRFunction fn = f.finish();
  // The function is left mutable so that its predecessor set can be made to disagree with the
  // terminals: `dead` throws and has no edge to ret.
  fn.body.blocks[ret].preds.insert(dead);  // a predecessor that does not lead here
  const BlockId exit = fx.tables.next_block_id();
  const auto result = compute_post_dominator_tree(fn.body.blocks, exit);
  ASSERT_TRUE(std::holds_alternative<NuvDiagnostic>(result));
  EXPECT_EQ(std::get<NuvDiagnostic>(result).message(),
            "At least one predecessor must have been visited for block BlockId(" +
                std::to_string(dead.index()) + ")");

  // An empty table holds no block, so any lookup has to end in the internal error instead of
  // reading past the end.
  const PostDominatorTree tree{exit, {}};
  EXPECT_EQ(internal_error_text([&] { tree.get(ret); }), kUnknownPostDominatorNode);

  // A chain far deeper than any call stack allows for recursion.
  HirFixture deep;
  auto g = deep.function();
  constexpr uint32_t kBlocks = 200000;
  std::vector<BlockId> ids;
  for (uint32_t i = 0; i < kBlocks; ++i) ids.push_back(g.block());
  for (uint32_t i = 0; i + 1 < kBlocks; ++i) g.terminate(ids[i], GotoTerminal{ids[i + 1]});
  g.terminate(ids.back(), ReturnTerminal{deep.temp()});
  const HIRFunction chain = g.finish();
  // Each block in a straight chain that ends in a return runs, so the count of marked blocks
  // equals the chain's length.
  EXPECT_EQ(unconditional(chain, deep.tables.next_block_id()).size(), kBlocks);
}

// Ids past the exit (a branch to a block never made, a predecessor that is
// no block) are no block of the body: the tree still covers them, and the
// stray predecessor, which leads nowhere, is named in the error.
TEST(PostDominators, IdsPastTheExitAreCovered) {
  HirFixture fx;
  auto f = fx.function();
  const BlockId entry = f.block(), ret = f.block();
  // The gaps leave room between the ids: if ret has index 1, exit is 9, far is 49 and stray is 89.
  const BlockId exit = BlockId::from_usize(ret.index() + 8);
  const BlockId far = BlockId::from_usize(exit.index() + 40);
  f.terminate(entry, IfTerminal{fx.temp(), ret, far, ret});
  f.terminate(ret, ReturnTerminal{fx.temp()});
  HIRFunction fn = f.finish();
  // Kept in a named variable because `tree` below is a reference into it.
  const auto built = compute_post_dominator_tree(fn.body.blocks, exit);
  const PostDominatorTree& tree = ok(built);
  // The table is indexed by block id, so it has to reach past `far`, not just past the exit.
  EXPECT_GT(tree.ipdom.size(), far.index());
  // `far` has no block and leads to no return, so it does not keep ret from being the entry's
  // immediate post-dominator.
  EXPECT_EQ(tree.get(entry), ret);
  EXPECT_EQ(tree.get(ret), exit);

  const BlockId stray = BlockId::from_usize(far.index() + 40);
  fn.body.blocks[ret].preds.insert(stray);
  const auto failed = compute_post_dominator_tree(fn.body.blocks, exit);
  ASSERT_TRUE(std::holds_alternative<NuvDiagnostic>(failed));
  EXPECT_EQ(std::get<NuvDiagnostic>(failed).message(),
            "At least one predecessor must have been visited for block BlockId(" +
                std::to_string(stray.index()) + ")");
}

TEST(PostDominators, FlatListsHoldTheDecidersOfTheSets) {
  // Each graph's blocks, built in `fx`; the lists must name, for every
  // block id, the same deciders as the sets (repeats aside).
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each receives its
    // fixture and builder as arguments.
    void (*build)(HirFixture& fx, hir_testing::FunctionBuilder& f);
  };
  const Case cases[] = {
      {"if without else, then return",
       [](HirFixture& fx, hir_testing::FunctionBuilder& f) {
         const BlockId entry = f.block(), consequent = f.block(), join = f.block();
         f.terminate(entry, IfTerminal{fx.temp(), consequent, join, join});
         f.terminate(consequent, GotoTerminal{join});
         f.terminate(join, ReturnTerminal{fx.temp()});
       }},
      {"every path throws",
       [](HirFixture& fx, hir_testing::FunctionBuilder& f) {
         const BlockId entry = f.block(), left = f.block(), right = f.block();
         f.terminate(entry, IfTerminal{fx.temp(), left, right, right});
         f.terminate(left, ThrowTerminal{fx.temp()});
         f.terminate(right, ThrowTerminal{fx.temp()});
       }},
      {"a loop that decides itself",
       [](HirFixture& fx, hir_testing::FunctionBuilder& f) {
         const BlockId entry = f.block(), loop = f.block(), spin = f.block();
         f.terminate(entry, GotoTerminal{loop});
         f.terminate(loop, BranchTerminal{fx.temp(), loop, spin, spin});
         f.terminate(spin, GotoTerminal{spin});
       }},
      {"nested branches, one returning early",
       [](HirFixture& fx, hir_testing::FunctionBuilder& f) {
         // The early return means join no longer post-dominates the three branches. Each of entry,
         // outer and inner can go to join or lead away from it, so join has all three as deciders.
         const BlockId entry = f.block(), outer = f.block(), inner = f.block(),
                       early = f.block(), join = f.block();
         f.terminate(entry, IfTerminal{fx.temp(), outer, join, join});
         f.terminate(outer, IfTerminal{fx.temp(), inner, join, join});
         f.terminate(inner, IfTerminal{fx.temp(), early, join, join});
         f.terminate(early, ReturnTerminal{fx.temp()});
         f.terminate(join, ReturnTerminal{fx.temp()});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HirFixture fx;
    auto f = fx.function();
    c.build(fx, f);
    const HIRFunction fn = f.finish();
    const BlockId exit = fx.tables.next_block_id();
    const ControlDependencies sets = ok(compute_control_dependencies(fn.body.blocks, exit));
    const ControlDependencyLists lists = lists_of(fn, exit);
    bool any = false;
    // The bound includes the exit itself, so both forms are also compared on an id that has no
    // block.
    for (uint32_t b = 0; b <= exit.index(); ++b) {
      const BlockId block = BlockId::from_usize(b);
      std::vector<uint32_t> listed;
      for (BlockId decider : lists.of(block)) listed.push_back(decider.index());
      // `unique` drops only neighbouring repeats, so the list has to be sorted first. With
      // deciders 2, 0, 2 this gives 0, 2, which is what the set form holds.
      std::sort(listed.begin(), listed.end());
      listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
      const auto found = sets.find(block);
      // A block missing from the map is compared as having no deciders.
      EXPECT_EQ(listed, found == sets.end() ? std::vector<uint32_t>{} : sorted(found->second))
          << "block " << b;
      any |= !listed.empty();
    }
    // Two empty results would agree on every block, so each case must show at least one
    // dependency.
    EXPECT_TRUE(any);
  }
}

// Storage filled for one function and then for another holds the second's
// facts alone, whichever came first.
TEST(PostDominators, StorageFilledAgainHoldsOnlyTheNewFunction) {
  HirFixture wide_fx;
  auto w = wide_fx.function();
  // A straight chain: every block runs, and nothing decides.
  std::vector<BlockId> chain;
  for (int i = 0; i < 6; ++i) chain.push_back(w.block());
  for (size_t i = 0; i + 1 < chain.size(); ++i) w.terminate(chain[i], GotoTerminal{chain[i + 1]});
  w.terminate(chain.back(), ReturnTerminal{wide_fx.temp()});
  const HIRFunction wide = w.finish();
  const BlockId wide_exit = wide_fx.tables.next_block_id();

  HirFixture branch_fx;
  auto f = branch_fx.function();
  const BlockId entry = f.block(), left = f.block(), right = f.block(), join = f.block();
  f.terminate(entry, IfTerminal{branch_fx.temp(), left, right, join});
  f.terminate(left, GotoTerminal{join});
  // This arm returns without passing through join, so join does not run on every call and the
  // entry is left as the only unconditional block.
  f.terminate(right, ReturnTerminal{branch_fx.temp()});
  f.terminate(join, ReturnTerminal{branch_fx.temp()});
  const HIRFunction branch = f.finish();
  const BlockId branch_exit = branch_fx.tables.next_block_id();

  struct Graph {
    const HIRFunction* fn;
    BlockId exit;
  };
  const Graph graphs[] = {{&wide, wide_exit}, {&branch, branch_exit}};
  // Both orders are run, so the storage is once refilled from six blocks to four and once from
  // four to six. The first order would expose stale marks or lists, the second a table left too
  // short.
  for (const auto& [first, second] : {std::pair{graphs[0], graphs[1]}, {graphs[1], graphs[0]}}) {
    UnconditionalBlocks blocks;
    unconditional(*first.fn, first.exit, blocks);
    EXPECT_EQ(unconditional(*second.fn, second.exit, blocks),
              unconditional(*second.fn, second.exit));

    ControlDependencyLists lists;
    // A returned diagnostic converts to true, so ASSERT_FALSE demands success and stops the test
    // before the lists are read.
    ASSERT_FALSE(compute_control_dependency_lists(first.fn->body.blocks, first.exit, lists));
    ASSERT_FALSE(compute_control_dependency_lists(second.fn->body.blocks, second.exit, lists));
    const ControlDependencyLists fresh = lists_of(*second.fn, second.exit);
    // The raw vectors are compared without sorting: the same function must give the same offsets
    // and the same order, whatever the storage held before.
    EXPECT_EQ(lists.first, fresh.first);
    EXPECT_EQ(lists.deciders, fresh.deciders);
  }
  // The branch's own facts, so that the comparisons above compare something.
  EXPECT_EQ(unconditional(branch, branch_exit), std::vector<uint32_t>{entry.index()});
  const ControlDependencyLists lists = lists_of(branch, branch_exit);
  // The size is asserted rather than expected, because the next line indexes the span and would
  // read out of bounds if it were empty.
  ASSERT_EQ(lists.of(left).size(), 1u);
  EXPECT_EQ(lists.of(left)[0], entry);
}

}  // namespace
}  // namespace nuv::vavuv
