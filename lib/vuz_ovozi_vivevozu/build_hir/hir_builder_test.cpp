/*
 * Drives the HIR builder by hand and checks both the control-flow graph it makes and the clean-up
 * passes that run on it afterwards. A test reserves block ids, ends the current block with a
 * terminal while naming the block to open next, and so lays down a small graph with no statement
 * lowering involved. The fixture then turns the completed blocks into an HIR, which the ordering,
 * numbering, predecessor and repair functions work on. Instructions live in the builder's own list
 * and blocks hold indices into it, so the builder has to outlive the body wherever instructions
 * are read. Ordering comes before the repairs, because a repair mends terminals that still name
 * blocks the ordering dropped.
 */
#include "vuz_ovozi_vivevozu/build_hir/hir_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"
#include "vuz_ovozi_vivevozu/testing/lowering_fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::LoweringFixture;

// Leaves the terminal's id at its default; a test that cares about the id sets it afterwards, as
// the ones checking that a rewritten terminal keeps its id do.
Terminal terminal_of(TerminalData data, OptSpan loc = std::nullopt) {
  Terminal t;
  t.data = std::move(data);
  t.loc = loc;
  return t;
}

// A builder over an empty program, driven by hand.
struct BuilderFixture {
  // Members initialise in declaration order and each builds on those above it: the context takes
  // the program and the references, the scope comes from the parsed arrow function, and the
  // builder takes the context and the scope. Reordering them would hand out uninitialised objects.
  LoweringFixture program{"const C = () => 0;"};
  References references;
  LoweringContext cx{program.env, program.info, references};
  ScopeId scope = program.function_node().arrow->scope_id;
  HIRBuilder b{cx, BuilderSeeds{}, scope, scope};

  // Each call makes a new identifier through the fixture's builder, so two calls never give the
  // same place.
  Place temporary() { return Place{b.make_temporary(std::nullopt), Effect::Unknown, false, {}}; }
  // The value serves as a tag that tells instructions apart for a reader; the result goes to a new
  // temporary. Inside a try this call also ends the current block, as
  // InstructionsInsideTryEndInMaybeThrow shows.
  void push_primitive(double value) {
    b.push_instruction(temporary(), Primitive{value, std::nullopt}, std::nullopt);
  }
  // Wrapped in Lowered because the scope functions take a body callback that may fail, and this is
  // what such a body returns.
  Lowered<Terminal> goto_(BlockId target) { return terminal_of(GotoTerminal{target}); }
  Place undefined_place() { return temporary(); }
  // The returned place is a new temporary that no instruction writes. That is enough here, since
  // the tests look at blocks, edges and ids and not at the returned value.
  Terminal ret() { return terminal_of(ReturnTerminal{undefined_place()}); }

  // The body as the lowering leaves it, before the clean-up.
  HIR body() {
    // Moves the blocks out and empties the completed list, so completed_block lookups and edits to
    // finished blocks must come before this call. Blocks enter the map in completion order, which
    // need not be the order a clean-up pass gives. The instructions stay behind in b.instructions.
    HIR hir;
    hir.entry = b.entry;
    for (BasicBlock& block : b.completed) hir.blocks.insert(block.id, std::move(block));
    b.completed.clear();
    return hir;
  }
};

// Reads the ids in the map's iteration order, so comparing two results checks the sequence of
// blocks as well as which blocks are present.
std::vector<uint32_t> order(const BlockMap& blocks) {
  std::vector<uint32_t> out;
  for (const auto& entry : blocks) out.push_back(entry.key.index());
  return out;
}

