/*
 * Lowers short JavaScript and TypeScript functions and checks which blocks and instructions come
 * out for member reads, optional chains, calls, deletes and updates. The `Lowering` helper lowers
 * its source in the constructor, so a test body starts from a finished `function` and inspects it
 * by block or by instruction kind. Sources that need TypeScript syntax use `LoweringFixture`
 * directly with `kTsModule` and have to call `lower()` before they read anything. Many checks
 * compare whole lists of kind names, so they fix the order of emission as well as the set of
 * instructions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/lowering_fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::LoweringFixture;

struct Lowering : LoweringFixture {
  explicit Lowering(std::string_view source) : LoweringFixture(source) {
    // The ASSERT macros expand to a `return`, which gtest does not support in a constructor, so a
    // failed lowering is only reported here and the test body still runs.
    EXPECT_TRUE(lower()) << source << ": " << (failure ? failure->message() : "");
  }
  // The `Optional` terminals in block order.
  std::vector<const OptionalTerminal*> optionals() const {
    // The pointers lead into the function's own blocks, so they hold only while the fixture lives
    // and its blocks stay unchanged.
    std::vector<const OptionalTerminal*> out;
    for (const BasicBlock& block : function->body.blocks.values()) {
      if (const auto* o = std::get_if<OptionalTerminal>(&block.terminal.data)) out.push_back(o);
    }
    return out;
  }
  const BasicBlock& block(BlockId id) const { return function->body.blocks[id]; }
  // The instruction values of one block, by kind name.
  std::vector<std::string> kinds(BlockId id) const {
    std::vector<std::string> out;
    for (const InstructionIndex index : block(id).instructions) {
      out.emplace_back(value_kind_name(value_kind(function->instruction(index).value)));
    }
    return out;
  }
};

TEST(LowerMember, OptionalMemberBuildsAlternateTestAndConsequent) {
  Lowering fx("function Foo(a) { return a?.b; }");
  const auto optionals = fx.optionals();
  ASSERT_EQ(optionals.size(), 1u);
  EXPECT_TRUE(optionals[0]->optional);
  // `std::get` throws when the test block ends in something other than a branch, so this line
  // checks the terminal's kind as well.
  const auto& branch = std::get<BranchTerminal>(fx.block(optionals[0]->test).terminal.data);
  EXPECT_EQ(fx.kinds(optionals[0]->test), std::vector<std::string>{"LoadLocal"});
  // Both arms end in a store: `a.b` on one side, the short-circuit value on the other. That gives
  // the code after the join one value to read.
  EXPECT_EQ(fx.kinds(branch.consequent), (std::vector<std::string>{"PropertyLoad", "StoreLocal"}));
  EXPECT_EQ(fx.kinds(branch.alternate), (std::vector<std::string>{"Primitive", "StoreLocal"}));
  // Made in this order: the alternate's values first, then the test's, then
  // the consequent's.
  const auto first_lvalue = [&](BlockId id) {
    // A lower lvalue index is read as made earlier, so comparing the first instruction of two
    // blocks shows which block's values were created first.
    return fx.function->instruction(fx.block(id).instructions[0]).lvalue.identifier.index();
  };
  EXPECT_LT(first_lvalue(branch.alternate), first_lvalue(optionals[0]->test));
  EXPECT_LT(first_lvalue(optionals[0]->test), first_lvalue(branch.consequent));
}

TEST(LowerMember, NestedChainSharesTheAlternate) {
  Lowering fx("function Foo(a) { return a?.b.c; }");
  const auto optionals = fx.optionals();
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(optionals.size(), 2u);
  // The outer link `.c` is not optional itself; the inner `?.b` is.
  EXPECT_FALSE(optionals[0]->optional);
  EXPECT_TRUE(optionals[1]->optional);
  std::vector<BlockId> alternates;
  for (const BasicBlock& block : fx.function->body.blocks.values()) {
    if (const auto* b = std::get_if<BranchTerminal>(&block.terminal.data)) {
      alternates.push_back(b->alternate);
    }
  }
  ASSERT_EQ(alternates.size(), 2u);
  EXPECT_EQ(alternates[0], alternates[1]);
  const std::vector<std::string> all = fx.value_kinds(*fx.function);
  // With a shared alternate the short-circuit value is made once for the whole chain; a second
  // Primitive would mean that a link had built its own.
  EXPECT_EQ(std::count(all.begin(), all.end(), "Primitive"), 1);
}

// A non-null assertion inside a chain asserts a type: the links on both
// sides of it are one chain with one alternate (`a?.b!.c` is `a?.b.c`).
TEST(LowerMember, NonNullInsideChainKeepsOneChain) {
  const struct {
    // `links` is the number of branches expected: `?.b` and `.c` give 2, and the call in the
    // second source makes it 3.
    const char* source;
    size_t links;
  } cases[] = {{"function Foo(a) { return a?.b!.c; }", 2},
               {"function Foo(a, x) { return a?.b!.c!(x); }", 3}};
  for (const auto& [source, links] : cases) {
    LoweringFixture fx(source, hir_testing::kTsModule);
    ASSERT_TRUE(fx.lower()) << source;
    std::vector<BlockId> alternates;
    for (const BasicBlock& block : fx.function->body.blocks.values()) {
      if (const auto* b = std::get_if<BranchTerminal>(&block.terminal.data)) {
        alternates.push_back(b->alternate);
      }
    }
    ASSERT_EQ(alternates.size(), links) << source;
    for (BlockId alternate : alternates) EXPECT_EQ(alternate, alternates[0]) << source;
  }
}

// A parenthesized chain as a callee: called optionally it is one chain with
// the call, a method call sharing the alternate (`a?.b?.()`); called plainly
// it must throw on a nullish `a` yet keep `a` as `this`, which is a Todo.
TEST(LowerMember, ParenthesizedChainCallee) {
  Lowering optional("function Foo(a, x) { return (a?.b)?.(x); }");
  const auto optionals = optional.optionals();
  // One link is `a?.b` and the other is the call `?.(x)`, so the parentheses do not split the
  // chain.
  ASSERT_EQ(optionals.size(), 2u);
  std::vector<BlockId> alternates;
  for (const BasicBlock& block : optional.function->body.blocks.values()) {
    if (const auto* b = std::get_if<BranchTerminal>(&block.terminal.data)) {
      alternates.push_back(b->alternate);
    }
  }
  ASSERT_EQ(alternates.size(), 2u);
  EXPECT_EQ(alternates[0], alternates[1]);
  const std::vector<std::string> kinds = optional.value_kinds(*optional.function);
  // A MethodCall with no CallExpression shows that `a` is still passed as the receiver despite the
  // parentheses.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "MethodCall"), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "CallExpression"), 0);
  EXPECT_TRUE(optional.errors().empty());

  Lowering plain("function Foo(a, x) { return (a?.b)(x); }");
  EXPECT_EQ(plain.errors(),
            std::vector<std::string>{
                "Support calls of a parenthesized optional chain, such as `(a?.b)()`"});
}

TEST(LowerMember, OptionalMethodCall) {
  Lowering fx("function Foo(a, x, y) { return a.b?.(x, ...y); }");
  const auto optionals = fx.optionals();
  ASSERT_EQ(optionals.size(), 1u);
  // `a.b` is an ordinary read, so it happens in the test block ahead of the branch; only the call
  // is conditional.
  EXPECT_EQ(fx.kinds(optionals[0]->test), (std::vector<std::string>{"LoadLocal", "PropertyLoad"}));
  const auto& branch = std::get<BranchTerminal>(fx.block(optionals[0]->test).terminal.data);
  const BasicBlock& consequent = fx.block(branch.consequent);
  // The index `len() - 2` picks the instruction just before the block's last one, and `std::get`
  // throws if that is not a MethodCall.
  const auto& call = std::get<MethodCall>(
      fx.function->instruction(consequent.instructions[consequent.instructions.len() - 2]).value);
  // The function that is called is the very value the branch tested, so `a.b` is read once and not
  // loaded again for the call.
  EXPECT_EQ(call.property.identifier, branch.test.identifier);
  ASSERT_EQ(call.args.len(), 2u);
  EXPECT_TRUE(std::holds_alternative<SpreadPattern>(call.args[1]));

  LoweringFixture asserted("function Foo(a) { return a?.b!; }", hir_testing::kTsModule);
  ASSERT_TRUE(asserted.lower());
  const std::vector<std::string> kinds = asserted.value_kinds(*asserted.function);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "PropertyLoad"), 1);
  // The two stores are one for each arm of the single link; the trailing `!` adds neither a load
  // nor a store.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "StoreLocal"), 2);
}

TEST(LowerMember, MembersAndCalls) {
  Lowering fx(
      "function Foo(o, x) { o[0]; o['a']; (o.m)(x); o.m(x); new o(x); delete o.a; delete (o[x]); }");
  // `(o.m)(x)` and `o.m(x)` must give the same four kinds. The last Primitive matches no statement
  // in the source, whose body has no `return`.
  EXPECT_EQ(fx.value_kinds(*fx.function),
            (std::vector<std::string>{
                "LoadLocal", "PropertyLoad",                                  // o[0]
                "LoadLocal", "Primitive", "ComputedLoad",                     // o['a']
                // In parentheses the member is still called with `o` as `this`.
                "LoadLocal", "PropertyLoad", "LoadLocal", "MethodCall",       // (o.m)(x)
                "LoadLocal", "PropertyLoad", "LoadLocal", "MethodCall",       // o.m(x)
                "LoadLocal", "LoadLocal", "NewExpression",                    // new o(x)
                "LoadLocal", "PropertyDelete",                                // delete o.a
                "LoadLocal", "LoadLocal", "ComputedDelete",                   // delete (o[x])
                "Primitive"}));
  const HIRFunction& f = *fx.function;
  // Instruction 1 of the entry block is the load for `o[0]`. A literal number becomes a
  // PropertyLoad with a numeric key, while `computed` still remembers the brackets; the string key
  // in `o['a']` goes through ComputedLoad instead.
  const auto& load = std::get<PropertyLoad>(f.instruction(f.body.blocks[f.body.entry].instructions[1]).value);
  EXPECT_EQ(std::get<double>(load.property), 0.0);
  EXPECT_TRUE(load.computed);
  EXPECT_TRUE(fx.errors().empty());
}

TEST(LowerMember, RecordedTodosStandInWithUndefined) {
  const struct {
    const char* source;
    const char* message;
    const char* label;
  } cases[] = {
      {"function Foo(x) { return delete x; }", "Only object properties can be deleted", "delete x"},
      {"function Foo() { return import('./m'); }", "(BuildHIR::lowerExpression) Handle Import expressions", "import"},
  };
  for (const auto& c : cases) {
    LoweringFixture fx(c.source);
    ASSERT_TRUE(fx.lower()) << c.source;
    // Fatal, because the next line reads the first entry of the error list.
    ASSERT_EQ(fx.errors(), std::vector<std::string>{c.message}) << c.source;
    EXPECT_EQ(fx.label_text(fx.env.errors.list[0]), c.label) << c.source;
  }
  Lowering import("function Foo() { return import('./m'); }");
  EXPECT_EQ(import.value_kinds(*import.function),
            (std::vector<std::string>{"Primitive", "Primitive", "CallExpression"}));
}

TEST(LowerMember, UpdatesOfMembersLoadOperateAndStore) {
  Lowering fx("function Foo(o) { return o.n++; }");
  // `o` is loaded once and serves both the read and the write; a second LoadLocal here would mean
  // that the object expression was evaluated twice.
  EXPECT_EQ(fx.value_kinds(*fx.function),
            (std::vector<std::string>{"LoadLocal", "PropertyLoad", "Primitive",
                                      "BinaryExpression", "PropertyStore"}));
}

}  // namespace
}  // namespace nuv::vavuv
