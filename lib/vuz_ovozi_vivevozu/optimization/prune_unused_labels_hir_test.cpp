/*
 * Checks the label fusion in two ways. Source snippets go through the pipeline and their printed
 * HIR is compared, and small graphs built by hand are edited and given to the pass directly. The
 * hand-built graphs share one shape, a label block, its body and its fallthrough, so that a single
 * edit decides whether the pass fuses, declines or stops on an internal error. A long generated
 * chain checks that repeated fusions end in the first block.
 */
#include "vuz_ovozi_vivevozu/optimization/prune_unused_labels_hir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;
using hir_testing::run_pipeline_until;

PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

TEST(PruneUnusedLabelsHirTest, LabelsThatRunIntoTheirFallthroughFuse) {
  struct Case {
    const char* what;
    const char* source;
    const char* hir;
  };
  // The instruction numbers show what went away, as the pass does not renumber. In the first case
  // 1 and 4 are missing, the label and the break out of its body; in the second 1, 4, 5 and 8 are.
  const std::vector<Case> cases = {
      {"a labelled call and the call after it end in one block",
       "function C() { lbl: { f(); } g(); }",
       R"(function C(): <unknown> $5
bb0 (block):
  [2] mutate? $6:TFunction = LoadGlobal f
  [3] store $7_@0 = CallExpression capture $6()
  [5] mutate? $8:TFunction = LoadGlobal g
  [6] store $9_@1 = CallExpression capture $8()
  [7] mutate? $10 = Primitive undefined
  [8] Return EndOfBody freeze $10
)"},
      {"two labels in a row fuse into the first label's block in one run",
       "function C() { a: { f(); } b: { g(); } h(); }",
       R"(function C(): <unknown> $7
bb0 (block):
  [2] mutate? $8:TFunction = LoadGlobal f
  [3] store $9_@0 = CallExpression capture $8()
  [6] mutate? $10:TFunction = LoadGlobal g
  [7] store $11_@1 = CallExpression capture $10()
  [9] mutate? $12:TFunction = LoadGlobal h
  [10] store $13_@2 = CallExpression capture $12()
  [11] mutate? $14 = Primitive undefined
  [12] Return EndOfBody freeze $14
)"},
      {"a label whose body breaks from a nested branch stays",
       "function C(p) { lbl: { if (p) { break lbl; } f(); } g(); }",
       R"(function C(<unknown> p$8{reactive}): <unknown> $7
bb0 (block):
  [1] Label block=bb2 fallthrough=bb1
bb2 (block):
  preds: bb0
  [2] mutate? $9{reactive} = LoadLocal read p$8{reactive}
  [3] If read $9{reactive} consequent=bb4 alternate=bb3 fallthrough=bb3
bb4 (block):
  preds: bb2
  [4] Goto(Break) bb1
bb3 (block):
  preds: bb2
  [5] mutate? $10:TFunction = LoadGlobal f
  [6] store $11_@0 = CallExpression capture $10()
  [7] Goto(Break) bb1
bb1 (block):
  preds: bb4, bb3
  [8] mutate? $12:TFunction = LoadGlobal g
  [9] store $13_@1 = CallExpression capture $12()
  [10] mutate? $14 = Primitive undefined
  [11] Return EndOfBody freeze $14
)"},
      // The branches after the label name the absorbing block as their
      // predecessor; the phi keeps the removed block's id.
      {"successors of a fused fallthrough learn the absorbing block",
       "function C(p) { let x = 0; lbl: { f(); } if (p) { x = 1; } return x; }",
       R"(function C(<unknown> p$12{reactive}): <unknown> $11
bb0 (block):
  [1] mutate? $13 = Primitive 0
  [2] mutate? $15 = StoreLocal Let mutate? x$14 = read $13
  [4] mutate? $16:TFunction = LoadGlobal f
  [5] store $17_@0 = CallExpression capture $16()
  [7] mutate? $18{reactive} = LoadLocal read p$12{reactive}
  [8] If read $18{reactive} consequent=bb4 alternate=bb3 fallthrough=bb3
bb4 (block):
  preds: bb0
  [9] mutate? $19 = Primitive 1
  [10] mutate? $21 = StoreLocal Reassign mutate? x$20 = read $19
  [11] Goto(Break) bb3
bb3 (block):
  preds: bb4, bb0
  store x$22{reactive} = phi(bb4: read x$20, bb1: read x$14)
  [12] mutate? $23{reactive} = LoadLocal read x$22{reactive}
  [13] Return Statement freeze $23{reactive}
)"},
  };
  for (const Case& c : cases) {
    const auto run = run_pipeline_until(c.source, "prune_unused_labels_hir", {}, compile_all());
    // Stops at the first source that does not get as far as this pass, since there is no text
    // worth comparing then.
    ASSERT_TRUE(run.reached) << c.what;
    EXPECT_EQ(run.hir, c.hir) << c.what;
  }
}

