/*
 * Tests the three label passes two ways: source text run through the pipeline up to a named pass
 * and compared as printed text, and small trees built by hand and given to one pass directly. The
 * hand-built trees come from one fixture that owns the allocator, the environment and a fixed
 * stock of block ids, so a test can pick label numbers freely below that stock. Results are read
 * back from the printed tree, from the scope table, from the statements left in the body, or from
 * the text of an internal error.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/reactive_printer.h"

namespace nuv::vavuv {
namespace {

using Kind = ReactiveTerminalTargetKind;

// Runs the pipeline on `source` up to the pass named by `row` and returns the reactive tree as
// text. A row that is not reached is reported with its source but does not stop the test, so the
// caller's comparison still runs on whatever text came back.
std::string reactive_at(std::string_view source, std::string_view row) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  const hir_testing::PipelineRun run = hir_testing::run_pipeline_until(source, row, {}, options);
  EXPECT_TRUE(run.reached) << source;
  return run.reactive;
}

TEST(LabelPassesTest, UnusedLabelsDissolveOrBecomeImplicit) {
  struct Case {
    const char* what;
    const char* source;
    const char* row;
    const char* tree;
  };
  // Each tree is compared as a whole string, so the raw literal starts right after its parenthesis
  // and ends with the newline that follows the last statement. The first three cases stop at the
  // pruning and still show the ids the earlier passes gave; the last one stops after the
  // renumbering and shows labels from bb0 up.
  const std::vector<Case> cases = {
      {"nested labels that no labelled break uses: the HIR fuses the inner one, the outer "
       "dissolves and its break keeps its target",
       "function Foo(a) { a: { b: { a(); } } return 1; }", "prune_unused_labels",
       R"(function Foo(<unknown> a$6{reactive})
[2] mutate? $7{reactive} = LoadLocal read a$6{reactive}
Scope @0 {
  [4] mutate? $8_@0[3:6]{reactive} = CallExpression read $7{reactive}()
}
[6] Break bb1 (Implicit)
[7] mutate? $9 = Primitive 1
[8] Return freeze $9
)"},
      {"a label used by a labelled break stays; the unused if label becomes implicit",
       "function Foo(x) { a: { if (x) break a; x(); } return 1; }", "prune_unused_labels",
       R"(function Foo(<unknown> x$7{reactive})
bb1: [1] Label {
  [2] mutate? $8{reactive} = LoadLocal read x$7{reactive}
  bb3 (implicit): [3] If read $8{reactive} {
    [4] Break bb1 (Labeled)
  }
  [5] mutate? $9{reactive} = LoadLocal read x$7{reactive}
  Scope @0 {
    [7] mutate? $10_@0[6:9]{reactive} = CallExpression read $9{reactive}()
  }
  [9] Break bb1 (Implicit)
}
[10] mutate? $11 = Primitive 1
[11] Return freeze $11
)"},
      {"a loop whose label only unlabelled continues use keeps the loop, its label implicit",
       "function Foo(a) { for (;;) { if (a) continue; a(); } }", "prune_unused_labels",
       R"(function Foo(<unknown> a$8{reactive})
bb2 (implicit): [1] For (Sequence[2] { [2] mutate? $9 = Primitive undefined; Primitive undefined }; Primitive true; ) {
  [6] mutate? $12{reactive} = LoadLocal read a$8{reactive}
  bb5 (implicit): [7] If read $12{reactive} {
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
      {"renumbering: the explicit label first, then the implicit one and the targets",
       "function Foo(x) { outer: for (const a of x) { while (a) { continue outer; } } return 1; }",
       "renumber_block_labels",
       R"(function Foo(<unknown> x$10{reactive})
[1] mutate? $11{reactive} = LoadLocal read x$10{reactive}
PrunedScope @0 {
  bb0: [3] ForOf (Sequence[4] { [4] mutate? $13_@0[2:15]{reactive} = GetIterator read $11{reactive}; Primitive undefined }; Sequence[7] { [6] mutate? $14{reactive} = IteratorNext mutate? $13_@0[2:15]{reactive}, read $11{reactive}; [7] _ = StoreLocal Const mutate? a$15{reactive} = read $14{reactive}; Primitive undefined }) {
    bb1 (implicit): [9] While (LoadLocal read a$15{reactive}) {
      [12] Continue bb0 (Labeled)
    }
    [13] Continue bb0 (Implicit)
  }
}
[15] mutate? $18 = Primitive 1
[16] Return freeze $18
)"},
  };
  for (const Case& c : cases) EXPECT_EQ(reactive_at(c.source, c.row), c.tree) << c.what;
}

// Hand-built trees for the label passes.
struct Tree {
  // Declared before `env`, which is built with its address: members are constructed in this order
  // and destroyed in the reverse one.
  Allocator allocator;
  Environment env = Environment::new_(&allocator, {});

  Tree() {
    // Hands out ids 0 to 19, so the renumbering accepts labels below 20. A test that uses a higher
    // number in `bb` gets the out-of-bounds internal error.
    for (int i = 0; i < 20; ++i) env.next_block_id();
  }
  static BlockId bb(uint32_t n) { return BlockId::from_usize(n); }
  static InstructionId id(uint32_t n) { return InstructionId::from_usize(n); }

  ReactiveBlock block() { return ReactiveBlock(allocator); }
  ReactiveStatement terminal(ReactiveTerminal t, std::optional<ReactiveLabel> label = {}) {
    return make_terminal_statement(ReactiveTerminalStatement{t, label, Span(0, 0)}, allocator);
  }
  // A break with instruction id 1, printed as [1]; loops carry id 2, printed as [2]. `kind`
  // decides whether the pruning counts the jump as a use: only `Labeled` does.
  ReactiveStatement jump(uint32_t target, Kind kind) {
    return terminal(ReactiveBreakTerminal{bb(target), id(1), kind});
  }
  ReactiveStatement loop(uint32_t label, bool implicit, ReactiveBlock body) {
    return terminal(ReactiveWhileTerminal{std::nullopt, box_value(ReactiveValue{Debugger{}}, allocator), body, id(2)},
                    ReactiveLabel{bb(label), implicit});
  }
  // Builds a function without a name or parameters, printed as `function <anonymous>()`.
  ReactiveFunction function(std::initializer_list<ReactiveStatement> statements) {
    ReactiveFunction fn;
    fn.body = block();
    for (const ReactiveStatement& s : statements) fn.body.push(s);
    return fn;
  }
  std::string print(const ReactiveFunction& fn) {
    return hir_testing::print_reactive_function(fn, env.tables);
  }
};

TEST(LabelPassesTest, RenumberingFollowsTheOrderLabelsAppearIn) {
  Tree t;
  // A scope with an early return, then a loop whose label a labelled break
  // uses: the early-return label is met first and gets 0.
  ReactiveScope scope;
  scope.early_return_value =
      ReactiveScopeEarlyReturnValue{IdentifierId::from_usize(0), std::nullopt, Tree::bb(12)};
  // The early-return label lives in this table entry and not in the tree, so its new number has to
  // be read from the table; the printed scope does not show it.
  const ReactiveScopeId scope_id = t.env.tables.scopes.push(scope);
  ReactiveBlock inner = t.block();
  inner.push(t.jump(9, Kind::Labeled));
  ReactiveBlock outer = t.block();
  outer.push(t.loop(7, /*implicit=*/true, inner));
  ReactiveFunction fn = t.function({
      make_scope_statement(t.block(), scope_id, t.allocator),
      t.loop(9, false, outer),
      t.loop(15, false, t.block()),
  });
  renumber_block_labels(fn, t.env);
  // 12 -> 0 and 9 -> 1 by the collection; 15 -> 2 is the next explicit
  // label; the implicit 7, between them, is numbered by the rewrite: 3.
  EXPECT_EQ(t.env.tables.scopes[scope_id].early_return_value->label, Tree::bb(0));
  // The break's target is a slot of its own, mapped through the same table as the labels: 9
  // already stands for 1, so the break inside the implicit loop follows its label to bb1.
  EXPECT_EQ(t.print(fn), R"(function <anonymous>()
Scope @0 {
}
bb1: [2] While (Debugger) {
  bb3 (implicit): [2] While (Debugger) {
    [1] Break bb1 (Labeled)
  }
}
bb2: [2] While (Debugger) {
}
)");
}

