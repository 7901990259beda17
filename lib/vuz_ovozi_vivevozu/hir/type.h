// The compiler's types: what is known about each value of a compiled
// function. Function and object types may name an object shape by its id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vuz_ovozi_vivevozu/hir/ids.h"

namespace nuv::vavuv {

// A property name: a name or a number.
using PropertyLiteral = std::variant<std::string_view, double>;

// Shape ids are texts owned by a literal, the call's arena or the registry
// that made them; types only refer to them.
using ShapeId = std::string_view;

enum class TypeForm : uint8_t {
  Primitive = 0,
  Function = 1,
  Object = 2,
  TypeVar = 3,
  Poly = 4,
  Phi = 5,
  Property = 6,
  ObjectMethod = 7,
};

struct Type;
struct PropertyNode;

// The parts of a function, phi or property type, in one block: this header,
// then the return type, the operands or the property node. Copies of a type
// share the block; the last owner frees it. The count is plain: a counted
// block is made by one compilation and stays on its thread (the types every
// thread reads are unowned, see `TypeParts`), and a locked count at every
// copy of a type costs more than the copy.
struct TypeNode {
  uint32_t count = 1;
  uint32_t size_and_kind = 0;  // operand count; the top bit marks a property node
  TypeNode* next_released = nullptr;  // the release queue's link

  static constexpr uint32_t kPropertyBit = uint32_t{1} << 31;
  bool is_property() const { return (size_and_kind & kPropertyBit) != 0; }
  uint32_t size() const { return size_and_kind & ~kPropertyBit; }
  inline const Type* items() const;
};

// A handle to a `TypeNode`. An unowned handle (the low bit set) never counts:
// the shared default types are read by every thread, whose copies would
// otherwise write one plain counter at once.
class TypeParts {
 public:
  TypeParts() = default;
  TypeParts(const TypeParts& other) : bits_(other.bits_) {
    if (owned()) ++node()->count;
  }
  TypeParts(TypeParts&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
  TypeParts& operator=(const TypeParts& other) {
    TypeParts copy(other);
    std::swap(bits_, copy.bits_);
    return *this;
  }
  TypeParts& operator=(TypeParts&& other) noexcept {
    TypeParts moved(std::move(other));
    std::swap(bits_, moved.bits_);
    return *this;
  }
  ~TypeParts() {
    if (owned() && --node()->count == 0) release(node());
  }

  explicit operator bool() const { return bits_ != 0; }
  const TypeNode* get() const { return node(); }
  // The owners of the block; 0 for an unowned handle.
  uint32_t use_count() const {
    return owned() ? node()->count : 0;
  }
  // A handle to the same block that never counts; the block must outlive it.
  TypeParts unowned() const {
    TypeParts out;
    if (bits_ != 0) out.bits_ = bits_ | kUnowned;
    return out;
  }
  // Gives up this handle's count without freeing the block, which then
  // lives as long as the process; returns an unowned handle to it.
  TypeParts leak() && {
    TypeParts out = unowned();
    bits_ = 0;
    return out;
  }

 private:
  friend struct TypeNodeAccess;
  static constexpr uintptr_t kUnowned = 1;
  bool owned() const { return bits_ != 0 && (bits_ & kUnowned) == 0; }
  TypeNode* node() const { return reinterpret_cast<TypeNode*>(bits_ & ~kUnowned); }
  // Frees a block whose last owner let go.
  static void release(TypeNode* node);

  uintptr_t bits_ = 0;
};

// Small enough to copy freely: the flags sit beside the form tag, and the
// parts only some forms have live out of line, shared between copies.
struct Type {
  TypeForm form = TypeForm::TypeVar;
  bool is_constructor = false;             // Function
  bool computed = false;                   // Property: a computed name, none kept
  TypeId id{};                             // TypeVar
  std::optional<ShapeId> shape_id{};       // Function, Object
  // Function: the return type; Phi: the operands; Property: the
  // `PropertyNode`, whose base is the object type.
  TypeParts parts{};

  static Type primitive() { return Type{TypeForm::Primitive}; }
  static Type poly() { return Type{TypeForm::Poly}; }
  static Type object_method() { return Type{TypeForm::ObjectMethod}; }
  static Type type_var(TypeId id) {
    Type type;
    type.id = id;
    return type;
  }
  static Type object(std::optional<ShapeId> shape_id);
  static Type function(Type return_type, std::optional<ShapeId> shape_id, bool is_constructor);
  static Type phi(std::vector<Type> operands);
  // A phi of copies of `operands`.
  static Type phi_of(std::span<const Type> operands);
  static Type property(PropertyLiteral name, Type object_type,
                       std::optional<std::string_view> object_name);

  // Function only; a function always has a return type.
  const Type& return_type() const { return *parts.get()->items(); }
  // Phi only; empty when the phi has no parts.
  std::span<const Type> operands() const {
    if (!parts) return {};
    return {parts.get()->items(), parts.get()->size()};
  }
  // Property only.
  const PropertyNode& property_node() const;
};

// A property's object type with the property's name and the name the
// object was read through, if any.
struct PropertyNode : Type {
  PropertyLiteral property_name{};
  std::optional<std::string_view> object_name{};
};

inline const Type* TypeNode::items() const {
  if (is_property()) {
    return static_cast<const Type*>(reinterpret_cast<const PropertyNode*>(this + 1));
  }
  return reinterpret_cast<const Type*>(this + 1);
}

inline const PropertyNode& Type::property_node() const {
  return static_cast<const PropertyNode&>(*parts.get()->items());
}

namespace type_detail {
// Two function types, compared by their return types level by level.
bool function_types_equal(const Type& a, const Type& b);
}  // namespace type_detail

// Primitive, Poly and ObjectMethod equal their own form; Object by shape id;
// TypeVar by id; Function by return type alone. Phi and Property never equal.
inline bool operator==(const Type& a, const Type& b) {
  if (a.form != b.form) return false;
  switch (a.form) {
    case TypeForm::Primitive:
    case TypeForm::Poly:
    case TypeForm::ObjectMethod:
      return true;
    case TypeForm::Object:
      return a.shape_id == b.shape_id;
    case TypeForm::TypeVar:
      return a.id == b.id;
    case TypeForm::Function:
      return type_detail::function_types_equal(a, b);
    case TypeForm::Phi:
    case TypeForm::Property:
      return false;
  }
  return false;
}

// The Display form, e.g. ":TObject<BuiltInArray>"; empty for Primitive and
// TypeVar.
std::string type_display(const Type& type);

// Takes the next number of the process-wide generated-shape counter; it is
// 64-bit so that it cannot wrap in the life of a process.
uint64_t take_generated_shape_number();
// "<generated_" N ">".
std::string generated_shape_id_text(uint64_t number);

}  // namespace nuv::vavuv