// Phi operands keep the id of a fused fallthrough: no later row may look
// one up by its predecessor block.
TEST(PruneUnusedLabelsHirTest, LaterRowsDoNotLookUpPhiOperandsByRemovedBlocks) {
  const auto run = run_pipeline_until(
      "function C(p) { let x = 0; lbl: { f(); } if (p) { x = 1; } return <div>{x}</div>; }",
      "codegen_reactive_function", {}, compile_all());
  EXPECT_TRUE(run.reached) << testing::PrintToString(run.diagnostics);
  // Compared with an empty list, so that a failure prints the diagnostics themselves.
  EXPECT_EQ(run.diagnostics, std::vector<std::string>{});
}

// Built by hand: a label block, its body ending in a break to the
// fallthrough, and the fallthrough; `edit` breaks one invariant.
std::string fuse_text(
    const std::function<void(HirFixture&, HIRFunction&, BlockId, BlockId, BlockId)>& edit) {
  HirFixture fx;
  FunctionBuilder f = fx.function();
  const BlockId label = f.block(), body = f.block(), next = f.block();
  // The fallthrough returns this value, which is defined in the label block, so the return stays
  // valid both before and after the fusion.
  const Place a = f.push(label, Primitive{1.0});
  f.terminate(label, LabelTerminal{body, next});
  f.push(body, Primitive{2.0});
  f.terminate(body, GotoTerminal{next, GotoVariant::Break});
  f.terminate(next, ReturnTerminal{a});
  HIRFunction fn = f.finish();
  edit(fx, fn, label, body, next);
  // Gives the text of the check that fired, or `kNoInternalError` when the pass ran to its end.
  return internal_error_text([&] { prune_unused_labels_hir(fn); });
}

TEST(PruneUnusedLabelsHirTest, BrokenInvariantsStopTheRun) {
  using Edit = std::function<void(HirFixture&, HIRFunction&, BlockId, BlockId, BlockId)>;
  struct Case {
    const char* what;
    Edit edit;
    std::string error;
  };
  // The first case makes no edit and must pass, which shows that the errors of the other cases
  // come from their edits alone.
  const std::vector<Case> cases = {
      {"as built: fused", [](HirFixture&, HIRFunction&, BlockId, BlockId, BlockId) {},
       kNoInternalError},
      {"a phi in the fallthrough",
       [](HirFixture& fx, HIRFunction& fn, BlockId, BlockId, BlockId next) {
         // A phi without operands is enough: the pass only asks whether the list is empty.
         fn.body.blocks[next].phis.push_back(
             Phi{fx.temp(), ArenaOrderedMap<BlockId, Place>(fx.allocator)});
       },
       std::string(kLabelMergePhis)},
      {"a second predecessor of the fallthrough",
       [](HirFixture&, HIRFunction& fn, BlockId label, BlockId, BlockId next) {
         // The set grows from the body alone to body and label, so the pass no longer finds
         // exactly one predecessor. No terminal changes, so the label is still picked as a
         // candidate and reaches the check.
         fn.body.blocks[next].preds.insert(label);
       },
       std::string(kLabelMergePredecessors)},
      {"a body entered from elsewhere",
       [](HirFixture&, HIRFunction& fn, BlockId, BlockId body, BlockId next) {
         // The body now lists the label and the fallthrough as predecessors, which fails the first
         // half of the same check.
         fn.body.blocks[body].preds.insert(next);
       },
       std::string(kLabelMergePredecessors)},
  };
  for (const Case& c : cases) EXPECT_EQ(fuse_text(c.edit), c.error) << c.what;
}

