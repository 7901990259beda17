/*
 * Keeps a program's scoping tables true while transforms rewrite its tree, and hands out fresh
 * names. A transform gets a name from the unique-name table, binds it to a new symbol, then makes
 * identifier nodes from the resulting name and symbol, with a table row for each reference. New
 * references are recorded in the walk's current scope, and scopes wrapped around code go there too
 * unless a parent is passed, so the current scope must be set first. The unique-name table is
 * filled from the program at the first request and then advances with its own answers.
 */
#include "nuv_traverse/traverse_scoping.h"

#include <charconv>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_syntax/identifier/identifier.h"
#include "nuv_traverse/gather_node_parts.h"
#include "nuv_traverse/generated/scopes_collector.h"

namespace nuv::traverse {
namespace {

constexpr uint32_t kMaxCounter = std::numeric_limits<uint32_t>::max();

size_t leading_underscores(std::string_view text) {
  const size_t first = text.find_first_not_of('_');
  return first == std::string_view::npos ? text.size() : first;
}

size_t trailing_digits(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && text[text.size() - 1 - n] >= '0' && text[text.size() - 1 - n] <= '9')
    ++n;
  return n;
}

}  // namespace

// --- BoundIdentifier

BoundIdentifier BoundIdentifier::from_binding_identifier(const ast::BindingIdentifier& binding) {
  NUV_CHECK(binding.symbol_id.is_some(), kUnwrapNone);
  return BoundIdentifier{binding.name, binding.symbol_id};
}

ast::BindingIdentifier BoundIdentifier::create_binding_identifier() const {
  ast::BindingIdentifier binding;
  binding.name = name;
  binding.symbol_id = symbol_id;
  return binding;
}

ast::BindingPatternKind BoundIdentifier::create_binding_pattern(const ast::AstBuilder& ast) const {
  return ast::BindingPatternKind::from_binding_identifier(
      ast::alloc_node(ast.allocator(), create_binding_identifier()));
}

ast::IdentifierReference* BoundIdentifier::create_reference(ReferenceFlags flags,
                                                            TraverseScoping& scoping,
                                                            const ast::AstBuilder& ast,
                                                            Span span) const {
  ast::IdentifierReference* reference = ast.alloc_identifier_reference(span, name);
  // The new row takes the walk's current scope, not the scope where the symbol is bound, so call
  // this while the walk stands where the node will go.
  reference->reference_id = scoping.create_bound_reference(symbol_id, flags);
  return reference;
}

ast::Expression BoundIdentifier::create_read_expression(TraverseScoping& scoping,
                                                        const ast::AstBuilder& ast) const {
  return ast::Expression::from_identifier_reference(
      create_reference(ReferenceFlags::Read, scoping, ast));
}

ast::AssignmentTarget BoundIdentifier::create_write_target(TraverseScoping& scoping,
                                                           const ast::AstBuilder& ast) const {
  return ast::AssignmentTarget::from_simple_assignment_target(
      ast::SimpleAssignmentTarget::from_assignment_target_identifier(
          create_reference(ReferenceFlags::Write, scoping, ast)));
}

// --- Unique names

void UidNameTable::record(std::string_view name) {
  // Splits the name into underscores, base and number: "__ref3" gives 2, "ref" and 3. The base is
  // a view into `name` and becomes the map key uncopied, which is why that text has to stay alive.
  const size_t underscores = leading_underscores(name);
  if (underscores == 0) return;
  const std::string_view rest = name.substr(underscores);
  const size_t digit_count = trailing_digits(rest);
  const std::string_view base = rest.substr(0, rest.size() - digit_count);
  uint32_t number = 1;
  if (digit_count > 0) {
    const std::string_view digits = rest.substr(rest.size() - digit_count);
    // `next` never writes a leading zero, the number 1 or a number above 32 bits, so names with
    // those cannot clash with an answer. Ten digits is the length of 4294967295, and any ten-digit
    // value fits the 64-bit parse.
    if (digits.size() > 10 || digits[0] == '0') return;
    uint64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > kMaxCounter || value == 1) return;
    number = uint32_t(value);
  }
  // More underscores than 32 bits can count cannot occur: names are shorter.
  const uint32_t n = uint32_t(underscores);
  auto [it, inserted] = entries_.try_emplace(base, Entry{n, number});
  if (inserted) return;
  Entry& entry = it->second;
  // Underscores outrank the number: after "_ref9", "__ref3" replaces the entry with (2, 3), and a
  // later "_ref50" leaves it alone. The order in which names are recorded does not matter.
  if (n > entry.underscores || (n == entry.underscores && number > entry.counter)) {
    entry = Entry{n, number};
  }
}

