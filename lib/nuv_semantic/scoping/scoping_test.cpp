/*
 * Checks the scope, symbol, reference and binding tables through their public calls, mostly on a
 * fixture holding a chain of three nested scopes. A typical test declares symbols, links
 * references to them, runs one edit, then reads back both sides of the link: the row itself and
 * the map or list that points to it. Several checks pin down that an edit unlinks an entry while
 * the row counts stay the same. The later tests leave the fixture and build their own tables, to
 * cover name comparison, capacity growth, reservation and moves.
 */
#include "nuv_semantic/scoping/scoping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/check/internal_error_testing.h"

namespace nuv::semantic {
namespace {

using S = SymbolFlags;

// A scope row with its binding map, as the builder makes them.
ScopeId add_scope(Scoping& scoping, ScopeId parent, ScopeFlags flags = ScopeFlags::None) {
  // The row must come first, because `push_binding_map` takes no id and simply serves the scope
  // pushed last. Without the second call the row would have no map or filter behind it, and a
  // later `get_binding` on the scope would index past the end of both.
  const ScopeId id = scoping.push_scope_row(parent, NodeId::from_usize(0), flags);
  scoping.push_binding_map();
  return id;
}

// Links a reference from both sides, since `create_reference` stores only the row with its
// `symbol_id`. Without the push below, the symbol's own list would not know the reference, and
// `symbol_is_mutated` or a deletion would miss it. Node zero and the root scope are fillers that
// no test reads back.
ReferenceId add_reference(Scoping& scoping, SymbolId symbol, ReferenceFlags flags) {
  const ReferenceId id = scoping.create_reference(
      Reference{NodeId::from_usize(0), Scoping::root_scope_id(), symbol, flags});
  // An unresolved reference has no symbol row and so no list to join; it exists as a reference row
  // only.
  if (symbol.is_some()) scoping.add_resolved_reference(symbol, id);
  return id;
}

// Copies the list out, so the result stays the same when a later deletion edits the list in the
// arena. Comparing the vectors checks the order as well as the contents.
std::vector<ReferenceId> resolved(const Scoping& scoping, SymbolId symbol) {
  auto ids = scoping.get_resolved_reference_ids(symbol);
  return {ids.begin(), ids.end()};
}

NodeId node(uint32_t i) { return NodeId::from_usize(i); }

// Each test gets a fresh set of tables with scope rows 0, 1 and 2 nested in that order, and no
// symbols, so ids in one test never depend on another.
class ScopingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Parents are pushed before their children, because a child row stores its parent's id. The
    // root alone has none, which is where an outward search ends.
    root = add_scope(scoping, ScopeId::none(), ScopeFlags::Top);
    inner = add_scope(scoping, root);
    innermost = add_scope(scoping, inner);
  }
  // Adds the symbol row and binds the name in `scope`. With the defaults, all symbols share one
  // span and one declaring node, so tests that look at those columns pass their own or call
  // `declare_symbol` directly.
  SymbolId declare(std::string_view name, ScopeId scope, SymbolFlags flags = S::BlockScopedVariable,
                   Span span = Span(0, 1)) {
    return scoping.declare_symbol(span, Ident(name), flags, scope, node(1));
  }

  Scoping scoping;
  ScopeId root, inner, innermost;
};

TEST_F(ScopingTest, RootScopeIsRowZeroWithoutParentAndIdsAreStoredComplemented) {
  EXPECT_EQ(root, Scoping::root_scope_id());
  // The raw value is the bitwise complement of the row: row 0 gives 0xFFFFFFFF, row 1 would give
  // 0xFFFFFFFE. Code that needs the row must therefore go through `index()` and not use `raw()` as
  // a subscript.
  EXPECT_EQ(root.raw(), 0xFFFFFFFFu);
  EXPECT_TRUE(scoping.scope_parent_id(root).is_none());
  EXPECT_EQ(scoping.scope_parent_id(innermost), inner);
  EXPECT_EQ(scoping.scopes_len(), 3u);
  EXPECT_EQ(scoping.cell().bindings.size(), 3u);
}

