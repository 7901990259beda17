// Object shapes: the property types of an object and, for a callable, the
// signature that tells the aliasing and mutation analyses what a call does.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/type.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

enum class HookKind : uint8_t {
  UseContext = 0,
  UseState = 1,
  UseActionState = 2,
  UseReducer = 3,
  UseRef = 4,
  UseEffect = 5,
  UseLayoutEffect = 6,
  UseInsertionEffect = 7,
  UseMemo = 8,
  UseCallback = 9,
  UseTransition = 10,
  UseImperativeHandle = 11,
  UseEffectEvent = 12,
  UseOptimistic = 13,
  Custom = 14,
};
// "useContext", ..., "Custom".
std::string_view hook_kind_text(HookKind kind);

// One symbolic entry of an aliasing signature. The kind numbers are those
// the aliasing analysis turns into its effects (0 Freeze, 1 Create, 2 Assign,
// 3 CreateDerived, 4 Alias, 5 Capture, 6 CaptureFrozen, 8 Mutate, 10 Apply).
struct AliasingSignatureEffect {
  uint8_t kind = 0;
  uint8_t reason = 0;      // a freeze reason
  uint8_t value_kind = 0;  // a MutabilityKind
  std::array<std::optional<std::string_view>, 3> names{};
  std::vector<std::optional<std::string_view>> list{};  // a missing name is a hole
};

struct AliasingSignature {
  std::string_view receiver{};
  std::vector<std::string_view> params{};
  std::string_view returns{};
  std::vector<std::string_view> temporaries{};
  std::vector<AliasingSignatureEffect> effects{};
  std::optional<std::string_view> rest{};
};

struct FunctionSignature {
  std::vector<Effect> positional_params{};
  std::optional<std::string_view> known_incompatible{};
  std::optional<std::string_view> canonical_name{};
  std::optional<AliasingSignature> aliasing{};
  bool no_alias = false;
  bool mutable_only_if_operands_are_mutable = false;
  bool impure = false;
  bool impure_only_without_arguments = false;
  MutabilityKind return_value_kind = MutabilityKind::Mutable;
  Effect callee_effect = Effect::Read;
  std::optional<Effect> rest_param{};
  std::optional<uint8_t> return_value_reason{};
  std::optional<HookKind> hook_kind{};
};

// The hash of the maps of shapes and their properties, which are read for
// every property load and call the types resolve (no result depends on the
// order of a walk over them). Their keys come from the built-in tables and
// the configuration, short names that differ at one end or the other: the
// first and last eight bytes and the length, mixed once, tell them apart
// without a loop or a call. It takes only texts: a literal key is hashed by
// its characters, never by its address.
struct ShapeTextHash {
  size_t operator()(std::string_view text) const {
    const char* p = text.data();
    const size_t n = text.size();
    uint64_t head = 0;
    uint64_t tail = 0;
    if (n >= 8) {
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
      uint32_t first = 0;
      uint32_t last = 0;
      std::memcpy(&first, p, 4);
      std::memcpy(&last, p + n - 4, 4);
      head = first;
      tail = last;
    } else if (n > 0) {
      head = uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 |
             uint64_t(uint8_t(p[n - 1])) << 16;
    }
    return size_t(fast_mix(head ^ (tail << 29 | tail >> 35) ^ (uint64_t(n) << 56)));
  }
};
template <typename V>
using ShapeTextMap = absl::flat_hash_map<std::string_view, V, ShapeTextHash>;

struct ObjectShape {
  std::optional<FunctionSignature> function_signature{};
  ShapeTextMap<Type> properties{};

  // The type of `name`, else of the "*" wildcard, else none.
  const Type* property(std::string_view name) const;
};

}  // namespace nuv::vavuv