Ident UidNameTable::next(std::string_view name, Allocator& allocator) {
  // The request is cut like a recorded name, so "ref", "_ref" and "ref5" share one counter. A
  // request of only underscores or only digits gets the empty base, answered by "_", "_2" and so
  // on.
  std::string_view base = name.substr(leading_underscores(name));
  base = base.substr(0, base.size() - trailing_digits(base));

  std::string text;
  auto it = entries_.find(base);
  if (it == entries_.end()) {
    // No recorded name has this base, so one underscore without a number is free. The key is
    // copied because `name` may be a temporary, as in `generate_uid_based_on_node`; the allocator
    // must therefore live as long as the table.
    entries_.emplace(allocator.alloc_str(base), Entry{1, 1});
    text.reserve(base.size() + 1);
    text += '_';
    text += base;
  } else {
    Entry& entry = it->second;
    if (entry.counter == kMaxCounter) {
      NUV_CHECK(entry.underscores != kMaxCounter, kUnwrapNone);
      // The counter is used up, so the answer moves to one more underscore than any seen, where
      // all numbers are free: after "_x4294967295" comes "__x2".
      entry.underscores += 1;
      entry.counter = 2;
    } else {
      entry.counter += 1;
    }
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, entry.counter);
    (void)ec;
    text.reserve(entry.underscores + base.size() + size_t(end - digits));
    text.append(entry.underscores, '_');
    text += base;
    text.append(digits, end);
  }
  return Ident::from_in(text, allocator);
}