TEST_F(ScopingTest, FindBindingWalksOutwardAndTheInnermostBindingWins) {
  const SymbolId outer_a = declare("a", root);
  EXPECT_EQ(scoping.find_binding(innermost, Ident("a")), outer_a);
  // The search above succeeded by climbing two scopes, but it leaves no entry behind on the way:
  // `scope_has_binding` looks at the scope's own map only.
  EXPECT_FALSE(scoping.scope_has_binding(innermost, Ident("a")));

  const SymbolId inner_a = declare("a", inner);
  EXPECT_EQ(scoping.find_binding(innermost, Ident("a")), inner_a);
  // The search starts at the given scope and goes towards the root, so a binding in a nested scope
  // is invisible from here.
  EXPECT_EQ(scoping.find_binding(root, Ident("a")), outer_a);
  EXPECT_TRUE(scoping.find_binding(innermost, Ident("b")).is_none());
}

TEST_F(ScopingTest, NamesAreCopiedIntoTheCellAndKeepTheirHash) {
  SymbolId id;
  {
    std::string transient = "transientName";
    id = scoping.declare_symbol(Span(3, 16), Ident(transient), S::FunctionScopedVariable, root,
                                node(4));
    // Overwrites the caller's buffer after the call. Had the tables kept a pointer to it, the name
    // read below would be the x's.
    transient.assign("xxxxxxxxxxxxx");
  }
  EXPECT_EQ(scoping.symbol_name(id).as_str(), "transientName");
  // The stored hash has to match the one computed for a fresh `Ident`, because `get_binding` picks
  // the filter bit from its top six bits before it consults the map. With another hash the lookup
  // below could report the name as unbound.
  EXPECT_EQ(scoping.symbol_name(id).hash(), ident_hash("transientName"));
  EXPECT_EQ(scoping.get_binding(root, Ident("transientName")), id);
  EXPECT_EQ(scoping.symbol_span(id), Span(3, 16));
  EXPECT_EQ(scoping.symbol_scope_id(id), root);
  EXPECT_EQ(scoping.symbol_declaration(id), node(4));
  EXPECT_TRUE(scoping.get_resolved_reference_ids(id).empty());
}

TEST_F(ScopingTest, CreateSymbolBindsNothingAndDeclareReplacesAnExistingBinding) {
  const SymbolId created = scoping.create_symbol(Span(), Ident("x"), S::None, root, NodeId());
  EXPECT_FALSE(scoping.scope_has_binding(root, Ident("x")));
  scoping.add_binding(root, Ident("x"), created);
  EXPECT_EQ(scoping.get_binding(root, Ident("x")), created);
  const SymbolId declared = declare("x", root);
  // Only the map entry changes hands. The symbol created first keeps its row and its name, but the
  // name no longer leads to it.
  EXPECT_EQ(scoping.get_binding(root, Ident("x")), declared);
  scoping.remove_binding(root, "x");
  // The filter bit for `x` is still set after the removal, so this lookup passes the filter and
  // gets its answer from the map.
  EXPECT_FALSE(scoping.scope_has_binding(root, Ident("x")));
  scoping.remove_binding(root, "x");  // absent: nothing happens
}

TEST_F(ScopingTest, MoveBinding) {
  const SymbolId a = declare("a", inner);
  scoping.move_binding(inner, root, a);
  EXPECT_FALSE(scoping.scope_has_binding(inner, Ident("a")));
  EXPECT_EQ(scoping.get_binding(root, Ident("a")), a);
  EXPECT_EQ(scoping.symbol_scope_id(a), root);

  // Not bound in the source scope: only the scope column changes.
  const SymbolId b = scoping.create_symbol(Span(), Ident("b"), S::None, root, NodeId());
  // `b` belongs to the root scope and is bound nowhere, so `inner` as the source has nothing to
  // give up. The move does not check that the source matches the symbol's present scope.
  scoping.move_binding(inner, innermost, b);
  // Empty also because `a` was moved out to the root above.
  EXPECT_TRUE(scoping.get_bindings(inner).empty());
  EXPECT_TRUE(scoping.get_bindings(innermost).empty());
  EXPECT_EQ(scoping.symbol_scope_id(b), innermost);
}

