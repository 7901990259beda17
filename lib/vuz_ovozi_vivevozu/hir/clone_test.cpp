/*
 * Checks the copies by building records with a fixture and cloning them into a separate `target`
 * arena. Content is compared through printed forms, lengths and single fields, and ownership
 * through addresses, which must differ from the source's or lie inside the target. The three tests
 * go from single values and dependencies, through a block with its ordered sets and maps, to a
 * whole function with directives and effects.
 */
#include "vuz_ovozi_vivevozu/hir/clone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::HirFixture;
using hir_testing::print_function;
using hir_testing::print_value;

// Within the arena's current chunk: enough for the few bytes these tests use.
bool inside(const Allocator& arena, const void* p) {
  // The addresses are compared as integers, since ordering pointers into unrelated storage has no
  // specified result. The start is included and the footer is not. If a target grew past one
  // chunk, a record in an earlier chunk would count as outside.
  const auto at = reinterpret_cast<uintptr_t>(p);
  return at >= arena.start() && at < reinterpret_cast<uintptr_t>(arena.current_footer());
}

TEST(HirCopies, ValuesDuplicateListsAndKeepFunctionIds) {
  HirFixture fx;
  Allocator target;
  const Place a = fx.temp(), b = fx.temp();
  // This puts one function in the table; the count of 1 after the clone shows that copying the
  // expression did not add a second.
  const FunctionId nested = fx.add_function(fx.function().finish());

  const InstructionValue function = FunctionExpression{"f", {}, {}, nested};
  const InstructionValue copy = clone_in(function, target);
  EXPECT_EQ(std::get<FunctionExpression>(copy).lowered_func, nested);
  EXPECT_EQ(fx.tables.functions.size(), 1u);  // nothing new in the table

  // Children are left out here and given as an empty list below, so the two cases can be told
  // apart in the copies.
  const InstructionValue jsx = JsxExpression{BuiltinTag{"div"}, fx.list<JsxAttribute>({})};
  EXPECT_FALSE(std::get<JsxExpression>(clone_in(jsx, target)).children.has_value());
  const InstructionValue empty_children =
      JsxExpression{BuiltinTag{"div"}, fx.list<JsxAttribute>({}), fx.list<Place>({})};
  const InstructionValue empty_copy = clone_in(empty_children, target);
  const auto& kept = std::get<JsxExpression>(empty_copy).children;
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->is_empty());
  // An empty list is copied with a capacity equal to its length, zero, so nothing is reserved for
  // it.
  EXPECT_EQ(kept->capacity(), 0u);
  EXPECT_EQ(std::get<JsxExpression>(empty_copy).locs, nullptr);
  EXPECT_EQ(value_loc(empty_copy), std::nullopt);

  // The element's locations live in an arena record: the copy owns its own,
  // in the target, with every location kept.
  const JsxElementLocs locs{Span(1, 20), Span(1, 6), Span(2, 5), Span(14, 20), Span(16, 19)};
  JsxExpression located{BuiltinTag{"div"}, fx.list<JsxAttribute>({}), fx.list<Place>({a})};
  located.locs = fx.allocator.alloc<JsxElementLocs>(locs);
  const InstructionValue located_copy = clone_in(InstructionValue(located), target);
  const JsxElementLocs* copied = std::get<JsxExpression>(located_copy).locs;
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, located.locs);
  EXPECT_TRUE(inside(target, copied));
  // Pointers to members let one loop compare the same field in the copy and in the source.
  for (OptSpan JsxElementLocs::*field :
       {&JsxElementLocs::loc, &JsxElementLocs::opening_loc, &JsxElementLocs::tag_loc,
        &JsxElementLocs::closing_loc, &JsxElementLocs::closing_tag_loc}) {
    EXPECT_EQ(copied->*field, locs.*field);
  }
  EXPECT_EQ(value_loc(located_copy), OptSpan(Span(1, 20)));

  // The arguments mix a plain place with a spread. Equal printed forms show the content survived,
  // while the differing data pointers show the array is a new one.
  const InstructionValue call = CallExpression{a, fx.list<CallArgument>({b, SpreadPattern{a}})};
  const InstructionValue call_copy = clone_in(call, target);
  const auto& args = std::get<CallExpression>(call_copy).args;
  EXPECT_EQ(args.len(), 2u);
  EXPECT_EQ(args.capacity(), 2u);
  EXPECT_NE(args.data(), std::get<CallExpression>(call).args.data());
  EXPECT_EQ(print_value(call_copy, fx.tables), print_value(call, fx.tables));

  // The same path list goes into both the memo dependency and the scope dependency below, so each
  // kind of clone is checked against one known address. Only the second entry is optional, which
  // shows that the flags stay with their entries.
  auto path = fx.list<DependencyPathEntry>({{"p", {}, false}, {"q", {}, true}});
  const InstructionValue memo = StartMemoize{3, fx.list<ManualMemoDependency>({{a, {}, path, {}}})};
  const InstructionValue memo_copy = clone_in(memo, target);
  const auto& dep = (*std::get<StartMemoize>(memo_copy).deps)[0];
  EXPECT_EQ(dep.path.len(), 2u);
  EXPECT_NE(dep.path.data(), path.data());
  EXPECT_TRUE(dep.path[1].optional);
  EXPECT_EQ(dep.root_place->identifier, a.identifier);

  const ReactiveScopeDependency scope_dep{a.identifier, true, path, {}};
  const auto scope_copy =
      clone_in_scope_dependencies(fx.list<ReactiveScopeDependency>({scope_dep}), target);
  // Comparing the path's address, not that of the outer list, tests the inner copy: a clone that
  // duplicated just the dependencies would still share the path.
  EXPECT_NE(scope_copy[0].path.data(), path.data());
  EXPECT_EQ(scope_copy[0].path[0].property, "p");
}

