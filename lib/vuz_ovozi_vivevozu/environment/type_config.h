// The configuration form of a module's type, and its installation into a
// shape registry.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/shape_registry.h"

namespace nuv::vavuv {

enum class TypeConfigKind : uint8_t { Object, Function, Hook, TypeReference };
enum class BuiltInTypeReference : uint8_t { Any = 0, Ref = 1, Array = 2, Primitive = 3,
                                            MixedReadonly = 4 };

struct TypeConfig {
  TypeConfigKind kind = TypeConfigKind::TypeReference;
  // Object; absent is no properties.
  std::optional<std::vector<std::pair<std::string, std::shared_ptr<const TypeConfig>>>>
      properties{};
  // Function and hook; absent is none.
  std::optional<std::vector<Effect>> positional_params{};
  std::optional<std::string> canonical_name{};  // function
  std::optional<std::string> known_incompatible{};
  std::shared_ptr<const TypeConfig> return_type{};
  std::optional<bool> no_alias{};
  std::optional<bool> mutable_only_if_operands_are_mutable{};  // function
  std::optional<bool> impure{};                                // function
  // A function's is required (absent reads as Mutable); a hook's absent is Frozen.
  std::optional<MutabilityKind> return_value_kind{};
  Effect callee_effect = Effect::Read;  // function
  // A function's absent is no rest parameter; a hook's absent is "freeze".
  std::optional<Effect> rest_param{};
  BuiltInTypeReference reference = BuiltInTypeReference::Any;
};

// Installs `config` into `shapes` (generated shape ids) and returns its
// type; mismatches between hook-like property names and hook types are
// appended to `errors`.
Type install_type_config(ShapeRegistry& shapes, const TypeConfig& config,
                         std::string_view module_name, std::vector<std::string>& errors);

// The built-in type of a library known to be incompatible, if `module_name`
// is one.
std::optional<TypeConfig> known_incompatible_module_config(std::string_view module_name);

}  // namespace nuv::vavuv