// Lookups search from the innermost scope outwards, so the scopes are pushed directly, outermost
// first, to set up a nesting with one target of each sort. The five distinct block ids make a
// wrong match visible.
TEST(HirBuilder, BreakAndContinueTargets) {
  BuilderFixture fx;
  HIRBuilder& b = fx.b;
  const BlockId loop_continue = b.reserve_block(), loop_break = b.reserve_block();
  const BlockId label_break = b.reserve_block(), switch_break = b.reserve_block();
  const BlockId outer_break = b.reserve_block();
  // std::get throws when the result holds the other alternative, so an unexpected diagnostic, or
  // an unexpected target in the lambda below, fails the test instead of passing unnoticed.
  auto target = [](const Lowered<BlockId>& r) { return std::get<BlockId>(r).index(); };
  auto message = [](const Lowered<BlockId>& r) {
    return std::string(std::get<NuvDiagnostic>(r).message());
  };

  // With no scope on the stack both lookups return a diagnostic as their value; they do not raise
  // an internal error.
  EXPECT_EQ(message(b.lookup_break(std::nullopt)),
            "Expected a loop or switch to be in scope for break");
  EXPECT_EQ(message(b.lookup_continue(std::nullopt)),
            "Expected a loop to be in scope for continue");

  // outer: { for (;;) { inner: { switch (x) { ... } } } }
  b.scopes.push_back({BuilderScopeKind::Label, "outer", BlockId{}, outer_break});
  // The Loop entry is the one with a real continue target. Label and Switch entries carry a
  // default BlockId in that position, so a lookup must judge by the kind of scope before it uses
  // the field.
  b.scopes.push_back({BuilderScopeKind::Loop, std::nullopt, loop_continue, loop_break});
  b.scopes.push_back({BuilderScopeKind::Label, "inner", BlockId{}, label_break});
  b.scopes.push_back({BuilderScopeKind::Switch, "sw", BlockId{}, switch_break});
  // The switch and the inner label lie above the loop on the stack, and an unlabelled continue
  // passes over both. An unlabelled break stops at the switch instead.
  EXPECT_EQ(target(b.lookup_continue(std::nullopt)), loop_continue.index());
  EXPECT_EQ(target(b.lookup_break(std::nullopt)), switch_break.index());
  EXPECT_EQ(target(b.lookup_break("sw")), switch_break.index());
  EXPECT_EQ(target(b.lookup_break("outer")), outer_break.index());
  // A label that exists but does not name a loop gets its own message, while the unknown label
  // further down gives the same message as having no loop at all.
  const Lowered<BlockId> to_label = b.lookup_continue("inner");
  EXPECT_EQ(message(to_label), "Continue may only refer to a labeled loop");
  EXPECT_TRUE(has_category(std::get<NuvDiagnostic>(to_label), ErrorCategory::Invariant));
  EXPECT_EQ(message(b.lookup_continue("missing")), "Expected a loop to be in scope for continue");
  b.scopes.pop_back();
  // Without the switch, an unlabelled break skips the label to the loop.
  EXPECT_EQ(target(b.lookup_break(std::nullopt)), loop_break.index());
}

TEST(HirBuilder, ScopesArePoppedAndChecked) {
  BuilderFixture fx;
  HIRBuilder& b = fx.b;
  const BlockId cont = b.reserve_block(), done = b.reserve_block();
  // The scope is on the stack while the callback runs, which is why the label resolves inside it,
  // and it is gone once the call returns. The goto the callback returns ends a block of its own,
  // and the call yields that block's id.
  Lowered<BlockId> body = b.loop_scope("l", cont, done, [&] {
    EXPECT_EQ(std::get<BlockId>(b.lookup_continue("l")), cont);
    return fx.goto_(cont);
  });
  ASSERT_FALSE(failed(body));
  EXPECT_TRUE(b.scopes.empty());
  EXPECT_NE(b.completed_block(std::get<BlockId>(body)), nullptr);

  // A body that leaves another kind of scope on top.
  Lowered<BlockId> mismatched = b.loop_scope(std::nullopt, cont, done, [&] {
    // The extra Label hides the Loop entry, so the check after the body finds the wrong kind on
    // top. This mismatch comes back as a failed result that the caller can pass on.
    b.scopes.push_back({BuilderScopeKind::Label, "x", BlockId{}, done});
    return fx.goto_(cont);
  });
  ASSERT_TRUE(failed(mismatched));
  EXPECT_EQ(std::get<NuvDiagnostic>(mismatched).message(),
            "Mismatched loop scope: expected Loop, got other");

  // Drops whatever the mismatched call left behind. The next case needs the switch's own entry to
  // be the sole one, so that popping it in the body leaves the stack empty.
  b.scopes.clear();
  EXPECT_EQ(internal_error_text([&] {
              (void)b.switch_scope(std::nullopt, done, [&] {
                // Removes the entry that switch_scope pushed itself. With nothing left to compare
                // against, the failure is raised as an internal error, unlike the wrong kind
                // above, which is returned as a diagnostic.
                b.scopes.pop_back();
                return fx.goto_(done);
              });
            }),
            "Mismatched switch scope: stack empty");
}