TEST(HirCopies, BlockKeepsPredecessorAndPhiOperandOrder) {
  HirFixture fx;
  Allocator target;
  auto f = fx.function();
  const BlockId id = f.block();
  const Place x = fx.temp(), y = fx.temp();
  // Operand keys 9, 2 and the predecessors 5, 2, 9 below are deliberately out of numeric order, so
  // a copy that sorted them would give 2, 9 and 2, 5, 9 and fail.
  f.phi(id, fx.temp(), {{BlockId::from_usize(9), x}, {BlockId::from_usize(2), y}});
  BasicBlock& block = f.at(id);
  for (uint32_t p : {5u, 2u, 9u}) block.preds.insert(BlockId::from_usize(p));
  block.terminal.data = SwitchTerminal{x, fx.list<SwitchCase>({{y, BlockId::from_usize(2), {}}}),
                                       BlockId::from_usize(9)};

  BasicBlock copy = clone_in(block, target);
  // Block 2 is removed from the source after cloning, yet the copy must still list 5, 2, 9.
  block.preds.remove(BlockId::from_usize(2));  // the copy is independent
  std::vector<uint32_t> preds;
  for (BlockId p : copy.preds) preds.push_back(p.index());
  EXPECT_EQ(preds, (std::vector<uint32_t>{5, 2, 9}));
  // Iteration and lookup are checked separately, as the rebuilt set has to answer both; the phi
  // operands get the same pair of checks.
  EXPECT_TRUE(copy.preds.contains(BlockId::from_usize(9)));
  std::vector<uint32_t> operands;
  for (const auto& e : copy.phis[0].operands) operands.push_back(e.key.index());
  EXPECT_EQ(operands, (std::vector<uint32_t>{9, 2}));
  EXPECT_EQ(copy.phis[0].operands[BlockId::from_usize(2)].identifier, y.identifier);
  const auto& cases = std::get<SwitchTerminal>(copy.terminal.data).cases;
  // The case list is the part of a switch terminal that needs new storage, so its address must
  // differ while its target block stays 2.
  EXPECT_NE(cases.data(), std::get<SwitchTerminal>(block.terminal.data).cases.data());
  EXPECT_EQ(cases[0].block.index(), 2u);
}

TEST(HirCopies, FunctionCopyIsWholeAndOwnsItsDirectives) {
  HirFixture fx;
  auto f = fx.function();
  const BlockId entry = f.block(), next = f.block();
  const Place x = fx.named("x");
  // The inner push supplies the operand, so the primitive 1.0 is added before the store to `x`
  // that uses it. The entry block then jumps to `next`, which loads `x` and returns it.
  f.push(entry, StoreLocal{LValue{x, InstructionKind::Let}, f.push(entry, Primitive{1.0})});
  f.terminate(entry, GotoTerminal{next});
  f.terminate(next, ReturnTerminal{f.push(next, LoadLocal{x})});
  HIRFunction fn = f.finish();
  const std::string source = "use memo";  // stands for the source text
  // The directive views the local string, so the address checks below can tell a copied text from
  // a shared one.
  fn.directives = fx.list<Directive>({{std::string_view(source), Span(0, 10)}});
  fn.params = fx.list<Param>({SpreadPattern{x}});
  // The two effects cover both kinds of nested storage: one has a captures list, the other a call
  // record with its own arguments.
  AliasingEffect closure{AliasingEffectKind::CreateClosure};
  closure.captures = fx.list<Place>({x});
  ApplyCall call;
  call.args = fx.list<ApplyArgument>({{ApplyArgumentKind::Spread, x}});
  AliasingEffect apply{AliasingEffectKind::Apply};
  // This call record lives on the test's stack, so a copy that kept the pointer would fail the
  // check that it lies inside the target.
  apply.call = &call;
  fn.aliasing_effects = fx.list<AliasingEffect>({closure, apply});

  Allocator target;
  const HIRFunction copy = clone_in(fn, target);
  // The same tables serve both printouts, because the copy keeps the source's ids. Addresses do
  // not show in this comparison and are checked one by one below.
  EXPECT_EQ(print_function(copy, fx.tables), print_function(fn, fx.tables));
  EXPECT_EQ(copy.directives[0].text, "use memo");
  EXPECT_NE(copy.directives[0].text.data(), source.data());
  EXPECT_TRUE(inside(target, copy.directives[0].text.data()));
  EXPECT_TRUE(inside(target, copy.params.data()));
  ASSERT_EQ(copy.aliasing_effects->len(), 2u);
  // The lists inside effects are copied too, not shared with the source.
  const AliasingEffect& closure_copy = (*copy.aliasing_effects)[0];
  const AliasingEffect& apply_copy = (*copy.aliasing_effects)[1];
  EXPECT_TRUE(inside(target, closure_copy.captures.data()));
  EXPECT_EQ(closure_copy.captures[0].identifier, x.identifier);
  ASSERT_NE(apply_copy.call, nullptr);
  EXPECT_TRUE(inside(target, apply_copy.call));
  EXPECT_TRUE(inside(target, apply_copy.call->args.data()));
  EXPECT_EQ(apply_copy.call->args[0].kind, ApplyArgumentKind::Spread);
  EXPECT_EQ(copy.body.entry, entry);
  EXPECT_EQ(copy.instructions.size(), fn.instructions.size());
  // The jump from `entry` makes it a predecessor of `next`, and the copied block must keep that
  // link.
  EXPECT_TRUE(copy.body.blocks[next].preds.contains(entry));
}

}  // namespace
}  // namespace nuv::vavuv
