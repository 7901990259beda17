#include "vuz_ovozi_vivevozu/scope/scope_info.h"

#include <algorithm>

#include "absl/container/inlined_vector.h"

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/bound_names/bound_names.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

using ast::AstKind;
using semantic::ScopeFlags;
using semantic::SymbolFlags;

constexpr std::string_view kDepthUnknown = "ScopeInfo: parent scope depth not computed";
constexpr uint32_t kNoDepth = UINT32_MAX;

// A function that is the value of an object property written as a method,
// getter or setter; the property, else null.
const ast::ObjectProperty* method_property(const AstNodes& nodes, NodeId function_node) {
  if (nodes.kind(function_node) != AstKind::Function) return nullptr;
  const NodeId parent = nodes.parent_id(function_node);
  const ast::ObjectProperty* property = nodes.get_node(parent).as<ast::ObjectProperty>();
  if (property == nullptr) return nullptr;
  if (!property->method && property->kind == ast::PropertyKind::Init) return nullptr;
  return property;
}

}  // namespace

std::string_view binding_kind_text(BindingKind kind) {
  static constexpr std::string_view kTexts[] = {"Var",    "Let",     "Const", "Param",
                                                "Module", "Hoisted", "Local", "Unknown"};
  return kTexts[size_t(kind)];
}

std::string_view declaration_kind_text(DeclarationKind kind) {
  static constexpr std::string_view kTexts[] = {
      "BindingIdentifier",      "VariableDeclarator",       "FunctionDeclaration",
      "FunctionExpression",     "ClassDeclaration",         "ClassExpression",
      "FormalParameter",        "ImportSpecifier",          "ImportDefaultSpecifier",
      "ImportNamespaceSpecifier", "CatchClause",            "TSTypeAliasDeclaration",
      "TSEnumDeclaration",      "TSModuleDeclaration",      "Unknown"};
  return kTexts[size_t(kind)];
}

namespace {

// The depth of every scope while the program's info is built, kept by the
// thread for the next program.
struct DepthScratch {
  std::vector<uint32_t> depth;
  size_t kept_size() const { return depth.capacity(); }
};

// The lists of the last program's info, emptied, kept by the thread so
// that the next program's fill the same room.
struct SpareLists {
  std::vector<ScopeId> function_scopes;
  std::vector<Span> function_spans;
  std::vector<Span> function_spans_by_start;
  std::vector<ScopeSpan> scope_spans;
  std::vector<uint32_t> child_begin;
  std::vector<ScopeId> child_scopes;
  std::vector<ScopeInfo::ReferenceRank> reference_ranks;

  size_t kept_size() const {
    return std::max({function_scopes.capacity(), function_spans.capacity(),
                     function_spans_by_start.capacity(), scope_spans.capacity(),
                     child_begin.capacity(), child_scopes.capacity(),
                     reference_ranks.capacity()});
  }
};

// Moves the larger room of the two into `to`, emptied.
template <typename T>
void hand_over(std::vector<T>& from, std::vector<T>& to) {
  if (from.capacity() <= to.capacity()) return;
  from.clear();
  from.swap(to);
}

}  // namespace

ScopeInfo::~ScopeInfo() {
  // A moved-from or never filled info has no room to hand over.
  if (child_begin.capacity() == 0 && reference_ranks.capacity() == 0) return;
  Kept<SpareLists> kept;
  SpareLists& spare = *kept;
  hand_over(function_scopes, spare.function_scopes);
  hand_over(function_spans, spare.function_spans);
  hand_over(function_spans_by_start, spare.function_spans_by_start);
  hand_over(scope_spans, spare.scope_spans);
  hand_over(child_begin, spare.child_begin);
  hand_over(child_scopes, spare.child_scopes);
  hand_over(reference_ranks, spare.reference_ranks);
}

