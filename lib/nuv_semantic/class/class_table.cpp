/*
 * Builds the list of named elements of each class and finds names declared twice in one class. A
 * class body enters through declare_class_body, which records all its elements at once and makes
 * the class current; private names used inside are then matched against that finished list, and
 * leave_class steps back to the enclosing class. check_class_elements reads the table afterwards.
 * Names are views, so the text behind them must outlive the table.
 */
#include "nuv_semantic/class/class_table.h"

#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/generated/nodes.h"
#include "nuv_ecmascript/number_to_string/number_to_string.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

namespace {

constexpr std::string_view kIndexLimit = "assertion failed: idx <= Self::MAX";

// Takes the length before an append, which is the index the new entry gets. UINT32_MAX itself
// still passes; one more would wrap to 0 in the cast to a 32-bit id.
void check_index_room(size_t len) {
  if (len > UINT32_MAX) internal_error(kIndexLimit);
}

// The name of a key written without brackets, or none when the text is not
// static (a computed key, or a literal without a name).
struct KeyName {
  std::string_view text;
  bool is_private = false;
};

std::optional<KeyName> static_key_name(const ast::PropertyKey& key, bool computed,
                                       ClassTable& classes) {
  if (const ast::PrivateIdentifier* id = key.as_private_identifier()) {
    return KeyName{id->name.as_str(), true};
  }
  if (computed) return std::nullopt;
  if (const ast::IdentifierName* id = key.as_static_identifier()) return KeyName{id->name.as_str()};
  if (const ast::StringLiteral* text = key.as_string_literal())
    return KeyName{text->value.as_str()};
  if (const ast::NumericLiteral* number = key.as_numeric_literal()) {
    // The number's text is a temporary string, so the table keeps it and the view points at the
    // kept copy. The key 1 becomes "1", the same name as the string key "1".
    return KeyName{classes.own_name(f64_to_js_string(number->value))};
  }
  if (const ast::BigIntLiteral* big = key.as_bigint_literal()) return KeyName{big->value.as_str()};
  return std::nullopt;
}

struct ElementKey {
  std::string_view name;
  bool is_private;
  friend bool operator==(const ElementKey&, const ElementKey&) = default;
};
struct ElementKeyHash {
  size_t operator()(const ElementKey& key) const {
    // The flag flips the lowest bit, so `x` and `#x`, both stored with the text x, hash apart.
    return size_t(fast_hash_bytes(key.name.data(), key.name.size()) ^ uint64_t(key.is_private));
  }
};

// Slot A holds the last element that is not a setter, slot B the last
// setter (public names use A only).
struct Slots {
  std::optional<ElementId> a;
  std::optional<ElementId> b;
};

// Order does not matter, but placement does: a static getter and an instance setter are no pair.
bool getter_setter_pair(const Element& x, const Element& y) {
  return ((x.is_getter() && y.is_setter()) || (x.is_setter() && y.is_getter())) &&
         x.is_static == y.is_static;
}

}  // namespace

ClassId ClassTable::add_class(std::optional<ClassId> parent, NodeId class_node) {
  check_index_room(class_nodes.size());
  const ClassId id = ClassId(class_nodes.size());
  class_nodes.push_back(class_node);
  if (parent) class_parents.emplace(id, *parent);
  // Both lists grow along with class_nodes, so one ClassId indexes all three vectors. Growing may
  // move them, so no reference into `elements` may be held across this call.
  elements.emplace_back();
  private_references.emplace_back();
  return id;
}

ElementIds ClassTable::get_element_ids(ClassId id, std::string_view name, bool is_private) const {
  ElementIds ids;
  const std::vector<Element>& list = elements.at(id);
  for (size_t i = 0; i < list.size(); ++i) {
    const Element& element = list[i];
    if (element.is_private != is_private || element.name != name) continue;
    ids.push_back(ElementId(i));
    // A property or an accessor ends the scan, while a method goes on looking for a partner. With
    // a getter, a setter and a method `g` at 0, 1 and 2, the result is {0, 1}.
    if (intersects(element.kind, ElementKind::Property | ElementKind::Accessor)) break;
    if (ids.size() == 2) break;
  }
  return ids;
}

