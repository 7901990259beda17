#include "vuz_ovozi_vivevozu/environment/defaults.h"

#include <atomic>
#include <utility>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/globals.h"

namespace nuv::vavuv {

namespace {
std::atomic<uint64_t> build_count{0};

// The same type whose nodes no counter owns: they live as long as the
// process, like the registries. Every compilation, on every thread, copies
// these types; a copy of a counted node would write its shared counter,
// which concurrent calls would then fight over.
Type immortal(const Type& type) {
  if (!type.parts) return type;
  Type built;
  switch (type.form) {
    case TypeForm::Function:
      built = Type::function(immortal(type.return_type()), type.shape_id, type.is_constructor);
      break;
    case TypeForm::Phi: {
      std::vector<Type> operands;
      operands.reserve(type.operands().size());
      for (const Type& operand : type.operands()) operands.push_back(immortal(operand));
      built = Type::phi(std::move(operands));
      break;
    }
    case TypeForm::Property: {
      const PropertyNode& node = type.property_node();
      built = Type::property(node.property_name, immortal(node), node.object_name);
      break;
    }
    default:
      return type;
  }
  Type out = type;
  out.parts = std::move(built.parts).leak();
  return out;
}

DefaultRegistries* build_defaults() {
  build_count.fetch_add(1, std::memory_order_relaxed);
  auto* registries = new DefaultRegistries();
  build_default_shapes(registries->shapes);
  build_default_globals(registries->shapes, registries->globals);
  for (auto& [name, type] : registries->globals) type = immortal(type);
  for (auto& [id, shape] : registries->shapes.overlay) {
    for (auto& [name, type] : shape.properties) type = immortal(type);
  }
  return registries;
}
}  // namespace

const DefaultRegistries& default_registries() {
  // Never destroyed: compilations on other threads may still read it at exit.
  static const DefaultRegistries* const registries = build_defaults();
  return *registries;
}

uint64_t default_registry_build_count() { return build_count.load(std::memory_order_relaxed); }

}  // namespace nuv::vavuv
