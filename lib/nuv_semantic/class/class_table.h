// The class table: every class with its enclosing class, its named elements
// and the private names used inside it.
//
// The private-name checks and the duplicate-element check read it; it is
// built while the walk visits class bodies, when the early-error checks run
// (or when asked for).
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_semantic/scoping/flags.h"
#include "nuv_span/source_type/source_type.h"
#include "nuv_span/span/span.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_syntax/ids/ids.h"

namespace nuv::ast {
struct ClassBody;
}  // namespace nuv::ast

namespace nuv::semantic {

// Plain indexes (not complemented): classes in the order their bodies are
// reached, elements in their class's order.
using ClassId = uint32_t;
using ElementId = uint32_t;

enum class ElementKind : uint8_t {
  None = 0,
  Accessor = 0x1,
  Method = 0x2,
  Property = 0x4,
  Setter = 0x8,
  Getter = 0x10,
};
NUV_SEMANTIC_FLAG_OPERATORS(ElementKind)

struct Element {
  std::string_view name;  // the key's text; a private name without its `#`
  Span span;              // of the key
  bool is_private = false;
  bool is_static = false;
  ElementKind kind = ElementKind::None;

  bool is_getter() const { return intersects(kind, ElementKind::Getter); }
  bool is_setter() const { return intersects(kind, ElementKind::Setter); }
};

// At most a getter and a setter match one name.
using ElementIds = absl::InlinedVector<ElementId, 2>;

// A private name used in an expression of a class.
struct PrivateIdentifierReference {
  ElementIds element_ids;  // the class's elements of that name
  std::string_view name;
  Span span;
  NodeId node;  // the private identifier
};

struct ClassTable {
  std::vector<NodeId> class_nodes;              // per class: the class node
  FastHashMap<ClassId, ClassId> class_parents;  // nested classes only
  std::vector<std::vector<Element>> elements;
  std::vector<std::vector<PrivateIdentifierReference>> private_references;

  uint32_t len() const { return uint32_t(class_nodes.size()); }
  std::optional<ClassId> parent_of(ClassId id) const {
    auto it = class_parents.find(id);
    if (it == class_parents.end()) return std::nullopt;
    return it->second;
  }

  // Appends a class with empty element and reference lists.
  ClassId add_class(std::optional<ClassId> parent, NodeId class_node);
  // The class's elements named `name`: the first match when it is a
  // property or an accessor, otherwise up to two (a getter and a setter).
  ElementIds get_element_ids(ClassId id, std::string_view name, bool is_private) const;
  // Keeps a key text that the tree does not hold (a number key's name).
  std::string_view own_name(std::string text) { return owned_names_.emplace_back(std::move(text)); }

 private:
  // Stable addresses; a list allocates nothing while empty (most builds
  // own no name), where a deque allocates when built or moved.
  std::list<std::string> owned_names_;
};

struct ClassTableBuilder {
  ClassTable classes;
  std::optional<ClassId> current_class_id;
  bool build_class_table = false;

  // Records the class of this body and its named elements; it becomes the
  // current class.
  void declare_class_body(const ast::ClassBody& body, NodeId class_node);
  // The enclosing class becomes current again.
  void leave_class();
  // A private name used inside the current class.
  void add_private_reference(std::string_view name, Span span, NodeId node);
};

// The duplicate-element check over every class: private names declared twice
// (other than a getter with a setter of the same placement) always, public
// ones in TypeScript only.
void check_class_elements(const ClassTable& classes, const SourceType& source_type,
                          std::string_view source_text, std::vector<NuvDiagnostic>& errors);

}  // namespace nuv::semantic
