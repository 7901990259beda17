/*
 * Checks that the different ways of walking the HIR agree on what they find and in which order.
 * Tables of terminals and instruction values go through the list-returning functions, the callback
 * forms and, for values, the typed walks and in-place rewriters. Places come from a fresh fixture
 * and number from 0, so expected lists are plain indices. The later tests cover values that name a
 * nested function, whose operands are its context, and the traversal that tracks open scopes block
 * by block.
 */
#include "vuz_ovozi_vivevozu/hir/visitors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::HirFixture;

BlockId bb(uint32_t n) { return BlockId::from_usize(n); }

template <typename List>
std::vector<uint32_t> numbers(const List& list) {
  std::vector<uint32_t> out;
  for (const auto& item : list) {
    // Picked at compile time per element type: a place gives its identifier's index, a bare id
    // gives its own, so one helper reads lists of places, identifiers and blocks alike.
    if constexpr (requires { item.identifier; }) {
      out.push_back(item.identifier.index());
    } else {
      out.push_back(item.index());
    }
  }
  return out;
}

Terminal terminal(TerminalData data) { return Terminal{std::move(data), {}, {}}; }

// The identifier indices the callback forms hand out, in order.
std::vector<uint32_t> visited_operands(const InstructionValue& value,
                                       const FunctionTable& functions) {
  std::vector<uint32_t> out;
  for_each_instruction_value_operand(value, functions,
                                     [&](const Place& p) { out.push_back(p.identifier.index()); });
  return out;
}
std::vector<uint32_t> visited_operands(const Terminal& terminal) {
  std::vector<uint32_t> out;
  for_each_terminal_operand(terminal, [&](const Place& p) { out.push_back(p.identifier.index()); });
  return out;
}

