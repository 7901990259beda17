/*
 * Compiles small components up to a chosen pipeline row, runs the macro operand pass there and
 * compares scopes and reported identifiers with a snapshot taken just before. with_macros drives
 * this and hands each test a MacroRun, whose helpers find instructions by shape, list their
 * operands and read scopes as the pass left them. The tests go from elements to calls, then to
 * functions the pass should leave unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/memoize_fbt_and_macro_operands_in_same_scope.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::run_pipeline_to;

PluginOptions compile_all(std::optional<std::vector<std::string>> macros = std::nullopt) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  options.environment.custom_macros = std::move(macros);
  return options;
}

// The function at the row after scope inference, before and after the pass.
struct MacroRun {
  // Both pointers refer to objects lent to the pipeline callback, so a MacroRun is for use inside
  // `check` and not after it returns.
  const HIRFunction* fn = nullptr;
  Environment* env = nullptr;
  // Scopes as inference left them.
  std::vector<std::optional<ReactiveScopeId>> before;
  absl::flat_hash_set<uint32_t> result;
  std::string printed_before, printed_after;

  // Reads the live tables, so inside a check this is the scope after the pass; `before` at the
  // same index gives the earlier one.
  std::optional<ReactiveScopeId> scope(IdentifierId id) const {
    return env->tables.identifiers[id].scope;
  }
  bool in_result(IdentifierId id) const { return result.contains(uint32_t(id.index())); }
  // The first instruction for which `match` holds.
  const Instruction& find(const std::function<bool(const Instruction&)>& match) const {
    for (const BasicBlock& block : fn->body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        if (match(fn->instruction(index))) return fn->instruction(index);
      }
    }
    // ADD_FAILURE does not stop the test and a reference must still be returned, so the function's
    // first instruction is given. Checks after a failed find may therefore report further
    // mismatches that mean nothing.
    ADD_FAILURE() << "no such instruction in\n" << printed_after;
    return fn->instruction(InstructionIndex::from_usize(0));
  }
  PlaceList operands(const Instruction& instruction) const {
    return each_instruction_value_operand(instruction.value, env->tables.functions);
  }
};

// `row` names the pipeline step after which the pass runs; the default is the one that assigns
// scopes, and an earlier row shows the pass without them.
void with_macros(const char* source, PluginOptions options,
                 const std::function<void(MacroRun&)>& check,
                 std::string_view row = "infer_reactive_scope_variables") {
  const bool reached = run_pipeline_to(
      source, row,
      [&](HIRFunction& fn, Environment& env) {
        MacroRun run;
        run.fn = &fn;
        run.env = &env;
        // Identifier i is stored at position i, which lets tests look up an old scope by
        // identifier index. The copy has to come before the pass, which overwrites scopes in
        // place.
        for (size_t i = 0; i < env.tables.identifiers.size(); ++i) {
          run.before.push_back(env.tables.identifiers[IdentifierId::from_usize(i)].scope);
        }
        run.printed_before = hir_testing::print_function(fn, env.tables);
        run.result = memoize_fbt_and_macro_operands_in_same_scope(fn, env);
        run.printed_after = hir_testing::print_function(fn, env.tables);
        check(run);
      },
      std::move(options));
  // Without this, a row that the pipeline does not reach would leave `check` uncalled and the test
  // would pass having compared nothing.
  ASSERT_TRUE(reached) << source;
}

bool is_jsx_tag(const Instruction& i, std::string_view name) {
  const auto* jsx = std::get_if<JsxExpression>(&i.value);
  if (jsx == nullptr) return false;
  const auto* tag = std::get_if<BuiltinTag>(&jsx->tag);
  return tag != nullptr && tag->name == name;
}
// A tag such as fbt:param arrives as a place holding its name, not as a BuiltinTag, so it needs
// its own matcher.
bool is_jsx_with_place_tag(const Instruction& i) {
  const auto* jsx = std::get_if<JsxExpression>(&i.value);
  return jsx != nullptr && std::holds_alternative<Place>(jsx->tag);
}

// The outer tag is transitive, so its operands join its scope. The nested element's temporary is
// one of them and is thereby bound to the outer definition, yet its own tag is shallow and takes
// precedence: the nested operands are reported but keep their scopes.
TEST(MacroOperandsTest, AnFbtElementTakesItsOperandsIntoItsScope) {
  with_macros(
      "function C(p) { return <fbt desc=\"d\">Hello <fbt:param name=\"n\">{p.name}</fbt:param>"
      "</fbt>; }",
      compile_all(), [](MacroRun& run) {
        const Instruction& outer =
            run.find([](const Instruction& i) { return is_jsx_tag(i, "fbt"); });
        const Instruction& param = run.find(is_jsx_with_place_tag);
        const std::optional<ReactiveScopeId> scope = run.scope(outer.lvalue.identifier);
        ASSERT_TRUE(scope.has_value()) << run.printed_before;
        // The description, the text and the nested element's temporary.
        const PlaceList moved = run.operands(outer);
        ASSERT_EQ(moved.size(), 3u);
        for (const Place& operand : moved) {
          EXPECT_EQ(run.scope(operand.identifier), scope) << run.printed_after;
          EXPECT_TRUE(run.in_result(operand.identifier));
        }
        EXPECT_EQ(moved[2].identifier, param.lvalue.identifier);
        // The parameter element's own operands are only recorded.
        for (const Place& operand : run.operands(param)) {
          EXPECT_EQ(run.scope(operand.identifier), run.before[operand.identifier.index()])
              << run.printed_after;
          EXPECT_TRUE(run.in_result(operand.identifier));
        }
        // The scope now starts at the first moved operand, and the members
        // sharing its range see that.
        const ReactiveScope& s = run.env->tables.scopes[*scope];
        const Instruction& first = run.find(
            [&](const Instruction& i) { return i.lvalue.identifier == moved[0].identifier; });
        EXPECT_EQ(s.range.start, first.id);
        EXPECT_EQ(run.env->tables.identifiers[outer.lvalue.identifier].mutable_range.start,
                  first.id);
        EXPECT_EQ(run.env->tables.identifiers[outer.lvalue.identifier].mutable_range.end,
                  s.range.end);
      });
}

// An element whose built-in tag names a macro is a use by the tag alone,
// with no value bound to a macro anywhere in the function.
TEST(MacroOperandsTest, AMacroTagAloneTakesTheOperandsIntoItsScope) {
  struct Case {
    const char* source;
    const char* tag;
    std::optional<std::vector<std::string>> macros;
  };
  // The first two rely on built-in names. cx is no built-in, so it counts as a macro just because
  // the options list it.
  const Case cases[] = {
      {"function C(p) { return <fbt desc={p.d}>{p.name}</fbt>; }", "fbt", std::nullopt},
      {"function C(p) { return <fbs>{p.name}</fbs>; }", "fbs", std::nullopt},
      {"function C(p) { return <cx a={p.a}>{p.b}</cx>; }", "cx", std::vector<std::string>{"cx"}},
  };
  for (const Case& c : cases) {
    with_macros(c.source, compile_all(c.macros), [&](MacroRun& run) {
      const Instruction& element =
          run.find([&](const Instruction& i) { return is_jsx_tag(i, c.tag); });
      const std::optional<ReactiveScopeId> scope = run.scope(element.lvalue.identifier);
      ASSERT_TRUE(scope.has_value()) << c.source << "\n" << run.printed_before;
      EXPECT_TRUE(run.in_result(element.lvalue.identifier)) << c.source;
      const PlaceList operands = run.operands(element);
      // An element without operands would make the loop below pass without checking anything.
      ASSERT_FALSE(operands.empty()) << c.source;
      for (const Place& operand : operands) {
        EXPECT_EQ(run.scope(operand.identifier), scope) << c.source << "\n" << run.printed_after;
        EXPECT_TRUE(run.in_result(operand.identifier)) << c.source;
      }
    });
  }
}

// Calls of `fbt` and of its properties: which arguments move.
TEST(MacroOperandsTest, CallsMoveOrRecordTheirArguments) {
  struct Case {
    const char* what;
    const char* callee;  // the method name, or "" for a call of fbt itself
    bool moves;
    std::optional<std::vector<std::string>> macros;
  };
  // The outcomes follow the property table: fbt and fbt.enum are transitive, and other names fall
  // to the shallow wildcard. A configured fbt carries no property table, so fbt.param inherits its
  // transitive definition and moves p.x and p.y as well.
  const std::vector<Case> cases = {
      {"fbt itself moves", "", true, std::nullopt},
      {"a parameter is only recorded", "param", false, std::nullopt},
      {"any other property is only recorded", "plural", false, std::nullopt},
      {"its enum moves", "enum", true, std::nullopt},
      {"configured under a built-in name, fbt has no properties and every call moves", "param",
       true, std::vector<std::string>{"fbt"}},
  };
  for (const Case& c : cases) {
    const std::string call = *c.callee == 0 ? std::string("fbt(p.x, p.y)")
                                            : "fbt." + std::string(c.callee) + "(p.x, p.y)";
    const std::string source = "function C(p) { const v = " + call + "; return <div>{v}</div>; }";
    with_macros(source.c_str(), compile_all(c.macros), [&](MacroRun& run) {
      const Instruction& use = run.find([](const Instruction& i) {
        return std::holds_alternative<CallExpression>(i.value) ||
               std::holds_alternative<MethodCall>(i.value);
      });
      const std::optional<ReactiveScopeId> scope = run.scope(use.lvalue.identifier);
      ASSERT_TRUE(scope.has_value()) << c.what << "\n" << run.printed_before;
      EXPECT_TRUE(run.in_result(use.lvalue.identifier)) << c.what;
      const PlaceList operands = run.operands(use);
      // A plain call has the callee and two arguments; a method call has its receiver and property
      // too. The check also keeps the subtraction below from wrapping around.
      ASSERT_GE(operands.size(), 3u) << c.what;
      // The arguments are the last two operands.
      for (size_t k = operands.size() - 2; k < operands.size(); ++k) {
        const IdentifierId id = operands[k].identifier;
        EXPECT_TRUE(run.in_result(id)) << c.what;
        if (c.moves) {
          EXPECT_EQ(run.scope(id), scope) << c.what << "\n" << run.printed_after;
        } else {
          EXPECT_EQ(run.scope(id), run.before[id.index()]) << c.what << "\n" << run.printed_after;
          // Equality with the old scope would also hold if inference had already put the argument
          // in the call's scope; this rules that out.
          EXPECT_NE(run.scope(id), scope) << c.what << "\n" << run.printed_after;
        }
      }
      // A moved argument brings its own operand (the props read) along.
      if (c.moves) {
        // The argument was bound when the call was handled, so the backward walk, on reaching the
        // load of p.x, treats it as a macro use and pulls its object in.
        const Instruction& read = run.find([&](const Instruction& i) {
          return i.lvalue.identifier == operands[operands.size() - 2].identifier;
        });
        for (const Place& operand : run.operands(read)) {
          EXPECT_EQ(run.scope(operand.identifier), scope) << c.what << "\n" << run.printed_after;
        }
      }
    });
  }
}

// 'fbtx' starts like a built-in name but is not one, so nothing is bound and the pass returns
// before its backward walk.
TEST(MacroOperandsTest, AFunctionWithoutMacrosIsLeftAsItWas) {
  with_macros("function C(p) { const a = [p.x]; const s = 'fbtx'; return <div>{a}{s}</div>; }",
              compile_all(), [](MacroRun& run) {
                EXPECT_TRUE(run.result.empty());
                EXPECT_EQ(run.printed_after, run.printed_before);
              });
}

// Before scope inference nothing has a scope: the pass moves nothing, yet
// the macro values found are in the result.
TEST(MacroOperandsTest, UseWithoutAScopeOnlyReportsTheMacroValues) {
  with_macros(
      "function C(p) { const v = fbt(p.x, 'd'); return <div>{v}</div>; }", compile_all(),
      [](MacroRun& run) {
        const Instruction& global = run.find(
            [](const Instruction& i) { return std::holds_alternative<LoadGlobal>(i.value); });
        const Instruction& text = run.find(
            [](const Instruction& i) { return std::holds_alternative<Primitive>(i.value); });
        EXPECT_TRUE(run.in_result(global.lvalue.identifier));
        // 'd' is an argument of the macro call, so it would be reported if the call were handled;
        // without a scope on the call's result, the walk skips it.
        EXPECT_FALSE(run.in_result(text.lvalue.identifier));
        EXPECT_EQ(run.printed_after, run.printed_before);
      },
      "rewrite_instruction_kinds_based_on_reassignment");
}

}  // namespace
}  // namespace nuv::vavuv