void ClassTableBuilder::declare_class_body(const ast::ClassBody& body, NodeId class_node) {
  if (!build_class_table) return;
  const ClassId id = classes.add_class(current_class_id, class_node);
  current_class_id = id;
  // The reference stays valid in the loop, because static_key_name can only add to the table's
  // string list, not to `elements`.
  std::vector<Element>& list = classes.elements[id];
  for (const ast::ClassElement& element : body.body) {
    std::optional<KeyName> name;
    bool is_static = false;
    ElementKind kind = ElementKind::None;
    Span span;
    if (const ast::MethodDefinition* method = element.as_method_definition()) {
      const ast::Function& function = *method->value;
      // Skipping signatures without a body lets overloads and their implementation count as one
      // element instead of as duplicates.
      if (method->kind == ast::MethodDefinitionKind::Constructor || function.body == nullptr ||
          function.declare) {
        continue;
      }
      kind = ElementKind::Method;
      if (method->kind == ast::MethodDefinitionKind::Get) kind |= ElementKind::Getter;
      if (method->kind == ast::MethodDefinitionKind::Set) kind |= ElementKind::Setter;
      name = static_key_name(method->key, method->computed, classes);
      is_static = method->static_;
      span = method->key.span();
    } else if (const ast::PropertyDefinition* property = element.as_property_definition()) {
      kind = ElementKind::Property;
      name = static_key_name(property->key, property->computed, classes);
      is_static = property->static_;
      span = property->key.span();
    } else if (const ast::AccessorProperty* accessor = element.as_accessor_property()) {
      kind = ElementKind::Accessor;
      name = static_key_name(accessor->key, accessor->computed, classes);
      is_static = accessor->static_;
      span = accessor->key.span();
    }
    // Reached without a name by computed keys and by members that no branch above handles, such as
    // static blocks.
    if (!name) continue;
    check_index_room(list.size());
    list.push_back(Element{name->text, span, name->is_private, is_static, kind});
  }
}

void ClassTableBuilder::leave_class() {
  // A class without a parent entry leaves nothing current, and a further call then does nothing.
  if (!current_class_id) return;
  current_class_id = classes.parent_of(*current_class_id);
}

void ClassTableBuilder::add_private_reference(std::string_view name, Span span, NodeId node) {
  if (!build_class_table || !current_class_id) return;
  const ClassId id = *current_class_id;
  // Only the current class is searched, so a name declared by an outer class gets an empty id
  // list. A use placed before the declaration is still found, as the whole body is recorded first.
  classes.private_references[id].push_back(
      PrivateIdentifierReference{classes.get_element_ids(id, name, true), name, span, node});
}

void check_class_elements(const ClassTable& classes, const SourceType& source_type,
                          std::string_view source_text, std::vector<NuvDiagnostic>& errors) {
  const bool typescript = source_type.is_typescript();
  absl::flat_hash_map<ElementKey, Slots, ElementKeyHash> seen;
  for (const std::vector<Element>& list : classes.elements) {
    seen.clear();
    for (size_t i = 0; i < list.size(); ++i) {
      const Element& current = list[i];
      Slots& slots = seen[ElementKey{current.name, current.is_private}];
      std::optional<ElementId> previous;
      if (current.is_private) {
        std::optional<ElementId>& own = current.is_setter() ? slots.b : slots.a;
        const std::optional<ElementId>& other = current.is_setter() ? slots.a : slots.b;
        // The own slot comes first so that a repeat meets its like. For get, set, get of `#x`, the
        // third is compared with index 0 and reported; against the setter at index 1 it would pass
        // as a pair.
        previous = own ? own : other;
        own = ElementId(i);
      } else {
        previous = slots.a;
        slots.a = ElementId(i);
      }
      if (!previous) continue;
      const Element& before = list[*previous];
      if (getter_setter_pair(before, current)) continue;
      // Public names count only in TypeScript, and only when both are static or both are instance
      // elements.
      if (!current.is_private && !(typescript && before.is_static == current.is_static)) {
        continue;
      }
      if (before.is_private && current.is_private && before.is_static != current.is_static &&
          typescript) {
        errors.push_back(semantic_error(SemanticError::PrivateNameStaticInstanceClash, before.span,
                                        current.span, {current.name}));
      } else {
        // The earlier key is quoted from the source, so a private name shows its `#`; the clash
        // above passes the bare name.
        errors.push_back(semantic_error(SemanticError::Redeclaration, before.span, current.span,
                                        {before.span.source_text(source_text)}));
      }
    }
  }
}

}  // namespace nuv::semantic