ScopeInfo ScopeInfo::new_(const semantic::Semantic& semantic, Allocator& arena) {
  ScopeInfo info;
  {
    // The lists start from the room the thread kept, empty.
    Kept<SpareLists> kept;
    SpareLists& spare = *kept;
    info.function_scopes.swap(spare.function_scopes);
    info.function_spans.swap(spare.function_spans);
    info.function_spans_by_start.swap(spare.function_spans_by_start);
    info.scope_spans.swap(spare.scope_spans);
    info.child_begin.swap(spare.child_begin);
    info.child_scopes.swap(spare.child_scopes);
    info.reference_ranks.swap(spare.reference_ranks);
  }
  info.scoping = &semantic.scoping;
  info.nodes = &semantic.nodes;
  info.arena = &arena;
  const Scoping& scoping = semantic.scoping;
  const AstNodes& nodes = semantic.nodes;
  const uint32_t count = scoping.scopes_len();
  Kept<DepthScratch> scratch;
  std::vector<uint32_t>& depth = scratch->depth;
  depth.assign(count, kNoDepth);
  // Every list at its final size or above it at once: growing them one
  // scope at a time would allocate a dozen times per program.
  info.scope_spans.reserve(count);
  info.function_scopes.reserve(count);
  info.function_spans.reserve(count);
  // Children by parent, each list in id order (a counting sort): parent p's
  // count goes to slot p + 2, so that after the sums slot p + 1 is where its
  // first child goes, and after the placing where its range ends. The
  // counts are taken in the walk that reads the parents for the depths.
  info.child_begin.assign(size_t(count) + 2, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    const ScopeId parent = scoping.scope_parent_id(scope);
    if (parent.is_none()) {
      depth[i] = 0;
    } else {
      NUV_CHECK(parent.index() < i && depth[parent.index()] != kNoDepth, kDepthUnknown);
      depth[i] = depth[parent.index()] + 1;
      ++info.child_begin[parent.index() + 2];
    }
    const NodeId node = scoping.scope_node_id(scope);
    const Span span = node_span(nodes, node);
    uint32_t start = span.start;
    if (const auto* switch_ = nodes.get_node(node).as<ast::SwitchStatement>()) {
      // The switch's scope is entered after its discriminant.
      start = switch_->discriminant.span().end;
    }
    if (start < span.end) info.scope_spans.push_back({depth[i], start, span.end, scope});
    const ScopeFlags flags = scoping.scope_flags(scope);
    if (semantic::intersects(flags, ScopeFlags::Top)) continue;
    if (!semantic::intersects(flags, ScopeFlags::Function)) continue;
    info.function_scopes.push_back(scope);
    if (!span.is_empty()) info.function_spans.push_back(span);
    if (const ast::ObjectProperty* property = method_property(nodes, node)) {
      if (property->span.start != span.start) {
        info.function_spans.push_back(Span{property->span.start, span.end});
      }
    }
  }
  info.function_spans_by_start = info.function_spans;
  // Scopes come in source order, so the spans mostly are sorted already;
  // the stable sort, which needs a buffer, runs only when they are not.
  auto by_start = [](const Span& a, const Span& b) { return a.start < b.start; };
  if (!std::is_sorted(info.function_spans_by_start.begin(), info.function_spans_by_start.end(),
                      by_start)) {
    std::stable_sort(info.function_spans_by_start.begin(), info.function_spans_by_start.end(),
                     by_start);
  }
  // The children's counts summed into starts, then the children placed.
  for (uint32_t i = 0; i < count; ++i) info.child_begin[i + 2] += info.child_begin[i + 1];
  info.child_scopes.resize(info.child_begin[count + 1]);
  for (uint32_t i = 0; i < count; ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    const ScopeId parent = scoping.scope_parent_id(scope);
    if (parent.is_some()) info.child_scopes[info.child_begin[parent.index() + 1]++] = scope;
  }
  info.child_begin.pop_back();
  info.reference_ranks.assign(scoping.references_len(), ReferenceRank{SymbolId::none(), 0});
  for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
    const SymbolId symbol = SymbolId::from_usize(i);
    uint32_t position = 0;
    for (const ReferenceId reference : scoping.get_resolved_reference_ids(symbol)) {
      if (reference.index() < info.reference_ranks.size()) {
        info.reference_ranks[reference.index()] = {symbol, position};
      }
      ++position;
    }
  }
  // The order is total (the scope id breaks every tie), so a plain sort
  // gives what a stable one would, without its buffer.
  auto span_order = [](const ScopeSpan& a, const ScopeSpan& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.depth != b.depth) return a.depth < b.depth;
    if (a.end != b.end) return a.end > b.end;
    return a.scope.index() < b.scope.index();
  };
  if (!std::is_sorted(info.scope_spans.begin(), info.scope_spans.end(), span_order)) {
    std::sort(info.scope_spans.begin(), info.scope_spans.end(), span_order);
  }
  return info;
}