// A block completed again keeps its place among the completed blocks and
// holds what the second completion gave it; blocks never completed, and ids
// from before the builder's entry, are not found.
TEST(HirBuilder, BlockCompletedAgainIsReplacedInPlace) {
  BuilderFixture fx;
  HIRBuilder& b = fx.b;
  const BlockId second = b.reserve_block(), third = b.reserve_block(), never = b.reserve_block();
  // The first completion of the entry holds this one instruction and the second holds two, so the
  // length of 2 checked below proves replacement: appending would give 3, and keeping the old
  // block would give 1.
  fx.push_primitive(1.0);
  b.terminate_with_continuation(terminal_of(GotoTerminal{second}), second, BlockKind::Value);
  b.terminate_with_continuation(fx.ret(), third, BlockKind::Block);
  // Ends the third block and reopens the entry, this time with kind Loop. The two pushes and the
  // completion that follow belong to the entry again.
  b.terminate_with_continuation(fx.ret(), b.entry, BlockKind::Loop);
  fx.push_primitive(2.0);
  fx.push_primitive(3.0);
  b.complete_current(fx.ret());
  std::vector<uint32_t> ids;
  for (const BasicBlock& block : b.completed) ids.push_back(block.id.index());
  // Four completions leave three blocks: the entry keeps its first position and is not moved
  // behind the third.
  EXPECT_EQ(ids, (std::vector<uint32_t>{b.entry.index(), second.index(), third.index()}));
  const BasicBlock* entry = b.completed_block(b.entry);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry, &b.completed.front());
  EXPECT_EQ(entry->kind, BlockKind::Loop);
  EXPECT_EQ(entry->instructions.len(), 2u);
  EXPECT_EQ(entry->terminal.kind(), TerminalKind::Return);
  EXPECT_EQ(b.completed_block(second)->kind, BlockKind::Value);
  EXPECT_EQ(b.completed_block(never), nullptr);
  // Id 0 lies before this builder's entry when the entry has a higher index. If the entry itself
  // is block 0 there is no earlier id to ask for, hence the condition.
  if (b.entry.index() > 0) {
    EXPECT_EQ(b.completed_block(BlockId::from_usize(0)), nullptr);
  }
}

// The position table of the completed blocks is handed from one builder
// to the next of the compilation: the next finds none of the blocks the
// first completed.
TEST(HirBuilder, NextBuilderFindsNoBlocksOfThePreviousOne) {
  BuilderFixture fx;
  {
    // The inner braces end the first builder's life before the second is constructed, so the
    // second starts with whatever the first left in the shared context.
    HIRBuilder first(fx.cx, BuilderSeeds{}, fx.scope, fx.scope);
    // Each pass ends the current block and opens a newly reserved one. Four passes and the final
    // completion make the five blocks asserted below.
    for (int i = 0; i < 4; ++i) {
      first.terminate_with_continuation(fx.ret(), first.reserve_block(), BlockKind::Block);
    }
    first.complete_current(fx.ret());
    ASSERT_EQ(first.completed.size(), 5u);
  }
  HIRBuilder second(fx.cx, BuilderSeeds{}, fx.scope, fx.scope);
  const BlockId next = second.reserve_block(), never = second.reserve_block();
  // A builder's own entry is not found either until it has been completed; reserving or opening a
  // block is not enough.
  EXPECT_EQ(second.completed_block(second.entry), nullptr);
  EXPECT_EQ(second.completed_block(next), nullptr);
  second.terminate_with_continuation(fx.ret(), next, BlockKind::Value);
  second.complete_current(fx.ret());
  ASSERT_EQ(second.completed.size(), 2u);
  // Compares addresses, so the lookup must give the element inside the completed list and not a
  // copy or a stale position.
  EXPECT_EQ(second.completed_block(second.entry), &second.completed[0]);
  EXPECT_EQ(second.completed_block(next), &second.completed[1]);
  EXPECT_EQ(second.completed_block(never), nullptr);
}

