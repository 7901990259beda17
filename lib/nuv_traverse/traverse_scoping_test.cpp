/*
 * Checks the scoping operations through small analysed programs: each test builds a traversal
 * context over a source text, changes the tables through it, and reads the raw tables back to see
 * both sides of every link. Unique names are compared as whole sequences, because an answer
 * depends on those before it. Wrong deletions and missing ids are expected to throw internal
 * errors. The last test covers the ancestor stack on its own, without a program.
 */
#include "nuv_traverse/traverse_scoping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_semantic/testing/parsed_program.h"
#include "nuv_traverse/ancestry.h"
#include "nuv_traverse/traverse_ctx.h"

namespace nuv::traverse {
namespace {

using semantic::testing::build_source;
using semantic::testing::ParsedProgram;

struct NoState {};

// A traversal context over an analysed program.
struct Fixture {
  // Declared before `ctx` because members are initialised in this order and `ctx` takes its tables
  // and arena from the program. Destruction runs the other way, so the arena outlives the context
  // that uses it.
  std::unique_ptr<ParsedProgram> program;
  NoState state;
  TraverseCtx<NoState> ctx;

  explicit Fixture(std::string_view source, SourceType type = semantic::testing::kScript)
      : Fixture(build_source(source, type)) {}
  explicit Fixture(std::unique_ptr<ParsedProgram> parsed)
      : program(std::move(parsed)),
        ctx(&state, std::move(program->built.semantic).into_scoping(), *program->arena) {}