// Successors are where control can go straight from the terminal; targets add the other blocks it
// names. In each row the successors are a prefix of the targets: `if` over blocks 1, 2 and 3 gives
// {1, 2} and {1, 2, 3}.
TEST(HirIteration, TerminalSuccessorsAndTargets) {
  HirFixture fx;
  const Place test = fx.temp();
  const Place case_test = fx.temp();
  struct Case {
    const char* name;
    Terminal terminal;
    std::vector<uint32_t> successors;
    std::vector<uint32_t> targets;
  };
  // Expected lists are not sorted: the switch with cases to 2 and then 1 gives {2, 1}, and its
  // last block 9 appears only among the targets. An absent optional block leaves no gap, so `for`
  // without update gives {1, 2, 4, 5}. With no cases, a switch has no successor, though 9 is still
  // a target.
  const Case cases[] = {
      {"return", terminal(ReturnTerminal{test}), {}, {}},
      {"goto", terminal(GotoTerminal{bb(4)}), {4}, {4}},
      {"if", terminal(IfTerminal{test, bb(1), bb(2), bb(3)}), {1, 2}, {1, 2, 3}},
      {"for without update",
       terminal(ForTerminal{bb(1), bb(2), std::nullopt, bb(4), bb(5)}),
       {1},
       {1, 2, 4, 5}},
      {"for with update",
       terminal(ForTerminal{bb(1), bb(2), bb(3), bb(4), bb(5)}),
       {1},
       {1, 2, 3, 4, 5}},
      {"maybe-throw without handler",
       terminal(MaybeThrowTerminal{bb(7), std::nullopt, {}}),
       {7},
       {7}},
      {"maybe-throw with handler", terminal(MaybeThrowTerminal{bb(7), bb(8), {}}), {7, 8}, {7, 8}},
      {"switch without cases",
       terminal(SwitchTerminal{test, fx.list<SwitchCase>({}), bb(9)}),
       {},
       {9}},
      {"switch",
       terminal(SwitchTerminal{
           test, fx.list<SwitchCase>({{case_test, bb(2), {}}, {std::nullopt, bb(1), {}}}), bb(9)}),
       {2, 1},
       {2, 1, 9}},
      {"do-while", terminal(DoWhileTerminal{bb(1), bb(2), bb(3)}), {1}, {1, 2, 3}},
      {"while", terminal(WhileTerminal{bb(1), bb(2), bb(3)}), {1}, {1, 2, 3}},
      {"for-in", terminal(ForInTerminal{bb(1), bb(2), bb(3)}), {1}, {1, 2, 3}},
      {"try", terminal(TryTerminal{bb(1), std::nullopt, bb(2), bb(3)}), {1}, {1, 2, 3}},
      {"scope", terminal(ScopeTerminal{bb(1), bb(3), ReactiveScopeId::from_usize(0)}), {1}, {1, 3}},
      {"logical", terminal(LogicalTerminal{0, bb(1), bb(3)}), {1}, {1, 3}},
      {"branch", terminal(BranchTerminal{test, bb(1), bb(2), bb(3)}), {1, 2}, {1, 2, 3}},
      {"for-of", terminal(ForOfTerminal{bb(1), bb(2), bb(3), bb(4)}), {1}, {1, 2, 3, 4}},
      {"ternary", terminal(TernaryTerminal{bb(1), bb(3)}), {1}, {1, 3}},
      {"optional", terminal(OptionalTerminal{true, bb(1), bb(3)}), {1}, {1, 3}},
      {"label", terminal(LabelTerminal{bb(1), bb(3)}), {1}, {1, 3}},
      {"sequence", terminal(SequenceTerminal{bb(1), bb(3)}), {1}, {1, 3}},
      {"pruned scope",
       terminal(PrunedScopeTerminal{bb(1), bb(3), ReactiveScopeId::from_usize(0)}),
       {1},
       {1, 3}},
      {"unreachable", terminal(UnreachableTerminal{}), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(numbers(each_terminal_successor(c.terminal)), c.successors);
    EXPECT_EQ(numbers(terminal_block_targets(c.terminal)), c.targets);
  }
}

TEST(HirIteration, TerminalOperands) {
  HirFixture fx;
  // Declarators are initialised left to right, so these get indices 0, 1 and 2. The literal lists
  // below depend on that order.
  const Place test = fx.temp(), case_test = fx.temp(), binding = fx.temp();
  // The first case has no test and contributes no operand, so the result is the switch's own test
  // followed by the second case's: {0, 1}.
  const Terminal switch_terminal = terminal(SwitchTerminal{
      test, fx.list<SwitchCase>({{std::nullopt, bb(1), {}}, {case_test, bb(2), {}}}), bb(3)});
  EXPECT_EQ(numbers(each_terminal_operand(switch_terminal)), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(visited_operands(switch_terminal), (std::vector<uint32_t>{0, 1}));
  // The binding of a try is reported as an operand; when it is absent, as in the check further
  // down, the list is empty.
  const Terminal try_terminal = terminal(TryTerminal{bb(1), binding, bb(2), bb(3)});
  EXPECT_EQ(numbers(each_terminal_operand(try_terminal)), std::vector<uint32_t>{2});
  EXPECT_EQ(visited_operands(try_terminal), std::vector<uint32_t>{2});
  EXPECT_TRUE(
      each_terminal_operand(terminal(TryTerminal{bb(1), std::nullopt, bb(2), bb(3)})).empty());
  EXPECT_TRUE(each_terminal_operand(terminal(WhileTerminal{bb(1), bb(2), bb(3)})).empty());
  EXPECT_EQ(terminal_operand_ids(terminal(ThrowTerminal{binding}))[0], binding.identifier);
}

// Between the places assigned and the places read in a walk's record.
constexpr uint32_t kSeparator = UINT32_MAX;

TEST(HirIteration, ValueOperandsAndLvaluesInOrder) {
  HirFixture fx;
  const Place a = fx.temp(), b = fx.temp(), c = fx.temp(), d = fx.temp();  // $0..$3
  // Serves both the call and the method call rows, so a rewrite left in place by the first would
  // give the second wrong indices.
  const auto args = fx.list<CallArgument>({b, SpreadPattern{c}});
  struct Case {
    const char* name;
    InstructionValue value;
    std::vector<uint32_t> operands;
    std::vector<uint32_t> lvalues;
  };
  // Places that are easy to miscount: the target of store-context is in both lists, that of
  // store-local only in `lvalues`. In the object row the computed key $2 comes before its value
  // $0, then the spread $3 and the value $1, giving {2, 0, 3, 1}, while the plain key "k" adds
  // nothing. Holes and a builtin tag add nothing either. A computed key in an object pattern is in
  // neither list, so $3 is missing from that destructure row.
  const Case cases[] = {
      {"store-context reads its target",
       StoreContext{LValue{a, InstructionKind::Reassign}, b},
       {0, 1},
       {0}},
      {"store-local", StoreLocal{LValue{a, InstructionKind::Let}, b}, {1}, {0}},
      {"declare-local", DeclareLocal{LValue{a, InstructionKind::Let}}, {}, {0}},
      {"call", CallExpression{a, args}, {0, 1, 2}, {}},
      {"method call", MethodCall{a, d, args}, {0, 3, 1, 2}, {}},
      {"object",
       ObjectExpression{fx.list<ObjectExpressionProperty>(
           {ObjectProperty{ComputedKey{c, {}}, a}, SpreadPattern{d},
            ObjectProperty{IdentifierKey{"k", {}}, b}})},
       {2, 0, 3, 1},
       {}},
      {"array with a hole",
       ArrayExpression{fx.list<ArrayElement>({a, Hole{}, SpreadPattern{b}})},
       {0, 1},
       {}},
      {"jsx without children",
       JsxExpression{a,
                     fx.list<JsxAttribute>({JsxPlainAttribute{"x", {}, b}, JsxSpreadAttribute{c}}),
                     std::nullopt},
       {0, 1, 2},
       {}},
      {"jsx builtin tag with children",
       JsxExpression{BuiltinTag{"div"}, fx.list<JsxAttribute>({}), fx.list<Place>({d, c})},
       {3, 2},
       {}},
      {"destructure",
       Destructure{
           LValuePattern{ArrayPattern{fx.list<ArrayPatternItem>({a, Hole{}, SpreadPattern{b}})},
                         InstructionKind::Const},
           c},
       {2},
       {0, 1}},
      {"object destructure skips computed keys",
       Destructure{LValuePattern{ObjectPattern{fx.list<ObjectPatternProperty>(
                                     {PatternProperty{ComputedKey{d, {}}, a}, SpreadPattern{b}})},
                                 InstructionKind::Const},
                   c},
       {2},
       {0, 1}},
      {"computed store", ComputedStore{a, b, c}, {0, 1, 2}, {}},
      {"property store", PropertyStore{a, std::string_view("p"), {}, b}, {0, 1}, {}},
      {"postfix update", PostfixUpdate{a, b}, {1}, {0}},
      {"tagged template",
       TaggedTemplateExpression{d, fx.list<TemplateQuasi>({}), fx.list<Place>({a, b})},
       {3, 0, 1},
       {}},
      {"start-memoize",
       StartMemoize{1,
                    fx.list<ManualMemoDependency>({{a, {}, {}, {}}, {std::nullopt, "g", {}, {}}})},
       {0},
       {}},
      {"start-memoize without deps", StartMemoize{1, std::nullopt}, {}, {}},
      {"load-global", LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "g"}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(numbers(each_instruction_value_operand(c.value, fx.tables.functions)), c.operands);
    EXPECT_EQ(visited_operands(c.value, fx.tables.functions), c.operands);
    EXPECT_EQ(numbers(each_instruction_value_lvalue(c.value)), c.lvalues);
    // The walks hand over the same places one at a time.
    std::vector<uint32_t> walked;
    for_each_instruction_value_operand(
        c.value, fx.tables.functions, [&](const Place& p) { walked.push_back(p.identifier.index()); });
    EXPECT_EQ(walked, c.operands);
    walked.clear();
    for_each_instruction_value_lvalue(c.value,
                                      [&](const Place& p) { walked.push_back(p.identifier.index()); });
    EXPECT_EQ(walked, c.lvalues);
    // A pass that dispatches on the kind itself gets the same places from
    // the typed walks, what is assigned before what is read.
    walked.clear();
    with_instruction_value(c.value, [&](const auto& v) {
      for_each_value_lvalue(v, [&](const Place& p) { walked.push_back(p.identifier.index()); });
      // Marks where assignments end, so a place reported by the wrong walk is caught even if the
      // combined order happens to be right. Store-local must give {0, kSeparator, 1}.
      walked.push_back(kSeparator);
      for_each_value_operand(v, fx.tables.functions,
                             [&](const Place& p) { walked.push_back(p.identifier.index()); });
    });
    std::vector<uint32_t> expected = c.lvalues;
    expected.push_back(kSeparator);
    expected.insert(expected.end(), c.operands.begin(), c.operands.end());
    EXPECT_EQ(walked, expected);
    // Rewriting reaches every one of them, and only them. Lists are shared
    // between the cases, so the rewrite is undone afterwards.
    InstructionValue value = c.value;
    auto shift = [&](int32_t by) {
      return [by](Place& p) { p.identifier = IdentifierId::from_usize(p.identifier.index() + by); };
    };
    map_instruction_value_operands(value, fx.tables.functions, shift(10));
    std::vector<uint32_t> shifted;
    // Expected indices move by 10, beyond the 0 to 3 used by the table, so a place the mapper
    // missed cannot pass for a rewritten one, and a place mapped twice would be 20 higher.
    for (const uint32_t n : c.operands) shifted.push_back(n + 10);
    EXPECT_EQ(numbers(each_instruction_value_operand(value, fx.tables.functions)), shifted);
    // The undo has to come before the lvalues are shifted. In store-context $0 is in both lists,
    // so without it the target would end at 30 instead of the expected 20.
    map_instruction_value_operands(value, fx.tables.functions, shift(-10));
    map_instruction_value_lvalues(value, shift(20));
    shifted.clear();
    for (const uint32_t n : c.lvalues) shifted.push_back(n + 20);
    EXPECT_EQ(numbers(each_instruction_value_lvalue(value)), shifted);
    map_instruction_value_lvalues(value, shift(-20));
    // Reads the row, not the copy, so a rewrite that leaked into it through a shared list and was
    // not undone shows here.
    EXPECT_EQ(numbers(each_instruction_value_operand(c.value, fx.tables.functions)), c.operands);
  }

  Instruction store{InstructionId::from_usize(1), d, StoreLocal{LValue{a}, b}, {}, {}};
  // The instruction's own lvalue $3 comes before the one inside its value, $0.
  EXPECT_EQ(numbers(instruction_lvalue_ids(store)), (std::vector<uint32_t>{3, 0}));

  // The empty value assigns nothing; reading its operands, or dispatching
  // on its kind, is an internal error.
  const InstructionValue empty{std::monostate{}};
  EXPECT_TRUE(each_instruction_value_lvalue(empty).empty());
  EXPECT_NE(internal_error_text([&] { (void)visited_operands(empty, fx.tables.functions); }),
            kNoInternalError);
  // The callback does nothing, so the error has to come from the dispatch itself.
  EXPECT_NE(internal_error_text([&] { with_instruction_value(empty, [](const auto&) {}); }),
            kNoInternalError);
}

TEST(HirIteration, NestedFunctionsYieldTheirContext) {
  HirFixture fx;
  const Place x = fx.named("x"), y = fx.named("y");
  HIRFunction capturing = fx.function().finish();
  // `y` was created after `x`, so this list is not in index order, and a walk that sorted the
  // context instead of keeping its order would fail. The context has to be set before the function
  // is moved into the table.
  capturing.context = fx.list<Place>({y, x});
  const FunctionId with_context = fx.add_function(std::move(capturing));
  // A function that exists but captures nothing gives an empty operand list, whereas an id with no
  // function in the table, 9 below, has to raise an internal error.
  const FunctionId without = fx.add_function(fx.function().finish());

  EXPECT_EQ(numbers(each_instruction_value_operand(FunctionExpression{{}, {}, {}, with_context},
                                                   fx.tables.functions)),
            (std::vector<uint32_t>{y.identifier.index(), x.identifier.index()}));
  EXPECT_EQ(visited_operands(FunctionExpression{{}, {}, {}, with_context}, fx.tables.functions),
            (std::vector<uint32_t>{y.identifier.index(), x.identifier.index()}));
  EXPECT_EQ(numbers(instruction_value_operand_ids(ObjectMethod{with_context}, fx.tables.functions)),
            (std::vector<uint32_t>{y.identifier.index(), x.identifier.index()}));
  EXPECT_TRUE(
      each_instruction_value_operand(FunctionExpression{{}, {}, {}, without}, fx.tables.functions)
          .empty());
  EXPECT_NE(internal_error_text([&] {
              each_instruction_value_operand(ObjectMethod{FunctionId::from_usize(9)},
                                             fx.tables.functions);
            }),
            kNoInternalError);
}

// entry -> scope { body } -> after.
struct ScopedBody {
  HIRFunction fn;
  BlockId entry, body, after;
};
ScopedBody scoped_body(HirFixture& fx) {
  auto f = fx.function();
  // Declarators run in order, so the blocks are created as entry, body, after. The depth check
  // expects the function to list them that way.
  const BlockId entry = f.block(), body = f.block(), after = f.block();
  const ReactiveScopeId scope = fx.scope(1, 3);
  f.terminate(entry, ScopeTerminal{body, after, scope});
  f.terminate(body, GotoTerminal{after});
  f.terminate(after, ReturnTerminal{fx.temp()});
  return ScopedBody{f.finish(), entry, body, after};
}

TEST(HirIteration, ScopeBlockTraversalTracksEnclosingScopes) {
  HirFixture fx;
  const ScopedBody scoped = scoped_body(fx);
  const HIRFunction& fn = scoped.fn;
  const BlockId entry = scoped.entry, body = scoped.body, after = scoped.after;

  ScopeBlockTraversal traversal;
  std::vector<size_t> depth;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    // The depth is taken after the block has been recorded. Entry only announces the scope and
    // stays at 0, body opens it and gives 1, after closes it and gives 0 again.
    traversal.record_scopes(block);
    depth.push_back(traversal.active_scopes.size());
  }
  EXPECT_EQ(depth, (std::vector<size_t>{0, 1, 0}));
  EXPECT_FALSE(traversal.block_infos[body].pruned);

  // Visiting the scope's terminal again names the same blocks twice.
  EXPECT_EQ(internal_error_text([&] { traversal.record_scopes(fn.body.blocks[entry]); }),
            kScopeBlocksNotUnique);
  // A fallthrough reached with another scope on top.
  ScopeBlockTraversal fresh;
  // Body is skipped here, and it is the block that would have made the scope active, so at after
  // the scope to be closed is not on top.
  fresh.record_scopes(fn.body.blocks[entry]);
  EXPECT_EQ(internal_error_text([&] { fresh.record_scopes(fn.body.blocks[after]); }),
            kScopeFallthroughMismatch);
}

// The entries live in the thread's table between traversals: a traversal
// after another, or inside it, must start from none of them.
TEST(HirIteration, ScopeBlockTraversalsShareNoEntries) {
  HirFixture fx;
  const ScopedBody scoped = scoped_body(fx);
  const HIRFunction& fn = scoped.fn;
  const BlockId entry = scoped.entry, body = scoped.body, after = scoped.after;

  // The second round starts once the first traversal has been destroyed. Entries left behind would
  // fail the `contains_key` checks, and recording entry would report its blocks as not unique.
  for (int round = 0; round < 2; ++round) {
    ScopeBlockTraversal traversal;
    EXPECT_FALSE(traversal.block_infos.contains_key(body)) << round;
    EXPECT_FALSE(traversal.block_infos.contains_key(after)) << round;
    EXPECT_EQ(internal_error_text([&] { traversal.record_scopes(fn.body.blocks[entry]); }),
              kNoInternalError)
        << round;
    ASSERT_TRUE(traversal.block_infos.contains_key(after)) << round;
    EXPECT_EQ(traversal.block_infos[after].kind, ScopeBlockTraversal::InfoKind::End);
    // Built while `traversal` is still alive and holds an entry for body, so this covers the
    // nested case.
    ScopeBlockTraversal inner;
    EXPECT_EQ(inner.block_infos.get(body), nullptr) << round;
  }
}

}  // namespace
}  // namespace nuv::vavuv