// An instruction pushed as parts keeps each part, and its effects are absent
// even where the list's memory last held an instruction that had some.
TEST(HirBuilder, InstructionPushedAsPartsKeepsThemAndHasNoEffects) {
  BuilderFixture fx;
  HIRBuilder& b = fx.b;
  // Effect, reactive flag and location all have definite values here, so a field lost on the way
  // into an instruction shows up in the checks after the loop.
  const Place source{b.make_temporary(std::nullopt), Effect::Read, true, Span(3, 9)};
  struct Case {
    Place lvalue;
    InstructionValue value;
    OptSpan loc;
  };
  // The cases differ in value type, effect, reactive flag and in whether a location is present.
  // Where both the instruction and its value have locations these differ, so mixing them up would
  // be noticed.
  const Case cases[] = {
      {Place{b.make_temporary(std::nullopt), Effect::Freeze, true, Span(1, 2)},
       LoadLocal{source, Span(4, 5)}, Span(6, 7)},
      {Place{b.make_temporary(std::nullopt), Effect::Capture, false, std::nullopt},
       Primitive{std::string_view("text"), std::nullopt}, std::nullopt},
      {Place{b.make_temporary(std::nullopt), Effect::Unknown, true, Span(0, 40)},
       StoreLocal{LValue{source, InstructionKind::Let}, source, Span(8, 30)}, Span(2, 50)},
  };
  for (const Case& c : cases) {
    // Fills the slot at the end of the list with an instruction that has an id, a location in its
    // value and effects, then pops it. The vector keeps its capacity, so the push under test
    // builds its instruction in that same memory.
    Instruction with_effects;
    with_effects.id = InstructionId::from_usize(7);
    with_effects.lvalue = source;
    with_effects.value = Primitive{1.0, Span(1, 1)};
    with_effects.effects = ArenaVec<AliasingEffect>::new_in(b.arena());
    with_effects.effects->push(AliasingEffect{});
    b.instructions.push_back(std::move(with_effects));
    b.instructions.pop_back();

    // The push takes the value by move, and the case's own copy is needed for the comparisons
    // below.
    InstructionValue value = c.value;
    b.push_instruction(c.lvalue, std::move(value), c.loc);
    // The current block records the instruction's position in the builder's list, not the
    // instruction itself.
    ASSERT_EQ(b.current_instructions.back().index(), b.instructions.size() - 1);
    const Instruction& made = b.instructions.back();
    // Id 0 stands until number_instructions hands out the real ones; the 7 planted in this slot
    // must not show through.
    EXPECT_EQ(made.id, InstructionId::from_usize(0));
    EXPECT_EQ(made.lvalue.identifier, c.lvalue.identifier);
    EXPECT_EQ(made.lvalue.effect, c.lvalue.effect);
    EXPECT_EQ(made.lvalue.reactive, c.lvalue.reactive);
    EXPECT_EQ(made.lvalue.loc, c.lvalue.loc);
    // Here index() is the position of the active alternative in the value variant, so this
    // compares the type of the value. The contents are checked after the loop.
    EXPECT_EQ(made.value.index(), c.value.index());
    EXPECT_EQ(value_loc(made.value), value_loc(c.value));
    EXPECT_FALSE(made.effects.has_value());
    EXPECT_EQ(made.loc, c.loc);
  }
  // The planted instructions were popped again, so the last three entries are the three cases in
  // order: size - 3 is the LoadLocal, size - 2 the Primitive and size - 1 the StoreLocal.
  const auto& load = std::get<LoadLocal>(b.instructions[b.instructions.size() - 3].value);
  EXPECT_EQ(load.place.identifier, source.identifier);
  EXPECT_EQ(load.place.effect, Effect::Read);
  EXPECT_TRUE(load.place.reactive);
  const auto& text = std::get<Primitive>(b.instructions[b.instructions.size() - 2].value);
  EXPECT_EQ(std::get<std::string_view>(text.value), "text");
  const auto& store = std::get<StoreLocal>(b.instructions.back().value);
  EXPECT_EQ(store.lvalue.kind, InstructionKind::Let);
  EXPECT_EQ(store.value.loc, source.loc);
}

TEST(HirBuilder, InstructionsInsideTryEndInMaybeThrow) {
  BuilderFixture fx;
  HIRBuilder& b = fx.b;
  const BlockId handler = b.reserve_block(), inner_handler = b.reserve_block();
  // Set to something other than an ordinary block so that the checks below can tell that each
  // block split off inside a try inherits the kind of the one it continues.
  b.current_kind = BlockKind::Value;
  // Within the callback each pushed instruction closes its block with a maybe-throw terminal that
  // names the innermost handler, and work goes on in a new block. The outer three pushes and the
  // inner one therefore give four completed blocks.
  b.enter_try_catch(handler, [&] {
    for (double v : {1.0, 2.0, 3.0}) fx.push_primitive(v);
    b.enter_try_catch(inner_handler, [&] { fx.push_primitive(4.0); });
  });
  fx.push_primitive(5.0);  // outside: no edge
  std::vector<uint32_t> handlers;
  for (const BasicBlock& block : b.completed) {
    const auto& maybe = std::get<MaybeThrowTerminal>(block.terminal.data);
    handlers.push_back(maybe.handler->index());
    EXPECT_EQ(block.instructions.len(), 1u);
    EXPECT_EQ(block.kind, BlockKind::Value);
  }
  EXPECT_EQ(handlers, (std::vector<uint32_t>{handler.index(), handler.index(), handler.index(),
                                             inner_handler.index()}));
  // The four earlier instructions went into completed blocks, so the open block holds just the
  // 5.0.
  EXPECT_EQ(b.current_instructions.size(), 1u);
  EXPECT_EQ(b.current_kind, BlockKind::Value);
}

TEST(CfgCleanup, NumbersInstructionsThenTerminals) {
  BuilderFixture fx;
  for (double v : {1.0, 2.0, 3.0}) fx.push_primitive(v);
  fx.b.complete_current(fx.ret());
  HIR body = fx.body();
  body.blocks = order_blocks_reverse_postorder(body, *fx.program.parsed->arena);
  // Numbering follows the order of the map, so the blocks are put in order first. The new ids are
  // written to the builder's instruction list, because the blocks hold nothing but indices.
  number_instructions(body.blocks, fx.b.instructions);
  mark_predecessors(body);
  const BasicBlock& entry = body.blocks[body.entry];
  std::vector<uint32_t> ids;
  for (const InstructionIndex index : entry.instructions) {
    ids.push_back(fx.b.instructions[index.index()].id.index());
  }
  // Counting starts at 1 and a terminal takes the number after its block's last instruction: three
  // instructions get 1, 2 and 3, and the return gets 4.
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(entry.terminal.id.index(), 4u);
  EXPECT_TRUE(entry.preds.is_empty());
}