SymbolId scope_binding_by_name(const Scoping& scoping, ScopeId scope, std::string_view name) {
  return scoping.get_binding(scope, Ident(name));
}

std::vector<ScopeId> ScopeInfo::scope_tree(ScopeId root) const {
  std::vector<ScopeId> tree;
  scope_tree_into(root, tree);
  return tree;
}

void ScopeInfo::scope_tree_into(ScopeId root, std::vector<ScopeId>& tree) const {
  tree.clear();
  if (root.index() + 1 >= child_begin.size()) return;
  tree.push_back(root);
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const ScopeId child : children(tree[i])) tree.push_back(child);
  }
  std::sort(tree.begin(), tree.end(), [](ScopeId a, ScopeId b) { return a.index() < b.index(); });
}

namespace {

// A scope tree's list, kept by the thread for the next lookup.
struct TreeScratch {
  std::vector<ScopeId> scopes;
  size_t kept_size() const { return scopes.capacity(); }
};

}  // namespace

bool ScopeInfo::is_function_scope(ScopeId scope) const {
  return std::binary_search(function_scopes.begin(), function_scopes.end(), scope,
                            [](ScopeId a, ScopeId b) { return a.index() < b.index(); });
}

SymbolId find_binding_in_scope_tree(const ScopeInfo& info, std::string_view name,
                                    ScopeId scope) {
  // Only the tree is walked, not every later scope of the file.
  const Ident ident(name);
  Kept<TreeScratch> scratch;
  info.scope_tree_into(scope, scratch->scopes);
  for (const ScopeId id : scratch->scopes) {
    const SymbolId found = info.scoping->get_binding(id, ident);
    if (found.is_some()) return found;
  }
  return SymbolId::none();
}

ScopeId binding_scope_of_symbol(const Scoping& scoping, SymbolId symbol) {
  const ScopeId scope = scoping.symbol_scope_id(symbol);
  if (scoping.get_binding(scope, scoping.symbol_name(symbol)) == symbol) return scope;
  return Scoping::root_scope_id();
}

BindingKind binding_kind_of_symbol(const Scoping& scoping, const AstNodes& nodes,
                                   SymbolId symbol) {
  const SymbolFlags flags = scoping.symbol_flags(symbol);
  if (semantic::intersects(flags, SymbolFlags::Import)) return BindingKind::Module;
  switch (nodes.kind(scoping.symbol_declaration(symbol))) {
    case AstKind::CatchClause:
    case AstKind::CatchParameter:
      return BindingKind::Let;
    case AstKind::Function:
      return semantic::intersects(flags, SymbolFlags::Function) ? BindingKind::Hoisted
                                                                : BindingKind::Local;
    case AstKind::FormalParameter:
    case AstKind::FormalParameterRest:
      return BindingKind::Param;
    case AstKind::Class:
    case AstKind::TSEnumDeclaration:
    case AstKind::TSTypeAliasDeclaration:
    case AstKind::TSModuleDeclaration:
    case AstKind::TSNamespaceDeclaration:
      return BindingKind::Local;
    default:
      break;
  }
  if (semantic::intersects(flags, SymbolFlags::FunctionScopedVariable)) return BindingKind::Var;
  if (semantic::intersects(flags, SymbolFlags::BlockScopedVariable)) {
    return semantic::intersects(flags, SymbolFlags::ConstVariable) ? BindingKind::Const
                                                                   : BindingKind::Let;
  }
  if (semantic::intersects(flags, SymbolFlags::Function)) return BindingKind::Hoisted;
  if (semantic::intersects(flags, SymbolFlags::Class)) return BindingKind::Local;
  return BindingKind::Unknown;
}

