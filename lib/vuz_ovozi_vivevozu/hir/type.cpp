/*
 * Builds, frees and prints types whose parts live in one counted block. A factory allocates the
 * block with a count of one, constructs the parts in place behind the header and hands it to the
 * type's `TypeParts`, whose destructor calls `release` when the last count goes. `size_and_kind`
 * tells `release` which destructors to run, so it must match what was constructed. Shape numbers
 * come from a separate process-wide counter.
 */
#include "vuz_ovozi_vivevozu/hir/type.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::vavuv {

// Frees the blocks of nested types in a loop: a block whose last owner
// lets go queues the blocks its own parts held last, so that deep nests
// take no stack.
struct TypeNodeAccess {
  // Empties `parts`; returns its block when this was the block's last owner.
  static TypeNode* take_last(TypeParts& parts) {
    TypeNode* node = parts.owned() ? parts.node() : nullptr;
    // Cleared for owned and unowned handles alike, so the destructor that runs later finds no
    // block and neither counts down twice nor recurses.
    parts.bits_ = 0;
    if (node == nullptr || --node->count != 0) return nullptr;
    return node;
  }
  // Takes over the count of one that a new node starts with, so nothing is added here. The address
  // must have its low bit clear, since `TypeParts` reads that bit as the unowned mark.
  static TypeParts adopt(TypeNode* node) {
    TypeParts parts;
    parts.bits_ = reinterpret_cast<uintptr_t>(node);
    return parts;
  }
  static Type* items(TypeNode* node) { return const_cast<Type*>(node->items()); }
};

namespace {

// One block with room for `items` bytes after the header.
TypeNode* allocate_node(size_t items, uint32_t size_and_kind) {
  void* memory = ::operator new(sizeof(TypeNode) + items);
  auto* node = new (memory) TypeNode();
  // Must be set before `items()` is called, which reads the property bit to find the parts.
  node->size_and_kind = size_and_kind;
  return node;
}

}  // namespace

void TypeParts::release(TypeNode* node) {
  TypeNode* queue = node;
  node->next_released = nullptr;
  while (queue != nullptr) {
    TypeNode* at = queue;
    // The link is read first because the steps below push onto `queue` and then free `at`. The
    // block pushed last is freed next.
    queue = at->next_released;
    auto queue_parts = [&](Type& type) {
      if (TypeNode* last = TypeNodeAccess::take_last(type.parts)) {
        last->next_released = queue;
        queue = last;
      }
    };
    Type* items = TypeNodeAccess::items(at);
    if (at->is_property()) {
      auto* property = static_cast<PropertyNode*>(items);
      queue_parts(*property);
      property->~PropertyNode();
    } else {
      const uint32_t size = at->size();
      for (uint32_t i = 0; i < size; ++i) {
        queue_parts(items[i]);
        items[i].~Type();
      }
    }
    at->~TypeNode();
    ::operator delete(static_cast<void*>(at));
  }
}

Type Type::object(std::optional<ShapeId> shape_id) {
  Type type{TypeForm::Object};
  type.shape_id = shape_id;
  return type;
}

Type Type::function(Type return_type, std::optional<ShapeId> shape_id, bool is_constructor) {
  Type type{TypeForm::Function};
  TypeNode* node = allocate_node(sizeof(Type), 1);
  new (TypeNodeAccess::items(node)) Type(std::move(return_type));
  type.parts = TypeNodeAccess::adopt(node);
  type.shape_id = shape_id;
  type.is_constructor = is_constructor;
  return type;
}

Type Type::phi(std::vector<Type> operands) {
  Type type{TypeForm::Phi};
  const uint32_t size = uint32_t(operands.size());
  // An empty phi still gets a block, with size 0, so `parts` is set while `operands()` is empty.
  TypeNode* node = allocate_node(sizeof(Type) * size, size);
  Type* items = TypeNodeAccess::items(node);
  for (uint32_t i = 0; i < size; ++i) new (items + i) Type(std::move(operands[i]));
  type.parts = TypeNodeAccess::adopt(node);
  return type;
}

Type Type::phi_of(std::span<const Type> operands) {
  Type type{TypeForm::Phi};
  const uint32_t size = uint32_t(operands.size());
  TypeNode* node = allocate_node(sizeof(Type) * size, size);
  Type* items = TypeNodeAccess::items(node);
  // Copying adds an owner to each operand's counted block, where `phi` moves its operands and
  // leaves those counts alone.
  for (uint32_t i = 0; i < size; ++i) new (items + i) Type(operands[i]);
  type.parts = TypeNodeAccess::adopt(node);
  return type;
}

Type Type::property(PropertyLiteral name, Type object_type,
                    std::optional<std::string_view> object_name) {
  Type type{TypeForm::Property};
  TypeNode* node = allocate_node(sizeof(PropertyNode), TypeNode::kPropertyBit);
  auto* property = new (static_cast<void*>(node + 1)) PropertyNode();
  static_cast<Type&>(*property) = std::move(object_type);
  // Both names are kept as views, so their texts must outlive the type and its copies.
  property->property_name = name;
  property->object_name = object_name;
  type.parts = TypeNodeAccess::adopt(node);
  return type;
}

namespace type_detail {
bool function_types_equal(const Type& left, const Type& right) {
  // Level by level, so that deep nests take no stack.
  const Type* a = &left;
  const Type* b = &right;
  // For a function returning a function returning Poly against a function returning Poly, one step
  // leaves a function facing Poly: unequal.
  while (a->form == TypeForm::Function && b->form == TypeForm::Function) {
    a = &a->return_type();
    b = &b->return_type();
  }
  // Past the functions both sides are compared as the operator does; a
  // function against another form is unequal.
  if (a->form == TypeForm::Function || b->form == TypeForm::Function) return false;
  // Neither side is a function here, so the operator cannot call back into this function.
  return *a == *b;
}
}  // namespace type_detail

std::string type_display(const Type& type) {
  switch (type.form) {
    case TypeForm::Primitive:
    case TypeForm::TypeVar:
      return "";
    case TypeForm::Function: {
      if (!type.shape_id) return ":TFunction";
      std::string out = ":TFunction<";
      out += *type.shape_id;
      out += ">()";
      const std::string returns = type_display(type.return_type());
      if (!returns.empty()) out += ":  " + returns;
      return out;
    }
    case TypeForm::Object:
      if (!type.shape_id) return ":TObject";
      return ":TObject<" + std::string(*type.shape_id) + ">";
    case TypeForm::Poly:
      return ":TPoly";
    case TypeForm::Phi:
      return ":TPhi";
    case TypeForm::Property:
      return ":TProperty";
    case TypeForm::ObjectMethod:
      return ":TObjectMethod";
  }
  NUV_UNREACHABLE();
}

namespace {
std::atomic<uint64_t> generated_shape_counter{0};
}  // namespace

uint64_t take_generated_shape_number() {
  // Relaxed order is enough: the atomic addition alone makes the numbers distinct, and no other
  // data is published through the counter.
  return generated_shape_counter.fetch_add(1, std::memory_order_relaxed);
}

std::string generated_shape_id_text(uint64_t number) {
  return "<generated_" + std::to_string(number) + ">";
}

}  // namespace nuv::vavuv