// if (t) return; else return; <rest>: the continuation stays as an empty
// unreachable block; what only it led to disappears.
TEST(CfgCleanup, FallthroughOnlyBlocksBecomeUnreachablePlaceholders) {
  BuilderFixture fx;
  HIRBuilder& b = fx.b;
  const Place test = fx.temporary();
  const BlockId consequent = b.reserve_block(), alternate = b.reserve_block();
  const BlockId join = b.reserve_block(), after = b.reserve_block();
  // Both arms return, so the join is named by the If as its fallthrough but no edge enters it. The
  // block called after can be reached from the join alone.
  b.terminate_with_continuation(terminal_of(IfTerminal{test, consequent, alternate, join}),
                                consequent, BlockKind::Block);
  b.terminate_with_continuation(fx.ret(), alternate, BlockKind::Block);
  b.terminate_with_continuation(fx.ret(), join, BlockKind::Block);
  fx.push_primitive(1.0);
  const Span loc{3, 9};
  b.terminate_with_continuation(terminal_of(GotoTerminal{after}, loc), after, BlockKind::Block);
  b.complete_current(fx.ret());
  // Must happen before body() empties the completed list. The number 77 lets the check below show
  // that the placeholder takes over the id of the terminal it replaces, along with its location.
  b.completed_block(join)->terminal.id = InstructionId::from_usize(77);

  HIR body = fx.body();
  Allocator& arena = *fx.program.parsed->arena;
  BlockMap once = order_blocks_reverse_postorder(body, arena);
  // The join is kept because the If still names it, while after is gone: a placeholder leads
  // nowhere, so nothing behind it is kept.
  EXPECT_EQ(order(once), (std::vector<uint32_t>{b.entry.index(), consequent.index(),
                                                alternate.index(), join.index()}));
  const BasicBlock& placeholder = once[join];
  EXPECT_EQ(placeholder.terminal.kind(), TerminalKind::Unreachable);
  EXPECT_EQ(placeholder.terminal.id.index(), 77u);
  EXPECT_EQ(placeholder.terminal.loc, OptSpan(loc));
  EXPECT_TRUE(placeholder.instructions.is_empty());

  // Ordering a body that is already ordered changes nothing: the placeholder is still the If's
  // fallthrough and is kept in the same position.
  HIR again;
  again.entry = body.entry;
  again.blocks = std::move(once);
  const BlockMap twice = order_blocks_reverse_postorder(again, arena);
  EXPECT_EQ(order(twice), order(again.blocks));
}

TEST(CfgCleanup, RepairsTerminalsOfRemovedBlocks) {
  BuilderFixture fx;
  HIRBuilder& b = fx.b;
  Allocator& arena = *fx.program.parsed->arena;
  // do { return } while (test): the test block is unreachable.
  const BlockId loop = b.reserve_block(), test = b.reserve_block(), done = b.reserve_block();
  const Span loc{1, 2};
  // Fields are the loop body, the test and the fallthrough. The id and location are set so that
  // the repaired terminal can be shown to keep both.
  Terminal do_while = terminal_of(DoWhileTerminal{loop, test, done}, loc);
  do_while.id = InstructionId::from_usize(5);
  b.terminate_with_continuation(std::move(do_while), loop, BlockKind::Block);
  // Closes the loop body with a return, which removes the one path to the test block, then opens
  // the test block.
  b.terminate_with_continuation(fx.ret(), test, BlockKind::Loop);
  b.terminate_with_continuation(terminal_of(BranchTerminal{fx.temporary(), loop, done, done}),
                                done, BlockKind::Block);
  b.complete_current(fx.ret());
  HIR body = fx.body();
  body.blocks = order_blocks_reverse_postorder(body, arena);
  EXPECT_FALSE(body.blocks.contains_key(test));
  // Runs after the ordering, when the terminal names a test block the map no longer has. The
  // do-while runs its body once at most, so it becomes a plain jump to that body.
  drop_dead_do_while_tests(body.blocks);
  const Terminal& repaired = body.blocks[body.entry].terminal;
  ASSERT_EQ(repaired.kind(), TerminalKind::Goto);
  EXPECT_EQ(std::get<GotoTerminal>(repaired.data).block, loop);
  EXPECT_EQ(std::get<GotoTerminal>(repaired.data).variant, GotoVariant::Break);
  EXPECT_EQ(repaired.id.index(), 5u);
  EXPECT_EQ(repaired.loc, OptSpan(loc));
}

