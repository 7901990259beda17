/*
 * Checks the printed text of a small function with a branch and a phi, of single values and
 * terminals, and of aliasing effects, against exact expected strings. The inputs are built by hand
 * with the fixture, whose tables are then given to the printer. Identifiers are numbered in
 * creation order, so moving a line that creates one changes the numbers in the expected text.
 */
#include "vuz_ovozi_vivevozu/hir/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "vuz_ovozi_vivevozu/testing/fixture.h"

namespace nuv::vavuv::hir_testing {
namespace {

// if (x) { y = 1 } else { y = "two" } return y;
HIRFunction if_else_with_phi(HirFixture& fx) {
  // Creating the function takes identifier `$0` for its return place, which is why `x` becomes
  // `x$1`.
  FunctionBuilder f = fx.function();
  const Place x = fx.named("x");
  // The declarators run from left to right, giving bb0 to bb3 in this order.
  const BlockId entry = f.block(), then = f.block(), otherwise = f.block(), join = f.block();
  f.function().params = fx.list<Param>({x});
  f.function().id = FunctionName{"pick", {}};
  // `push` returns the instruction's result place, here `$2`, for use as an operand later.
  const Place test = f.push(entry, LoadLocal{x});
  f.terminate(entry, IfTerminal{test, then, otherwise, join});
  const Place one = f.push(then, Primitive{1.0});
  f.terminate(then, GotoTerminal{join});
  const Place two = f.push(otherwise, Primitive{std::string_view("two")});
  f.terminate(otherwise, GotoTerminal{join});
  // Created after the temporaries `$2` to `$4`, so it is `y$5`.
  Place y = fx.named("y");
  f.phi(join, y, {{then, one}, {otherwise, two}});
  // Set after the phi was added: the phi line still shows `<unknown> y$5`, while the load below
  // shows `read y$5`.
  y.effect = Effect::Read;
  // The inner `push` runs before `terminate`, so the load is numbered 7 and the return 8.
  f.terminate(join, ReturnTerminal{f.push(join, LoadLocal{y})});
  return f.finish();
}

// Instructions and terminals share one numbering that runs on across blocks, from 1 to 8, and the
// phi has no number. The text ends with a newline, as the printer ends every line with one.
constexpr std::string_view kIfElseWithPhi = R"(function pick(<unknown> x$1): <unknown> $0
bb0 (block):
  [1] <unknown> $2 = LoadLocal <unknown> x$1
  [2] If <unknown> $2 consequent=bb1 alternate=bb2 fallthrough=bb3
bb1 (block):
  preds: bb0
  [3] <unknown> $3 = Primitive 1
  [4] Goto(Break) bb3
bb2 (block):
  preds: bb0
  [5] <unknown> $4 = Primitive "two"
  [6] Goto(Break) bb3
bb3 (block):
  preds: bb1, bb2
  <unknown> y$5 = phi(bb1: <unknown> $3, bb2: <unknown> $4)
  [7] <unknown> $6 = LoadLocal read y$5
  [8] Return Statement <unknown> $6
)";

TEST(HirPrinter, GoldenIfElseWithPhi) {
  HirFixture fx;
  const HIRFunction fn = if_else_with_phi(fx);
  EXPECT_EQ(print_function(fn, fx.tables), kIfElseWithPhi);
}

// No function is created here, so identifiers start at 0. Values and terminals are printed
// directly, without the bracketed numbers a full printout has.
TEST(HirPrinter, ValuesAndTerminals) {
  HirFixture fx;
  const Place a = fx.temp(), b = fx.temp(), c = fx.named("c");  // $0, $1, c$2
  // Block ids made straight from numbers are enough, because printing a terminal uses just the
  // index and does not look the block up.
  const BlockId b1 = BlockId::from_usize(1), b2 = BlockId::from_usize(2),
                b3 = BlockId::from_usize(3), b4 = BlockId::from_usize(4);
  struct ValueCase {
    InstructionValue value;
    const char* text;
  };
  const ValueCase values[] = {
      {StoreLocal{LValue{c, InstructionKind::Reassign}, a},
       "StoreLocal Reassign <unknown> c$2 = <unknown> $0"},
      {Destructure{
           LValuePattern{ArrayPattern{fx.list<ArrayPatternItem>({c, Hole{}, SpreadPattern{b}})},
                         InstructionKind::Const},
           a},
       "Destructure Const [<unknown> c$2, <hole>, ...<unknown> $1] = <unknown> $0"},
      {JsxExpression{BuiltinTag{"div"}, fx.list<JsxAttribute>({JsxPlainAttribute{"id", {}, a}})},
       "JsxExpression <div id={<unknown> $0} />"},
      {MethodCall{a, b, fx.list<CallArgument>({SpreadPattern{c}})},
       "MethodCall <unknown> $0.<unknown> $1(...<unknown> c$2)"},
      {PropertyLoad{a, 0.5}, "PropertyLoad <unknown> $0.0.5"},
      {Primitive{PrimitiveUndefined{}}, "Primitive undefined"},
      {Await{a}, "Await <unknown> $0"},
      {Debugger{}, "Debugger"},
  };
  for (const ValueCase& v : values) EXPECT_EQ(print_value(v.value, fx.tables), v.text);

  struct TerminalCase {
    TerminalData terminal;
    const char* text;
  };
  // `For` and `Ternary` have a block as test and print `test=bbN`; `Switch` tests a place and
  // prints it without a label. `For` uses bb1 for both init and fallthrough, so the labels alone
  // tell them apart.
  const TerminalCase terminals[] = {
      {ForTerminal{b1, b2, b3, b4, b1},
       "For init=bb1 test=bb2 update=bb3 loop=bb4 fallthrough=bb1"},
      {SwitchTerminal{a, fx.list<SwitchCase>({{b, b1, {}}, {std::nullopt, b2, {}}}), b3},
       "Switch <unknown> $0 case <unknown> $1: bb1 default: bb2 fallthrough=bb3"},
      {TryTerminal{b1, c, b2, b3}, "Try <unknown> c$2 block=bb1 handler=bb2 fallthrough=bb3"},
      {MaybeThrowTerminal{b1, b2}, "MaybeThrow continuation=bb1 handler=bb2"},
      {ScopeTerminal{b1, b2, ReactiveScopeId::from_usize(0)}, "Scope @0 block=bb1 fallthrough=bb2"},
      {PrunedScopeTerminal{b1, b2, ReactiveScopeId::from_usize(3)},
       "PrunedScope @3 block=bb1 fallthrough=bb2"},
      {TernaryTerminal{b1, b2}, "Ternary test=bb1 fallthrough=bb2"},
      {UnreachableTerminal{}, "Unreachable"},
  };
  for (const TerminalCase& t : terminals) {
    EXPECT_EQ(print_terminal(Terminal{t.terminal}, fx.tables), t.text);
  }
}

// Covers one effect from several of the printer's layouts and the absent list.
TEST(HirPrinter, AliasingEffectsOneLineEach) {
  HirFixture fx;
  const Place a = fx.named("a"), f = fx.named("f"), t = fx.temp();
  using K = AliasingEffectKind;
  // Each effect gets the fields its kind prints; the others keep their defaults.
  AliasingEffect create{K::Create};
  create.into = t;
  create.value_kind = MutabilityKind::Frozen;
  create.reason = FreezeReason::JsxOperand;
  AliasingEffect capture{K::Capture};
  capture.from = a;
  capture.into = t;
  AliasingEffect mutate{K::Mutate};
  mutate.value = a;
  mutate.assigns_current = true;
  ApplyCall call;
  call.receiver = f;
  // Receiver and function are the same place here, hence `f$1.f$1` in the expected text.
  call.function = f;
  call.mutates_function = true;
  // The hole's place stays at its default and must not show up in the output.
  call.args = fx.list<ApplyArgument>({{ApplyArgumentKind::Hole, {}},
                                      {ApplyArgumentKind::Plain, a},
                                      {ApplyArgumentKind::Spread, a}});
  AliasingEffect apply{K::Apply};
  apply.into = t;
  // The effect keeps a pointer to the local `call`, which must therefore stay alive until the
  // effects are printed.
  apply.call = &call;
  AliasingEffect closure{K::CreateClosure};
  closure.into = t;
  closure.lowered_func = FunctionId::from_usize(4);
  closure.captures = fx.list<Place>({a, f});
  AliasingEffect error{K::MutateGlobalError};
  error.value = a;
  // The two parts differ so that the test shows which one is printed: the 7.
  error.error = ErrorId{2, 7};
  const AliasingEffects effects =
      fx.list<AliasingEffect>({create, capture, mutate, apply, closure, error});
  // The temporary is the third identifier of the fixture.
  ASSERT_EQ(t.identifier.index(), 2u);
  // Order and the newline after each effect, the last one included, are part of the check.
  EXPECT_EQ(print_aliasing_effects(effects, fx.tables),
            "Create $2 = Frozen JsxOperand\n"
            "Capture a$0 -> $2\n"
            "Mutate a$0 (current)\n"
            "Apply $2 = f$1.f$1(<hole>, a$0, ...a$0) mutates-function\n"
            "CreateClosure $2 = fn4(a$0, f$1)\n"
            "MutateGlobalError a$0 error7\n");
  EXPECT_EQ(print_aliasing_effects(std::nullopt, fx.tables), "");
}

}  // namespace
}  // namespace nuv::vavuv::hir_testing