TEST_F(ScopingTest, RenameSymbol) {
  const SymbolId a = declare("a", inner);
  scoping.rename_symbol(a, inner, Ident("renamed"));
  EXPECT_EQ(scoping.symbol_name(a).as_str(), "renamed");
  EXPECT_FALSE(scoping.scope_has_binding(inner, Ident("a")));
  EXPECT_EQ(scoping.get_binding(inner, Ident("renamed")), a);

  // A scope that does not bind the old name still binds the new one.
  scoping.rename_symbol(a, innermost, Ident("again"));
  // The symbol is now bound under two names: `again` here and `renamed` in `inner`, while its name
  // column holds only `again`. To have the old entry removed, a caller must pass the scope that
  // binds it.
  EXPECT_EQ(scoping.get_binding(innermost, Ident("again")), a);
  EXPECT_EQ(scoping.get_binding(inner, Ident("renamed")), a);
}

TEST_F(ScopingTest, ScopeIsStrictAddsTheScopesStrictBit) {
  const ScopeId strict = add_scope(scoping, root, ScopeFlags::StrictMode | ScopeFlags::Function);
  // Just the `StrictMode` bit is taken from the scope; its `Function` bit does not leak into the
  // result.
  EXPECT_EQ(scoping.scope_is_strict(ScopeFlags::Arrow, strict),
            ScopeFlags::Arrow | ScopeFlags::StrictMode);
  EXPECT_EQ(scoping.scope_is_strict(ScopeFlags::None, inner), ScopeFlags::None);
  scoping.set_scope_parent_id(inner, strict);
  EXPECT_EQ(scoping.scope_parent_id(inner), strict);
  // Changing the parent does not recompute flags. `inner` now sits under a strict scope and still
  // reads as not strict, so code that moves scopes has to update the bit itself where it matters.
  EXPECT_EQ(scoping.scope_flags(inner), ScopeFlags::None);
}

TEST_F(ScopingTest, RedeclarationListsAndTheirRemoval) {
  const Span first(0, 1), second(10, 11), third(20, 21);
  const SymbolId a =
      scoping.declare_symbol(first, Ident("a"), S::FunctionScopedVariable, root, node(1));
  EXPECT_TRUE(scoping.symbol_redeclarations(a).empty());
  // The order of these two statements matters: the first call copies the symbol's columns as the
  // opening entry, so merging `Function` into the flags beforehand would record it for the first
  // declaration too. The call leaves that merging to its caller.
  scoping.add_redeclaration(a, S::Function, node(2), second);
  scoping.symbol_flags_mut(a) |= S::Function;
  scoping.add_redeclaration(a, S::Class, node(3), third);
  scoping.symbol_flags_mut(a) |= S::Class;

  auto list = scoping.symbol_redeclarations(a);
  ASSERT_EQ(list.size(), 3u);
  // The first entry is the first declaration, with the flags it had then.
  EXPECT_EQ(list[0].span, first);
  EXPECT_EQ(list[0].flags, S::FunctionScopedVariable);
  EXPECT_EQ(list[0].declaration, node(1));
  EXPECT_EQ(list[1].span, second);
  EXPECT_EQ(list[2].declaration, node(3));

  // With entries for the first and third declarations left, the flags are rebuilt as the union of
  // those two, which drops `Function`. The span stays that of the first remaining entry.
  scoping.remove_redeclaration(a, second);
  EXPECT_EQ(scoping.symbol_redeclarations(a).size(), 2u);
  EXPECT_EQ(scoping.symbol_flags(a), S::FunctionScopedVariable | S::Class);
  EXPECT_EQ(scoping.symbol_span(a), first);

  // One declaration is left, so the symbol no longer counts as redeclared: its entry leaves the
  // map, and the span, flags and declaring node are all taken from the third declaration.
  scoping.remove_redeclaration(a, first);
  EXPECT_TRUE(scoping.symbol_redeclarations(a).empty());
  EXPECT_EQ(scoping.cell().redeclarations.count(a), 0u);
  EXPECT_EQ(scoping.symbol_flags(a), S::Class);
  EXPECT_EQ(scoping.symbol_span(a), third);
  EXPECT_EQ(scoping.symbol_declaration(a), node(3));
}

