// TypeScript enums: the tables of bodies and const enums, and the values of
// members computed at compile time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_ecmascript/number_to_string/number_to_string.h"
#include "nuv_semantic/testing/parsed_program.h"

namespace nuv::semantic {
namespace {

using testing::build_source;
using testing::BuildOptions;
using testing::kTsScript;

using Lines = std::vector<std::string>;

// Every enum member in declaration order: `name=value`, strings quoted,
// "name=none" without a value.
Lines member_values(const testing::ParsedProgram& program) {
  // The lines come out in symbol id order, so expected lists rely on members getting ids in source
  // order, across merged declarations and separate enums alike.
  Lines out;
  const Scoping& scoping = program.scoping();
  for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
    const SymbolId symbol = SymbolId::from_usize(i);
    // Enum names and ordinary variables are symbols too. Without this filter, `const NaN = 1; enum
    // E { A = NaN }` would yield a line for the constant as well.
    if (!intersects(scoping.symbol_flags(symbol), SymbolFlags::EnumMember)) continue;
    std::string line = std::string(scoping.symbol_name(symbol).as_str()) + "=";
    if (const ConstantValue* value = id_map_get(scoping.enum_member_values, symbol)) {
      // Values are compared as text, so a NaN result can match an expected `A=NaN`, which
      // comparing doubles would never allow. The quotes keep the string `'1'` apart from the
      // number `1`.
      line += value->is_number() ? f64_to_js_string(value->as_number())
                                 : std::string("'").append(value->as_string()) + "'";
    } else {
      line += "none";
    }
    out.push_back(line);
  }
  return out;
}

// One program and the lines `member_values` must return for it, including a `none` line for each
// member left without a value.
struct ValueCase {
  const char* source;
  Lines values;
};

TEST(EnumValues, MembersAreNumberedAndEvaluated) {
  // Shift counts are masked with 31: `1 << 32` shifts by 0 and gives 1, while `1 << -1` shifts by
  // 31 and gives -2147483648. `-1 >>> 28` shifts 0xFFFFFFFF down to 15. Members are evaluated in
  // order, so in `A = B, B = 1` the name B resolves but has no stored value yet. A declared `NaN`
  // resolves to its own symbol, so the built-in number is not used.
  const ValueCase cases[] = {
      {"enum E { A, B = 5, C }", {"A=0", "B=5", "C=6"}},
      {"enum E { A = 1.5, B }", {"A=1.5", "B=2.5"}},
      {"enum E { A = 'a', B }", {"A='a'", "B=none"}},
      {"enum E { A = 'a', B = 2, C }", {"A='a'", "B=2", "C=3"}},
      {"enum E { A = 1 << 3 | 1, B = -1 >>> 28, C = 7 % -4 }", {"A=9", "B=15", "C=3"}},
      {"enum E { A = 2 ** 10, B = -7 >> 1, C = 5 ^ 3, D = 6 & 3, E = 7 / 2 }",
       {"A=1024", "B=-4", "C=6", "D=2", "E=3.5"}},
      {"enum E { A = 1 << 31, B = 1 << 32, C = 1 << -1 }",
       {"A=-2147483648", "B=1", "C=-2147483648"}},
      {"enum E { A = 'a' + 1, B = 1 + 'b', C = 'x' + 'y' }", {"A='a1'", "B='1b'", "C='xy'"}},
      {"enum E { A = `x${1 + 1}y`, B = `plain`, C = `${A}-${0.5}` }",
       {"A='x2y'", "B='plain'", "C='x2y-0.5'"}},
      {"enum E { A = (1 + 2) * 3, B = ((A)) }", {"A=9", "B=9"}},
      {"enum E { A = 1, B = A * 2, C = E.B + 1, D = E['C'] + 1 }", {"A=1", "B=2", "C=3", "D=4"}},
      {"enum E { A = B, B = 1 }", {"A=none", "B=1"}},
      {"enum E { A = NaN, B = Infinity, C = -Infinity }", {"A=NaN", "B=Infinity", "C=-Infinity"}},
      {"const NaN = 1; enum E { A = NaN }", {"A=none"}},
      {"enum E { A = 0 / 0, B }", {"A=NaN", "B=NaN"}},
      {"enum E { A = 1 ** NaN, B = (-1) ** Infinity, C = 2 ** -1 }", {"A=NaN", "B=NaN", "C=0.5"}},
      // Unary operators compute what JavaScript computes on numbers; on a
      // string (or on what folds to one) they give no value.
      {"enum E { A = -1, B = +2, C = ~5, D = ~-1.5 }", {"A=-1", "B=2", "C=-6", "D=0"}},
      {"enum E { A = -'1', B = +'x', C = ~'3', D = +'5', E = +`5`, F = -('a' + 1), G = -(1 + 2) }",
       {"A=none", "B=none", "C=none", "D=none", "E=none", "F=none", "G=-3"}},
      {"enum E { A = 'a', B = +A, C = -E.A }", {"A='a'", "B=none", "C=none"}},
      {"enum E { A = !1, B = typeof 1, C = void 0 }", {"A=none", "B=none", "C=none"}},
      // Anything else has no value, and neither does what depends on it.
      {"enum E { A = f(), B, C = A + 1 }", {"A=none", "B=none", "C=none"}},
      {"enum E { A = 'a' - 1, B = 'a' * 2, C = 1 < 2, D = 1n }",
       {"A=none", "B=none", "C=none", "D=none"}},
      {"const x = 1; enum E { A = x }", {"A=none"}},
      {"enum E { 'a b' = 1, ['c'] = 2, D = E['a b'] }", {"a b=1", "c=2", "D=1"}},
  };
  for (const ValueCase& c : cases) {
    // All cases share one expectation, so the trace is what tells which source failed.
    SCOPED_TRACE(c.source);
    auto program = build_source(c.source, kTsScript);
    EXPECT_EQ(member_values(*program), c.values);
  }
}

TEST(EnumValues, MergedDeclarationsSeeEachOthersMembers) {
  auto program = build_source(
      "enum E { A = 1 } enum E { B = A + 1, C = E.A + 10 } "
      "enum F { X = E.B * 2, Y = E['C'] }",
      kTsScript);
  // B finds A by bare name in the first body, giving 1 + 1 = 2. `E.A + 10` is 11, and F reads both
  // results through the bodies recorded for E: 2 * 2 = 4, and 11.
  EXPECT_EQ(member_values(*program), (Lines{"A=1", "B=2", "C=11", "X=4", "Y=11"}));
  const Scoping& scoping = program->scoping();
  // Both declarations of E share one symbol, which is the key for the list of two bodies below.
  const SymbolId e = program->symbol("E#0");
  ASSERT_TRUE(e.is_some());
  auto bodies = id_map_get_slice(scoping.enum_body_scopes, e);
  ASSERT_TRUE(bodies);
  // This has to stop the test on failure, since the next line indexes both entries.
  ASSERT_EQ(bodies->size(), 2u);
  // Each declaration appends its body when it is evaluated, so the list follows source order.
  EXPECT_LT((*bodies)[0].index(), (*bodies)[1].index());
  for (ScopeId body : *bodies) {
    EXPECT_EQ(ast_kind_name(program->semantic().nodes.kind(scoping.scope_node_id(body))),
              "TSEnumBody");
  }
}

TEST(EnumValues, ConstEnumsAreRecorded) {
  auto program =
      build_source("const enum C { A } enum R { B } declare const enum D { X }", kTsScript);
  const Scoping& scoping = program->scoping();
  EXPECT_TRUE(id_set_contains(scoping.const_enums, program->symbol("C#0")));
  EXPECT_FALSE(id_set_contains(scoping.const_enums, program->symbol("R#0")));
  EXPECT_TRUE(id_set_contains(scoping.const_enums, program->symbol("D#0")));
  // Bodies are recorded for plain enums too, so R counts here although it is absent from the const
  // set.
  EXPECT_EQ(scoping.enum_body_scopes.size(), 3u);
}

TEST(EnumValues, NothingIsRecordedWhenEvaluationIsOff) {
  BuildOptions options;
  options.evaluate_enum_members = false;
  auto program = build_source("const enum E { A, B = 2 }", kTsScript, options);
  const Scoping& scoping = program->scoping();
  EXPECT_TRUE(scoping.enum_member_values.empty());
  EXPECT_TRUE(scoping.enum_body_scopes.empty());
  EXPECT_TRUE(scoping.const_enums.empty());
  // The members still exist as symbols, so they are listed with `none` instead of the list being
  // empty.
  EXPECT_EQ(member_values(*program), (Lines{"A=none", "B=none"}));
}

TEST(EnumValues, MembersThatCannotBeNumberedAreReportedWithChecksOn) {
  for (const bool evaluate : {true, false}) {
    SCOPED_TRACE(evaluate);
    BuildOptions options;
    options.checks = true;
    options.evaluate_enum_members = evaluate;
    auto program = build_source("enum E { A = 'a', B, C = 1, D }", kTsScript, options);
    // Only B is reported, as it follows a string; D follows 1 and can be numbered. The error must
    // be the same whether or not values are computed.
    EXPECT_EQ(program->errors(), (Lines{"Enum member must have initializer. [B#0]"}));
  }
}

TEST(EnumValues, LongChainsAreFoldedAndGrowthIsBounded) {
  // A flat operator chain of any length is folded.
  std::string sum = "enum E { A = 1";
  // The tree nests 20000 levels to the left, far past the depth limit of 512, but `binary_value`
  // walks that spine in a loop and evaluates each right operand at depth 1.
  for (int i = 0; i < 20000; ++i) sum += " + 1";
  sum += " }";
  EXPECT_EQ(member_values(*build_source(sum, kTsScript)), (Lines{"A=20001"}));

  // Strings that double with every member stop having a value instead of
  // exhausting memory.
  std::string doubling = "enum E { M0 = 'xxxxxxxxxxxxxxxx'";
  // Member i is 16 * 2^i characters long. M16 reaches exactly 2^20, the longest string allowed;
  // M17 would be 2^21 and gets no value, and so neither does any member after it.
  for (int i = 1; i < 40; ++i) {
    doubling +=
        ", M" + std::to_string(i) + " = M" + std::to_string(i - 1) + " + M" + std::to_string(i - 1);
  }
  doubling += " }";
  auto program = build_source(doubling, kTsScript);
  const Lines values = member_values(*program);
  ASSERT_EQ(values.size(), 40u);
  EXPECT_EQ(values[1], "M1='" + std::string(32, 'x') + "'");
  EXPECT_EQ(values[39], "M39=none");
  size_t total = 0;
  // This counts stored strings only; the copies made while reading operands are charged to the
  // budget but not kept.
  for (const auto& [symbol, value] : program->scoping().enum_member_values) {
    if (value.is_string()) total += value.as_string().size();
  }
  EXPECT_LE(total, size_t(1) << 27);

  // Copies count too: a build computes a bounded amount of string bytes.
  std::string copies = "enum E { A = '" + std::string(size_t(1) << 19, 'y') + "'";
  // Each member charges two copies of A and their sum, 2 * 2^19 + 2^20 = 2^21 bytes. The source
  // length in the limit covers the literal A, so the remaining 2^26 pays for 32 members, B0 to
  // B31. Each result is exactly 2^20 long, so the length limit does not reject it and only the
  // budget ends the run.
  for (int i = 0; i < 100; ++i) copies += ", B" + std::to_string(i) + " = A + A";
  copies += " }";
  const Lines copied = member_values(*build_source(copies, kTsScript));
  ASSERT_EQ(copied.size(), 101u);
  // Index 0 is A, so B0 is at 1 and B99 at 100.
  EXPECT_NE(copied[1], "B0=none");
  EXPECT_EQ(copied[100], "B99=none");
}

}  // namespace
}  // namespace nuv::semantic