TEST(CfgCleanup, DropsUnreachableLoopUpdatesAndTryHandlers) {
  BuilderFixture fx;
  HIRBuilder& b = fx.b;
  Allocator& arena = *fx.program.parsed->arena;
  // for (init; test; update) break; then try {} catch {}.
  const BlockId init = b.reserve_block(), test = b.reserve_block(), update = b.reserve_block();
  const BlockId body_block = b.reserve_block(), after = b.reserve_block();
  const BlockId try_block = b.reserve_block(), handler = b.reserve_block(), end = b.reserve_block();
  // Each call gives its terminal to the block opened by the call before it and then opens the
  // block it names. So the entry gets the For, init jumps to test, test branches to the body or
  // after, and update jumps back to test.
  b.terminate_with_continuation(
      terminal_of(ForTerminal{init, test, update, body_block, after}), init, BlockKind::Loop);
  b.terminate_with_continuation(terminal_of(GotoTerminal{test}), test, BlockKind::Loop);
  b.terminate_with_continuation(
      terminal_of(BranchTerminal{fx.temporary(), body_block, after, after}), update,
      BlockKind::Loop);
  b.terminate_with_continuation(terminal_of(GotoTerminal{test}), body_block, BlockKind::Block);
  // The body always breaks, so nothing reaches the update.
  b.terminate_with_continuation(terminal_of(GotoTerminal{after}), after, BlockKind::Block);
  const Span try_loc{4, 8};
  // This terminal ends the block called after. The try block that follows holds no instruction, so
  // it has no maybe-throw edge, and that is what leaves the handler unreachable.
  b.terminate_with_continuation(
      terminal_of(TryTerminal{try_block, std::nullopt, handler, end}, try_loc), try_block,
      BlockKind::Block);
  b.terminate_with_continuation(terminal_of(GotoTerminal{end, GotoVariant::Try}), handler,
                                BlockKind::Catch);
  b.terminate_with_continuation(terminal_of(GotoTerminal{end}), end, BlockKind::Block);
  b.complete_current(fx.ret());

  HIR hir = fx.body();
  hir.blocks = order_blocks_reverse_postorder(hir, arena);
  EXPECT_FALSE(hir.blocks.contains_key(update));
  EXPECT_FALSE(hir.blocks.contains_key(handler));
  // The For terminal stays and loses just its update id, which named a dropped block; its test is
  // still reached through init and is left alone.
  drop_unreachable_loop_updates(hir.blocks);
  const auto& loop = std::get<ForTerminal>(hir.blocks[hir.entry].terminal.data);
  EXPECT_FALSE(loop.update.has_value());
  EXPECT_EQ(loop.test, test);
  // With no handler left the try has nothing to guard, so its terminal turns into a jump to the
  // try block and keeps its location. The end block survives because the try block jumps to it.
  remove_unreachable_try_handlers(hir);
  const Terminal& repaired = hir.blocks[after].terminal;
  ASSERT_EQ(repaired.kind(), TerminalKind::Goto);
  EXPECT_EQ(std::get<GotoTerminal>(repaired.data).block, try_block);
  EXPECT_EQ(repaired.loc, OptSpan(try_loc));
  EXPECT_TRUE(hir.blocks.contains_key(end));
}