TEST(PruneUnusedLabelsHirTest, OnlyABreakToTheFallthroughFromAPlainBlockQualifies) {
  using Edit = std::function<void(HirFixture&, HIRFunction&, BlockId, BlockId, BlockId)>;
  struct Case {
    const char* what;
    Edit edit;
    // Blocks left after the run: 1 when body and fallthrough went into the label block, 3 when the
    // pass declined. Declining is silent, unlike the broken invariants above.
    size_t blocks;
  };
  const std::vector<Case> cases = {
      {"a break to the fallthrough", [](HirFixture&, HIRFunction&, BlockId, BlockId, BlockId) {},
       1},
      {"a continue",
       [](HirFixture&, HIRFunction& fn, BlockId, BlockId body, BlockId next) {
         // The jump still leads to the fallthrough; only its variant differs, so this case rests
         // on the variant test alone.
         fn.body.blocks[body].terminal.data = GotoTerminal{next, GotoVariant::Continue};
       },
       3},
      {"a value body",
       [](HirFixture&, HIRFunction& fn, BlockId, BlockId body, BlockId) {
         fn.body.blocks[body].kind = BlockKind::Value;
       },
       3},
      {"a loop fallthrough",
       [](HirFixture&, HIRFunction& fn, BlockId, BlockId, BlockId next) {
         // The kinds of both blocks count, so this case edits the fallthrough where the one before
         // edits the body.
         fn.body.blocks[next].kind = BlockKind::Loop;
       },
       3},
  };
  for (const Case& c : cases) {
    HirFixture fx;
    FunctionBuilder f = fx.function();
    const BlockId label = f.block(), body = f.block(), next = f.block();
    const Place a = f.push(label, Primitive{1.0});
    f.terminate(label, LabelTerminal{body, next});
    // Kept to prove the order after the fusion: the label block's own instruction comes first and
    // this one second.
    const Place b = f.push(body, Primitive{2.0});
    f.terminate(body, GotoTerminal{next, GotoVariant::Break});
    f.terminate(next, ReturnTerminal{a});
    HIRFunction fn = f.finish();
    c.edit(fx, fn, label, body, next);
    prune_unused_labels_hir(fn);
    EXPECT_EQ(fn.body.blocks.len(), c.blocks) << c.what;
    if (c.blocks == 1) {
      // Looked up by the label's id, because the label block is the one that survives.
      const BasicBlock& only = fn.body.blocks[label];
      ASSERT_EQ(only.instructions.len(), 2u);
      EXPECT_EQ(fn.instruction(only.instructions[1]).lvalue.identifier, b.identifier);
      EXPECT_TRUE(std::holds_alternative<ReturnTerminal>(only.terminal.data));
    }
  }
}

// Each label's fallthrough holds the next label: the whole run collapses
// into the first block, its predecessors repaired, in one pass.
TEST(PruneUnusedLabelsHirTest, ALongRunOfLabelsCollapsesIntoTheFirstBlock) {
  // Makes 40002 blocks in all: 20001 in `labels`, 20000 bodies and the one after them. Each label
  // removes its body and its fallthrough, 40000 together, which leaves 2.
  constexpr uint32_t kLabels = 20000;
  HirFixture fx;
  FunctionBuilder f = fx.function();
  std::vector<BlockId> labels, bodies;
  // One more than the number of labels, since the last label needs a fallthrough too. That extra
  // block ends in a goto and is no label itself.
  for (uint32_t i = 0; i <= kLabels; ++i) labels.push_back(f.block());
  for (uint32_t i = 0; i < kLabels; ++i) bodies.push_back(f.block());
  std::vector<Place> values;
  for (uint32_t i = 0; i < kLabels; ++i) {
    f.terminate(labels[i], LabelTerminal{bodies[i], labels[i + 1]});
    // The label blocks get no instructions of their own, so the first block must end up with
    // exactly one per body, in the order of the chain.
    values.push_back(f.push(bodies[i], Primitive{double(i)}));
    f.terminate(bodies[i], GotoTerminal{labels[i + 1], GotoVariant::Break});
  }
  const BlockId after = f.block();
  f.terminate(labels[kLabels], GotoTerminal{after, GotoVariant::Break});
  f.terminate(after, ReturnTerminal{values.back()});
  HIRFunction fn = f.finish();
  prune_unused_labels_hir(fn);
  ASSERT_EQ(fn.body.blocks.len(), 2u);
  const BasicBlock& first = fn.body.blocks[labels[0]];
  ASSERT_EQ(first.instructions.len(), kLabels);
  for (uint32_t i = 0; i < kLabels; ++i) {
    ASSERT_EQ(fn.instruction(first.instructions[i]).lvalue.identifier, values[i].identifier);
  }
  // The goto comes from the last fallthrough, handed down through all the fusions.
  EXPECT_TRUE(std::holds_alternative<GotoTerminal>(first.terminal.data));
  const BasicBlock& last = fn.body.blocks[after];
  ASSERT_EQ(last.preds.len(), 1u);
  // The predecessor was `labels[20000]`, which is gone. The repair must name the first block
  // directly and not some removed block halfway along the chain.
  EXPECT_EQ(*last.preds.begin(), labels[0]);
}

}  // namespace
}  // namespace nuv::vavuv