std::string to_valid_identifier_base(std::string_view text) {
  if (is_identifier_name(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  bool capitalize_next = false;
  bool first = true;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = utf8::decode(text, &i);
    // The start test applies to the first character of the text, not to the first one kept: "123"
    // drops the 1 and gives "23". A leading digit does no harm in a unique name, since `next` puts
    // an underscore in front.
    const bool keep = first ? is_identifier_start(c) : is_identifier_part(c);
    first = false;
    if (!keep) {
      capitalize_next = true;
      continue;
    }
    // The pending capital is spent on the next kept character whatever it is: "foo-bar" becomes
    // "fooBar", but "a-é" becomes "aé".
    if (capitalize_next && c >= 'a' && c <= 'z') {
      out += char(c - 'a' + 'A');
    } else {
      out.append(text.substr(start, i - start));
    }
    capitalize_next = false;
  }
  if (out.empty()) out.push_back('_');
  return out;
}

// --- TraverseScoping

TraverseScoping::TraverseScoping(semantic::Scoping scoping)
    : scoping_(std::move(scoping)),
      current_scope_id_(semantic::Scoping::root_scope_id()),
      current_hoist_scope_id_(semantic::Scoping::root_scope_id()),
      current_block_scope_id_(semantic::Scoping::root_scope_id()) {}

semantic::Scoping TraverseScoping::into_scoping() && {
  // The name table's keys can be views of the program's own names, so it goes before the scoping
  // tables leave this object.
  uid_names_.reset();
  return std::move(scoping_);
}

ScopeId TraverseScoping::create_child_scope(ScopeId parent, ScopeFlags flags) {
  const ScopeFlags with_strict = scoping_.scope_is_strict(flags, parent);
  const ScopeId scope = scoping_.push_scope_row(parent, NodeId::none(), with_strict);
  // Pushed in step with the row, so that the new scope id has an empty map to bind names in.
  scoping_.push_binding_map();
  return scope;
}

ScopeId TraverseScoping::create_child_scope_of_current(ScopeFlags flags) {
  return create_child_scope(current_scope_id_, flags);
}

namespace {

// A new scope under `parent` that becomes the parent of each of `children`.
ScopeId adopt(TraverseScoping& scoping, ScopeId parent, const std::vector<ScopeId>& children,
              ScopeFlags flags) {
  // Scopes nested deeper need no change, because their parent links still point at the adopted
  // children.
  const ScopeId scope = scoping.create_child_scope(parent, flags);
  for (const ScopeId child : children) scoping.scoping().set_scope_parent_id(child, scope);
  return scope;
}

}  // namespace

ScopeId TraverseScoping::insert_scope_below_statement(const ast::Statement& statement,
                                                      ScopeFlags flags) {
  return insert_scope_below_statement_from(statement, current_scope_id_, flags);
}

ScopeId TraverseScoping::insert_scope_below_statement_from(const ast::Statement& statement,
                                                           ScopeId parent, ScopeFlags flags) {
  // The collector reads scope ids from the nodes, so the code must already carry them; a
  // scope-bearing node without one is an internal error.
  ChildScopesCollector collector;
  collector.visit_statement(statement);
  return adopt(*this, parent, collector.scope_ids(), flags);
}

ScopeId TraverseScoping::insert_scope_below_statements(const ArenaVec<ast::Statement>& statements,
                                                       ScopeFlags flags) {
  ChildScopesCollector collector;
  for (const ast::Statement& statement : statements) collector.visit_statement(statement);
  return adopt(*this, current_scope_id_, collector.scope_ids(), flags);
}

ScopeId TraverseScoping::insert_scope_below_expression(const ast::Expression& expression,
                                                       ScopeFlags flags) {
  ChildScopesCollector collector;
  collector.visit_expression(expression);
  return adopt(*this, current_scope_id_, collector.scope_ids(), flags);
}

void TraverseScoping::move_child_scopes_to_parent_of(ScopeId scope, const ast::Expression& node) {
  ChildScopesCollector collector;
  collector.visit_expression(node);
  // With nothing to move, `scope` is not looked up. Otherwise `scope` itself keeps its row and its
  // parent; only the collected scopes leave it.
  if (collector.scope_ids().empty()) return;
  const ScopeId parent = scoping_.scope_parent_id(scope);
  for (const ScopeId child : collector.scope_ids()) scoping_.set_scope_parent_id(child, parent);
}

ScopeId TraverseScoping::insert_scope_between(ScopeId parent, ScopeId child, ScopeFlags flags) {
  const ScopeId scope = create_child_scope(parent, flags);
  scoping_.set_scope_parent_id(child, scope);
  return scope;
}

BoundIdentifier TraverseScoping::generate_binding(Ident name, Span span, ScopeId scope,
                                                  SymbolFlags flags) {
  // The symbol row gives the id, and the map entry lets a lookup by name find it. The name is
  // taken as given, so a caller that needs a fresh one asks `generate_uid_name` first.
  const SymbolId symbol = scoping_.create_symbol(span, name, flags, scope, NodeId::none());
  scoping_.add_binding(scope, name, symbol);
  // The caller's text, not the tables' copy: tree nodes made from it must
  // outlive the tables.
  return BoundIdentifier{name, symbol};
}

ReferenceId TraverseScoping::create_bound_reference(SymbolId symbol, ReferenceFlags flags) {
  // The link is stored on both sides, the symbol in the reference's row and the reference in the
  // symbol's list, so the two steps belong together.
  const ReferenceId reference = scoping_.create_reference(
      semantic::Reference{NodeId::none(), current_scope_id_, symbol, flags});
  scoping_.add_resolved_reference(symbol, reference);
  return reference;
}

ReferenceId TraverseScoping::create_unbound_reference(Ident name, ReferenceFlags flags) {
  const ReferenceId reference = scoping_.create_reference(
      semantic::Reference{NodeId::none(), current_scope_id_, SymbolId::none(), flags});
  scoping_.add_root_unresolved_reference(name, reference);
  return reference;
}

ReferenceId TraverseScoping::create_reference_in_current_scope(Ident name, ReferenceFlags flags) {
  const SymbolId symbol = scoping_.find_binding(current_scope_id_, name);
  return symbol.is_some() ? create_bound_reference(symbol, flags)
                          : create_unbound_reference(name, flags);
}

void TraverseScoping::delete_reference(ReferenceId reference, Ident name) {
  // The row decides which list holds the reference; `name` matters only for an unresolved one.
  const SymbolId symbol = scoping_.get_reference(reference).symbol_id;
  if (symbol.is_some()) {
    scoping_.delete_resolved_reference(symbol, reference);
    return;
  }
  auto& unresolved = scoping_.root_unresolved_references_mut();
  auto it = unresolved.find(name);
  NUV_CHECK(it != unresolved.end(), kUnwrapNone);
  ArenaVec<ReferenceId>& ids = it->second;
  // Removing the last id removes the whole entry, so no empty list stays under the name. The id is
  // compared first, so a mismatch leaves the map unchanged.
  if (ids.len() == 1) {
    if (ids[0] != reference) [[unlikely]] {
      internal_error("assertion `left == right` failed\n  left: " + debug_text(ids[0]) +
                     "\n right: " + debug_text(reference));
    }
    unresolved.erase(it);
    return;
  }
  for (size_t i = 0; i < ids.len(); ++i) {
    if (ids[i] == reference) {
      // Filling the gap with the last id avoids shifting the rest but changes the order: deleting
      // the first of [a, b, c] leaves [c, b].
      ids[i] = ids.back();
      ids.pop();
      return;
    }
  }
  internal_error(kUnwrapNone);
}

void TraverseScoping::delete_reference_for_identifier(const ast::IdentifierReference& identifier) {
  NUV_CHECK(identifier.reference_id.is_some(), kUnwrapNone);
  delete_reference(identifier.reference_id, identifier.name);
}

UidNameTable& TraverseScoping::uid_names() {
  // Symbols of all scopes count, not just visible ones, so a new name neither captures nor is
  // shadowed by a nested binding recorded here.
  if (!uid_names_.has_value()) {
    UidNameTable& table = uid_names_.emplace();
    for (const Ident& name : scoping_.symbol_names()) table.record(name.as_str());
    for (const auto& [name, ids] : scoping_.root_unresolved_references()) {
      table.record(name.as_str());
    }
  }
  return *uid_names_;
}

Ident TraverseScoping::generate_uid_name(std::string_view name, Allocator& allocator) {
  return uid_names().next(name, allocator);
}

BoundIdentifier TraverseScoping::generate_uid_based_on_node(ast::Expression expression,
                                                            ScopeId scope, SymbolFlags flags,
                                                            Allocator& allocator) {
  GatherBuffer buffer;
  gather_node_parts(expression, buffer);
  // The fallback is chosen before cleaning, since an empty text would be cleaned to "_" and then
  // end up with the empty base.
  const std::string base =
      buffer.empty() ? std::string("ref") : to_valid_identifier_base(buffer.as_str());
  const Ident name = generate_uid_name(base, allocator);
  return generate_binding(name, Span(), scope, flags);
}

}  // namespace nuv::traverse