TEST_F(ScopingTest, RemovingEveryRedeclarationKeepsTheEmptyListAndTheColumns) {
  const Span span(5, 6);
  const SymbolId a =
      scoping.declare_symbol(span, Ident("a"), S::FunctionScopedVariable, root, node(1));
  // Gives both entries the same span, so that the single removal below matches the two of them and
  // nothing remains to rebuild the columns from.
  scoping.add_redeclaration(a, S::FunctionScopedVariable, node(2), span);
  scoping.remove_redeclaration(a, span);
  // An empty list is kept here, unlike the case with one survivor, where the entry goes. A key in
  // the map therefore does not prove that the symbol has redeclarations; ask
  // `symbol_redeclarations` instead.
  EXPECT_EQ(scoping.cell().redeclarations.count(a), 1u);
  EXPECT_TRUE(scoping.symbol_redeclarations(a).empty());
  EXPECT_EQ(scoping.symbol_declaration(a), node(1));

  scoping.remove_redeclaration(declare("b", root), span);  // no entry: nothing
  scoping.delete_redeclarations(a);
  EXPECT_EQ(scoping.cell().redeclarations.count(a), 0u);
}

TEST_F(ScopingTest, RedeclaringASymbolWithoutDeclaringNodeIsAnInternalError) {
  const SymbolId a = scoping.create_symbol(Span(), Ident("a"), S::None, root, NodeId::none());
  // The first redeclaration has to build the opening entry from the symbol's own declaring node,
  // and this symbol has none.
  EXPECT_EQ(internal_error_text([&] { scoping.add_redeclaration(a, S::None, node(1), Span()); }),
            "internal error: entered unreachable code: The above step has already been checked, "
            "and it was first declared.");
}

TEST_F(ScopingTest, DeleteResolvedReferenceSwapsTheLastIntoItsPlace) {
  const SymbolId a = declare("a", root);
  const ReferenceId r1 = add_reference(scoping, a, ReferenceFlags::Read);
  const ReferenceId r2 = add_reference(scoping, a, ReferenceFlags::Read);
  const ReferenceId r3 = add_reference(scoping, a, ReferenceFlags::Read);
  scoping.delete_resolved_reference(a, r1);
  // The list was r1, r2, r3. Removing r1 moves r3 into position 0 and shortens the list, giving
  // r3, r2, so source order is lost after a deletion.
  EXPECT_EQ(resolved(scoping, a), (std::vector<ReferenceId>{r3, r2}));

  // The reference row stays; a reference not in the list is an internal error.
  EXPECT_EQ(scoping.references_len(), 3u);
  EXPECT_EQ(internal_error_text([&] { scoping.delete_resolved_reference(a, r1); }),
            "called `Option::unwrap()` on a `None` value");

  // Takes only the reference id: the symbol is found through the row's `symbol_id`, which the
  // fixture helper filled in.
  scoping.delete_reference_of_symbol(r3);
  EXPECT_EQ(resolved(scoping, a), (std::vector<ReferenceId>{r2}));
  const ReferenceId unresolved = add_reference(scoping, SymbolId::none(), ReferenceFlags::Read);
  scoping.delete_reference_of_symbol(unresolved);  // unresolved: nothing
  EXPECT_EQ(resolved(scoping, a), (std::vector<ReferenceId>{r2}));
}

