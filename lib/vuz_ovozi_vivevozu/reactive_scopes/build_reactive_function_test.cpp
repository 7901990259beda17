/*
 * Checks how control-flow graphs become reactive trees, in two ways. Source snippets go through
 * the pipeline up to the build, and their printed trees are compared whole, so ids, labels and the
 * effects of earlier passes are pinned along with the shape. Hand-built graphs go through `Built`,
 * which hands the fixture's tables to an environment before it calls the build, and are compared
 * as printed text, field by field, or by the text of the diagnostic. Visitors recount what a tree
 * holds, to check the facts the build notes on it and to show that very deep nesting survives
 * intact.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/build_reactive_function.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/reactive_printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;
using hir_testing::PipelineRun;
using hir_testing::run_pipeline_until;

// The options shared by the tests that start from source. The mode is a parameter because the
// loops that carry a variable around are compiled as `Ssr`, while the other sources use `Client`.
PluginOptions compile_all(OutputMode mode = OutputMode::Client) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  options.output_mode = mode;
  return options;
}

// Runs `source` up to the pass named `row` and returns the tree as printed there. The string is
// returned even when an expectation in here has failed, so a snippet that does not get this far is
// reported with its source and usually a second time as a tree mismatch.
std::string reactive_at(std::string_view source, std::string_view row = "build_reactive_function",
                        OutputMode mode = OutputMode::Client) {
  const PipelineRun run = run_pipeline_until(source, row, {}, compile_all(mode));
  // A non-fatal check, since the fatal gtest assertions return without a value and cannot stand in
  // a function that returns a string.
  EXPECT_TRUE(run.reached) << source;
  // Diagnostics count as failures even if a tree was printed, so a snippet that compiles with
  // complaints cannot pass on its tree alone.
  for (const std::string& d : run.diagnostics) ADD_FAILURE() << source << ": " << d;
  return run.reactive;
}

// One snippet and its whole expected tree. The text is matched exactly, down to the newline before
// the closing delimiter of the raw string, so a change in an earlier pass that renumbers
// instructions or identifiers alters it too.
struct TreeCase {
  const char* what;
  const char* source;
  const char* tree;
};

// Goes through all the cases even after a mismatch, with `what` naming the case that differs.
void expect_trees(const std::vector<TreeCase>& cases, OutputMode mode = OutputMode::Client) {
  for (const TreeCase& c : cases) {
    EXPECT_EQ(reactive_at(c.source, "build_reactive_function", mode), c.tree) << c.what;
  }
}

// The label is the id of the block after the `if`, and that block's statements follow the `if` as
// siblings. In the first tree both branches end in a break to bb1, and [10] and [11] are bb1's
// contents. In the last one both branches return, so nothing can follow and the tree ends with the
// `if`. The `x = 0` shows up as a bare `DeclareLocal`, because both branches overwrite the value
// before it is read.
TEST(BuildReactiveFunctionTest, BranchesGetLabelsOnlyWithAReachableFallthrough) {
  expect_trees({
      {"an if/else whose fallthrough is reached is labelled by it; both branches break to it",
       "function Foo(a) { let x = 0; if (a) { x = 1; } else { x = 2; } return x; }",
       R"(function Foo(<unknown> a$12{reactive})
[1] mutate? $15 = DeclareLocal Let mutate? x$14
[2] mutate? $16{reactive} = LoadLocal read a$12{reactive}
bb1: [3] If read $16{reactive} {
  [4] mutate? $17 = Primitive 1
  [5] mutate? $19 = StoreLocal Reassign mutate? x$18 = read $17
  [6] Break bb1 (Implicit)
} else {
  [7] mutate? $20 = Primitive 2
  [8] mutate? $22 = StoreLocal Reassign mutate? x$21 = read $20
  [9] Break bb1 (Implicit)
}
[10] mutate? $24{reactive} = LoadLocal read x$23{reactive}
[11] Return freeze $24{reactive}
)"},
      {"an if whose alternate is its fallthrough has no alternate",
       "function Foo(a) { if (a) { return 1; } return 2; }",
       R"(function Foo(<unknown> a$6{reactive})
[1] mutate? $7{reactive} = LoadLocal read a$6{reactive}
bb1: [2] If read $7{reactive} {
  [3] mutate? $8 = Primitive 1
  [4] Return freeze $8
}
[5] mutate? $9 = Primitive 2
[6] Return freeze $9
)"},
      {"an if with an unreachable fallthrough has no label and ends its block",
       "function Foo(a) { if (a) { return 1; } else { return 2; } }",
       R"(function Foo(<unknown> a$6{reactive})
[1] mutate? $7{reactive} = LoadLocal read a$6{reactive}
[2] If read $7{reactive} {
  [3] mutate? $8 = Primitive 1
  [4] Return freeze $8
} else {
  [5] mutate? $9 = Primitive 2
  [6] Return freeze $9
}
)"},
  });
}

// The body of `case 1` holds nothing but its break to bb3, the block of `case 2`: `x = 1` is
// overwritten before it is read and is gone before the build. The default is the last case, so no
// later case stands between it and the switch, and its break to bb1 is implicit where the one in
// `case 2` needs the label. The case values are loaded ahead of the switch, 2 before 1, yet the
// cases keep their source order.
TEST(BuildReactiveFunctionTest, SwitchCasesFallThroughImplicitlyAndBreakOutLabeled) {
  // While a case is built, the next case's block is the innermost target:
  // falling into it is implicit, and the explicit `break` leaves the switch
  // past that target.
  expect_trees({{"switch",
                 "function Foo(a) { let x; switch (a) { case 1: x = 1; case 2: x = 2; break; "
                 "default: x = 3; } return x; }",
                 R"(function Foo(<unknown> a$15{reactive})
[1] mutate? $17 = DeclareLocal Let mutate? x$16
[2] mutate? $18 = Primitive 2
[3] mutate? $19 = Primitive 1
[4] mutate? $20{reactive} = LoadLocal read a$15{reactive}
bb1: [5] Switch read $20{reactive} {
  case read $19: {
    [6] Break bb3 (Implicit)
  }
  case read $18: {
    [7] mutate? $24 = Primitive 2
    [8] mutate? $26 = StoreLocal Reassign mutate? x$25 = read $24
    [9] Break bb1 (Labeled)
  }
  default: {
    [10] mutate? $27 = Primitive 3
    [11] mutate? $29 = StoreLocal Reassign mutate? x$28 = read $27
    [12] Break bb1 (Implicit)
  }
}
[13] mutate? $31{reactive} = LoadLocal read x$30{reactive}
[14] Return freeze $31{reactive}
)"}});
}

// A jump's kind depends on what lies between it and its target. In the first tree, `break outer`
// has to pass the inner loop bb4 and is labelled bb2; the plain `break` passes just the `if` bb11,
// which an unlabelled break ignores, so it is unlabelled; the jump at the end of a loop body is
// implicit. A continue prints the id that labels its loop, the block after the loop, and not the
// block it jumps to.
TEST(BuildReactiveFunctionTest, LoopBreaksAndContinuesFindTheirTargets) {
  expect_trees({
      {"a break from an inner loop names the outer loop; from an if in the loop it needs no label",
       "function Foo(a) { outer: while (a) { for (const b of a) { if (b) break outer; if (a) "
       "break; } } return 1; }",
       R"(function Foo(<unknown> a$12{reactive})
Scope @0 {
  bb2: [2] While (LoadLocal read a$12{reactive}) {
    [5] mutate? $15{reactive} = LoadLocal read a$12{reactive}
    bb4: [6] ForOf (Sequence[7] { [7] mutate? $17_@0[1:21]{reactive} = GetIterator read $15{reactive}; Primitive undefined }; Sequence[10] { [9] mutate? $18{reactive} = IteratorNext mutate? $17_@0[1:21]{reactive}, read $15{reactive}; [10] mutate? $20{reactive} = StoreLocal Const mutate? b$19{reactive} = read $18{reactive}; Primitive undefined }) {
      [12] mutate? $21{reactive} = LoadLocal read b$19{reactive}
      bb8: [13] If read $21{reactive} {
        [14] Break bb2 (Labeled)
      }
      [15] mutate? $23{reactive} = LoadLocal read a$12{reactive}
      bb11: [16] If read $23{reactive} {
        [17] Break bb4 (Unlabeled)
      }
      [18] Continue bb4 (Implicit)
    }
    [19] Continue bb2 (Implicit)
  }
}
[21] mutate? $25 = Primitive 1
[22] Return freeze $25
)"},
      {"a for without an update continues to its test",
       "function Foo(a) { for (;;) { if (a) continue; a(); } }",
       R"(function Foo(<unknown> a$8{reactive})
bb2: [1] For (Sequence[2] { [2] mutate? $9 = Primitive undefined; Primitive undefined }; Primitive true; ) {
  [6] mutate? $12{reactive} = LoadLocal read a$8{reactive}
  bb5: [7] If read $12{reactive} {
    [8] Continue bb2 (Unlabeled)
  }
  [9] mutate? $13{reactive} = LoadLocal read a$8{reactive}
  PrunedScope @0 {
    [11] mutate? $14_@0[10:13]{reactive} = CallExpression read $13{reactive}()
  }
  [13] Continue bb2 (Implicit)
}
[14] mutate? $15 = Primitive undefined
[15] Return freeze $15
)"},
      {"a continue of the outer loop from an inner one is labelled",
       "function Foo(x) { outer: for (const a of x) { while (a) { continue outer; } } return 1; }",
       R"(function Foo(<unknown> x$10{reactive})
[1] mutate? $11{reactive} = LoadLocal read x$10{reactive}
Scope @0 {
  bb1: [3] ForOf (Sequence[4] { [4] mutate? $13_@0[2:15]{reactive} = GetIterator read $11{reactive}; Primitive undefined }; Sequence[7] { [6] mutate? $14{reactive} = IteratorNext mutate? $13_@0[2:15]{reactive}, read $11{reactive}; [7] mutate? $16{reactive} = StoreLocal Const mutate? a$15{reactive} = read $14{reactive}; Primitive undefined }) {
    bb6: [9] While (LoadLocal read a$15{reactive}) {
      [12] Continue bb1 (Labeled)
    }
    [13] Continue bb1 (Implicit)
  }
}
[15] mutate? $18 = Primitive 1
[16] Return freeze $18
)"},
  });
  // A variable carried around a loop is mutable across its body, and a scope
  // that crosses block boundaries cannot be built into a tree without being
  // widened first. Server output infers no scopes, so these loops show only
  // their control flow.
  const std::vector<TreeCase> carried = {
      {"a for with an update continues to it; the loop is named by its fallthrough",
       "function Foo(a) { for (let i = 0; i < a; i++) { if (i) continue; a(); } }",
       R"(function Foo(<unknown> a$13{reactive})
bb2: [1] For (Sequence[3] { [2] mutate? $14 = Primitive 0; [3] mutate? $16 = StoreLocal Let mutate? i$15 = read $14; Primitive undefined }; Sequence[7] { [5] mutate? $18{reactive} = LoadLocal read i$17{reactive}; [6] mutate? $20{reactive} = LoadLocal read a$13{reactive}; BinaryExpression read $18{reactive} op4 read $20{reactive} }; PostfixUpdate mutate? i$26{reactive} = ++ read i$17{reactive}) {
  [9] mutate? $22{reactive} = LoadLocal read i$17{reactive}
  bb6: [10] If read $22{reactive} {
    [11] Continue bb2 (Unlabeled)
  }
  [12] mutate? $23{reactive} = LoadLocal read a$13{reactive}
  [13] mutate? $24{reactive} = CallExpression read $23{reactive}()
  [14] Continue bb2 (Implicit)
}
[17] mutate? $29 = Primitive undefined
[18] Return freeze $29
)"},
      {"do-while, for-in and try",
       "function Foo(a) { do { a--; } while (a > 0); for (const k in a) { a = k; } try { a(); } "
       "catch (e) { a = e; } return a; }",
       R"(function Foo(<unknown> a$22{reactive})
bb2: [1] DoWhile {
  [2] mutate? $25{reactive} = PostfixUpdate mutate? a$24{reactive} = -- read a$23{reactive}
  [3] Continue bb2 (Implicit)
} (Sequence[6] { [4] mutate? $26{reactive} = LoadLocal read a$24{reactive}; [5] mutate? $27 = Primitive 0; BinaryExpression read $26{reactive} op6 read $27 })
[8] mutate? $29{reactive} = LoadLocal read a$24{reactive}
bb4: [9] ForIn (Sequence[11] { [10] mutate? $31{reactive} = NextPropertyOf read $29{reactive}; [11] mutate? $33{reactive} = StoreLocal Const mutate? k$32{reactive} = read $31{reactive}; Primitive undefined }) {
  [13] mutate? $34{reactive} = LoadLocal read k$32{reactive}
  [14] mutate? $36{reactive} = StoreLocal Reassign mutate? a$35{reactive} = read $34{reactive}
  [15] Continue bb4 (Implicit)
}
[16] mutate? $38 = DeclareLocal Catch mutate? #t11$37
bb7: [17] Try {
  [18] mutate? $40{reactive} = LoadLocal read a$39{reactive}
  [20] store $41{reactive} = CallExpression capture $40{reactive}()
} catch read #t11$37 {
  [23] store $44 = StoreLocal Const store e$43 = capture #t11$37
  [24] store $45 = LoadLocal capture e$43
  [25] store $47 = StoreLocal Reassign store a$46 = capture $45
  [26] Break bb7 (Implicit)
}
[27] store $49{reactive} = LoadLocal capture a$48{reactive}
[28] Return freeze $49{reactive}
)"},
  };
  expect_trees(carried, OutputMode::Ssr);
}

// In `a && b` the left side reads $13, the test's own result, so the test has to run inside the
// left side's sequence. In `a ? b : c` neither arm reads the test, which therefore stands as a
// value of its own. In `a?.b` the property load reads the tested object $10, so it nests in a
// sequence after that test, and the arm for a missing object is not printed. Each expression
// becomes a single instruction with id [1], and the return follows it.
TEST(BuildReactiveFunctionTest, ValueBlocksFoldIntoOneValue) {
  expect_trees({
      {"a && b: the test joins the left side", "function Foo(a, b) { return a && b; }",
       R"(function Foo(<unknown> a$10{reactive}, <unknown> b$11{reactive})
[1] mutate? $14{reactive} = Logical && (Sequence[5] { [3] mutate? $13{reactive} = Sequence[3] { [2] mutate? $12{reactive} = LoadLocal read a$10{reactive}; LoadLocal read $12{reactive} }; LoadLocal read $13{reactive} }) (Sequence[8] { [7] mutate? $16{reactive} = LoadLocal read b$11{reactive}; LoadLocal read $16{reactive} })
[10] Return freeze $19{reactive}
)"},
      {"a ? b : c", "function Foo(a, b, c) { return a ? b : c; }",
       R"(function Foo(<unknown> a$11{reactive}, <unknown> b$12{reactive}, <unknown> c$13{reactive})
[1] mutate? $16{reactive} = Ternary (LoadLocal read a$11{reactive}) ? (Sequence[5] { [4] mutate? $15{reactive} = LoadLocal read b$12{reactive}; LoadLocal read $15{reactive} }) : (Sequence[8] { [7] mutate? $18{reactive} = LoadLocal read c$13{reactive}; LoadLocal read $18{reactive} })
[10] Return freeze $21{reactive}
)"},
      {"a?.b", "function Foo(a) { return a?.b; }",
       R"(function Foo(<unknown> a$9{reactive})
[1] mutate? $12{reactive} = Optional ?. (Sequence[5] { [2] mutate? $10{reactive} = LoadLocal read a$9{reactive}; Sequence[5] { [4] mutate? $11{reactive} = PropertyLoad read $10{reactive}.b; LoadLocal read $11{reactive} } })
[10] Return freeze $17{reactive}
)"},
  });
}

// --- Hand-built HIR

struct Built {
  // Owns what a hand-built graph and its tree depend on. `env` is declared after `fx` and so
  // destroyed before it, which matters because the environment is given a pointer to the fixture's
  // allocator. The tree lives in the environment's arena, so a result must not outlive its
  // `Built`.
  HirFixture fx;
  // Holds the place until `build` makes the real environment; at this point there is no allocator
  // behind it.
  Environment env = Environment::new_(nullptr, {});

  // Moves the tables into the environment and builds.
  std::variant<ReactiveFunction, NuvDiagnostic> build(HIRFunction& fn) {
    // Made here and not at construction, so that it gets the fixture's allocator and, on the next
    // line, tables that already contain everything the test has added.
    env = Environment::new_(&fx.allocator, {});
    // The fixture's tables are moved from after this. A graph therefore has to be finished before
    // `build`, and one `Built` serves one build.
    env.tables = std::move(fx.tables);
    return build_reactive_function(fn, env);
  }
  // Works after `build` alone, since the names and scopes it prints are looked up in the tables
  // that `build` moved into `env`.
  std::string print(const ReactiveFunction& fn) {
    return hir_testing::print_reactive_function(fn, env.tables);
  }
};

// Gives a fixed text for a build that succeeded, so a case that was meant to fail shows up as a
// mismatch against `<built>` and not as a bad variant access.
std::string failure_of(const std::variant<ReactiveFunction, NuvDiagnostic>& result) {
  if (const auto* d = std::get_if<NuvDiagnostic>(&result)) return std::string(d->message());
  return "<built>";
}

// The second scope starts in the block the first one falls through to, so the two come out as
// siblings and not nested. The missing ids show what leaves no statement of its own: [1] and [4]
// are the scope terminals, [3] and [6] the gotos that end the scopes' blocks.
TEST(BuildReactiveFunctionTest, ScopesHoldTheirBlocksAndBreakImplicitlyToTheirFallthrough) {
  Built b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block(), body = f.block(), middle = f.block(), pruned = f.block(),
                done = f.block();
  const ReactiveScopeId first = b.fx.scope(1, 3), second = b.fx.scope(3, 5);
  f.terminate(entry, ScopeTerminal{body, middle, first});
  f.push(body, Primitive{1.0});
  // Jumps to the scope's own fallthrough, the innermost target at this point, so the break is
  // implicit and is left out of the tree.
  f.terminate(body, GotoTerminal{middle, GotoVariant::Break});
  f.terminate(middle, PrunedScopeTerminal{pruned, done, second});
  f.push(pruned, Primitive{2.0});
  f.terminate(pruned, GotoTerminal{done, GotoVariant::Break});
  f.terminate(done, ReturnTerminal{f.push(done, Primitive{3.0})});
  HIRFunction fn = f.finish();
  auto result = b.build(fn);
  ASSERT_TRUE(std::holds_alternative<ReactiveFunction>(result)) << failure_of(result);
  EXPECT_EQ(b.print(std::get<ReactiveFunction>(result)), R"(function <anonymous>()
Scope @0 {
  [2] <unknown> $1 = Primitive 1
}
PrunedScope @1 {
  [5] <unknown> $2 = Primitive 2
}
[7] <unknown> $3 = Primitive 3
[8] Return <unknown> $3
)");
}

// The outer loop is labelled bb5, the id of `done`. The inner loop shares that block, which is
// already scheduled when it is reached, and so gets no label.
TEST(BuildReactiveFunctionTest, NestedLoopsSharingAFallthroughBuild) {
  // Both loops leave to `done`; the inner loop's unscheduling drops `done`
  // although the outer loop scheduled it, and the build still completes.
  Built b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block(), outer_test = f.block(), outer_body = f.block(),
                inner_test = f.block(), inner_body = f.block(), done = f.block();
  const Place c = b.fx.named("c");
  f.terminate(entry, WhileTerminal{outer_test, outer_body, done});
  f.terminate(outer_test, BranchTerminal{f.push(outer_test, LoadLocal{c}), outer_body, done, done});
  f.terminate(outer_body, WhileTerminal{inner_test, inner_body, done});
  f.terminate(inner_test, BranchTerminal{f.push(inner_test, LoadLocal{c}), inner_body, done, done});
  // Leaves both loops at once, as both fall through to `done`. It is printed as an unlabelled
  // break to bb5, and the statements of `done` appear once, after the outer loop.
  f.terminate(inner_body, GotoTerminal{done, GotoVariant::Break});
  f.terminate(done, ReturnTerminal{f.push(done, Primitive{1.0})});
  HIRFunction fn = f.finish();
  auto result = b.build(fn);
  ASSERT_TRUE(std::holds_alternative<ReactiveFunction>(result)) << failure_of(result);
  EXPECT_EQ(b.print(std::get<ReactiveFunction>(result)), R"(function <anonymous>()
bb5: [1] While (LoadLocal <unknown> c$1) {
  [4] While (LoadLocal <unknown> c$1) {
    [7] Break bb5 (Unlabeled)
  }
}
[8] <unknown> $4 = Primitive 1
[9] Return <unknown> $4
)");
}

// One graph covers two cases: the block after the loop ends in the optional chain, so the loop and
// the chain become neighbours in the same tree body.
TEST(BuildReactiveFunctionTest, ForInitAndOptionalTestKeepTheirLocations) {
  Built b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block(), init = f.block(), test = f.block(), body = f.block(),
                done = f.block(), chain = f.block(), some = f.block(), none = f.block(),
                after = f.block();
  const Place i = b.fx.named("i");
  // Three different spans, so that a location taken from the wrong place cannot match by accident.
  const Span loop_span(10, 40), own_span(12, 20), branch_span(50, 55);
  f.terminate(entry, ForTerminal{init, test, std::nullopt, body, done}, loop_span);
  const Place zero = f.push(init, Primitive{0.0});
  f.push(init, StoreLocal{LValue{i, InstructionKind::Let}, zero, own_span});
  // Gives the store instruction a location of its own, different from the loop's. Without it, the
  // check that the store ends up with `loop_span` could not tell a replaced location from a
  // default one.
  f.function().instructions.back().loc = own_span;
  f.terminate(init, GotoTerminal{test, GotoVariant::Break});
  f.terminate(test, BranchTerminal{f.push(test, LoadLocal{i}), body, done, done});
  f.terminate(body, GotoTerminal{test, GotoVariant::Continue});
  f.terminate(done, OptionalTerminal{true, chain, after});
  const Place object = f.push(chain, LoadLocal{i});
  // The branch that tests the object gets its own span, which must reappear on the instruction the
  // test becomes inside the optional's sequence.
  f.terminate(chain, BranchTerminal{object, some, none, after}, branch_span);
  f.push(some, LoadLocal{object});
  f.terminate(some, GotoTerminal{after, GotoVariant::Break});
  f.push(none, Primitive{PrimitiveUndefined{}});
  f.terminate(none, GotoTerminal{after, GotoVariant::Break});
  f.terminate(after, ReturnTerminal{f.push(after, Primitive{1.0})});
  HIRFunction fn = f.finish();
  auto result = b.build(fn);
  ASSERT_TRUE(std::holds_alternative<ReactiveFunction>(result)) << failure_of(result);
  ReactiveFunction& tree = std::get<ReactiveFunction>(result);
  ASSERT_EQ(tree.body.len(), 4u);  // the loop, the optional chain, its result and the return

  const auto& loop = std::get<ReactiveForTerminal>(tree.body[0].terminal()->terminal);
  const auto& seq = std::get<SequenceValue>(loop.init->data);
  // Both instructions of the init block stay in the sequence, the constant before the store that
  // reads it.
  ASSERT_EQ(seq.instructions.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Primitive>(*seq.instructions[0].value.instruction()));
  EXPECT_TRUE(std::holds_alternative<StoreLocal>(*seq.instructions[1].value.instruction()));
  EXPECT_EQ(seq.instructions[1].loc, loop_span) << "the store carries the loop's location";
  // The second instruction pushed into the function, after `zero`, is the store. Its id is read
  // from the finished function, so the test does not depend on how ids are handed out.
  const InstructionId store_id = fn.instructions[1].id;
  EXPECT_EQ(seq.instructions[1].id, store_id);
  // The sequence takes the id of its last instruction, as in the printed `Sequence[3] { [2] ...;
  // [3] ... }` of a loop head.
  EXPECT_EQ(seq.id, store_id);
  // The init ends in a store, which stays an instruction, so the sequence needs a separate result
  // and gets `undefined`.
  const auto* undefined = std::get_if<Primitive>(seq.value->instruction());
  ASSERT_NE(undefined, nullptr);
  EXPECT_TRUE(std::holds_alternative<PrimitiveUndefined>(undefined->value));

  const ReactiveInstruction* optional = tree.body[1].instruction();
  ASSERT_NE(optional, nullptr);
  const auto& opt = std::get<OptionalValue>(optional->value.data);
  EXPECT_TRUE(opt.optional);
  const auto& inner = std::get<SequenceValue>(opt.value->data);
  // The `undefined` of the short-circuit arm is not among these instructions; the one that remains
  // is the test of the object.
  ASSERT_EQ(inner.instructions.size(), 1u);
  EXPECT_EQ(inner.instructions[0].loc, branch_span) << "the test carries its branch's location";
}

// A function whose build fails, and the failure's text.
struct FailureCase {
  // `make` builds in the fixture it is handed, so the blocks, temporaries and scopes belong to the
  // same `Built` that then runs the build. `message` is compared as a whole and includes block
  // ids, so the order in which a case creates its blocks matters.
  const char* what;
  std::function<HIRFunction(HirFixture&)> make;
  const char* message;
};

// The build notes the kinds of value it copied, wherever one stands (a
// statement, a value block's instruction or result, a loop's head), and
// whether it made a label, so that the destructuring split, the
// hoisted-context pruning and the pruning of unused labels can skip a tree
// without what they rewrite.
TEST(BuildReactiveFunctionTest, NotesTheKindsOfValueTheTreeHolds) {
  struct Case {
    const char* source;
    bool destructure;
    bool context;  // a context declaration or store
  };
  // The destructuring is placed where a search of plain statements would miss it: in the right
  // side of `&&`, in an arm of a ternary, and in the head of a `for...of`. In the last source a
  // closure assigns `x`, which turns the variable's declaration and stores into context ones.
  const Case cases[] = {
      {"function Foo(p) { const x = p.a + 1; return <div>{x}</div>; }", false, false},
      {"function Foo(p) { let s = 0; for (const v of p.l) { s += v; } return s; }", false, false},
      {"function Foo({a, b}) { return a + b; }", true, false},
      {"function Foo(p) { const [x, ...y] = p.l; return <div>{x}{y}</div>; }", true, false},
      {"function Foo(p) { let x = 0; if (p.c && ([x] = p.l)) { return x; } return 0; }", true,
       false},
      {"function Foo(p) { let x = 0; const y = p.c ? (([x] = p.l), x) : 1; return y + x; }", true,
       false},
      {"function Foo(p) { let s = 0; for (const [k, v] of p.e) { s += k + v; } return s; }", true,
       false},
      {"function Foo(p) { let x = p.a; const f = () => { x = 1; }; f(); return x; }", false, true},
  };
  // Recounts the finished tree independently of the build, giving the value that the build's own
  // notes must equal.
  struct Finder : ReactiveFunctionVisitor<Finder> {
    using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
    uint64_t kinds = 0;
    bool labels = false;
    ReactiveStatus visit_terminal(ReactiveTerminalStatement& statement) {
      // A label can show up as a statement's label or as a label terminal, and either one counts.
      labels = labels || statement.label.has_value() ||
               std::holds_alternative<ReactiveLabelTerminal>(statement.terminal);
      // Goes on into the statement's children; without this call, values and labels inside
      // branches and loops would be missed.
      return traverse_terminal(statement);
    }
    ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
      if (const InstructionValue* hir = value.instruction()) {
        // One bit per alternative of the value variant. The masks further down are made from
        // `InstructionValueKind`, so its enumerators have to follow the order of the variant.
        kinds |= uint64_t{1} << hir->index();
        return std::nullopt;
      }
      // A compound value such as a sequence or a ternary has no HIR instruction of its own and
      // sets no bit; the base visitor leads on to the values inside it.
      return ReactiveFunctionVisitor::visit_value(id, value);
    }
  };
  uint32_t labelled = 0;
  const uint64_t destructure = uint64_t{1} << uint32_t(InstructionValueKind::Destructure);
  const uint64_t context = uint64_t{1} << uint32_t(InstructionValueKind::DeclareContext) |
                           uint64_t{1} << uint32_t(InstructionValueKind::StoreContext);
  for (const Case& c : cases) {
    // A fatal assertion in the callback leaves just the callback, and the callback may not run at
    // all. This flag is set on its last line, so both cases fail the check after the call.
    bool checked = false;
    const bool reached = hir_testing::run_pipeline_to_reactive_function(
        c.source,
        [&](ReactiveFunction& fn, Environment& env) {
          Finder finder(env);
          ASSERT_FALSE(finder.visit_block(fn.body).has_value());
          // Exact equality, so a kind noted without being in the tree fails just as a missed one
          // does.
          EXPECT_EQ(fn.value_kinds, finder.kinds) << c.source;
          EXPECT_EQ((finder.kinds & destructure) != 0, c.destructure) << c.source;
          EXPECT_EQ((finder.kinds & context) != 0, c.context) << c.source;
          EXPECT_EQ(may_hold(fn, InstructionValueKind::Destructure), c.destructure) << c.source;
          // The same for labels, which the pruning of unused labels skips a
          // tree without.
          EXPECT_EQ(fn.may_hold_labels, finder.labels) << c.source;
          labelled += finder.labels ? 1 : 0;
          checked = true;
        },
        compile_all());
    EXPECT_TRUE(reached && checked) << c.source;
  }
  // Both kinds of tree were met.
  EXPECT_GT(labelled, 0u);
  // With the check above, this requires some sources with labels and some without. Otherwise a
  // flag stuck at one value could pass the comparison in the loop.
  EXPECT_LT(labelled, std::size(cases));
  // A tree not made by the build may hold anything.
  EXPECT_TRUE(may_hold(ReactiveFunction{}, InstructionValueKind::Destructure));
  // A default tree answers yes to both questions, so a pass run on it does its work and does not
  // skip it.
  EXPECT_TRUE(ReactiveFunction{}.may_hold_labels);
}

TEST(BuildReactiveFunctionTest, MalformedGraphsFailWithTheirTexts) {
  const std::vector<FailureCase> cases = {
      {"a block reached twice",
       [](HirFixture& fx) {
         // Both branches of the `if` enter `shared`. The first walk emits it, and the second finds
         // it already emitted. `spare` is reached by nothing and merely takes an id, which makes
         // `shared` bb3.
         FunctionBuilder f = fx.function();
         const BlockId entry = f.block(), spare = f.block(), done = f.block(), shared = f.block();
         f.terminate(entry, IfTerminal{fx.temp(), shared, shared, done});
         f.terminate(spare, UnreachableTerminal{});
         f.terminate(shared, GotoTerminal{done, GotoVariant::Break});
         f.terminate(done, ReturnTerminal{fx.temp()});
         return f.finish();
       },
       "Block bb3 was already emitted"},
      {"a goto to a scope's fallthrough from an if inside the scope",
       [](HirFixture& fx) {
         // While `then` is built, the innermost target is `join`, the block after the `if`, so its
         // jump to `done` would need an explicit break out of the scope. The same jump from `join`
         // is fine, because there `done` is innermost.
         FunctionBuilder f = fx.function();
         const BlockId entry = f.block(), body = f.block(), then = f.block(), join = f.block(),
                       done = f.block();
         f.terminate(entry, ScopeTerminal{body, done, fx.scope(1, 4)});
         f.terminate(body, IfTerminal{fx.temp(), then, join, join});
         f.terminate(then, GotoTerminal{done, GotoVariant::Break});
         f.terminate(join, GotoTerminal{done, GotoVariant::Break});
         f.terminate(done, ReturnTerminal{fx.temp()});
         return f.finish();
       },
       "Expected reactive scope to implicitly break to fallthrough"},
      {"a break with no target",
       [](HirFixture& fx) {
         // Nothing has been scheduled when the entry block is walked, so the lookup for `done`
         // finds no target, even though the block exists.
         FunctionBuilder f = fx.function();
         const BlockId entry = f.block(), done = f.block();
         f.terminate(entry, GotoTerminal{done, GotoVariant::Break});
         f.terminate(done, ReturnTerminal{fx.temp()});
         return f.finish();
       },
       "Expected a break target for bb1"},
      {"a continue with no loop",
       [](HirFixture& fx) {
         FunctionBuilder f = fx.function();
         const BlockId entry = f.block(), done = f.block();
         f.terminate(entry, GotoTerminal{done, GotoVariant::Continue});
         f.terminate(done, ReturnTerminal{fx.temp()});
         return f.finish();
       },
       "Expected continue target to be scheduled for bb1"},
      {"a logical whose test block ends in a goto",
       [](HirFixture& fx) {
         // A logical needs a branch at the end of its test block to tell its two sides apart; the
         // block here holds a value but goes straight on.
         FunctionBuilder f = fx.function();
         const BlockId entry = f.block(), test = f.block(), done = f.block();
         f.terminate(entry, LogicalTerminal{0, test, done});
         f.push(test, Primitive{1.0});
         f.terminate(test, GotoTerminal{done, GotoVariant::Break});
         f.terminate(done, ReturnTerminal{fx.temp()});
         return f.finish();
       },
       "Expected a branch terminal for logical test block, got Discriminant(3)"},
      {"an empty value block ending in a goto",
       [](HirFixture& fx) {
         // A value block that ends in a goto takes its result from its last instruction, and this
         // loop test has none.
         FunctionBuilder f = fx.function();
         const BlockId entry = f.block(), test = f.block(), body = f.block(), done = f.block();
         f.terminate(entry, WhileTerminal{test, body, done});
         f.terminate(test, GotoTerminal{done, GotoVariant::Break});
         f.terminate(body, GotoTerminal{test, GotoVariant::Continue});
         f.terminate(done, ReturnTerminal{fx.temp()});
         return f.finish();
       },
       "Unexpected empty block with `goto` terminal"},
      {"a label inside a value block",
       [](HirFixture& fx) {
         FunctionBuilder f = fx.function();
         const BlockId entry = f.block(), test = f.block(), inner = f.block(), done = f.block();
         f.terminate(entry, TernaryTerminal{test, done});
         f.terminate(test, LabelTerminal{inner, done});
         f.terminate(inner, GotoTerminal{done, GotoVariant::Break});
         f.terminate(done, ReturnTerminal{fx.temp()});
         return f.finish();
       },
       "Support labeled statements combined with value blocks is not yet implemented"},
      {"a value walk that reaches its own fallthrough",
       [](HirFixture& fx) {
         // Both edges of the branch lead to `done`, the block after the ternary, so the walk for
         // an arm starts at the place where it ought to have ended.
         FunctionBuilder f = fx.function();
         const BlockId entry = f.block(), test = f.block(), done = f.block();
         f.terminate(entry, TernaryTerminal{test, done});
         f.terminate(test, BranchTerminal{fx.temp(), done, done, done});
         f.terminate(done, ReturnTerminal{fx.temp()});
         return f.finish();
       },
       "Did not expect to reach the fallthrough of a value block (bb2)"},
      {"a loop whose body is its fallthrough",
       [](HirFixture& fx) {
         // The loop's body has the same id as the block the loop leaves to, so the body counts as
         // scheduled before it can be built.
         FunctionBuilder f = fx.function();
         const BlockId entry = f.block(), test = f.block(), done = f.block();
         f.terminate(entry, WhileTerminal{test, done, done});
         f.terminate(test, BranchTerminal{f.push(test, Primitive{true}), done, done, done});
         f.terminate(done, ReturnTerminal{fx.temp()});
         return f.finish();
       },
       "Unexpected 'while' where the loop is already scheduled"},
  };
  for (const FailureCase& c : cases) {
    // A new one for each case, because a build uses up the fixture's tables and each case expects
    // its block ids to start from zero.
    Built b;
    HIRFunction fn = c.make(b.fx);
    auto result = b.build(fn);
    EXPECT_EQ(failure_of(result), c.message) << c.what;
    if (const auto* d = std::get_if<NuvDiagnostic>(&result)) {
      const bool todo = std::string_view(c.message).starts_with("Support");
      EXPECT_TRUE(has_category(*d, todo ? ErrorCategory::Todo : ErrorCategory::Invariant))
          << c.what;
    }
  }
}

// Counts the `If` statements of a tree, however deep.
struct CountIfs : ReactiveFunctionVisitor<CountIfs> {
  using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
  size_t count = 0;
  // Counts the statement first and then descends, so an `if` nested in another one is counted as
  // well.
  ReactiveStatus visit_terminal(ReactiveTerminalStatement& statement) {
    if (statement.kind() == ReactiveTerminalKind::If) ++count;
    return traverse_terminal(statement);
  }
};

TEST(BuildReactiveFunctionTest, DeepNestingStaysOnTheStack) {
  // Ifs nested 20,000 deep, each leaving to its own join block: the build
  // and the label passes move to fresh stack segments instead of
  // overflowing.
  constexpr uint32_t kDepth = 20000;
  Built b;
  FunctionBuilder f = b.fx.function();
  std::vector<BlockId> levels, joins;
  // One level more than there are joins: the extra one is the innermost block, which holds a
  // constant and no `if`.
  for (uint32_t k = 0; k <= kDepth; ++k) levels.push_back(f.block());
  for (uint32_t k = 0; k < kDepth; ++k) joins.push_back(f.block());
  const Place test = b.fx.named("a");
  for (uint32_t k = 0; k < kDepth; ++k) {
    // The alternate is the join itself, so each `if` has one branch and the nesting grows through
    // the consequents alone.
    f.terminate(levels[k], IfTerminal{test, levels[k + 1], joins[k], joins[k]});
    if (k == 0) {
      f.terminate(joins[k], ReturnTerminal{test});
    } else {
      // Each join jumps to the join of the `if` around it, as nested source would, until
      // `joins[0]` returns. With a depth of 3 the way out is level 3, join 2, join 1, join 0.
      f.terminate(joins[k], GotoTerminal{joins[k - 1], GotoVariant::Break});
    }
  }
  f.push(levels[kDepth], Primitive{1.0});
  f.terminate(levels[kDepth], GotoTerminal{joins[kDepth - 1], GotoVariant::Break});
  HIRFunction fn = f.finish();
  auto result = b.build(fn);
  ASSERT_TRUE(std::holds_alternative<ReactiveFunction>(result)) << failure_of(result);
  ReactiveFunction& tree = std::get<ReactiveFunction>(result);
  // Each of these calls gets the tree at its full depth, as does the count after them, so the
  // depth is tried on every walk and not just on the build. The count of 20,000 shows that no `if`
  // was lost on the way.
  assert_well_formed_break_targets(tree);
  EXPECT_FALSE(prune_unused_labels(tree, b.env).has_value());
  renumber_block_labels(tree, b.env);
  CountIfs count(b.env);
  EXPECT_FALSE(count.visit_block(tree.body).has_value());
  EXPECT_EQ(count.count, size_t(kDepth));
}

}  // namespace
}  // namespace nuv::vavuv
