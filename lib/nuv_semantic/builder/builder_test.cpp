/*
 * Runs the semantic builder over small programs and compares the tables it fills with expected
 * rows. In the usual path a TreeBuilder assembles and owns a syntax tree, build() walks it, and
 * the test reads scopes, nodes, symbols and errors from the returned SemanticBuilderReturn as well
 * as the id cells the walk wrote into the tree. Because the walk writes into the tree, a second
 * run builds a fresh one. The scope cases double as sample trees for the node table tests, and the
 * deep nesting cases serve both the failing and the passing depth. The ancestry and declaration
 * tests skip the walk and call the builder directly, and the last test starts from parsed source
 * text.
 */
#include "nuv_semantic/builder/builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/check/internal_error_testing.h"
#include "nuv_ast/testing/test_tree.h"
#include "nuv_semantic/testing/parsed_program.h"

namespace nuv::semantic {

// Googletest finds this printer by argument-dependent lookup, which does not look inside unnamed
// namespaces. It therefore has to stay above the anonymous namespace; moved into it, a failed
// comparison would no longer be printed with these field names.
void PrintTo(const Stats& stats, std::ostream* os) {
  *os << "{nodes " << stats.nodes << ", scopes " << stats.scopes << ", symbols " << stats.symbols
      << ", references " << stats.references << "}";
}

// Reaches the builder's internals that only the walk uses.
class BuilderTestAccess {
 public:
  // Lets a test put the id counter at its limit without creating billions of nodes first.
  static void set_next_node_id(SemanticBuilder& b, uint32_t next) { b.next_node_id_ = next; }
  static void visit_program(SemanticBuilder& b, ast::Program& program) { b.visit_program(program); }
  // Does by hand what a test needs when it never calls build(): it creates the first scope, which
  // Scoping::root_scope_id() then names. The row and its binding map are pushed as a pair, and
  // tests that add further scopes keep to the same pairing, so that one ScopeId fits both.
  static void open_root_scope(SemanticBuilder& b) {
    b.scoping_.push_scope_row(ScopeId::none(), NodeId::from_usize(0), ScopeFlags::Top);
    b.scoping_.push_binding_map();
  }
  static void take_over_catch_bindings(SemanticBuilder& b, ScopeId from, ScopeId to) {
    b.take_over_catch_bindings(from, to);
  }
  // The key joins scope and name, so the same name can be recorded separately for several scopes.
  static void add_hoisted_name(SemanticBuilder& b, ScopeId scope, Ident name, SymbolId symbol) {
    b.hoisted_names_.emplace(SemanticBuilder::HoistedName{scope, name}, symbol);
  }
};

namespace {

using ast::testing::TreeBuilder;
using K = AstKind;
using F = ScopeFlags;

// Trees are modules unless told otherwise, and module code is strict from the root down. Cases
// that need sloppy code pass this source type.
SourceType script(Language language = Language::JavaScript) {
  SourceType type;
  type.language = language;
  type.module_kind = ModuleKind::Script;
  return type;
}

// Uses the plain builder, without the extra checks of new_with_checks(). Node tables are on by
// default here because helpers such as scope_rows() look up node kinds in them.
SemanticBuilderReturn build(ast::Program& program, bool node_tables = true) {
  return SemanticBuilder::new_().with_node_tables(node_tables).build(program);
}

// Every node begins with its span and its node id.
struct NodeHead {
  // The order of these two members matters: id_cell_of() and the span comparison in the last test
  // view nodes of differing types through this struct.
  Span span;
  NodeId node_id;
};
// Reads the id stored in the syntax node itself, not the one in the table, so that a test can
// compare the two. It depends on node types starting with the same two members as NodeHead.
NodeId id_cell_of(const AstNode& node) { return static_cast<const NodeHead*>(node.node)->node_id; }

// --- Scopes

struct ScopeRow {
  ScopeFlags flags;
  int parent;  // scope index, -1 for none
  AstKind owner;
  // Memberwise equality lets EXPECT_EQ compare a whole vector of rows at once.
  friend bool operator==(const ScopeRow&, const ScopeRow&) = default;
};
// Flags are printed in hex so they can be matched against masks such as 0x45 in the expected rows.
// The switch back to decimal is needed because the stream keeps its base: parent 10 would
// otherwise print as a.
std::ostream& operator<<(std::ostream& os, const ScopeRow& row) {
  return os << "{flags 0x" << std::hex << bits(row.flags) << std::dec << ", parent " << row.parent
            << ", " << ast_kind_name(row.owner) << "}";
}

// Lists the scopes in the order they were created, so element i describes scope i and a parent
// number is an index into the same vector. The owner comes from the node table, so the semantic
// must have been built with node tables on.
std::vector<ScopeRow> scope_rows(const Semantic& semantic) {
  std::vector<ScopeRow> rows;
  const Scoping& scoping = semantic.scoping;
  for (uint32_t i = 0; i < scoping.scopes_len(); ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    const ScopeId parent = scoping.scope_parent_id(scope);
    // The root has no parent, its id tests false, and it becomes -1. That cannot be confused with
    // 0, which means a child of the root.
    rows.push_back(ScopeRow{scoping.scope_flags(scope), parent ? int(parent.index()) : -1,
                            semantic.nodes.kind(scoping.scope_node_id(scope))});
  }
  return rows;
}

// Holds a recipe for a tree, not a tree, because nodes belong to the TreeBuilder passed in and
// other tests build the same case again with a builder of their own.
struct ScopeCase {
  const char* name;
  std::function<ast::Program&(TreeBuilder&)> tree;
  // Expected rows in creation order. In {F::None, 1, K::BlockStatement} the 1 means the second row
  // of this list.
  std::vector<ScopeRow> scopes;
};

const F kStrictFunction = F::Function | F::StrictMode;

// The expected lists are complete, so a construct that opens no scope is tested as well: an extra
// row would make the vectors differ in length.
std::vector<ScopeCase> scope_cases() {
  return {
      {"empty module",
       [](TreeBuilder& t) -> ast::Program& { return t.program({}); },
       {{F::Top | F::StrictMode, -1, K::Program}}},
      {"empty script",
       [](TreeBuilder& t) -> ast::Program& { return t.program({}, {}, script()); },
       {{F::Top, -1, K::Program}}},
      {"use strict script",
       [](TreeBuilder& t) -> ast::Program& {
         return t.program({}, {t.directive("use strict")}, script());
       },
       {{F::Top | F::StrictMode, -1, K::Program}}},
      {"a directive that only looks like use strict",
       [](TreeBuilder& t) -> ast::Program& {
         // The text has two spaces. Only the exact directive turns strict mode on, so the root
         // keeps F::Top alone.
         return t.program({}, {t.directive("use  strict")}, script());
       },
       {{F::Top, -1, K::Program}}},
      {"switch (x) { case 1: let y; }",
       [](TreeBuilder& t) -> ast::Program& {
         // The switch has one scope shared by its cases. The case clause adds no row, so y lands
         // in row 1 together with anything declared in other clauses.
         return t.program({t.switch_(t.id("x"), {t.case_(t.num(1), {t.let("y")})})}, {}, script());
       },
       {{F::Top, -1, K::Program}, {F::None, 0, K::SwitchStatement}}},
      {"for (let i;;) { let i; }",
       [](TreeBuilder& t) -> ast::Program& {
         // The loop head and the body block get separate scopes, 1 and 2, so the two variables
         // named i never meet in one scope and no redeclaration is reported.
         return t.program({t.for_(t.init_decl(t.let("i")), ast::Expression(), ast::Expression(),
                                  t.block({t.let("i")}))},
                          {}, script());
       },
       {{F::Top, -1, K::Program}, {F::None, 0, K::ForStatement}, {F::None, 1, K::BlockStatement}}},
      {"try {} catch (e) { let f; }",
       [](TreeBuilder& t) -> ast::Program& {
         // The try block (row 1) and the catch clause (row 2) are siblings under the root. The
         // catch body is a scope of its own inside the clause, hence its parent 2.
         return t.program(
             {t.try_(t.block_node({}), t.bid("e"), t.block_node({t.let("f")}), nullptr)}, {},
             script());
       },
       {{F::Top, -1, K::Program},
        {F::None, 0, K::BlockStatement},
        {F::CatchClause, 0, K::CatchClause},
        {F::None, 2, K::BlockStatement}}},
      {"function f() { { } }",
       [](TreeBuilder& t) -> ast::Program& {
         // The function body shares the function's scope. Only the inner block adds a row, which
         // is why there are three rows and not four.
         return t.program({t.function_decl("f", t.names({}), {t.block({})})}, {}, script());
       },
       {{F::Top, -1, K::Program}, {F::Function, 0, K::Function}, {F::None, 1, K::BlockStatement}}},
      {"function f() { 'use strict'; { } } makes everything inside strict",
       [](TreeBuilder& t) -> ast::Program& {
         // Strictness flows inwards only. The directive marks the function's own scope, the nested
         // block inherits the flag without having a directive, and the root outside stays sloppy.
         return t.program(
             {ast::Statement::from_function_declaration(
                 t.function("f", t.names({}), {t.block({})}, ast::FunctionType::FunctionDeclaration,
                            {t.directive("use strict")}))},
             {}, script());
       },
       {{F::Top, -1, K::Program},
        {kStrictFunction, 0, K::Function},
        {F::StrictMode, 1, K::BlockStatement}}},
      {"arrows: plain, and with a strict block body",
       [](TreeBuilder& t) -> ast::Program& {
         // Both arrows hang directly off the root, and neither body adds a scope, whether it is an
         // expression or a block.
         return t.program(
             {t.expr_stmt(
                  t.arrow(t.names({}, ast::FormalParameterKind::ArrowFormalParameters), t.num(1))),
              t.expr_stmt(
                  t.arrow_block(t.names({}, ast::FormalParameterKind::ArrowFormalParameters), {},
                                {t.directive("use strict")}))},
             {}, script());
       },
       {{F::Top, -1, K::Program},
        {F(12), 0, K::ArrowFunctionExpression},
        {F(13), 0, K::ArrowFunctionExpression}}},
      {"class members in sloppy code are strict",
       [](TreeBuilder& t) -> ast::Program& {
         // The class scope is strict although the script around it is not, and the members inherit
         // that. The field adds no row of its own, so the function in its value has the class, row
         // 1, as parent. The rows follow member order: against the plain method's 0x05, the
         // constructor, getter and setter carry one more bit each, 0x40, 0x80 and 0x100.
         return t.program(
             {t.class_decl(
                 "C", {t.class_method(t.key("constructor"), ast::MethodDefinitionKind::Constructor),
                       t.class_method(t.key("m")),
                       t.class_method(t.key("g"), ast::MethodDefinitionKind::Get),
                       t.class_method(t.key("s"), ast::MethodDefinitionKind::Set),
                       t.static_block({}), t.field(t.key("p"), t.fn("", {}), false)})},
             {}, script());
       },
       {{F::Top, -1, K::Program},
        {F::StrictMode, 0, K::Class},
        {F(0x45), 1, K::Function},
        {F(0x05), 1, K::Function},
        {F(0x85), 1, K::Function},
        {F(0x105), 1, K::Function},
        {F::StaticBlock | F::StrictMode, 1, K::StaticBlock},
        {kStrictFunction, 1, K::Function}}},
      {"with (o) { }",
       [](TreeBuilder& t) -> ast::Program& {
         // The statement and its block both open scopes, so names used in the block pass through
         // the With scope on their way outwards.
         return t.program({t.with_(t.id("o"), t.block({}))}, {}, script());
       },
       {{F::Top, -1, K::Program}, {F::With, 0, K::WithStatement}, {F::None, 1, K::BlockStatement}}},
      {"type T<X> = X extends infer U ? U : never",
       [](TreeBuilder& t) -> ast::Program& {
         // The alias opens a scope, row 1, and the conditional type opens another inside it. The
         // infer declaration adds no row.
         return t.program({t.type_alias("T",
                                        t.cond_t(t.ref("X"), t.infer_t("U"), t.ref("U"),
                                                 t.kw(ast::TSTypeKind::TSNeverKeyword)),
                                        t.tparams({t.tparam("X")}))},
                          {}, script(Language::TypeScript));
       },
       {{F::Top, -1, K::Program},
        {F::None, 0, K::TSTypeAliasDeclaration},
        {F::ConditionalType, 1, K::TSConditionalType}}},
      {"namespaces, with and without use strict, and an enum",
       [](TreeBuilder& t) -> ast::Program& {
         // Rows are numbered as the walk enters scopes, so the enum body inside N takes index 2
         // and the sibling namespace S comes after it as 3. A directive in a namespace body makes
         // only that body strict.
         return t.program({t.namespace_({"N"}, t.module_block({t.enum_("E", {t.enum_member("A")})}),
                                        ast::TSModuleDeclarationKind::Module),
                           t.namespace_({"S"}, t.module_block({}, {t.directive("use strict")}),
                                        ast::TSModuleDeclarationKind::Module)},
                          {}, script(Language::TypeScript));
       },
       {{F::Top, -1, K::Program},
        {F::NamespaceBody, 0, K::TSNamespaceDeclaration},
        {F::None, 1, K::TSEnumBody},
        {F::NamespaceBody | F::StrictMode, 0, K::TSNamespaceDeclaration}}},
  };
}

TEST(SemanticWalkScopes, EachScopeHasItsFlagsParentAndOwningNode) {
  for (const ScopeCase& c : scope_cases()) {
    SCOPED_TRACE(c.name);
    // Declared before the result, because the tree must outlive the semantic whose node rows point
    // into it.
    TreeBuilder t;
    ast::Program& program = c.tree(t);
    SemanticBuilderReturn result = build(program);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(scope_rows(result.semantic), c.scopes);
    // The walk also writes the scope id back into the tree, here into the Program node.
    EXPECT_EQ(program.scope_id, Scoping::root_scope_id());
  }
}

TEST(SemanticWalkScopes, ScopeCellsHoldTheirScopes) {
  TreeBuilder t;
  // A Statement refers to its node by address. The copy handed to the program and this local one
  // lead to the same node, so the ids written during the walk can be read through it afterwards.
  ast::Statement for_statement =
      t.for_(t.init_decl(t.let("i")), ast::Expression(), ast::Expression(), t.block({}));
  ast::Statement fn = t.function_decl("f", t.names({}), {});
  ast::Program& program = t.program({for_statement, fn}, {}, script());
  SemanticBuilderReturn result = build(program);
  const Scoping& scoping = result.semantic.scoping;
  // The address carries no type, so the cast has to name exactly the node type the TreeBuilder
  // call created.
  auto& loop = *static_cast<ast::ForStatement*>(for_statement.address());
  auto& body = *static_cast<ast::BlockStatement*>(loop.body.address());
  auto& function = *static_cast<ast::Function*>(fn.address());
  EXPECT_EQ(scoping.scope_node_id(loop.scope_id), loop.node_id);
  EXPECT_EQ(scoping.scope_parent_id(body.scope_id), loop.scope_id);
  EXPECT_EQ(scoping.scope_node_id(function.scope_id), function.node_id);
  // A scope's own node belongs to the enclosing scope.
  EXPECT_EQ(result.semantic.nodes.get_node(loop.node_id).scope_id, Scoping::root_scope_id());
  // The block opens a scope too, yet its own node is recorded in the loop's scope and not in
  // body.scope_id.
  EXPECT_EQ(result.semantic.nodes.get_node(body.node_id).scope_id, loop.scope_id);
}

// The walk must visit the discriminant before it enters the switch scope. Otherwise, in switch (x)
// { case 1: let x; }, the outer x would be looked up among the names declared in the cases.
TEST(SemanticWalkScopes, SwitchDiscriminantIsOutsideTheSwitchScope) {
  TreeBuilder t;
  ast::IdentifierReference* x = t.id_node("x");
  ast::Statement statement =
      t.switch_(ast::Expression::from_identifier_reference(x), {t.case_(t.num(1), {t.let("y")})});
  ast::Program& program = t.program({statement}, {}, script());
  SemanticBuilderReturn result = build(program);
  const AstNodes& nodes = result.semantic.nodes;
  const auto& node = *static_cast<ast::SwitchStatement*>(statement.address());
  EXPECT_EQ(nodes.get_node(x->node_id).scope_id, Scoping::root_scope_id());
  // The case test and the declaration are inside.
  const ast::SwitchCase& first = node.cases[0];
  EXPECT_EQ(nodes.get_node(first.node_id).scope_id, node.scope_id);
  const auto& declaration = *static_cast<ast::VariableDeclaration*>(first.consequent[0].address());
  const auto& y = *declaration.declarations[0].id.as_binding_identifier();
  EXPECT_EQ(nodes.get_node(y.node_id).scope_id, node.scope_id);
  EXPECT_EQ(nodes.kind(y.node_id), K::BindingIdentifier);
}

// A decorator on a parameter runs outside the function, so a name in it must not see the
// parameters or the body's variables.
TEST(SemanticWalkScopes, ParameterDecoratorsAreWalkedInTheEnclosingScope) {
  TreeBuilder t;
  ast::IdentifierReference* x = t.id_node("x");
  ast::FormalParameters* params = t.names({"p"});
  ast::Decorator decorator;
  decorator.expression = ast::Expression::from_identifier_reference(x);
  params->items[0].decorators = t.vec({decorator});
  ast::Function* function = t.function("f", params, {}, ast::FunctionType::FunctionDeclaration);
  // The function sits inside a block so that its enclosing scope differs from the root. At top
  // level the test could not tell the enclosing scope from a fallback to the root.
  ast::Program& program =
      t.program({t.block({ast::Statement::from_function_declaration(function)})}, {}, script());
  SemanticBuilderReturn result = build(program);
  const Scoping& scoping = result.semantic.scoping;
  const ScopeId reference_scope = result.semantic.nodes.get_node(x->node_id).scope_id;
  EXPECT_EQ(reference_scope, scoping.scope_parent_id(function->scope_id));
  EXPECT_EQ(result.semantic.nodes.kind(scoping.scope_node_id(reference_scope)), K::BlockStatement);
}

// --- Direct eval

struct EvalCase {
  const char* name;
  std::function<ast::Expression(TreeBuilder&)> call;
  // Whether the call must mark scopes. False is checked just as strictly: none of the scopes may
  // then carry the flag.
  bool direct;
};

// A direct eval can read and declare names in the surrounding scopes, so those scopes have to be
// flagged up to the root. It is a plain call whose callee is the identifier eval, with or without
// parentheses. An optional call or a member call runs eval indirectly, in global scope, and leaves
// the flags alone.
TEST(SemanticWalkEval, ADirectEvalMarksItsScopeAndEveryEnclosingOne) {
  const EvalCase cases[] = {
      {"eval(x)", [](TreeBuilder& t) { return t.call(t.id("eval"), {t.id("x")}); }, true},
      {"(eval)(x)", [](TreeBuilder& t) { return t.call(t.paren(t.id("eval")), {t.id("x")}); },
       true},
      {"eval?.(x)", [](TreeBuilder& t) { return t.call(t.id("eval"), {t.id("x")}, true); }, false},
      {"obj.eval(x)",
       [](TreeBuilder& t) { return t.call(t.member(t.id("obj"), "eval"), {t.id("x")}); }, false},
      {"window.eval(x)",
       [](TreeBuilder& t) { return t.call(t.member(t.id("window"), "eval"), {t.id("x")}); }, false},
      {"evaluate(x)", [](TreeBuilder& t) { return t.call(t.id("evaluate"), {t.id("x")}); }, false},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // function f() { { CALL; } }  { }
    TreeBuilder t;
    // Gives four scopes in walk order: root 0, f 1, the inner block 2 and the sibling block 3.
    ast::Program& program = t.program(
        {t.function_decl("f", t.names({}), {t.block({t.expr_stmt(c.call(t))})}), t.block({})}, {},
        script());
    SemanticBuilderReturn result = build(program);
    const Scoping& scoping = result.semantic.scoping;
    // Stops here on a wrong count, since the fixed indexes 0 to 3 used next would not name the
    // intended scopes.
    ASSERT_EQ(scoping.scopes_len(), 4u);
    for (uint32_t i = 0; i < 3; ++i) {  // root, f, the inner block
      EXPECT_EQ(intersects(scoping.scope_flags(ScopeId::from_usize(i)), F::DirectEval), c.direct)
          << "scope " << i;
    }
    // The flag travels from the call to its ancestors and to nothing else, so the block after f
    // stays unmarked even for the direct forms.
    EXPECT_FALSE(intersects(scoping.scope_flags(ScopeId::from_usize(3)), F::DirectEval))
        << "the sibling block";
  }
}

// --- Node tables and counts

std::vector<std::function<ast::Program&(TreeBuilder&)>> sample_trees() {
  std::vector<std::function<ast::Program&(TreeBuilder&)>> trees;
  // The functions are copied, because the case list is a temporary that is gone once the loop
  // ends.
  for (const ScopeCase& c : scope_cases()) trees.push_back(c.tree);
  trees.push_back([](TreeBuilder& t) -> ast::Program& {
    // let a = b; a = [c, (d ? e : f)]; class K { #x = 1; m() { return this.#x; } }
    return t.program(
        {t.let("a", t.id("b")),
         t.expr_stmt(t.assign(
             t.id("a"), t.array_of({t.id("c"), t.paren(t.cond(t.id("d"), t.id("e"), t.id("f")))}))),
         t.class_decl(
             "K", {t.field(t.private_key("x"), t.num(1), false),
                   t.class_method(t.key("m"), ast::MethodDefinitionKind::Method, false, true, false,
                                  {t.expr_stmt(t.private_member(t.this_(), "x"))})})},
        {t.directive("use strict"), t.directive("another")}, SourceType(), true);
  });
  // A function declaration standing directly as the body of an if is allowed only in sloppy code,
  // so this tree is a script.
  trees.push_back([](TreeBuilder& t) -> ast::Program& {
    return t.program(
        {t.if_(t.id("a"), t.function_decl("g", t.names({}), {})),
         t.expr_stmt(t.fn(
             "h",
             {t.let("i", t.bin(ast::BinaryOperator::Addition, t.id("k"), t.num(2))), t.let("j")})),
         t.expr_stmt(t.class_expr("L", {t.accessor(t.key("z"))}))},
        {}, script());
  });
  return trees;
}

// Compares two separate passes over a tree: the counting pass that sizes the tables and the walk
// that fills them. Both must treat the same constructs as nodes and scopes, so a change to one of
// them needs the same change in the other.
TEST(SemanticNodes, CountsMatchTheTablesAndIdsFollowTheWalk) {
  for (const auto& make : sample_trees()) {
    TreeBuilder t;
    ast::Program& program = make(t);
    // Counted before the build, so the counts cannot depend on ids the walk writes.
    const Stats counted = count_program_stats(program);

    SemanticBuilderReturn with_tables = build(program, true);
    const Semantic& semantic = with_tables.semantic;
    const AstNodes& nodes = semantic.nodes;
    EXPECT_EQ(counted.nodes, nodes.len());
    EXPECT_EQ(semantic.node_count, nodes.len());
    EXPECT_EQ(counted.scopes, semantic.scoping.scopes_len());
    // Symbols and references are compared as upper bounds. The counter sees declarations, while
    // the builder merges redeclarations of a name into one symbol, so the table may end up shorter
    // than the count.
    EXPECT_GE(counted.symbols, semantic.scoping.symbols_len());
    EXPECT_GE(counted.references, semantic.scoping.references_len());
    // Pre-order: every node comes after its parent, and its id cell holds its
    // row.
    EXPECT_EQ(nodes.kind(NodeId::from_usize(0)), K::Program);
    // The root is its own parent. Code that climbs parents must stop there; waiting for an empty
    // id would loop forever.
    EXPECT_EQ(nodes.parent_id(NodeId::from_usize(0)), NodeId::from_usize(0));
    for (uint32_t i = 0; i < nodes.len(); ++i) {
      const NodeId id = NodeId::from_usize(i);
      EXPECT_EQ(id_cell_of(nodes.get_node(id)), id) << i << " " << ast_kind_name(nodes.kind(id));
      EXPECT_EQ(nodes.flags(id), 0);
      // Row 0 is left out because its parent is itself and 0 is not less than 0.
      if (i > 0) {
        EXPECT_LT(nodes.parent_id(id).index(), i);
      }
    }
    // The same walk without tables issues as many ids.
    TreeBuilder again;
    // Built anew because the first walk has already filled the id cells of the other tree.
    ast::Program& same = make(again);
    SemanticBuilderReturn without_tables = build(same, false);
    EXPECT_EQ(without_tables.semantic.node_count, nodes.len());
    // The ids are still counted and issued, but no rows are stored.
    EXPECT_TRUE(without_tables.semantic.nodes.empty());
    EXPECT_EQ(without_tables.semantic.scoping.scopes_len(), semantic.scoping.scopes_len());
  }
}

// Capacity must equal the length, apart from a minimum of 4 rows: a table with one row shows 4,
// one with nine rows shows exactly 9. If the count were too low, the table would have to grow
// during the walk; if it were too high, spare rows would remain.
TEST(SemanticNodes, TheTablesAreReservedOnceFromTheCounts) {
  for (const auto& make : sample_trees()) {
    TreeBuilder t;
    SemanticBuilderReturn result = build(make(t), true);
    const Semantic& semantic = result.semantic;
    EXPECT_EQ(semantic.nodes.capacity(), std::max(semantic.nodes.len(), 4u));
    EXPECT_EQ(semantic.scoping.scopes_capacity(), std::max(semantic.scoping.scopes_len(), 4u));
  }
}

TEST(SemanticNodes, EmptyProgram) {
  TreeBuilder t;
  ast::Program& program = t.program({});
  SemanticBuilderReturn result = build(program, true);
  const Semantic& semantic = result.semantic;
  EXPECT_EQ(semantic.node_count, 1u);
  EXPECT_EQ(semantic.nodes.len(), 1u);
  EXPECT_EQ(program.node_id, NodeId::from_usize(0));
  EXPECT_EQ(semantic.scoping.scopes_len(), 1u);
  EXPECT_EQ(semantic.scoping.symbols_len(), 0u);
  EXPECT_EQ(semantic.scoping.references_len(), 0u);
  EXPECT_TRUE(result.errors.empty());
  // Although the Program is recorded as its own parent, its ancestor range is empty. The range
  // leaves out the starting node and ends at the root.
  EXPECT_TRUE(semantic.nodes.ancestor_kinds(NodeId::from_usize(0)).begin() ==
              semantic.nodes.ancestor_kinds(NodeId::from_usize(0)).end());
}

TEST(SemanticNodes, HashbangAndDirectivesComeFirst) {
  TreeBuilder t;
  ast::Statement statement = t.expr_stmt(t.num(1));
  // The last argument asks for a hashbang line, which the walk numbers right after the Program.
  ast::Program& program =
      t.program({statement}, {t.directive("a"), t.directive("b")}, SourceType(), true);
  SemanticBuilderReturn result = build(program, true);
  const AstNodes& nodes = result.semantic.nodes;
  // Pre-order: a directive is followed at once by its string literal, before the next directive.
  // The expression statement is therefore row 6 and its literal row 7, the two ids used below.
  const std::vector<AstKind> expected = {
      K::Program,   K::Hashbang,      K::Directive,           K::StringLiteral,
      K::Directive, K::StringLiteral, K::ExpressionStatement, K::NumericLiteral};
  // Guards the indexing into expected and the fixed ids 6 and 7.
  ASSERT_EQ(nodes.len(), expected.size());
  for (uint32_t i = 0; i < nodes.len(); ++i)
    EXPECT_EQ(nodes.kind(NodeId::from_usize(i)), expected[i]);
  EXPECT_EQ(program.hashbang->node_id, NodeId::from_usize(1));
  std::vector<AstKind> ancestors;
  for (AstKind kind : nodes.ancestor_kinds(NodeId::from_usize(6))) ancestors.push_back(kind);
  EXPECT_EQ(ancestors, std::vector<AstKind>{K::Program});
  ancestors.clear();
  // Ancestors come nearest first and without the starting node: the literal in row 7 yields the
  // statement, then the Program.
  for (AstKind kind : nodes.ancestor_kinds(NodeId::from_usize(7))) ancestors.push_back(kind);
  EXPECT_EQ(ancestors, (std::vector<AstKind>{K::ExpressionStatement, K::Program}));
}

TEST(SemanticStats, CountsOfSmallPrograms) {
  struct Case {
    const char* name;
    std::function<ast::Program&(TreeBuilder&)> tree;
    // The order is nodes, scopes, symbols, references. For let a = b; the 5 nodes are the Program,
    // the declaration, its declarator, the binding a and the reference b; there is the root scope,
    // one symbol and one reference, giving {5, 1, 1, 1}.
    Stats stats;
  };
  const Case cases[] = {
      {"empty", [](TreeBuilder& t) -> ast::Program& { return t.program({}); }, {1, 1, 0, 0}},
      {"a hashbang and two directives",
       [](TreeBuilder& t) -> ast::Program& {
         // A directive counts twice, for itself and for its string literal: Program, hashbang and
         // 2 x 2 make 6 nodes.
         return t.program({}, {t.directive("a"), t.directive("b")}, SourceType(), true);
       },
       {6, 1, 0, 0}},
      {"let a = b;",
       [](TreeBuilder& t) -> ast::Program& { return t.program({t.let("a", t.id("b"))}); },
       {5, 1, 1, 1}},
      {"{}",
       [](TreeBuilder& t) -> ast::Program& { return t.program({t.block({})}); },
       {2, 2, 0, 0}},
      {"var a; var a; (an upper bound: one symbol is redeclared)",
       [](TreeBuilder& t) -> ast::Program& {
         // Each declaration adds 3 nodes (declaration, declarator, binding), so 1 + 2 x 3 = 7.
         // Both bindings are counted as symbols even though the builder keeps one symbol for a.
         return t.program({ast::Statement::from_variable_declaration(
                               t.var(ast::VariableDeclarationKind::Var, {t.declarator(t.bid("a"))})
                                   .as_variable_declaration()),
                           ast::Statement::from_variable_declaration(
                               t.var(ast::VariableDeclarationKind::Var, {t.declarator(t.bid("a"))})
                                   .as_variable_declaration())});
       },
       {7, 1, 2, 0}},
      {"enum E { A, B }",
       [](TreeBuilder& t) -> ast::Program& {
         // The 8 nodes are the Program, the enum, its name, its body, two members and two member
         // names. The body is the second scope, and E, A and B are the 3 symbols.
         return t.program({t.enum_("E", {t.enum_member("A"), t.enum_member("B")})});
       },
       {8, 2, 3, 0}},
      {"import { a as b } from 'm'; export { c };",
       [](TreeBuilder& t) -> ast::Program& {
         // Import side: declaration, specifier, imported name, local binding and source string, 5
         // nodes. Export side: declaration, specifier, local reference and exported name, 4 nodes.
         // With the Program that makes 10. Only the local b is a symbol and only c is a reference;
         // the outward names a and the exported one count as plain nodes.
         ast::ImportSpecifier specifier;
         specifier.imported = ast::ModuleExportName::from_identifier_name(ast::IdentifierName());
         specifier.local = t.binding("b");
         ast::ImportDeclaration import;
         import.specifiers =
             t.vec({ast::ImportDeclarationSpecifier::from_import_specifier(t.node(specifier))});
         ast::ExportSpecifier exported;
         exported.local = ast::ModuleExportName::from_identifier_reference(*t.id_node("c"));
         exported.exported = ast::ModuleExportName::from_identifier_name(ast::IdentifierName());
         ast::ExportSpecifiersDeclaration export_list;
         export_list.specifiers = t.vec({exported});
         return t.program(
             {ast::Statement::from_import_declaration(t.node(import)),
              ast::Statement::from_export_specifiers_declaration(t.node(export_list))});
       },
       {10, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeBuilder t;
    ast::Program& program = c.tree(t);
    EXPECT_EQ(count_program_stats(program), c.stats);
    SemanticBuilderReturn result = build(program, true);
    // Only nodes and scopes are checked against the tables, because the symbol and reference
    // counts are upper bounds.
    EXPECT_EQ(result.semantic.nodes.len(), c.stats.nodes);
    EXPECT_EQ(result.semantic.scoping.scopes_len(), c.stats.scopes);
  }
}

TEST(SemanticBuild, ExcessCapacityAndPresetStats) {
  struct Case {
    // Extra room as a fraction of the counted size: capacity is count x (1 + excess). With 2.0, 10
    // symbols give 30 and 2 scopes give 6, which is above the 4-row minimum that hides the count
    // in the first row.
    double excess;
    // When set, these numbers replace the count, and the excess is not applied on top: 10 symbols
    // and 9 scopes come out the same with 0.0 and with 2.0.
    std::optional<Stats> preset;
    uint32_t symbols, scopes;
  } cases[] = {
      {0.0, std::nullopt, 10, 4},  // counted: 10 binding identifiers, 2 scopes (4 rows minimum)
      {2.0, std::nullopt, 30, 6},  // tripled
      {0.0, Stats{1, 9, 10, 0}, 10, 9},
      {2.0, Stats{1, 9, 10, 0}, 10, 9},  // preset counts are used as they stand
  };
  for (const Case& c : cases) {
    TreeBuilder t;
    // Nine bindings at top level and one in the block make the 10 symbols; the root and the block
    // are the 2 scopes.
    ast::Program& program = t.program(
        {t.var(ast::VariableDeclarationKind::Let,
               {t.declarator(t.bid("a0")), t.declarator(t.bid("a1")), t.declarator(t.bid("a2")),
                t.declarator(t.bid("a3")), t.declarator(t.bid("a4")), t.declarator(t.bid("a5")),
                t.declarator(t.bid("a6")), t.declarator(t.bid("a7")), t.declarator(t.bid("a8"))}),
         t.block({t.let("a9")})},
        {}, script());
    SemanticBuilder builder = SemanticBuilder::new_();
    builder.excess_capacity = c.excess;
    builder.stats = c.preset;
    // build() consumes the builder, so options have to be set before this move and the builder is
    // not used after it.
    SemanticBuilderReturn result = std::move(builder).build(program);
    EXPECT_EQ(result.semantic.scoping.symbols_capacity(), c.symbols) << c.excess;
    EXPECT_EQ(result.semantic.scoping.scopes_capacity(), c.scopes) << c.excess;
  }
}

TEST(SemanticBuild, PresetStatsSmallerThanTheProgramLetTheTablesGrow) {
  TreeBuilder t;
  ast::Program& program = t.program({t.block({t.block({t.block({})})})}, {}, script());
  SemanticBuilder builder = SemanticBuilder::new_().with_node_tables(true);
  // The preset names 1 node and 1 scope, while the Program and its three nested blocks make 4 of
  // each. The lengths must come from the walk and not from the preset.
  builder.stats = Stats{1, 1, 0, 0};
  SemanticBuilderReturn result = std::move(builder).build(program);
  EXPECT_EQ(result.semantic.scoping.scopes_len(), 4u);
  EXPECT_EQ(result.semantic.nodes.len(), 4u);
}

// --- Ancestry

TEST(SemanticAncestry, ParentKindInBothModes) {
  // Ancestry has two sources, parent links in the node table or a stack of open nodes. The same
  // calls must give the same answers from both.
  for (bool tables : {true, false}) {
    SCOPED_TRACE(tables ? "node tables" : "ancestry stack");
    SemanticBuilder builder = SemanticBuilder::new_().with_node_tables(tables);
    BuilderTestAccess::open_root_scope(builder);
    // These nodes are never linked to each other. Ancestry follows only from the order of
    // create_node() and leave_node() calls, so loose nodes on the stack are enough.
    ast::Program program;
    ast::ExpressionStatement statement;
    builder.create_node(program);
    EXPECT_EQ(builder.parent_kind().kind, K::Program);  // the Program's parent is itself
    builder.create_node(statement);
    EXPECT_EQ(builder.parent_kind().kind, K::Program);
    EXPECT_EQ(builder.parent_kind().as<ast::Program>(), &program);
    EXPECT_EQ(builder.current_node().as<ast::ExpressionStatement>(), &statement);
    // as<T>() doubles as a kind test: it returns null when the node is of another kind.
    EXPECT_EQ(builder.current_node().as<ast::Program>(), nullptr);
    EXPECT_FALSE(builder.has_class_ancestor());

    ast::Class klass;
    ast::ExportDefaultDeclaration export_default;
    ast::IdentifierName name;
    // The open chain is now Program, statement, class, export default, name, with the name as
    // current node.
    builder.create_node(klass);
    builder.create_node(export_default);
    builder.create_node(name);
    EXPECT_TRUE(builder.has_class_ancestor());
    // Module declarations are looked through.
    EXPECT_EQ(builder.nearest_non_module_ancestor_kind(), K::Class);

    // Starts from a node that is open but not current. Unlike ancestor_kinds(), this walk yields
    // the starting node first, and it ends after the Program.
    SemanticBuilder::Ancestors walk = builder.ancestors_from(statement.node_id);
    std::vector<AstKind> kinds;
    while (auto at = walk.next()) kinds.push_back(at->kind);
    EXPECT_EQ(kinds, (std::vector<AstKind>{K::ExpressionStatement, K::Program}));

    // Three calls close the name, the export and the class, in reverse order of opening. A missing
    // or extra leave_node() would shift the parent of whatever is created next.
    builder.leave_node();
    builder.leave_node();
    builder.leave_node();
    EXPECT_EQ(builder.current_node_id(), statement.node_id);
    builder.leave_node();
    EXPECT_EQ(builder.current_node_id(), program.node_id);
  }
}

// Covers broken preconditions. Each one must end in an internal error with a recognisable message,
// not in a wrong answer.
TEST(SemanticAncestry, InternalErrors) {
  SemanticBuilder stack_only = SemanticBuilder::new_();
  EXPECT_EQ(internal_error_text([&] { (void)stack_only.parent_kind(); }), "ancestry stack is empty");
  ast::Program program;
  stack_only.create_node(program);
  // The stack holds only node 0, so a search for id 5 runs through it without a match.
  EXPECT_EQ(internal_error_text([&] { (void)stack_only.ancestors_from(NodeId::from_usize(5)); }),
            "node id not found on the ancestry stack");

  SemanticBuilder tables = SemanticBuilder::new_().with_node_tables(true);
  tables.create_node(program);
  // With tables the id is used as an index into a one-row table, so the error comes from the
  // bounds check and not from a search. rfind(prefix, 0) returns 0 exactly when the text starts
  // with the prefix, which leaves the rest of the message open.
  EXPECT_EQ(internal_error_text([&] {
              (void)tables.ancestors_from(NodeId::from_usize(5));
            }).rfind("index out of bounds", 0),
            0u);

  SemanticBuilder exhausted = SemanticBuilder::new_();
  // This is the largest 32-bit value. create_node() has to refuse here, since wrapping round would
  // hand out id 0, the Program's, a second time.
  BuilderTestAccess::set_next_node_id(exhausted, 0xFFFFFFFFu);
  EXPECT_EQ(internal_error_text([&] { exhausted.create_node(program); }), "index_vec index overflow");

  TreeBuilder t;
  SemanticBuilder twice = SemanticBuilder::new_().with_node_tables(true);
  // One node already exists, so the Program visited next could not take id 0, which the rest of
  // the semantic data relies on as the root.
  twice.create_node(program);
  EXPECT_EQ(internal_error_text([&] { BuilderTestAccess::visit_program(twice, t.program({})); }),
            "Program node must be the first node in the AST.");
}

// --- Declaring symbols

TEST(SemanticDeclare, ARedeclarationIsReportedOnceAndKeepsOneSymbol) {
  TreeBuilder t("let a; let a;");
  SemanticBuilder builder = SemanticBuilder::new_();
  BuilderTestAccess::open_root_scope(builder);
  const ScopeId root = Scoping::root_scope_id();
  // The excludes mask lists the symbol flags a new declaration cannot coexist with. An existing
  // symbol that has any of these bits set is a conflict.
  const SymbolFlags let_excludes = SymbolFlags(0x9c2b);
  const Span first = t.span_of("a"), second = t.span_of("a", 1);
  const SymbolId a = builder.declare_symbol(first, Ident("a"), SymbolFlags::BlockScopedVariable,
                                            let_excludes, root);
  // The added Function flag makes the merge visible: after the call it must appear on the symbol
  // but not in the record of the first declaration.
  const SymbolId again = builder.declare_symbol(
      second, Ident("a"), SymbolFlags::BlockScopedVariable | SymbolFlags::Function, let_excludes,
      root);
  // The existing symbol is returned even after an error, so the caller can carry on with a valid
  // id.
  EXPECT_EQ(again, a);
  ASSERT_EQ(builder.errors().size(), 1u);
  const NuvDiagnostic& error = builder.errors()[0];
  EXPECT_EQ(error.message(), "Identifier `a` has already been declared");
  ASSERT_EQ(error.labels().size(), 2u);
  // Labels follow source order: the earlier declaration first, then the one that clashes with it.
  EXPECT_EQ(error.labels()[0].span, first);
  EXPECT_EQ(error.labels()[0].label->as_str(), "`a` has already been declared here");
  EXPECT_EQ(error.labels()[1].span, second);
  EXPECT_EQ(error.labels()[1].label->as_str(), "It can not be redeclared here");

  const Scoping& scoping = builder.scoping();
  EXPECT_EQ(scoping.symbols_len(), 1u);
  auto records = scoping.symbol_redeclarations(a);
  // The first redeclaration also stores a record for the original declaration, so one repeat gives
  // two records and not one.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].flags, SymbolFlags::BlockScopedVariable);  // the first declaration's own
  EXPECT_EQ(records[1].span, second);
  EXPECT_EQ(scoping.symbol_flags(a), SymbolFlags::BlockScopedVariable | SymbolFlags::Function);

  // Compatible declarations merge silently.
  builder.declare_symbol(Span(), Ident("f"), SymbolFlags::Function, SymbolFlags(0x1c02), root);
  // Function is not among the flags excluded here, so the second f joins the first: still one
  // error in total, and two symbols, a and f.
  builder.declare_symbol(Span(), Ident("f"), SymbolFlags::Function, SymbolFlags(0x1c02), root);
  EXPECT_EQ(builder.errors().size(), 1u);
  EXPECT_EQ(scoping.symbols_len(), 2u);
}

// This is the situation in (function f() { var f; }). The name of a function expression is the
// weakest binding in its scope, so a later f is neither an error nor a merge: it becomes a new
// symbol.
TEST(SemanticDeclare, AFunctionExpressionNameGivesWayToALaterDeclaration) {
  SemanticBuilder builder = SemanticBuilder::new_();
  BuilderTestAccess::open_root_scope(builder);
  const ScopeId root = Scoping::root_scope_id();
  const SymbolId name = builder.declare_symbol(
      Span(), Ident("f"), SymbolFlags::Function | SymbolFlags::FunctionExpressionName,
      SymbolFlags(0x1c02), root);
  const SymbolId shadow = builder.declare_symbol(
      Span(), Ident("f"), SymbolFlags::FunctionScopedVariable, SymbolFlags(0x9c0a | 0x20), root);
  EXPECT_NE(shadow, name);
  EXPECT_TRUE(builder.errors().empty());
  // The scope now resolves f to the new symbol. The earlier one keeps its id but is no longer
  // found by name.
  EXPECT_EQ(builder.scoping().get_binding(root, Ident("f")), shadow);
}

TEST(SemanticDeclare, HoistedNamesAreFoundAfterTheScopesOwnBindings) {
  SemanticBuilder builder = SemanticBuilder::new_();
  BuilderTestAccess::open_root_scope(builder);
  const ScopeId root = Scoping::root_scope_id();
  Scoping& scoping = builder.scoping_mut();
  const ScopeId block = scoping.push_scope_row(root, NodeId::from_usize(0), ScopeFlags::None);
  scoping.push_binding_map();
  // The variable is declared in the root, as happens to a var written inside a block. With { var
  // x; let x; } the clash has to be noticed in the block although x does not live there.
  const SymbolId x = scoping.declare_symbol(
      Span(1, 2), Ident("x"), SymbolFlags::FunctionScopedVariable, root, NodeId::from_usize(0));
  // The root already has x, yet nothing is found: the check looks at the given scope alone and
  // does not climb to its parent.
  EXPECT_TRUE(
      builder.check_redeclaration(block, Span(), Ident("x"), SymbolFlags(0x9c2b)).is_none());
  BuilderTestAccess::add_hoisted_name(builder, block, Ident("x"), x);
  // After the entry is added, the same lookup reaches x through the hoisted names. It reports the
  // clash and returns the symbol from the root.
  EXPECT_EQ(builder.check_redeclaration(block, Span(5, 6), Ident("x"), SymbolFlags(0x9c2b)), x);
  ASSERT_EQ(builder.errors().size(), 1u);
  EXPECT_EQ(builder.errors()[0].labels()[0].span, Span(1, 2));
  // The excludes decide whether it is an error; the symbol is found either way.
  EXPECT_EQ(builder.check_redeclaration(block, Span(), Ident("x"), SymbolFlags::None), x);
  EXPECT_EQ(builder.errors().size(), 1u);
}

// Catch parameters and the body's declarations belong to two scopes, yet catch (e) { let e; } is
// an error. Moving the bindings into the body puts both in one scope, where the ordinary
// redeclaration check sees them.
TEST(SemanticDeclare, TheCatchBodyTakesOverTheCatchBindings) {
  SemanticBuilder builder = SemanticBuilder::new_();
  BuilderTestAccess::open_root_scope(builder);
  Scoping& scoping = builder.scoping_mut();
  const ScopeId root = Scoping::root_scope_id();
  const ScopeId clause =
      scoping.push_scope_row(root, NodeId::from_usize(0), ScopeFlags::CatchClause);
  scoping.push_binding_map();
  const ScopeId body = scoping.push_scope_row(clause, NodeId::from_usize(0), ScopeFlags::None);
  scoping.push_binding_map();
  const SymbolId e =
      scoping.declare_symbol(Span(), Ident("e"), SymbolFlags(0x11), clause, NodeId::from_usize(0));
  BuilderTestAccess::take_over_catch_bindings(builder, clause, body);
  EXPECT_TRUE(scoping.get_bindings(clause).empty());
  EXPECT_EQ(scoping.get_binding(body, Ident("e")), e);
  // The move has two halves, the binding map entry and the scope stored on the symbol. If only one
  // were updated, a lookup by name and a lookup by symbol would disagree.
  EXPECT_EQ(scoping.symbol_scope_id(e), body);
}

// --- Deep nesting

struct DeepCase {
  const char* name;
  std::function<ast::Statement(TreeBuilder&, int depth)> make;
};

// The trees are built from the inside out with loops, so building 100000 levels uses no recursion
// and only the walk is put under strain.
std::vector<DeepCase> deep_cases() {
  return {
      {"parentheses",
       [](TreeBuilder& t, int depth) {
         ast::Expression e = t.id("x");
         for (int i = 0; i < depth; ++i) e = t.paren(e);
         return t.expr_stmt(e);
       }},
      {"arrays",
       [](TreeBuilder& t, int depth) {
         ast::Expression e = t.num(0);
         for (int i = 0; i < depth; ++i) e = t.array_of({e});
         return t.expr_stmt(e);
       }},
      {"conditionals",
       [](TreeBuilder& t, int depth) {
         ast::Expression e = t.id("c");
         // Nesting is in the last operand, as in a ? b : (a ? b : c), so each level adds three
         // nodes but one step of depth.
         for (int i = 0; i < depth; ++i) e = t.cond(t.id("a"), t.id("b"), e);
         return t.expr_stmt(e);
       }},
      {"blocks",
       [](TreeBuilder& t, int depth) {
         ast::Statement s = t.expr_stmt(t.num(0));
         for (int i = 0; i < depth; ++i) s = t.block({s});
         return s;
       }},
      {"JSX children",
       [](TreeBuilder& t, int depth) {
         ast::JSXElement* element = nullptr;
         // The first pass makes the innermost element, which has no children, and later passes
         // wrap the previous one. The depth must be at least 1, or there would be no element to
         // return.
         for (int i = 0; i < depth; ++i) {
           ast::JSXOpeningElement opening;
           ast::JSXIdentifier name;
           name.name = "div";
           opening.name = ast::JSXElementName::from_identifier(t.node(name));
           ast::JSXElement node;
           node.opening_element = t.node(opening);
           if (element) node.children = t.vec({ast::JSXChild::from_element(element)});
           element = t.node(node);
         }
         return t.expr_stmt(ast::Expression::from_jsx_element(element));
       }},
  };
}

TEST(SemanticWalkDepth, DeepNestingEndsInOneDiagnostic) {
  for (const DeepCase& c : deep_cases()) {
    SCOPED_TRACE(c.name);
    TreeBuilder t;
    // Far deeper than the walk may recurse. It has to stop by itself with a single error: no
    // exhausted stack, and no further message per level while it unwinds.
    ast::Program& program = t.program({c.make(t, 100000)});
    SemanticBuilderReturn result = SemanticBuilder::new_with_checks().build(program);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].message(), "nesting too deep");
    EXPECT_EQ(result.errors[0].severity(), Severity::Error);
  }
}

TEST(SemanticWalkDepth, RealisticNestingIsWalkedWhole) {
  for (const DeepCase& c : deep_cases()) {
    SCOPED_TRACE(c.name);
    TreeBuilder t;
    // At 500 levels the depth limit must not trigger, and comparing with the counts shows that no
    // part of the tree was left out.
    ast::Program& program = t.program({c.make(t, 500)});
    const Stats counted = count_program_stats(program);
    SemanticBuilderReturn result = build(program, true);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.semantic.nodes.len(), counted.nodes);
    // Confirms that the tree really was deep, since each level adds at least one node.
    EXPECT_GT(counted.nodes, 500u);
  }
}

// Nodes without children (names, literals, keywords) are numbered without
// becoming the current node. Whatever the walk does around them, each node
// must sit under the node whose text encloses it, so that a leaf is never
// taken for the parent of what follows it; and a reference must point at
// its own identifier.
TEST(SemanticNodes, EveryNodeSitsUnderTheNodeThatEnclosesIt) {
  using testing::BuildOptions;
  struct Case {
    std::string_view source;
    SourceType type;
  };
  const Case cases[] = {
      {"a; b.c; d[e] = 1; f(g, 'h', 2n, /i/, null, true, this); `j${k}l${m}`;", testing::kScript},
      {"x: for (;;) { if (y) break x; else continue x; } debugger; ;", testing::kScript},
      {"function f(arguments, eval) { return arguments + eval + new.target; }", testing::kScript},
      {"var yield = await + let; label: yield;", testing::kScript},
      {"class C { #p = 1; m() { return #p in this && this.#p; } static { C; } }",
       testing::kScript},
      {"import { u as v } from 'w'; export { v as z }; import.meta; [ , q, , ];", testing::kModule},
      {"const e = <A.b c=\"d\" {...f}><g:h />text{i}{/* */}<>{j}</></A.b>;",
       testing::source_type(Language::JavaScript, ModuleKind::Module)},
      {"let n: number | string | any = o as unknown as never; type T<U> = U[] & {k: boolean};",
       testing::kTsModule},
      {"enum E { A = 1, B = A << 1 } namespace N { export const x = E.B; }", testing::kTsScript},
  };
  for (const Case& c : cases) {
    // Both modes are run because the checks do extra work around the nodes, and that must not
    // change parents or numbering.
    for (const bool checks : {false, true}) {
      SCOPED_TRACE(std::string(c.source) + (checks ? " (checks)" : ""));
      SourceType type = c.type;
      // Among the JavaScript sources only the JSX one contains this character. In the TypeScript
      // ones it belongs to type parameters or a shift, as in A << 1, so they are left as they are.
      if (c.source.find('<') != std::string_view::npos && !type.is_typescript()) {
        type.variant = LanguageVariant::Jsx;
      }
      const auto built = testing::build_source(c.source, type, BuildOptions{checks, true});
      const AstNodes& nodes = built->semantic().nodes;
      ASSERT_GT(nodes.len(), 1u);
      // Starts at 1 because the Program is its own parent and has nothing around it.
      for (uint32_t i = 1; i < nodes.len(); ++i) {
        const NodeId id = NodeId::from_usize(i);
        const NodeId parent = nodes.parent_id(id);
        const Span span = static_cast<const NodeHead*>(nodes.get_node(id).node)->span;
        const Span outer = static_cast<const NodeHead*>(nodes.get_node(parent).node)->span;
        // Equal bounds are allowed, since a node may cover exactly the same text as its only
        // child. A leaf wrongly taken as parent fails here, because its span ends before the next
        // node begins.
        EXPECT_TRUE(outer.start <= span.start && span.end <= outer.end)
            << ast_kind_name(nodes.kind(id)) << " " << span.start << "-" << span.end << " under "
            << ast_kind_name(nodes.kind(parent)) << " " << outer.start << "-" << outer.end;
      }
      const Scoping& scoping = built->scoping();
      // Without this, a source that produced no references would pass the loop below without
      // checking anything.
      ASSERT_GT(scoping.references_len(), 0u);
      for (uint32_t i = 0; i < scoping.references_len(); ++i) {
        const ReferenceId reference = ReferenceId::from_usize(i);
        // Follows the link both ways: from the reference to its node, then from the identifier's
        // own cell back to the reference. A stale current node would lead to some other kind, and
        // the cast would give null.
        const AstNode& node = nodes.get_node(scoping.get_reference(reference).node_id);
        const auto* ident = node.as<ast::IdentifierReference>();
        ASSERT_NE(ident, nullptr) << ast_kind_name(node.kind);
        EXPECT_EQ(ident->reference_id, reference);
      }
      // Without node tables the walk issues the same ids and references.
      auto again = std::make_unique<testing::ParsedProgram>();
      // The text is stored first and then parsed from that stored copy, so the source lives as
      // long as the program parsed from it.
      again->source = std::string(c.source);
      again->parsed = parser::parse_source(*again->arena, again->source, type);
      SemanticBuilder stack_only =
          checks ? SemanticBuilder::new_with_checks() : SemanticBuilder::new_();
      stack_only.evaluate_enum_members = true;
      again->built = std::move(stack_only).build(*again->parsed.program);
      EXPECT_EQ(again->semantic().node_count, nodes.len());
      EXPECT_EQ(again->errors(), built->errors());
      // Equal lengths are required before the loop, which uses one index for both tables.
      ASSERT_EQ(again->scoping().references_len(), scoping.references_len());
      for (uint32_t i = 0; i < scoping.references_len(); ++i) {
        const ReferenceId reference = ReferenceId::from_usize(i);
        // Equal node ids reference by reference show that both walks visited the tree in the same
        // order, not just that they counted the same number of nodes.
        EXPECT_EQ(again->scoping().get_reference(reference).node_id,
                  scoping.get_reference(reference).node_id);
      }
    }
  }
}

}  // namespace
}  // namespace nuv::semantic