TEST_F(ScopingTest, SymbolIsMutated) {
  struct Case {
    SymbolFlags flags;
    std::vector<ReferenceFlags> uses;
    bool mutated;
  } cases[] = {
      {S::BlockScopedVariable | S::ConstVariable, {ReferenceFlags::Write}, false},
      {S::BlockScopedVariable, {ReferenceFlags::Read}, false},
      {S::BlockScopedVariable, {}, false},
      {S::BlockScopedVariable,
       {ReferenceFlags::Read, ReferenceFlags::Read | ReferenceFlags::Write},
       true},
      {S::FunctionScopedVariable, {ReferenceFlags::Write}, true},
  };
  for (const Case& c : cases) {
    // A new symbol per case starts with an empty reference list, so uses do not carry over.
    // Repeating the name is no conflict, since `create_symbol` binds nothing.
    const SymbolId s = scoping.create_symbol(Span(), Ident("s"), c.flags, root, node(1));
    for (ReferenceFlags use : c.uses) add_reference(scoping, s, use);
    EXPECT_EQ(scoping.symbol_is_mutated(s), c.mutated) << bits(c.flags);
  }
}

TEST_F(ScopingTest, RootUnresolvedReferencesKeepTheirOrderPerName) {
  std::string name = "undeclared";
  const ReferenceId r1 = add_reference(scoping, SymbolId::none(), ReferenceFlags::Read);
  const ReferenceId r2 = add_reference(scoping, SymbolId::none(), ReferenceFlags::Write);
  // Adds the later id first, so that the check below tells call order apart from id order.
  scoping.add_root_unresolved_reference(Ident(name), r2);
  scoping.add_root_unresolved_reference(Ident(name), r1);
  name.assign("overwritten");
  const auto& map = scoping.root_unresolved_references();
  ASSERT_EQ(map.size(), 1u);
  const auto& [key, list] = *map.begin();
  EXPECT_EQ(key.as_str(), "undeclared");
  ASSERT_EQ(list.len(), 2u);
  EXPECT_EQ(list[0], r2);
  EXPECT_EQ(list[1], r1);
}

TEST_F(ScopingTest, DeleteTypeReferences) {
  // interface T {}  let v; let x: T = v;  (plus an unresolved type name U)
  const SymbolId t = declare("T", root, S::Interface);
  const SymbolId v = declare("v", root, S::BlockScopedVariable);
  const ReferenceId type_ref = add_reference(scoping, t, ReferenceFlags::Type);
  const ReferenceId value_ref = add_reference(scoping, v, ReferenceFlags::Read);
  // Counts as type-only although its target is a variable, so it must leave the list of `v` while
  // the plain read stays.
  const ReferenceId value_in_type = add_reference(scoping, v, ReferenceFlags::ValueInType);
  const ReferenceId unresolved_type =
      add_reference(scoping, SymbolId::none(), ReferenceFlags::Type);
  const ReferenceId unresolved_read =
      add_reference(scoping, SymbolId::none(), ReferenceFlags::Read);
  scoping.add_root_unresolved_reference(Ident("U"), unresolved_type);
  scoping.add_root_unresolved_reference(Ident("w"), unresolved_read);

  // Merged declarations: a class with an interface, a const with an
  // interface; and pure type declarations.
  const SymbolId merged_class = declare("C", root, S::Class | S::Interface);
  const SymbolId merged_const =
      declare("require", inner, S::BlockScopedVariable | S::ConstVariable | S::Interface);
  declare("Alias", root, S::TypeAlias);
  declare("P", inner, S::TypeParameter);

  scoping.delete_type_references();

  EXPECT_TRUE(resolved(scoping, t).empty());
  EXPECT_EQ(resolved(scoping, v), (std::vector<ReferenceId>{value_ref}));
  // The only reference under `U` was type-only, so the key itself goes and no empty list stays
  // behind.
  EXPECT_EQ(scoping.root_unresolved_references().count(Ident("U")), 0u);
  EXPECT_EQ(scoping.root_unresolved_references().count(Ident("w")), 1u);
  EXPECT_EQ(scoping.references_len(), 5u);  // rows stay
  // The unlinked row still names its symbol. A set `symbol_id` is therefore no proof that the
  // symbol's list holds the reference.
  EXPECT_EQ(scoping.get_reference(type_ref).symbol_id, t);
  (void)value_in_type;

  EXPECT_FALSE(scoping.scope_has_binding(root, Ident("T")));
  EXPECT_FALSE(scoping.scope_has_binding(root, Ident("Alias")));
  EXPECT_FALSE(scoping.scope_has_binding(inner, Ident("P")));
  EXPECT_TRUE(scoping.scope_has_binding(root, Ident("v")));
  // The value of a merged declaration stays bound.
  EXPECT_EQ(scoping.get_binding(root, Ident("C")), merged_class);
  EXPECT_EQ(scoping.get_binding(inner, Ident("require")), merged_const);
  EXPECT_EQ(scoping.symbols_len(), 6u);  // rows stay
}