// Only explicit labels are collected for numbering, so 11 becomes 0 and 8 becomes 1 first. The
// rewrite then meets the slots 11, 5, 8 and gives 5 the next free number, 2.
TEST(LabelPassesTest, AnImplicitLabelBetweenTwoExplicitOnesIsNumberedAfterThem) {
  Tree t;
  ReactiveFunction fn = t.function({
      t.loop(11, false, t.block()),
      t.loop(5, true, t.block()),
      t.loop(8, false, t.block()),
  });
  renumber_block_labels(fn, t.env);
  EXPECT_EQ(t.print(fn), R"(function <anonymous>()
bb0: [2] While (Debugger) {
}
bb2 (implicit): [2] While (Debugger) {
}
bb1: [2] While (Debugger) {
}
)");
}

// Several labels nothing jumps to dissolve in one block, each in its
// place, around a loop whose label a break inside it uses; an empty one
// leaves nothing.
TEST(LabelPassesTest, UnusedLabelsOfOneBlockDissolveInPlace) {
  Tree t;
  auto statement = [&](uint32_t n) {
    return make_instruction_statement(
        ReactiveInstruction{std::nullopt, std::nullopt, ReactiveValue{Debugger{}}, Tree::id(n)});
  };
  // The label statement's own id is 90 plus its block number (93, 95, 96), apart from the ids 11
  // to 14 of the instructions, so a label left standing could not pass for one of them.
  auto label = [&](uint32_t block, std::initializer_list<uint32_t> ids) {
    ReactiveBlock body = t.block();
    for (uint32_t n : ids) body.push(statement(n));
    return t.terminal(ReactiveLabelTerminal{std::nullopt, body, Tree::id(90 + block)},
                      ReactiveLabel{Tree::bb(block), false});
  };
  ReactiveBlock loop_body = t.block();
  // This labelled break is visited before the loop's own label is judged, which is what keeps
  // label 4 explicit.
  loop_body.push(t.jump(4, Kind::Labeled));
  ReactiveFunction fn = t.function({label(3, {11, 12}), t.loop(4, false, loop_body),
                                    label(5, {13}), label(6, {}), statement(14)});
  ASSERT_FALSE(prune_unused_labels(fn, t.env).has_value());
  std::vector<std::string> kinds;
  // Describes each statement left at the top level: an instruction by its id, a terminal by
  // whether it is a loop and has an explicit label. Only these two kinds occur here, so whatever
  // is not an instruction is read as a terminal.
  for (ReactiveStatement& s : fn.body) {
    if (ReactiveInstruction* i = s.instruction()) {
      kinds.push_back(std::to_string(i->id.index()));
    } else {
      const ReactiveTerminalStatement& terminal = *s.terminal();
      const bool labelled = terminal.label && !terminal.label->implicit;
      const bool loop = terminal.kind() == ReactiveTerminalKind::While;
      kinds.push_back(labelled ? (loop ? "labelled loop" : "labelled other")
                               : (loop ? "loop" : "other"));
    }
  }
  // Label 3 leaves 11 and 12, label 5 leaves 13, and the empty label 6 leaves nothing between 13
  // and 14.
  const std::vector<std::string> expected = {"11", "12", "labelled loop", "13", "14"};
  EXPECT_EQ(kinds, expected);
}

