/*
 * Compares a transformed tree and its scoping tables with a fresh analysis of the printed code,
 * and reports each disagreement as a line of text. Each tree is flattened into a list of scopes
 * and a list of identifier references, and the two sides are paired by position. Ids from the two
 * analyses need not be equal, so parents and resolved bindings are turned into scope positions
 * before they are compared. A parse error, an early error or lists of unequal length end the
 * comparison, because nothing after that point could be paired reliably.
 */
#include "nuv_pipeline/testing/scoping_check.h"

#include <algorithm>
#include <string>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_semantic/builder/builder.h"

namespace nuv::pipeline::testing {
namespace {

// The scopes (in the order the walk enters their nodes) and the identifier
// references of a tree.
struct TreeFacts : ast::GeneratedVisitor<TreeFacts, false> {
  // The index in this list is the scope number used in the messages.
  std::vector<ScopeId> scopes;
  // Points into the walked tree, which has to outlive these facts.
  std::vector<const ast::IdentifierReference*> references;

  // Called by the visitor with nodes of many types. The `requires` test lets types without a
  // `scope_id` compile, and the type test passes over a field of that name that is not a
  // `ScopeId`.
  template <typename T>
  void enter_node(const T& node) {
    if constexpr (std::is_same_v<T, ast::IdentifierReference>) {
      references.push_back(&node);
    } else if constexpr (requires { node.scope_id; }) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(node.scope_id)>, ScopeId>) {
        // A node without a scope takes no position, so the list holds only ids that can be looked
        // up in the tables.
        if (node.scope_id.is_some()) scopes.push_back(node.scope_id);
      }
    }
  }
};

TreeFacts facts_of(const ast::Program& program) {
  TreeFacts facts;
  facts.visit_program(program);
  return facts;
}

// Gives text such as `strict {a, f}`, so that one string comparison covers both the strict bit and
// the names.
std::string describe_scope(const semantic::Scoping& scoping, ScopeId scope) {
  std::vector<std::string> names;
  for (const auto& [name, symbol] : scoping.get_bindings(scope)) {
    names.emplace_back(name.as_str());
  }
  // Sorted so that the order in which a table yields its bindings cannot count as a difference.
  std::sort(names.begin(), names.end());
  std::string text =
      (scoping.scope_flags(scope) & semantic::ScopeFlags::StrictMode) != semantic::ScopeFlags::None
          ? "strict {"
          : "sloppy {";
  for (size_t i = 0; i < names.size(); ++i) text += (i > 0 ? ", " : "") + names[i];
  return text + "}";
}

// The position in `scopes` of the scope declaring what `reference` resolves
// to: -1 when unresolved, -2 when that scope is not in the tree, -3 when the
// node has no reference record.
long binding_scope_index(const ast::IdentifierReference& reference,
                         const semantic::Scoping& scoping, const std::vector<ScopeId>& scopes) {
  // The range test comes before the lookup: an id past the end of the tables is reported as -3
  // instead of being used as an index.
  if (reference.reference_id.is_none() ||
      reference.reference_id.index() >= scoping.references_len()) {
    return -3;
  }
  const SymbolId symbol = scoping.get_reference(reference.reference_id).symbol_id;
  if (symbol.is_none()) return -1;
  const ScopeId scope = scoping.symbol_scope_id(symbol);
  const auto at = std::find(scopes.begin(), scopes.end(), scope);
  // With scopes {7, 9}, a symbol declared in scope 9 gives 1. A symbol whose scope is no longer
  // attached to a visited node gives -2.
  return at == scopes.end() ? -2 : long(at - scopes.begin());
}

std::string describe_binding(long index) {
  switch (index) {
    case -1:
      return "unresolved";
    case -2:
      return "a binding in a scope that is not in the tree";
    case -3:
      return "no reference record";
    default:
      return "a binding of scope " + std::to_string(index);
  }
}

}  // namespace

std::vector<std::string> scoping_differences(const ast::Program& program,
                                             const semantic::Scoping& scoping,
                                             std::string_view printed, SourceType source_type) {
  std::vector<std::string> out;
  // Holds the reparsed tree, so it has to live until the last comparison; the returned strings do
  // not refer to it.
  Allocator arena;
  parser::ParserReturn parsed = parser::parse_source(arena, printed, source_type, parse_options());
  if (!parsed.errors.empty()) {
    out.push_back("the printed code does not parse: " + std::string(parsed.errors[0].message()));
    return out;
  }
  semantic::SemanticBuilderReturn analysed =
      semantic_builder(false, printed.size()).build(*parsed.program);
  if (!analysed.errors.empty()) {
    out.push_back("the printed code has an early error: " +
                  std::string(analysed.errors[0].message()));
    return out;
  }
  const semantic::Scoping& fresh = analysed.semantic.scoping;

  const TreeFacts ours = facts_of(program);
  const TreeFacts theirs = facts_of(*parsed.program);
  // One scope too many would shift every later position and bury the cause in follow-on
  // differences, so only the counts are reported.
  if (ours.scopes.size() != theirs.scopes.size()) {
    out.push_back("the tree has " + std::to_string(ours.scopes.size()) +
                  " scopes, the printed code " + std::to_string(theirs.scopes.size()));
    return out;
  }
  // The parent of a scope as its position in the tree, -1 for none or one
  // that is not in the tree.
  const auto parent_index = [](const semantic::Scoping& tables, const std::vector<ScopeId>& scopes,
                               size_t i) {
    const ScopeId parent = tables.scope_parent_id(scopes[i]);
    const auto at = std::find(scopes.begin(), scopes.end(), parent);
    return parent.is_none() || at == scopes.end() ? long(-1) : long(at - scopes.begin());
  };
  // The equal counts make `i` valid in both lists.
  for (size_t i = 0; i < ours.scopes.size(); ++i) {
    const std::string expected = describe_scope(fresh, theirs.scopes[i]);
    const std::string actual = describe_scope(scoping, ours.scopes[i]);
    if (expected != actual) {
      out.push_back("scope " + std::to_string(i) + ": the tables hold " + actual +
                    ", the printed code " + expected);
    }
    const long expected_parent = parent_index(fresh, theirs.scopes, i);
    const long actual_parent = parent_index(scoping, ours.scopes, i);
    if (expected_parent != actual_parent) {
      out.push_back("scope " + std::to_string(i) + ": the tables give it parent " +
                    std::to_string(actual_parent) + ", the printed code " +
                    std::to_string(expected_parent));
    }
  }
  // Scope lines already collected are still returned here, and they often explain why the
  // reference counts differ.
  if (ours.references.size() != theirs.references.size()) {
    out.push_back("the tree has " + std::to_string(ours.references.size()) +
                  " identifier references, the printed code " +
                  std::to_string(theirs.references.size()));
    return out;
  }
  for (size_t i = 0; i < ours.references.size(); ++i) {
    // Each side is resolved through its own tables and its own scope list; only the resulting
    // positions are comparable.
    const long expected = binding_scope_index(*theirs.references[i], fresh, theirs.scopes);
    const long actual = binding_scope_index(*ours.references[i], scoping, ours.scopes);
    if (expected != actual) {
      out.push_back("reference " + std::string(ours.references[i]->name.as_str()) + " (#" +
                    std::to_string(i) + "): the tables give " + describe_binding(actual) +
                    ", the printed code " + describe_binding(expected));
    }
  }
  return out;
}

}  // namespace nuv::pipeline::testing
