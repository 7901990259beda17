/*
 * Builds small functions one instruction at a time, runs the server-rendering pass or the
 * props-call pass on them, and checks what stands at fixed positions afterwards. The tests share
 * one order: build with the fixture, note types and global names in Bench, finish the functions,
 * adopt, then run the pass. Positions from the build still hold in the checks because both passes
 * replace instructions in place and neither adds nor removes any.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/optimization/optimize_for_ssr.h"
#include "vuz_ovozi_vivevozu/optimization/optimize_props_method_calls.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;

// Collects type notes while a function is being built and writes them into the tables later. The
// environment made here is a placeholder; adopt replaces it with one over the fixture's allocator.
struct Bench {
  HirFixture fx;
  Environment env = Environment::new_(nullptr, {});
  std::vector<std::pair<Place, Type>> typed;
  std::vector<std::pair<Place, std::string>> globals;

  // Types are set once the tables move into the environment.
  void type(const Place& place, Type t) { typed.emplace_back(place, std::move(t)); }
  void global(const Place& place, std::string name) { globals.emplace_back(place, name); }
  // Call it once, after the last function is finished and before the pass, because it moves the
  // fixture's tables away. Globals are resolved first and their types join `typed`, so one loop
  // then writes both kinds of note.
  void adopt() {
    env = Environment::new_(&fx.allocator, {});
    env.tables = std::move(fx.tables);
    for (auto& [place, name] : globals) {
      auto found = env.resolve_binding_type(
          NonLocalBinding{NonLocalBindingKind::Global, env.shapes.keep(name)}, std::nullopt);
      ASSERT_TRUE(found.type.has_value()) << name;
      typed.emplace_back(place, *found.type);
    }
    for (auto& [place, t] : typed) {
      // A place leads to its identifier and from there to a type slot. The passes look types up
      // along the same path.
      env.tables.types[env.tables.identifiers[place.identifier].type] = t;
    }
  }
};

// `i` is a position in the block. The block's list turns it into an index into the function's
// instruction table.
const InstructionValue& at(const HIRFunction& fn, BlockId block, uint32_t i) {
  return fn.instruction(fn.body.blocks[block].instructions[i]).value;
}

// const [s, setS] = useState(0); then, by case, setS unread, passed to a
// child, or captured by a closure that calls it.
enum class SetterUse { Unread, PassedOn, InSetterClosure };

// Positions 0 to 3 are the same in all three cases: the number 0, the load of useState, the call
// and the destructuring. Position 4 differs: the read of s, the load of child, or the closure.
TEST(OptimizeForSsrTest, StateHooksInlineOnlyWhenTheSetterIsGone) {
  for (SetterUse use : {SetterUse::Unread, SetterUse::PassedOn, SetterUse::InSetterClosure}) {
    SCOPED_TRACE(int(use));
    Bench b;
    const Place s = b.fx.named("s"), set_s = b.fx.named("setS");
    std::optional<FunctionId> closure;
    if (use == SetterUse::InSetterClosure) {
      FunctionBuilder inner = b.fx.function();
      const BlockId e = inner.block();
      const Place callee = inner.push(e, LoadLocal{set_s});
      // The pass recognises a setter call by the type of its callee, so the loaded place needs
      // this shape; the name setS plays no part.
      b.type(callee, Type::function(Type::poly(), "BuiltInSetState", false));
      inner.push(e, CallExpression{callee, b.fx.list<CallArgument>({})});
      inner.terminate(e, ReturnTerminal{callee});
      // The captured setter counts as a read of setS in the outer function until the closure is
      // replaced.
      inner.function().context.push(set_s);
      closure = b.fx.add_function(inner.finish());
    }
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place zero = f.push(entry, Primitive{0.0});
    // The type matters: the pass takes an initial value of useState only if it is a primitive or a
    // built-in object or array.
    b.type(zero, Type::primitive());
    const Place hook = f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "useState"}});
    b.global(hook, "useState");
    const Place state = f.push(entry, CallExpression{hook, b.fx.list<CallArgument>({zero})});
    f.push(entry, Destructure{LValuePattern{ArrayPattern{b.fx.list<ArrayPatternItem>({s, set_s})},
                                            InstructionKind::Const},
                              state});
    if (use == SetterUse::PassedOn) {
      const Place child = f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "child"}});
      // This load is a read of setS outside any closure, which is enough to keep the hook.
      const Place setter = f.push(entry, LoadLocal{set_s});
      f.push(entry, CallExpression{child, b.fx.list<CallArgument>({setter})});
    } else if (closure) {
      f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, *closure});
    }
    // Reads s and not the hook result, so the state can still be inlined.
    f.terminate(entry, ReturnTerminal{f.push(entry, LoadLocal{s})});
    HIRFunction fn = f.finish();
    b.adopt();
    optimize_for_ssr(fn, b.env);
    // Both the call and the destructuring must survive together, since setS would have no
    // definition otherwise. The checks after this branch are for the inlined cases.
    if (use == SetterUse::PassedOn) {
      EXPECT_TRUE(std::holds_alternative<CallExpression>(at(fn, entry, 2)));
      EXPECT_TRUE(std::holds_alternative<Destructure>(at(fn, entry, 3)));
      continue;
    }
    // `useState(0)` has become a read of the place that holds 0.
    const auto* load = std::get_if<LoadLocal>(&at(fn, entry, 2));
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->place.identifier, zero.identifier);
    const auto* store = std::get_if<StoreLocal>(&at(fn, entry, 3));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->lvalue.place.identifier, s.identifier);
    // The store still takes the hook's result place, which now holds the loaded 0 and no longer a
    // pair.
    EXPECT_EQ(store->value.identifier, state.identifier);
    if (closure) {
      // The closure has become undefined. That removed the last read of setS and let the state be
      // inlined.
      EXPECT_TRUE(std::holds_alternative<Primitive>(at(fn, entry, 4)));
    }
  }
}

// One function holds all the cases. Positions 0 and 1 are the two hook loads, and the numbers
// beside the later pushes give the rest.
TEST(OptimizeForSsrTest, EffectsReducersAndHostAttributes) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block();
  const Place effect = f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "useEffect"}});
  b.global(effect, "useEffect");
  const Place reducer_hook =
      f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "useReducer"}});
  b.global(reducer_hook, "useReducer");
  // These places get no type notes: the hooks are matched by the type of their callee, and
  // attributes by their name.
  const Place r = b.fx.temp(), arg = b.fx.temp(), init = b.fx.temp(), v = b.fx.temp();
  f.push(entry, CallExpression{effect, b.fx.list<CallArgument>({r})});                  // 2
  const Place reduced = f.push(entry, CallExpression{reducer_hook,
                                                     b.fx.list<CallArgument>({r, arg, init})});  // 3
  // A reducer with a spread argument stays.
  f.push(entry, CallExpression{reducer_hook,
                               b.fx.list<CallArgument>({r, SpreadPattern{arg}})});       // 4
  // Builds a separate list for each element. The names lie on both sides of the event rule, which
  // wants `on` followed by a capital letter.
  auto attributes = [&] {
    return b.fx.list<JsxAttribute>({JsxPlainAttribute{"onClick", {}, v},
                                    JsxPlainAttribute{"ref", {}, v},
                                    JsxPlainAttribute{"on", {}, v},
                                    JsxPlainAttribute{"once", {}, v},
                                    JsxPlainAttribute{"onX", {}, v},
                                    JsxPlainAttribute{"className", {}, v}});
  };
  f.push(entry, JsxExpression{BuiltinTag{"div"}, attributes()});                           // 5
  f.push(entry, JsxExpression{BuiltinTag{"my-el"}, attributes()});                         // 6
  f.push(entry, JsxExpression{v, attributes()});                                           // 7
  f.terminate(entry, ReturnTerminal{reduced});
  HIRFunction fn = f.finish();
  b.adopt();
  optimize_for_ssr(fn, b.env);

  EXPECT_TRUE(std::holds_alternative<Primitive>(at(fn, entry, 2)));
  // The reducer result is returned, so it is not inlined.
  EXPECT_TRUE(std::holds_alternative<CallExpression>(at(fn, entry, 3)));
  // An inlined reducer would be a CallExpression too, but with init as its callee, so the kind of
  // instruction alone proves nothing.
  EXPECT_EQ(std::get<CallExpression>(at(fn, entry, 3)).callee.identifier,
            reducer_hook.identifier);
  // Lists the attribute names in order. It expects plain attributes, as std::get throws on a
  // spread.
  auto names = [&](uint32_t i) {
    std::vector<std::string> out;
    for (const JsxAttribute& a : std::get<JsxExpression>(at(fn, entry, i)).props) {
      out.emplace_back(std::get<JsxPlainAttribute>(a).name);
    }
    return out;
  };
  const std::vector<std::string> all = {"onClick", "ref", "on", "once", "onX", "className"};
  EXPECT_EQ(names(5), (std::vector<std::string>{"on", "once", "className"}));
  // The hyphen in `my-el` makes it a custom element, which keeps its handlers and ref.
  EXPECT_EQ(names(6), all);
  // The tag is a place and not a built-in name, so this is a component and its props stay.
  EXPECT_EQ(names(7), all);
}

// Positions are 0 for the hook load, 1 for the call and 2 for the destructuring. Nothing reads
// dispatch or the whole result, so `useReducer(r, arg, init)` can become `init(arg)`.
TEST(OptimizeForSsrTest, ReducerWithInitializerBecomesItsCall) {
  Bench b;
  const Place state = b.fx.named("state"), dispatch = b.fx.named("dispatch");
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block();
  const Place hook = f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "useReducer"}});
  b.global(hook, "useReducer");
  const Place r = b.fx.temp(), arg = b.fx.temp(), init = b.fx.temp();
  const Place result = f.push(entry, CallExpression{hook, b.fx.list<CallArgument>({r, arg, init})});
  f.push(entry, Destructure{LValuePattern{ArrayPattern{b.fx.list<ArrayPatternItem>({state, dispatch})},
                                          InstructionKind::Const},
                            result});
  f.terminate(entry, ReturnTerminal{f.push(entry, LoadLocal{state})});
  HIRFunction fn = f.finish();
  b.adopt();
  optimize_for_ssr(fn, b.env);
  const auto* call = std::get_if<CallExpression>(&at(fn, entry, 1));
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->callee.identifier, init.identifier);
  ASSERT_EQ(call->args.len(), 1u);
  EXPECT_EQ(std::get<Place>(call->args[0]).identifier, arg.identifier);
  // Only state is still bound, now straight from the result of `init(arg)`.
  EXPECT_TRUE(std::holds_alternative<StoreLocal>(at(fn, entry, 2)));
}

// Positions 0 to 2 load props, load onChange and call it; 3 to 5 do the same with api and its call
// property; 6 is the closure.
TEST(OptimizePropsMethodCallsTest, OnlyCallsOnThePropsObject) {
  Bench b;
  const Place props = b.fx.named("props"), api = b.fx.named("api"), x = b.fx.named("x");
  b.type(props, Type::object("BuiltInProps"));
  // props.f() inside a nested function stays.
  FunctionBuilder inner = b.fx.function();
  const BlockId ie = inner.block();
  const Place inner_props = inner.push(ie, LoadLocal{props});
  b.type(inner_props, Type::object("BuiltInProps"));
  const Place inner_f = inner.push(ie, PropertyLoad{inner_props, std::string_view("f")});
  inner.push(ie, MethodCall{inner_props, inner_f, b.fx.list<CallArgument>({})});
  inner.terminate(ie, ReturnTerminal{inner_f});
  const FunctionId nested = b.fx.add_function(inner.finish());

  FunctionBuilder f = b.fx.function();
  f.function().params.push(Param{props});
  const BlockId entry = f.block();
  const Place loaded = f.push(entry, LoadLocal{props});
  // The receiver of the method call is this loaded place, so the pass looks at its type and not at
  // that of props.
  b.type(loaded, Type::object("BuiltInProps"));
  const Place on_change = f.push(entry, PropertyLoad{loaded, std::string_view("onChange")});
  // The spread shows that arguments are carried over as they are, in order.
  f.push(entry, MethodCall{loaded, on_change, b.fx.list<CallArgument>({x, SpreadPattern{x}})});  // 2
  const Place loaded_api = f.push(entry, LoadLocal{api});
  const Place call = f.push(entry, PropertyLoad{loaded_api, std::string_view("call")});
  // The receiver has no props type here, so this method call must stay.
  f.push(entry, MethodCall{loaded_api, call, b.fx.list<CallArgument>({})});  // 5
  f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, nested});
  f.terminate(entry, ReturnTerminal{on_change});
  HIRFunction fn = f.finish();
  b.adopt();
  optimize_props_method_calls(fn, b.env);
  const auto* plain = std::get_if<CallExpression>(&at(fn, entry, 2));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->callee.identifier, on_change.identifier);
  ASSERT_EQ(plain->args.len(), 2u);
  EXPECT_EQ(std::get<Place>(plain->args[0]).identifier, x.identifier);
  EXPECT_TRUE(std::holds_alternative<SpreadPattern>(plain->args[1]));
  EXPECT_TRUE(std::holds_alternative<MethodCall>(at(fn, entry, 5)));
  // The nested function is looked up in the environment, because adopt moved the fixture's tables
  // there.
  EXPECT_TRUE(std::holds_alternative<MethodCall>(at(b.env.tables.functions[nested], ie, 2)));
}

}  // namespace
}  // namespace nuv::vavuv