TEST(LabelPassesTest, RenumberingAFunctionWithoutLabelsChangesNothing) {
  Tree t;
  // The return needs a value to read; a fresh unnamed identifier is enough, since neither pass
  // looks at it.
  const Place value{t.env.new_identifier(), Effect::Read, false, std::nullopt};
  ReactiveFunction fn = t.function({t.terminal(ReactiveReturnTerminal{value, Tree::id(3)})});
  const std::string before = t.print(fn);
  renumber_block_labels(fn, t.env);
  EXPECT_FALSE(prune_unused_labels(fn, t.env).has_value());
  EXPECT_EQ(t.print(fn), before);
}

TEST(LabelPassesTest, ABlockIdPastTheFunctionsBlocksIsAnInternalError) {
  Tree t;
  // Block id 40 is past the 20 ids the fixture handed out. Being explicit, the label is looked up
  // while the order is numbered, before any slot is rewritten.
  ReactiveFunction fn = t.function({t.loop(40, false, t.block())});
  EXPECT_NE(internal_error_text([&] { renumber_block_labels(fn, t.env); }), kNoInternalError);
}

TEST(LabelPassesTest, BreakTargetsAtTopLevelMustNameALabelMetBefore) {
  struct Case {
    const char* what;
    // A builder and not a finished function, because the tree's blocks use the allocator of the
    // `Tree` made for each case in the loop below.
    std::function<ReactiveFunction(Tree&)> make;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a break after the label it names",
       [](Tree& t) {
         // The jump's kind plays no part in this check: an implicit break passes because loop 3
         // was recorded before it.
         return t.function({t.loop(3, false, t.block()), t.jump(3, Kind::Implicit)});
       },
       kNoInternalError},
      {"a break before the label it names",
       [](Tree& t) {
         // The same two statements the other way round: the labels seen so far are still empty
         // when the break is met.
         return t.function({t.jump(3, Kind::Labeled), t.loop(3, false, t.block())});
       },
       "Unexpected break/continue to invalid label: BlockId(3)"},
      {"a break in a scope block is examined",
       [](Tree& t) {
         ReactiveBlock inside = t.block();
         inside.push(t.jump(6, Kind::Implicit));
         // No record is pushed for scope 0. The check runs without an environment and takes the
         // block from the statement itself.
         return t.function(
             {make_scope_statement(inside, ReactiveScopeId::from_usize(0), t.allocator)});
       },
       "Unexpected break/continue to invalid label: BlockId(6)"},
      {"a break inside a loop body is not examined",
       [](Tree& t) {
         ReactiveBlock body = t.block();
         // No label 17 exists in this tree, so the case would fail if the walk went into the
         // loop's body.
         body.push(t.jump(17, Kind::Labeled));
         return t.function({t.loop(3, false, body)});
       },
       kNoInternalError},
  };
  for (const Case& c : cases) {
    Tree t;
    ReactiveFunction fn = c.make(t);
    // The text must match exactly, and `kNoInternalError` stands for a check that passed.
    EXPECT_EQ(internal_error_text([&] { assert_well_formed_break_targets(fn); }), c.error)
        << c.what;
  }
}

}  // namespace
}  // namespace nuv::vavuv
