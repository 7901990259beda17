#include "vuz_ovozi_vivevozu/environment/defaults.h"

#include <atomic>

#include "vuz_ovozi_vivevozu/environment/globals.h"

namespace nuv::vavuv {

namespace {
std::atomic<uint64_t> build_count{0};

DefaultRegistries* build_defaults() {
  build_count.fetch_add(1, std::memory_order_relaxed);
  auto* registries = new DefaultRegistries();
  build_default_shapes(registries->shapes);
  build_default_globals(registries->shapes, registries->globals);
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