// Each half of the deletion stands alone: type references with no type
// declaration, and a type declaration nothing references; the one that
// matters comes last among its rows.
TEST_F(ScopingTest, DeleteTypeReferencesEachHalfAlone) {
  {
    Scoping only_references;
    add_scope(only_references, ScopeId::none());
    // The fixture's `root` is valid in these separate tables too, because the root scope is row
    // zero in each of them.
    const SymbolId v = only_references.declare_symbol(Span(0, 1), Ident("v"),
                                                      S::BlockScopedVariable, root, node(1));
    std::vector<ReferenceId> reads;
    for (int i = 0; i < 5; ++i) reads.push_back(add_reference(only_references, v, ReferenceFlags::Read));
    add_reference(only_references, v, ReferenceFlags::ValueInType);
    only_references.delete_type_references();
    // Also checks that the five reads keep their order when the type-only entry at the end is
    // removed.
    EXPECT_EQ(resolved(only_references, v), reads);
    EXPECT_TRUE(only_references.scope_has_binding(root, Ident("v")));
  }
  {
    Scoping only_declarations;
    add_scope(only_declarations, ScopeId::none());
    const SymbolId v = only_declarations.declare_symbol(Span(0, 1), Ident("v"),
                                                        S::BlockScopedVariable, root, node(1));
    const ReferenceId read = add_reference(only_declarations, v, ReferenceFlags::Read);
    only_declarations.declare_symbol(Span(2, 3), Ident("T"), S::Interface, root, node(2));
    only_declarations.delete_type_references();
    EXPECT_EQ(resolved(only_declarations, v), (std::vector<ReferenceId>{read}));
    EXPECT_TRUE(only_declarations.scope_has_binding(root, Ident("v")));
    EXPECT_FALSE(only_declarations.scope_has_binding(root, Ident("T")));
  }
}

TEST_F(ScopingTest, EnumTablesAndSets) {
  const SymbolId e = declare("E", root, S::ConstEnum);
  const SymbolId member = declare("A", inner, S::EnumMember);
  EXPECT_EQ(id_map_get(scoping.enum_member_values, member), nullptr);
  scoping.enum_member_values.insert_or_assign(member, ConstantValue::number(5));
  ASSERT_NE(id_map_get(scoping.enum_member_values, member), nullptr);
  EXPECT_EQ(*id_map_get(scoping.enum_member_values, member), ConstantValue::number(5));
  // Replaces the number stored under the same key, so a member can change from a numeric to a
  // string value. The pointer is looked up afresh after each write instead of being kept.
  scoping.enum_member_values.insert_or_assign(member, ConstantValue::string("a1"));
  EXPECT_EQ(id_map_get(scoping.enum_member_values, member)->as_string(), "a1");

  EXPECT_FALSE(id_map_get_slice(scoping.enum_body_scopes, e).has_value());
  // The subscript creates an empty list on first use, which is why absence is checked before this
  // line. An enum with no entry gives `nullopt`, not an empty slice.
  scoping.enum_body_scopes[e].push_back(inner);
  scoping.enum_body_scopes[e].push_back(innermost);
  auto bodies = id_map_get_slice(scoping.enum_body_scopes, e);
  ASSERT_TRUE(bodies.has_value());
  EXPECT_EQ(std::vector<ScopeId>(bodies->begin(), bodies->end()),
            (std::vector<ScopeId>{inner, innermost}));

  EXPECT_FALSE(id_set_contains(scoping.const_enums, e));
  id_set_insert(scoping.const_enums, e);
  id_set_insert(scoping.const_enums, e);
  EXPECT_TRUE(id_set_contains(scoping.const_enums, e));
  EXPECT_EQ(scoping.const_enums.size(), 1u);
}

