// The compiler's types: what is known about each value of a compiled
// function. Function and object types may name an object shape by its id.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

struct PropertyNode;

// Small enough to copy freely: the flags sit beside the form tag, and the
// parts only some forms have live out of line, shared between copies.
struct Type {
  TypeForm form = TypeForm::TypeVar;
  bool is_constructor = false;             // Function
  bool computed = false;                   // Property: a computed name, none kept
  TypeId id{};                             // TypeVar
  std::optional<ShapeId> shape_id{};       // Function, Object
  // Function: return type; Property: object type, the base of a
  // `PropertyNode` that also keeps the names.
  std::shared_ptr<const Type> inner{};
  std::shared_ptr<const std::vector<Type>> operands{};  // Phi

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
  static Type property(PropertyLiteral name, Type object_type,
                       std::optional<std::string_view> object_name);

  // Function only; a function always has a return type.
  const Type& return_type() const { return *inner; }
  // Property only.
  const PropertyNode& property_node() const;
};

// A property's object type with the property's name and the name the
// object was read through, if any.
struct PropertyNode : Type {
  PropertyLiteral property_name{};
  std::optional<std::string_view> object_name{};
};

inline const PropertyNode& Type::property_node() const {
  return static_cast<const PropertyNode&>(*inner);
}

// Shares `type` as the inner type of another. Types nest as deep as the
// program's call chains; the last owner of a nest frees it in a loop.
std::shared_ptr<const Type> share_type(Type type);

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