DeclarationKind symbol_declaration_kind(const Scoping& scoping, const AstNodes& nodes,
                                        SymbolId symbol) {
  const semantic::AstNode& node = nodes.get_node(scoping.symbol_declaration(symbol));
  switch (node.kind) {
    case AstKind::BindingIdentifier:
      return DeclarationKind::BindingIdentifier;
    case AstKind::VariableDeclarator:
      return DeclarationKind::VariableDeclarator;
    case AstKind::Function:
      return node.as<ast::Function>()->type == ast::FunctionType::FunctionDeclaration
                 ? DeclarationKind::FunctionDeclaration
                 : DeclarationKind::FunctionExpression;
    case AstKind::Class:
      return node.as<ast::Class>()->type == ast::ClassType::ClassDeclaration
                 ? DeclarationKind::ClassDeclaration
                 : DeclarationKind::ClassExpression;
    case AstKind::FormalParameter:
    case AstKind::FormalParameterRest:
      return DeclarationKind::FormalParameter;
    case AstKind::ImportSpecifier:
      return DeclarationKind::ImportSpecifier;
    case AstKind::ImportDefaultSpecifier:
      return DeclarationKind::ImportDefaultSpecifier;
    case AstKind::ImportNamespaceSpecifier:
      return DeclarationKind::ImportNamespaceSpecifier;
    case AstKind::CatchClause:
    case AstKind::CatchParameter:
      return DeclarationKind::CatchClause;
    case AstKind::TSTypeAliasDeclaration:
      return DeclarationKind::TSTypeAliasDeclaration;
    case AstKind::TSEnumDeclaration:
      return DeclarationKind::TSEnumDeclaration;
    case AstKind::TSModuleDeclaration:
    case AstKind::TSNamespaceDeclaration:
      return DeclarationKind::TSModuleDeclaration;
    default:
      return DeclarationKind::Unknown;
  }
}

const ast::BindingIdentifier* symbol_binding_identifier(const Scoping& scoping,
                                                        const AstNodes& nodes, SymbolId symbol) {
  const std::string_view name = scoping.symbol_name(symbol).as_str();
  const semantic::AstNode& node = nodes.get_node(scoping.symbol_declaration(symbol));
  auto named = [&](const ast::BindingIdentifier& id) -> const ast::BindingIdentifier* {
    return id.name.as_str() == name ? &id : nullptr;
  };
  auto optional_named = [&](const std::optional<ast::BindingIdentifier>& id) {
    return id ? named(*id) : nullptr;
  };
  switch (node.kind) {
    case AstKind::BindingIdentifier:
      return named(*node.as<ast::BindingIdentifier>());
    case AstKind::VariableDeclarator:
      return find_binding_in_pattern(node.as<ast::VariableDeclarator>()->id, name);
    case AstKind::CatchParameter:
      return find_binding_in_pattern(node.as<ast::CatchParameter>()->pattern, name);
    case AstKind::CatchClause: {
      const auto& param = node.as<ast::CatchClause>()->param;
      return param ? find_binding_in_pattern(param->pattern, name) : nullptr;
    }
    case AstKind::Function:
      return optional_named(node.as<ast::Function>()->id);
    case AstKind::Class:
      return optional_named(node.as<ast::Class>()->id);
    case AstKind::FormalParameter:
      return find_binding_in_pattern(node.as<ast::FormalParameter>()->pattern, name);
    case AstKind::FormalParameterRest:
      return find_binding_in_pattern(node.as<ast::FormalParameterRest>()->rest.argument, name);
    case AstKind::ImportSpecifier:
      return &node.as<ast::ImportSpecifier>()->local;
    case AstKind::ImportDefaultSpecifier:
      return &node.as<ast::ImportDefaultSpecifier>()->local;
    case AstKind::ImportNamespaceSpecifier:
      return &node.as<ast::ImportNamespaceSpecifier>()->local;
    case AstKind::TSEnumDeclaration:
      return named(node.as<ast::TSEnumDeclaration>()->id);
    case AstKind::TSTypeAliasDeclaration:
      return named(node.as<ast::TSTypeAliasDeclaration>()->id);
    case AstKind::TSNamespaceDeclaration:
      return named(node.as<ast::TSNamespaceDeclaration>()->id);
    default:
      return nullptr;
  }
}