// Moving the kept blocks out gives the map a copy gives, and leaves the
// dropped ones where they were.
TEST(CfgCleanup, TakingTheOrderedBlocksMatchesCopyingThem) {
  struct Shape {
    const char* name;
    // A plain function pointer, so the lambdas below capture nothing and reach the builder through
    // the fixture they are given. A new fixture is built for each shape.
    void (*build)(BuilderFixture&);
  };
  const Shape shapes[] = {
      {"straight", [](BuilderFixture& fx) {
         fx.push_primitive(1.0);
         fx.b.complete_current(fx.ret());
       }},
      {"returns on both arms, dead join", [](BuilderFixture& fx) {
         HIRBuilder& b = fx.b;
         const BlockId yes = b.reserve_block(), no = b.reserve_block();
         const BlockId join = b.reserve_block(), after = b.reserve_block();
         b.terminate_with_continuation(terminal_of(IfTerminal{fx.temporary(), yes, no, join}),
                                       yes, BlockKind::Block);
         fx.push_primitive(2.0);
         b.terminate_with_continuation(fx.ret(), no, BlockKind::Block);
         b.terminate_with_continuation(fx.ret(), join, BlockKind::Block);
         fx.push_primitive(3.0);
         b.terminate_with_continuation(terminal_of(GotoTerminal{after}), after, BlockKind::Block);
         fx.push_primitive(4.0);
         b.complete_current(fx.ret());
       }},
      {"loop with a back edge", [](BuilderFixture& fx) {
         HIRBuilder& b = fx.b;
         const BlockId test = b.reserve_block(), body = b.reserve_block();
         const BlockId exit = b.reserve_block();
         b.terminate_with_continuation(terminal_of(WhileTerminal{test, body, exit}), test,
                                       BlockKind::Loop);
         b.terminate_with_continuation(
             terminal_of(BranchTerminal{fx.temporary(), body, exit, exit}), body,
             BlockKind::Block);
         fx.push_primitive(5.0);
         b.terminate_with_continuation(terminal_of(GotoTerminal{test, GotoVariant::Continue}),
                                       exit, BlockKind::Block);
         b.complete_current(fx.ret());
       }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    BuilderFixture fx;
    shape.build(fx);
    HIR body = fx.body();
    Allocator& arena = *fx.program.parsed->arena;
    // The copying form has to run first: the taking form moves blocks out of the body, and there
    // would be nothing whole left to compare against.
    const BlockMap copied = order_blocks_reverse_postorder(body, arena);
    std::vector<std::pair<uint32_t, uint32_t>> before;  // block, instruction count
    for (const auto& entry : body.blocks) {
      before.emplace_back(entry.key.index(), entry.value.instructions.len());
    }
    const BlockMap taken = take_blocks_reverse_postorder(body, arena);
    ASSERT_EQ(order(taken), order(copied));
    for (const auto& entry : copied) {
      const BasicBlock& a = entry.value;
      const BasicBlock& t = taken[entry.key];
      EXPECT_EQ(t.kind, a.kind);
      EXPECT_EQ(t.terminal.kind(), a.terminal.kind());
      EXPECT_EQ(std::vector<InstructionIndex>(t.instructions.begin(), t.instructions.end()),
                std::vector<InstructionIndex>(a.instructions.begin(), a.instructions.end()));
      EXPECT_EQ(std::vector<BlockId>(t.preds.begin(), t.preds.end()),
                std::vector<BlockId>(a.preds.begin(), a.preds.end()));
    }
    // Looks at the blocks the result does not contain, or contains as a placeholder. Their
    // originals must still sit in the source body with all their instructions.
    for (const auto& [block, count] : before) {
      if (taken.contains_key(BlockId::from_usize(block)) &&
          taken[BlockId::from_usize(block)].terminal.kind() != TerminalKind::Unreachable) {
        // This block was moved into the result, so what remains of it in the source is not
        // checked.
        continue;
      }
      EXPECT_EQ(body.blocks[BlockId::from_usize(block)].instructions.len(), count) << block;
    }
  }
}

// Blocks numbered far from zero, as a nested function's are, with terminals
// that name ids below and above them.
TEST(CfgCleanup, PredecessorsOfBlocksNumberedFarFromZero) {
  BuilderFixture fx;
  Allocator& arena = *fx.program.parsed->arena;
  HIR hir;
  auto id = [](uint32_t n) { return BlockId::from_usize(n); };
  auto add = [&](uint32_t n, TerminalData data) {
    BasicBlock block(arena);
    block.id = id(n);
    block.terminal = terminal_of(std::move(data));
    // The first block added becomes the entry, so block 900 has to be added first.
    if (hir.blocks.is_empty()) hir.entry = block.id;
    hir.blocks.insert(block.id, std::move(block));
  };
  add(900, IfTerminal{fx.temporary(), id(901), id(902), id(903)});
  add(901, GotoTerminal{id(903)});
  add(902, GotoTerminal{id(5)});
  add(903, GotoTerminal{id(2000)});
  add(904, GotoTerminal{id(903)});  // unreachable: no edge counts
  mark_predecessors(hir);
  auto preds = [&](uint32_t n) {
    std::vector<uint32_t> out;
    for (const BlockId p : hir.blocks[id(n)].preds) out.push_back(p.index());
    return out;
  };
  EXPECT_EQ(preds(900), std::vector<uint32_t>{});
  EXPECT_EQ(preds(901), std::vector<uint32_t>{900});
  EXPECT_EQ(preds(902), std::vector<uint32_t>{900});
  // Block 900 names 903 as its fallthrough, which is not an edge, so 901 is the one predecessor.
  // The jumps to 5 and 2000 name blocks the map does not have and are passed over.
  EXPECT_EQ(preds(903), std::vector<uint32_t>{901});
  EXPECT_EQ(preds(904), std::vector<uint32_t>{});
}

TEST(CfgCleanup, PredecessorsOnceEachAndMissingBlocks) {
  BuilderFixture fx;
  HIRBuilder& b = fx.b;
  const BlockId join = b.reserve_block();
  // Names join as both branches and as the fallthrough, yet the entry must appear in its
  // predecessors once.
  b.terminate_with_continuation(terminal_of(IfTerminal{fx.temporary(), join, join, join}), join,
                                BlockKind::Block);
  b.complete_current(fx.ret());
  HIR hir = fx.body();
  mark_predecessors(hir);
  EXPECT_EQ(hir.blocks[join].preds.len(), 1u);
  EXPECT_TRUE(hir.blocks[join].preds.contains(hir.entry));
  mark_predecessors(hir);  // recomputed, not accumulated
  EXPECT_EQ(hir.blocks[join].preds.len(), 1u);

  hir.blocks[join].terminal = terminal_of(GotoTerminal{BlockId::from_usize(999)});
  mark_predecessors(hir);  // tolerates the missing block
  // Ordering has to visit the block a jump leads to, so here the missing id is an internal error,
  // although marking predecessors let it pass.
  EXPECT_EQ(internal_error_text([&] {
              (void)order_blocks_reverse_postorder(hir, *fx.program.parsed->arena);
            }),
            "[HIRBuilder] expected block BlockId(999) to exist");
  // A fallthrough past every block's id, reached before the branches.
  hir.blocks[join].terminal = fx.ret();
  hir.blocks[hir.entry].terminal =
      terminal_of(IfTerminal{fx.temporary(), join, join, BlockId::from_usize(998)});
  EXPECT_EQ(internal_error_text([&] {
              (void)order_blocks_reverse_postorder(hir, *fx.program.parsed->arena);
            }),
            "[HIRBuilder] expected block BlockId(998) to exist");
}

TEST(HirBuilder, BindingsAreNamedOncePerSymbolAndUniquely) {
  // Symbol order is C, x, the inner x, x_0, the last x, then y. The declared x_0 collides with a
  // name the inner x was already given, which is the case that forces a second suffix.
  LoweringFixture program{
      "function C() { const x = 1; { const x = 2; x; } { const x_0 = 3; const x = 4; } "
      "const y = x; }"};
  References references;
  LoweringContext cx{program.env, program.info, references};
  const ScopeId scope = program.function_node().function->scope_id;
  HIRBuilder b{cx, BuilderSeeds{}, scope, scope};
  const Scoping& scoping = program.parsed->scoping();
  // The symbols in declaration order, each resolved twice.
  std::vector<std::string> names;
  std::vector<uint32_t> ids;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
      const SymbolId symbol = SymbolId::from_usize(i);
      const std::string_view name = scoping.symbol_name(symbol).as_str();
      // The function's own name is skipped. It is symbol 0 and the only one left out, so symbol i
      // is stored at position i - 1, which the second round relies on.
      if (name == "C") continue;
      Lowered<IdentifierId> id = b.resolve_binding(name, symbol, std::nullopt);
      ASSERT_FALSE(failed(id));
      const Identifier& identifier = program.env.tables.identifiers[std::get<0>(id)];
      if (round == 0) {
        names.push_back(std::string(identifier.name->value));
        ids.push_back(std::get<0>(id).raw());
      } else {
        // Resolving the same symbol again gives the same identifier and takes no further name.
        EXPECT_EQ(std::get<0>(id).raw(), ids[i - 1]) << name;
      }
    }
  }
  // A name taken by another symbol moves on to the first free numbered one.
  EXPECT_EQ(names, (std::vector<std::string>{"x", "x_0", "x_0_0", "x_1", "y"}));
  // Each name has its one owner, in the order they were taken.
  std::vector<std::string> owned;
  for (const auto& [name, symbol] : cx.tables.used_names.entries()) {
    owned.push_back(std::string(name));
    EXPECT_EQ(*cx.tables.used_names.get(name), symbol);
  }
  EXPECT_EQ(owned, names);
  EXPECT_EQ(cx.tables.bindings.len(), 5u);
  // The renamed symbols' references read their new names: the inner `x`
  // is read once, the first `x` keeps its name.
  ASSERT_EQ(program.env.reference_name_overrides.size(), 1u);
  EXPECT_EQ(program.env.reference_name_overrides.begin()->second, "x_0");
}

TEST(HirBuilder, ReservedWords) {
  for (std::string_view word : {"do", "if", "in", "for", "new", "try", "var", "case", "else",
                                "this", "void", "with", "enum", "null", "true", "break", "catch",
                                "throw", "while", "class", "const", "super", "false", "return",
                                "switch", "typeof", "export", "import", "delete", "default",
                                "finally", "extends", "continue", "debugger", "function",
                                "instanceof"}) {
    EXPECT_TRUE(is_reserved_word(word)) << word;
  }
  // let, yield, await and static are reserved in some contexts only and count as free here. The
  // last two check that matching is case-sensitive and needs the whole word, and the empty string
  // must not match either.
  for (std::string_view word : {"let", "yield", "await", "static", "x", "", "instanceOf", "functio"}) {
    EXPECT_FALSE(is_reserved_word(word)) << word;
  }
}

}  // namespace
}  // namespace nuv::vavuv
