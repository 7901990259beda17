#include "vuz_ovozi_vivevozu/hir/type.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::vavuv {

namespace {

// Freeing a nest node by node would recurse once per level. A node whose
// last owner lets go hands its own nodes to a queue before it is
// destroyed, and the outermost release empties the queue; the nodes it
// frees only queue theirs.
thread_local bool releasing = false;
thread_local std::vector<std::shared_ptr<const Type>> released_types;
thread_local std::vector<std::shared_ptr<const std::vector<Type>>> released_lists;

void detach(Type& type) {
  if (type.inner) released_types.push_back(std::move(type.inner));
  if (type.operands) released_lists.push_back(std::move(type.operands));
}

void release_queued() {
  if (releasing) return;
  releasing = true;
  while (!released_types.empty() || !released_lists.empty()) {
    if (!released_types.empty()) {
      std::shared_ptr<const Type> type = std::move(released_types.back());
      released_types.pop_back();
    } else {
      std::shared_ptr<const std::vector<Type>> list = std::move(released_lists.back());
      released_lists.pop_back();
    }
  }
  releasing = false;
}

// Places a node and its counter in one allocation, and frees a node's own
// nodes through the queue.
template <typename T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <typename U>
  NodeAllocator(const NodeAllocator<U>&) {}  // NOLINT(google-explicit-constructor)
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
  void destroy(Type* type) {
    detach(*type);
    type->~Type();
    release_queued();
  }
  void destroy(PropertyNode* node) {
    detach(*node);
    node->~PropertyNode();
    release_queued();
  }
  void destroy(std::vector<Type>* list) {
    for (Type& type : *list) detach(type);
    list->~vector();
    release_queued();
  }
  template <typename U>
  void destroy(U* p) {
    p->~U();
  }
  template <typename U>
  bool operator==(const NodeAllocator<U>&) const {
    return true;
  }
};

}  // namespace

std::shared_ptr<const Type> share_type(Type type) {
  return std::allocate_shared<Type>(NodeAllocator<Type>(), std::move(type));
}

Type Type::object(std::optional<ShapeId> shape_id) {
  Type type{TypeForm::Object};
  type.shape_id = shape_id;
  return type;
}

Type Type::function(Type return_type, std::optional<ShapeId> shape_id, bool is_constructor) {
  Type type{TypeForm::Function};
  type.inner = share_type(std::move(return_type));
  type.shape_id = shape_id;
  type.is_constructor = is_constructor;
  return type;
}

Type Type::phi(std::vector<Type> operands) {
  Type type{TypeForm::Phi};
  type.operands =
      std::allocate_shared<std::vector<Type>>(NodeAllocator<std::vector<Type>>(), std::move(operands));
  return type;
}

Type Type::property(PropertyLiteral name, Type object_type,
                    std::optional<std::string_view> object_name) {
  Type type{TypeForm::Property};
  PropertyNode node;
  static_cast<Type&>(node) = std::move(object_type);
  node.property_name = name;
  node.object_name = object_name;
  type.inner = std::allocate_shared<PropertyNode>(NodeAllocator<PropertyNode>(), std::move(node));
  return type;
}

namespace type_detail {
bool function_types_equal(const Type& left, const Type& right) {
  // Level by level, so that deep nests take no stack.
  const Type* a = &left;
  const Type* b = &right;
  while (a->form == TypeForm::Function && b->form == TypeForm::Function) {
    a = &a->return_type();
    b = &b->return_type();
  }
  // Past the functions both sides are compared as the operator does; a
  // function against another form is unequal.
  if (a->form == TypeForm::Function || b->form == TypeForm::Function) return false;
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
  return generated_shape_counter.fetch_add(1, std::memory_order_relaxed);
}

std::string generated_shape_id_text(uint64_t number) {
  return "<generated_" + std::to_string(number) + ">";
}

}  // namespace nuv::vavuv