  semantic::Scoping& scoping() { return ctx.scoping.scoping(); }
};

struct UidCase {
  const char* source;
  // Requests made in order on one context, so each answer in `expected` also depends on the
  // requests before it.
  std::vector<const char*> asked;
  std::vector<const char*> expected;
};

TEST(GenerateUidName, NamesAvoidTheProgramAndEarlierAnswers) {
  // Some rows traced: "_ref" with "__ref3" leaves the entry at two underscores and 3, hence
  // "__ref4". "_ref01" and "_ref1" are not in the form that answers take, so plain "_ref" is still
  // free. 4294967295 is the largest counter and forces another underscore, while 4294967296 is out
  // of range and is ignored.
  const std::vector<UidCase> cases = {
      {"", {"ref", "ref", "ref"}, {"_ref", "_ref2", "_ref3"}},
      {"var _ref4;", {"ref"}, {"_ref5"}},
      {"var _ref01;", {"ref"}, {"_ref"}},
      {"var _ref1;", {"ref"}, {"_ref"}},
      {"var _ref, __ref3;", {"ref"}, {"__ref4"}},
      {"var __ref;", {"ref"}, {"__ref2"}},
      {"var _;", {""}, {"_2"}},
      {"var _;", {"_"}, {"_2"}},
      {"var _;", {"123"}, {"_2"}},
      {"var _x4294967295;", {"x", "x"}, {"__x2", "__x3"}},
      {"var _x4294967296;", {"x"}, {"_x"}},
      {"", {"this", "this"}, {"_this", "_this2"}},
      // Leading underscores and trailing digits of the request share its base.
      {"", {"ref", "_ref", "ref5"}, {"_ref", "_ref2", "_ref3"}},
      // Unresolved references count like bindings.
      {"_tmp2; _tmp;", {"tmp"}, {"_tmp3"}},
      // Names in nested scopes count too.
      {"function f() { let _a7; }", {"a"}, {"_a8"}},
  };
  for (const UidCase& c : cases) {
    Fixture f(c.source);
    std::vector<std::string> got;
    for (const char* name : c.asked) got.emplace_back(f.ctx.generate_uid_name(name).as_str());
    EXPECT_EQ(got, std::vector<std::string>(c.expected.begin(), c.expected.end())) << c.source;
  }
}

TEST(GenerateUidName, TheTableIsBuiltOnceFromTheProgramAtFirstUse) {
  Fixture f("var a;");
  // Bindings made before the first request are seen; later ones are not.
  f.ctx.generate_binding(Ident("_b"), semantic::Scoping::root_scope_id(),
                         SymbolFlags::FunctionScopedVariable);
  // This request builds the table, with "_b" already among the symbols, so the first free name is
  // "_b2".
  EXPECT_EQ(f.ctx.generate_uid_name("b").as_str(), "_b2");
  f.ctx.generate_binding(Ident("_c"), semantic::Scoping::root_scope_id(),
                         SymbolFlags::FunctionScopedVariable);
  // The table exists by now and has no entry for the base "c", so the answer starts at the plain
  // form.
  EXPECT_EQ(f.ctx.generate_uid_name("c").as_str(), "_c");
  const Ident name = f.ctx.generate_uid_name("d");
  // The name's text was assembled at run time, yet it must hash like an identifier made from a
  // literal, or lookups by name would miss it.
  EXPECT_EQ(name.hash(), Ident("_d").hash());
}

TEST(ToValidIdentifierBase, KeepsIdentifierCharacters) {
  // "1abc" loses its 1, which cannot start an identifier, and the next letter is capitalised. In
  // "123" only the first digit is dropped, because the others are tested as later characters. Two
  // dropped characters in a row still capitalise just one letter, as in "a--b".
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"foo-bar", "fooBar"},  {"1abc", "Abc"},
      {"123", "23"},          {"---", "_"},
      {"a b c", "aBC"},       {"é-x", "éX"},
      {"default", "default"}, {"", "_"},
      {"a-é", "aé"},          {"x\u200Dy", "x\u200Dy"},
      {"a--b", "aB"},         {"foo$bar", "foo$bar"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(to_valid_identifier_base(text), expected) << text;
  }
}

TEST(TraverseScoping, ChildScopesTakeTheParentsStrictBit) {
  Fixture f("'use strict'; function g() {}");
  const ScopeId root = semantic::Scoping::root_scope_id();
  const ScopeId child = f.ctx.scoping.create_child_scope(root, ScopeFlags::Function);
  // Only the function flag was asked for; the strict bit comes from the root scope, made strict by
  // the directive.
  EXPECT_EQ(f.scoping().scope_flags(child), ScopeFlags::Function | ScopeFlags::StrictMode);
  EXPECT_EQ(f.scoping().scope_parent_id(child), root);
  EXPECT_TRUE(f.scoping().get_bindings(child).empty());

  Fixture sloppy("function g() {}");
  // The walk's current scope starts at the root, so this is a child of the root, which is not
  // strict here.
  const ScopeId loose = sloppy.ctx.scoping.create_child_scope_of_current(ScopeFlags::Function);
  EXPECT_EQ(sloppy.scoping().scope_flags(loose), ScopeFlags::Function);

  // A scope slid between a parent and its child.
  const ScopeId inner = sloppy.ctx.scoping.create_child_scope(root, ScopeFlags::None);
  const ScopeId between = sloppy.ctx.scoping.insert_scope_between(root, inner, ScopeFlags::None);
  EXPECT_EQ(sloppy.scoping().scope_parent_id(inner), between);
  EXPECT_EQ(sloppy.scoping().scope_parent_id(between), root);
}

TEST(TraverseScoping, ReferencesBindOrStayUnresolved) {
  Fixture f("var a;");
  const SymbolId a = f.scoping().get_binding(semantic::Scoping::root_scope_id(), Ident("a"));
  ASSERT_TRUE(a.is_some());

  const ReferenceId bound =
      f.ctx.scoping.create_reference_in_current_scope(Ident("a"), ReferenceFlags::Read);
  EXPECT_EQ(f.scoping().get_reference(bound).symbol_id, a);
  // New references go to the end of the symbol's list.
  EXPECT_EQ(f.scoping().get_resolved_reference_ids(a).back(), bound);

  const ReferenceId unbound =
      f.ctx.scoping.create_reference_in_current_scope(Ident("Vavuv"), ReferenceFlags::Write);
  EXPECT_TRUE(f.scoping().get_reference(unbound).symbol_id.is_none());
  EXPECT_EQ(f.scoping().get_reference(unbound).flags, ReferenceFlags::Write);
  ASSERT_TRUE(f.scoping().root_unresolved_references().contains(Ident("Vavuv")));

  // Deleting the only unresolved reference removes the name's entry.
  f.ctx.scoping.delete_reference(unbound, Ident("Vavuv"));
  EXPECT_FALSE(f.scoping().root_unresolved_references().contains(Ident("Vavuv")));

  f.ctx.scoping.delete_reference(bound, Ident("a"));
  // `var a;` declares without reading or writing, so the deleted reference was the only one in the
  // list.
  EXPECT_TRUE(f.scoping().get_resolved_reference_ids(a).empty());
}

TEST(TraverseScoping, DeletingOneOfSeveralUnresolvedReferences) {
  Fixture f("g; g; g;");
  auto& unresolved = f.scoping().root_unresolved_references_mut();
  // Copied out first, because the deletion below changes the list in place.
  const std::vector<ReferenceId> ids(unresolved.at(Ident("g")).begin(),
                                     unresolved.at(Ident("g")).end());
  ASSERT_EQ(ids.size(), 3u);
  f.ctx.scoping.delete_reference(ids[0], Ident("g"));
  const auto& left = f.scoping().root_unresolved_references().at(Ident("g"));
  // The last id takes the place of the deleted first one, so [0, 1, 2] becomes [2, 1].
  EXPECT_EQ(std::vector<ReferenceId>(left.begin(), left.end()),
            (std::vector<ReferenceId>{ids[2], ids[1]}));
}

TEST(TraverseScoping, BrokenDeletionsAreInternalErrors) {
  Fixture f("g; h; h;");
  const ReferenceId g = f.scoping().root_unresolved_references().at(Ident("g"))[0];
  const ReferenceId h = f.scoping().root_unresolved_references().at(Ident("h"))[0];
  // A single-entry list holding another id.
  try {
    // `h` is unresolved, so the name given picks the list: the one for "g" holds a single,
    // different id. The check fails before the entry is erased, so the tables remain usable for
    // the cases below.
    f.ctx.scoping.delete_reference(h, Ident("g"));
    ADD_FAILURE() << "no error";
  } catch (const InternalError& error) {
    // The first 33 characters end with the line break; what follows prints the two ids, which this
    // test does not pin down.
    EXPECT_EQ(error.message().substr(0, 33), "assertion `left == right` failed\n");
  }
  // No entry for the name, and an id missing from a longer list.
  EXPECT_THROW(f.ctx.scoping.delete_reference(g, Ident("nothing")), InternalError);
  // The list for "h" has two ids and neither is `g`, so the search runs to its end and then fails.
  EXPECT_THROW(f.ctx.scoping.delete_reference(g, Ident("h")), InternalError);
  ast::IdentifierReference no_id;
  EXPECT_THROW(f.ctx.scoping.delete_reference_for_identifier(no_id), InternalError);
  ast::BindingIdentifier no_symbol;
  EXPECT_THROW(BoundIdentifier::from_binding_identifier(no_symbol), InternalError);
  // A scope id beyond the table.
  EXPECT_THROW(f.ctx.scoping.create_child_scope(ScopeId::from_usize(1000), ScopeFlags::None),
               InternalError);
}

TEST(TraverseCtx, GeneratedBindingsAndTheirReferences) {
  Fixture f("");
  const ScopeId root = semantic::Scoping::root_scope_id();
  const BoundIdentifier x =
      f.ctx.generate_binding_in_current_scope(Ident("x"), SymbolFlags::FunctionScopedVariable);
  EXPECT_EQ(f.scoping().get_binding(root, Ident("x")), x.symbol_id);
  EXPECT_EQ(f.scoping().symbol_flags(x.symbol_id), SymbolFlags::FunctionScopedVariable);
  // A generated symbol has no declaring node until a transform puts one in the tree.
  EXPECT_TRUE(f.scoping().symbol_declaration(x.symbol_id).is_none());

  ast::IdentifierReference* read = f.ctx.create_ident_reference(x.name, x.symbol_id);
  EXPECT_EQ(f.scoping().get_reference(read->reference_id).flags, ReferenceFlags::Read);
  EXPECT_EQ(f.scoping().get_reference(read->reference_id).symbol_id, x.symbol_id);

  // Going through the binding itself rather than the context must also record a reference, this
  // time with the write flag.
  const ast::AssignmentTarget write = x.create_write_target(f.ctx.scoping, f.ctx.ast);
  const auto* target = write.to_simple_assignment_target().as_assignment_target_identifier();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(f.scoping().get_reference(target->reference_id).flags, ReferenceFlags::Write);

  const ast::Expression global = f.ctx.create_unbound_ident_expression(Ident("window"));
  EXPECT_TRUE(f.scoping()
                  .get_reference(global.as_identifier_reference()->reference_id)
                  .symbol_id.is_none());
  EXPECT_EQ(f.scoping().root_unresolved_references().at(Ident("window")).len(), 1u);
}

// The bottom entry is a sentinel with a null address. It is not counted in the depth, and it is
// what a request for the parent gets on an empty stack, so callers need no special case there.
TEST(TraverseAncestry, SentinelAtTheBottom) {
  TraverseAncestry ancestry;
  EXPECT_EQ(ancestry.depth(), 0u);
  EXPECT_EQ(ancestry.parent().address(), nullptr);
  int a = 0, b = 0;
  ancestry.push_stack(AncestorType(1), &a);
  ancestry.push_stack(AncestorType(2), &b);
  // Retagging changes the type of the top entry and keeps its address.
  ancestry.retag_stack(AncestorType(3));
  EXPECT_EQ(ancestry.depth(), 2u);
  EXPECT_EQ(ancestry.parent().address(), &b);
  EXPECT_EQ(ancestry.parent().type, AncestorType(3));
  // `ancestor` counts upwards from the parent, so 1 is the entry above it and a count past the
  // bottom gives a null address. The `ancestors` list runs the other way, outermost first.
  EXPECT_EQ(ancestry.ancestor(1).address(), &a);
  EXPECT_EQ(ancestry.ancestor(5).address(), nullptr);
  ASSERT_EQ(ancestry.ancestors().size(), 2u);
  EXPECT_EQ(ancestry.ancestors()[0].address(), &a);
  ancestry.pop_stack();
  ancestry.pop_stack();
  try {
    // Both real entries are gone, so this pop would remove the sentinel and has to fail.
    ancestry.pop_stack();
    ADD_FAILURE() << "popped the sentinel";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), "Cannot pop all entries");
  }
  // Growth past the initial room keeps the entries.
  for (int i = 0; i < 200; ++i) ancestry.push_stack(AncestorType(1), &a);
  EXPECT_EQ(ancestry.depth(), 200u);
}

}  // namespace
}  // namespace nuv::traverse