TEST_F(ScopingTest, IdsOutOfRangeAreInternalErrors) {
  const SymbolId missing = SymbolId::from_usize(99);
  // `rfind` with position 0 can match only at the start of the text, so a result of 0 means the
  // message begins with these words; the index and length after them are left open.
  EXPECT_EQ(internal_error_text([&] {
              (void)scoping.symbol_flags(missing);
            }).rfind("index out of bounds", 0),
            0u);
  // The fixture has rows 0 to 2, so 3 is the first index past the end.
  EXPECT_EQ(internal_error_text([&] {
              (void)scoping.scope_flags(ScopeId::from_usize(3));
            }).rfind("index out of bounds", 0),
            0u);
  EXPECT_EQ(internal_error_text([&] {
              scoping.add_binding(ScopeId::from_usize(7), Ident("a"), SymbolId::from_usize(0));
            }).rfind("index out of bounds", 0),
            0u);
}

// The binding maps compare names by their bytes whenever length and hash
// agree; a one-byte difference anywhere in a name of any length must show.
TEST(BindingNames, EqualOnlyWhenEveryByteIs) {
  const BindingNameEq equal;
  // Lengths 0 to 24 reach each branch of the comparison: none, 1 to 3, 4 to 7, 8 to 16 and longer.
  // For 11 bytes, for example, the two loads cover bytes 0 to 7 and 3 to 10, and the overlap
  // leaves no gap.
  for (uint32_t n = 0; n <= 24; ++n) {
    std::string a;
    for (uint32_t i = 0; i < n; ++i) a += char('a' + i % 26);
    const std::string same = a;  // another buffer with the same bytes
    // One hash for all, so that only the bytes decide.
    EXPECT_TRUE(equal(Ident(a, 7), Ident(same, 7))) << n;
    // The same buffer on both sides takes the pointer shortcut, while the line above has to
    // compare bytes.
    EXPECT_TRUE(equal(Ident(a, 7), Ident(a, 7))) << n;
    for (uint32_t at = 0; at < n; ++at) {
      std::string other = a;
      // The names hold lowercase letters only, so this always makes a real difference, and in one
      // byte alone.
      other[at] = 'Z';
      EXPECT_FALSE(equal(Ident(a, 7), Ident(other, 7))) << n << " at " << at;
    }
    if (n > 0) {
      // Equal bytes with different hashes count as different names: the combined length and hash
      // is compared first. The next line does the same for the length, with the hash held equal.
      EXPECT_FALSE(equal(Ident(a, 7), Ident(same, 8))) << n;
      EXPECT_FALSE(equal(Ident(a, 7), Ident(std::string_view(same).substr(1), 7))) << n;
    }
  }
}

TEST(ScopingGrowth, ColumnsGrowByDoublingFromFourAndReserveExactly) {
  Scoping scoping;
  EXPECT_EQ(scoping.scopes_capacity(), 0u);
  add_scope(scoping, ScopeId::none());
  EXPECT_EQ(scoping.scopes_capacity(), 4u);
  // Four more rows make five, one past the first capacity of 4, which forces the step to 8.
  for (int i = 0; i < 4; ++i) add_scope(scoping, Scoping::root_scope_id());
  EXPECT_EQ(scoping.scopes_capacity(), 8u);

  // Reserving more than double takes the needed count.
  scoping.reserve(30, 7, 100);
  EXPECT_EQ(scoping.symbols_capacity(), 30u);
  // Five rows plus 100 make 105, well above twice the present capacity of 8, so the needed count
  // is used as it is. The symbol columns were empty and get exactly 30.
  EXPECT_EQ(scoping.scopes_capacity(), 105u);
  // Only a lower bound is checked here and for the binding maps, as `std::vector` may reserve more
  // than it is asked for.
  EXPECT_GE(scoping.references_capacity(), 7u);
  EXPECT_GE(scoping.cell().bindings.capacity(), 105u);
  EXPECT_EQ(scoping.cell().symbol_names.capacity(), 30u);
  EXPECT_EQ(scoping.cell().resolved_references.capacity(), 30u);

  // Rows survive growth.
  for (int i = 0; i < 200; ++i) {
    scoping.create_symbol(Span(i, i + 1), Ident("s"), SymbolFlags(i), Scoping::root_scope_id(),
                          NodeId::from_usize(i));
  }
  EXPECT_EQ(scoping.symbol_span(SymbolId::from_usize(150)), Span(150, 151));
  EXPECT_EQ(scoping.symbol_flags(SymbolId::from_usize(199)), SymbolFlags(199));
  EXPECT_EQ(scoping.symbol_declaration(SymbolId::from_usize(0)), NodeId::from_usize(0));
  // Scope 4 was pushed before the reservation, so its parent had to be carried over when the
  // columns grew to 105.
  EXPECT_EQ(scoping.scope_parent_id(ScopeId::from_usize(4)), Scoping::root_scope_id());
}

