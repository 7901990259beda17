// The switch-set table, the driver's stages with a set, and input that
// nests or chains deeply through them.

#include "nuv_pipeline/testing/lowering_switches.h"

#include <gtest/gtest.h>

#include <string>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_pipeline/testing/scoping_check.h"

namespace nuv::pipeline::testing {
namespace {

// A named set turns on its own lowering and leaves the others as the driver has them; `operators`
// and `all` turn on all four checked here.
TEST(LoweringSwitchSets, RowsSwitchOnTheirLoweringsAndAllSwitchesOnEveryLowering) {
  // The lambda returns the options by value, so they outlive the temporary set they are read from.
  // The optional is dereferenced unchecked, so a name passed here must be in the table.
  const auto env_of = [](std::string_view name) { return lowering_switch_set(name)->options.env; };
  EXPECT_TRUE(env_of("optional-chaining").optional_chaining);
  EXPECT_FALSE(env_of("optional-chaining").nullish_coalescing_operator);
  EXPECT_TRUE(env_of("nullish-coalescing").nullish_coalescing_operator);
  EXPECT_TRUE(env_of("logical-assignment").logical_assignment_operators);
  EXPECT_TRUE(env_of("exponentiation").exponentiation_operator);
  for (std::string_view name : {"operators", "all"}) {
    const transformer::EnvOptions env = env_of(name);
    EXPECT_TRUE(env.optional_chaining && env.nullish_coalescing_operator &&
                env.logical_assignment_operators && env.exponentiation_operator)
        << name;
  }

  const auto assumptions_of = [](std::string_view name) {
    return lowering_switch_set(name)->options.assumptions;
  };
  // The two assumption sets nest: `pure-member-reads` takes the assumption of `loose-null-test`
  // and adds `pure_getters`.
  EXPECT_TRUE(assumptions_of("loose-null-test").no_document_all);
  EXPECT_FALSE(assumptions_of("loose-null-test").pure_getters);
  EXPECT_TRUE(assumptions_of("pure-member-reads").no_document_all);
  EXPECT_TRUE(assumptions_of("pure-member-reads").pure_getters);
  // Assumptions change what programs mean: "all" takes none.
  EXPECT_FALSE(assumptions_of("all").no_document_all);
  EXPECT_FALSE(assumptions_of("all").pure_getters);

  // Set names are spelled with hyphens. The underscore spelling of the option field gives none,
  // not the driver's settings.
  EXPECT_FALSE(lowering_switch_set("optional_chaining").has_value());
  EXPECT_FALSE(lowering_switch_set("").has_value());
  const std::vector<std::string_view> names = lowering_switch_set_names();
  EXPECT_EQ(names.back(), "all");
  // Looking up each listed name keeps the list and the lookup from drifting apart.
  for (std::string_view name : names) EXPECT_TRUE(lowering_switch_set(name).has_value()) << name;
}

TEST(LoweringSwitchSets, TheDriverSwitchesNothingOn) {
  const LoweringSwitches driver = driver_switches();
  const transformer::EnvOptions env = driver.options.env;
  EXPECT_FALSE(env.optional_chaining || env.nullish_coalescing_operator ||
               env.logical_assignment_operators || env.exponentiation_operator);
  EXPECT_FALSE(driver.options.assumptions.no_document_all ||
               driver.options.assumptions.pure_getters);
  EXPECT_FALSE(driver.parse_regular_expression);
  EXPECT_EQ(driver.options.helper_loader.module_name, "@nuv-project/runtime");

  // One use of each of the four operators, so a lowering left on would change the output. The
  // driver's own entry point is pinned to literal text first, then `run_lowered` has to match it.
  const std::string source = "let a, b; a?.b; a ?? b; a ||= b; a ** b;\n";
  const TransformResult plain = run_transform("a.mjs", source, std::nullopt);
  EXPECT_EQ(plain.code, "let a, b;\na?.b;\na ?? b;\na ||= b;\na ** b;\n");
  const TransformResult lowered = run_lowered("a.mjs", source, driver);
  EXPECT_EQ(lowered.code, plain.code);
}

// The first input fails to parse. The second parses but declares `a` twice, an early error whose
// message has to name it. The last uses `with`, which module code forbids, so it gives code only
// if `a.js` is taken as a script.
TEST(RunLowered, StopsAtTheFirstFatalStage) {
  const LoweringSwitches all = *lowering_switch_set("all");
  const TransformResult parse = run_lowered("a.mjs", "a?.;", all);
  EXPECT_TRUE(parse.fatal);
  EXPECT_EQ(parse.code, "");
  ASSERT_FALSE(parse.errors.empty());
  const TransformResult early = run_lowered("a.mjs", "let a; let a; a?.b;", all);
  EXPECT_TRUE(early.fatal);
  ASSERT_FALSE(early.errors.empty());
  EXPECT_NE(early.errors[0].message.find("a"), std::string::npos);
  // A script gets its own source type from the file name.
  EXPECT_EQ(run_lowered("a.js", "let a; with (o) a?.b;", all).code,
            "let a;\nwith(o) a === null || a === void 0 ? void 0 : a.b;\n");
}

// Long chains and deep nesting give code or "nesting too deep", and the
// output grows with the input.
TEST(RunLowered, LongAndDeepInput) {
  const LoweringSwitches all = *lowering_switch_set("all");
  const auto repeat = [](std::string_view text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  constexpr int kLinks = 100000;
  struct Case {
    std::string source;
    // Permits the nesting error but does not demand it: a deep case that yields code goes on to
    // the size check, while a case that is not deep must yield code.
    bool deep;
  };
  // The first two sources are flat chains of 100,000 links. The others nest one level per repeat,
  // by parentheses or because `**`, `**=` and `||=` group to the right.
  const Case cases[] = {
      {"let a; a" + repeat("?.b.c", kLinks / 2) + ";", false},
      {"let f; f" + repeat("?.()", kLinks) + ";", false},
      {"let a; " + repeat("a ?? (", kLinks) + "a" + repeat(")", kLinks) + ";", true},
      {"let a; " + repeat("a ** ", kLinks) + "a;", true},
      {"let x; " + repeat("x **= ", kLinks) + "2;", true},
      {"let x; " + repeat("x ||= ", kLinks) + "2;", true},
  };
  for (const Case& c : cases) {
    const TransformResult result = run_lowered("a.mjs", c.source, all);
    if (result.fatal) {
      ASSERT_TRUE(c.deep) << c.source.substr(0, 40);
      ASSERT_FALSE(result.errors.empty());
      EXPECT_EQ(result.errors[0].message, kNestingTooDeep) << c.source.substr(0, 40);
      continue;
    }
    // The first source has 8 + 50,000 * 5 + 1 = 250,009 characters, so its output must stay below
    // 7,500,270. A lowering that copied the whole chain before each link would grow with the
    // square of the length and break the bound.
    EXPECT_LT(result.code.size(), c.source.size() * 30) << c.source.substr(0, 40);
  }
}

}  // namespace
}  // namespace nuv::pipeline::testing

namespace nuv::pipeline::testing {
namespace {

// The check sees tables that disagree with the tree.
TEST(ScopingCheck, FindsTablesThatDisagreeWithTheTree) {
  const LoweringSwitches chains = *lowering_switch_set("optional-chaining");
  // `g` is undeclared, and its lowering keeps the value in a temporary `_g` bound in the scope of
  // `f`. That is the binding removed further down.
  LoweredProgram lowered = lower_program("a.mjs", "let a; function f() { g?.b; }", chains);
  ASSERT_FALSE(lowered.result.fatal);
  const SourceType type = lowered.program->source_type;
  // The untouched result must show no difference, so that whatever is found below comes from the
  // tampering.
  EXPECT_EQ(scoping_differences(*lowered.program, *lowered.scoping, lowered.result.code, type),
            std::vector<std::string>{});

  // Code with another binding than the tables hold.
  const std::vector<std::string> extra = scoping_differences(
      *lowered.program, *lowered.scoping, "let a, z;\n" + lowered.result.code.substr(7), type);
  // `substr(7)` cuts the printed `let a;` and its line break, seven characters. The new first line
  // adds only `z`, which nothing refers to, so no scope or reference count changes and one line is
  // reported.
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_EQ(extra[0], "scope 0: the tables hold strict {a, f}, the printed code strict {a, f, z}");

  // A temporary the tables lost.
  semantic::Scoping& scoping = *lowered.scoping;
  // `body[1]` is `f`, after the `let`. Its id addresses the tables, while the message names the
  // scope by its position in the walk, here 1.
  const ScopeId function_scope = lowered.program->body[1].as_function_declaration()->scope_id;
  scoping.remove_binding(function_scope, "_g");
  const std::vector<std::string> lost =
      scoping_differences(*lowered.program, scoping, lowered.result.code, type);
  // Only the first line is pinned. Scope differences are reported before reference differences, so
  // the lost binding comes first even if references to `_g` add lines.
  ASSERT_FALSE(lost.empty());
  EXPECT_EQ(lost[0], "scope 1: the tables hold strict {}, the printed code strict {_g}");
}

// A decorated class whose member decorators hold `#x in`: the block with
// the member decorations stays in the class or is moved after it by the
// class-properties exit, and the class name in it resolves where it lands.
TEST(ScopingCheck, PrivateInDecorationsNameTheClassWhereTheyLand) {
  struct Case {
    const char* set;
    // Overwrites the static-block switch of the set, so the class-properties set can be run with
    // it on and off.
    bool lower_static_blocks;
    const char* source;
    // Whether the member decoration is printed before the end of the class.
    bool block_kept;
  };
  const char* const no_static_fields = "@dec class C { @(o => #x in o) m() {} #x; }";
  // Differs from the source above by the static field, which also reads the class name from inside
  // the class.
  const char* const static_field = "@dec class C { static y = C; @(o => #x in o) m() {} #x; }";
  // Without class properties the block stays, even with static blocks lowered. With them it moves
  // out when static blocks are lowered or the class has a static field, and stays only when
  // neither holds.
  const Case cases[] = {
      {"legacy-decorators", false, no_static_fields, true},
      {"legacy-decorators-static-blocks", true, static_field, true},
      {"legacy-decorators-class-properties", true, no_static_fields, false},
      {"legacy-decorators-class-properties", true, static_field, false},
      {"legacy-decorators-class-properties", false, no_static_fields, true},
      {"legacy-decorators-class-properties", false, static_field, false},
  };
  for (const Case& c : cases) {
    LoweringSwitches switches = *lowering_switch_set(c.set);
    switches.options.env.class_static_block = c.lower_static_blocks;
    LoweredProgram lowered = lower_program("a.mjs", c.source, switches);
    ASSERT_FALSE(lowered.result.fatal) << c.set << " " << c.source;
    const std::string& code = lowered.result.code;
    EXPECT_EQ(scoping_differences(*lowered.program, *lowered.scoping, code,
                                  lowered.program->source_type),
              std::vector<std::string>{})
        << c.set << " " << c.source << "\n"
        << code;
    // In the class the decoration reads the inner binding: the outer one
    // is assigned only after the class.
    const size_t class_end = code.find("\n};\n");
    const size_t decoration = code.find("_decorate([(");
    // Needed before the comparison: `npos` is the largest `size_t`, so a missing decoration would
    // pass for one placed after the class.
    ASSERT_NE(decoration, std::string::npos) << code;
    EXPECT_EQ(decoration < class_end, c.block_kept) << c.set << " " << c.source << "\n" << code;
    // The decoration of the class itself is expected in every case, wherever the member
    // decorations land.
    EXPECT_NE(code.find("C = _decorate([dec], C);"), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace nuv::pipeline::testing