const ast::ImportDeclaration* enclosing_import_declaration(const AstNodes& nodes, NodeId node) {
  NodeId at = node;
  for (int i = 0; i < 10; ++i) {
    if (at == NodeId::from_usize(0)) return nullptr;  // the program is its own parent
    at = nodes.parent_id(at);
    if (const auto* declaration = nodes.get_node(at).as<ast::ImportDeclaration>()) {
      return declaration;
    }
  }
  return nullptr;
}

const ast::BindingIdentifier* find_binding_in_pattern(const ast::BindingPatternKind& pattern,
                                                      std::string_view name) {
  // The bound-names order, with a frame per object or array pattern being
  // entered, at its next child: the stack grows with the nesting of the
  // pattern, not with its width (the props of a component are often a wide
  // object pattern, searched once per name it binds), and the walk stops at
  // the first match.
  struct Frame {
    const ast::ObjectPattern* object = nullptr;
    const ast::ArrayPattern* array = nullptr;
    uint32_t next = 0;
  };
  absl::InlinedVector<Frame, 8> frames;
  ast::BindingPatternKind at = pattern;
  for (;;) {
    // Enter `at`: an identifier is tested, a default's target entered.
    for (;;) {
      if (const ast::BindingIdentifier* id = at.as_binding_identifier()) {
        if (id->name.as_str() == name) return id;
      } else if (const ast::ObjectPattern* object = at.as_object_pattern()) {
        frames.push_back(Frame{object, nullptr, 0});
      } else if (const ast::ArrayPattern* array = at.as_array_pattern()) {
        frames.push_back(Frame{nullptr, array, 0});
      } else if (const ast::AssignmentPattern* assignment = at.as_assignment_pattern()) {
        at = assignment->left;
        continue;
      }
      break;
    }
    // The next child of the innermost open pattern: its properties or
    // elements (holes skipped), then its rest.
    for (;;) {
      if (frames.empty()) return nullptr;
      Frame& frame = frames.back();
      if (frame.object != nullptr) {
        const uint32_t count = frame.object->properties.len();
        if (frame.next < count) {
          at = frame.object->properties[frame.next++].value;
          break;
        }
        if (frame.next == count && frame.object->rest != nullptr) {
          ++frame.next;
          at = frame.object->rest->argument;
          break;
        }
      } else {
        const uint32_t count = frame.array->elements.len();
        while (frame.next < count && !frame.array->elements[frame.next].is_some()) ++frame.next;
        if (frame.next < count) {
          at = frame.array->elements[frame.next++];
          break;
        }
        if (frame.next == count && frame.array->rest != nullptr) {
          ++frame.next;
          at = frame.array->rest->argument;
          break;
        }
      }
      frames.pop_back();
    }
  }
}

}  // namespace nuv::vavuv