TEST(ScopingGrowth, NeedingMoreRowsThanIdsIsAnInternalError) {
  Scoping scoping;
  add_scope(scoping, ScopeId::none());
  // One row exists already, so the total is one more than 32 bits can hold. A 32-bit sum would
  // wrap to 0 and look like a request for nothing.
  EXPECT_EQ(internal_error_text([&] { scoping.reserve(0, 0, UINT32_MAX); }),
            "capacity exceeds index type range");
}

TEST(ScopingGrowth, MovingAScopingKeepsItsNames) {
  Scoping scoping;
  add_scope(scoping, ScopeId::none());
  const SymbolId a = scoping.declare_symbol(Span(), Ident("moved"), SymbolFlags::None,
                                            Scoping::root_scope_id(), NodeId::from_usize(0));
  Scoping moved = std::move(scoping);
  // The name's text and the binding map both sit behind the cell pointer, so reading them through
  // the new owner shows that the arena came along with the tables.
  EXPECT_EQ(moved.symbol_name(a).as_str(), "moved");
  EXPECT_EQ(moved.find_binding(Scoping::root_scope_id(), Ident("moved")), a);
}

// The unresolved-name table lives in the cell's arena: growing it many
// times over, then moving the tables and editing the table through the
// moved one, keeps every name with its references in order.
TEST(ScopingGrowth, UnresolvedNamesSurviveGrowthAndMoves) {
  Scoping scoping;
  add_scope(scoping, ScopeId::none());
  constexpr int kNames = 300;
  std::vector<ReferenceId> first(kNames), second(kNames);
  // The first round creates 300 keys and grows the table; the second finds each key again by its
  // text and appends to its list. Each name so ends up with two references, the one from the first
  // round in front.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kNames; ++i) {
      // The caller's text is gone once the call returns.
      std::string name = "global" + std::to_string(i);
      const ReferenceId id = add_reference(scoping, SymbolId::none(), ReferenceFlags::Read);
      (round == 0 ? first : second)[i] = id;
      scoping.add_root_unresolved_reference(Ident(name), id);
    }
  }
  Scoping moved = std::move(scoping);
  // Edits the table after the move, with a name built from a fresh literal: the key is matched by
  // content, not by address. It leaves 299 names.
  moved.root_unresolved_references_mut().erase(Ident("global7"));
  const auto& map = moved.root_unresolved_references();
  ASSERT_EQ(map.size(), size_t(kNames - 1));
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "global" + std::to_string(i);
    const auto it = map.find(Ident(name));
    if (i == 7) {
      EXPECT_EQ(it, map.end());
      continue;
    }
    ASSERT_NE(it, map.end()) << name;
    EXPECT_EQ(it->first.as_str(), name);
    ASSERT_EQ(it->second.len(), 2u) << name;
    EXPECT_EQ(it->second[0], first[i]);
    EXPECT_EQ(it->second[1], second[i]);
  }
}

}  // namespace
}  // namespace nuv::semantic
