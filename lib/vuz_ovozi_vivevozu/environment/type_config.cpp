/*
 * Turns a module's type configuration, a tree of `TypeConfig` nodes, into types and shapes in a
 * `ShapeRegistry`, and supplies ready-made trees for a few libraries known to be incompatible.
 * `install_type_config` walks the tree depth first, so return types and properties are installed
 * before the function, hook or object that holds them. Name mismatches are collected in one
 * `errors` list shared by the whole walk and do not stop it. The small helpers build the
 * ready-made trees, which take the same path through the installer as any other configuration.
 */
#include "vuz_ovozi_vivevozu/environment/type_config.h"

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/environment/globals.h"

namespace nuv::vavuv {

namespace {

// Goes by the registered signature, not by any name: a function type without a shape, or whose
// shape has no signature or no hook kind, is not a hook.
bool is_hook_type(const ShapeRegistry& shapes, const Type& type) {
  if (type.form != TypeForm::Function || !type.shape_id) return false;
  const ObjectShape* shape = shapes.get(*type.shape_id);
  return shape != nullptr && shape->function_signature &&
         shape->function_signature->hook_kind.has_value();
}

// The result is only a view, so the text goes through the registry's `keep`; a view of the
// configuration's own string would dangle once that configuration is destroyed.
std::optional<std::string_view> kept(ShapeRegistry& shapes,
                                     const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return shapes.keep(*text);
}

std::shared_ptr<const TypeConfig> share(TypeConfig config) {
  return std::make_shared<const TypeConfig>(std::move(config));
}

TypeConfig reference(BuiltInTypeReference ref) {
  TypeConfig config;
  config.reference = ref;
  return config;
}

TypeConfig object(std::vector<std::pair<std::string, std::shared_ptr<const TypeConfig>>> props) {
  TypeConfig config;
  config.kind = TypeConfigKind::Object;
  config.properties = std::move(props);
  return config;
}

// Sets the rest effect to Read, which replaces the Freeze a hook gets when it is absent. The
// return value kind stays unset and so installs as Frozen.
TypeConfig incompatible_hook(std::string message) {
  TypeConfig hook;
  hook.kind = TypeConfigKind::Hook;
  hook.positional_params = std::vector<Effect>{};
  hook.rest_param = Effect::Read;
  hook.return_type = share(reference(BuiltInTypeReference::Any));
  hook.known_incompatible = std::move(message);
  return hook;
}

}  // namespace

Type install_type_config(ShapeRegistry& shapes, const TypeConfig& config,
                         std::string_view module_name, std::vector<std::string>& errors) {
  switch (config.kind) {
    case TypeConfigKind::TypeReference:
      switch (config.reference) {
        case BuiltInTypeReference::Any: return Type::poly();
        case BuiltInTypeReference::Ref: return Type::object("BuiltInUseRefId");
        case BuiltInTypeReference::Array: return Type::object("BuiltInArray");
        case BuiltInTypeReference::Primitive: return Type::primitive();
        case BuiltInTypeReference::MixedReadonly: return Type::object("BuiltInMixedReadonly");
      }
      NUV_UNREACHABLE();
    case TypeConfigKind::Function:
    case TypeConfigKind::Hook: {
      const bool hook = config.kind == TypeConfigKind::Hook;
      // A missing return type reads as poly, unlike a missing property type, which is an internal
      // error below.
      const Type returns = config.return_type
                               ? install_type_config(shapes, *config.return_type, module_name,
                                                     errors)
                               : Type::poly();
      FunctionSignature signature;
      signature.positional_params = config.positional_params.value_or(std::vector<Effect>{});
      signature.known_incompatible = kept(shapes, config.known_incompatible);
      signature.no_alias = config.no_alias.value_or(false);
      // A hook takes no account of the configured callee effect, canonical name, impurity or
      // operand-dependent mutability; its callee effect is fixed to Read.
      if (hook) {
        signature.return_value_kind = config.return_value_kind.value_or(MutabilityKind::Frozen);
        signature.callee_effect = Effect::Read;
        signature.rest_param = config.rest_param.value_or(Effect::Freeze);
        signature.hook_kind = HookKind::Custom;
        return shapes.add_hook(std::move(signature), returns, std::nullopt);
      }
      signature.canonical_name = kept(shapes, config.canonical_name);
      signature.mutable_only_if_operands_are_mutable =
          config.mutable_only_if_operands_are_mutable.value_or(false);
      signature.impure = config.impure.value_or(false);
      signature.return_value_kind = config.return_value_kind.value_or(MutabilityKind::Mutable);
      signature.callee_effect = config.callee_effect;
      // Passed on as it is: absent means no rest parameter here, where a hook would get Freeze.
      signature.rest_param = config.rest_param;
      return shapes.add_function({}, std::move(signature), returns, std::nullopt, false);
    }
    case TypeConfigKind::Object: {
      PropertyList properties;
      if (config.properties) {
        for (const auto& [name, property] : *config.properties) {
          NUV_CHECK(property != nullptr, "type configuration property without a type");
          Type type = install_type_config(shapes, *property, module_name, errors);
          const bool hook_name = is_hook_name(name);
          const bool hook = is_hook_type(shapes, type);
          // Fails in both directions. A hook-like name with a primitive type gives "to be a hook";
          // another name with a Hook configuration gives "not to be a hook".
          if (hook_name != hook) {
            errors.push_back("Expected type for object property '" + name + "' from module '" +
                             std::string(module_name) + "' " +
                             (hook_name ? "to be a hook" : "not to be a hook") +
                             " based on the property name");
          }
          // A mismatched property is still added, so the object is complete even when errors were
          // reported. The type is moved only here, after the hook test has read it.
          properties.emplace_back(name, std::move(type));
        }
      }
      // Absent properties still give an object with a fresh shape, just an empty one.
      return shapes.add_object(shapes.fresh_shape_id(), properties);
    }
  }
  NUV_UNREACHABLE();
}

// Matches the whole module name exactly, so a subpath of a listed package gives nullopt.
std::optional<TypeConfig> known_incompatible_module_config(std::string_view module_name) {
  if (module_name == "vavuv-hook-form") {
    TypeConfig watch;
    watch.kind = TypeConfigKind::Function;
    watch.positional_params = std::vector<Effect>{};
    watch.return_type = share(reference(BuiltInTypeReference::Any));
    watch.rest_param = Effect::Read;
    watch.callee_effect = Effect::Read;
    watch.return_value_kind = MutabilityKind::Mutable;
    // The message sits on the returned `watch` function, not on the hook: `useForm` itself
    // installs without an incompatibility.
    watch.known_incompatible =
        "Vavuv Hook Form's `useForm()` API returns a `watch()` function which cannot be "
        "memoized safely.";
    TypeConfig use_form;
    use_form.kind = TypeConfigKind::Hook;
    use_form.return_type = share(object({{"watch", share(std::move(watch))}}));
    return object({{"useForm", share(std::move(use_form))}});
  }
  if (module_name == "@tanstack/vavuv-table") {
    return object({{"useVavuvTable",
                    share(incompatible_hook("TanStack Table's `useVavuvTable()` API returns "
                                            "functions that cannot be memoized safely"))}});
  }
  if (module_name == "@tanstack/vavuv-virtual") {
    return object(
        {{"useVirtualizer", share(incompatible_hook("TanStack Virtual's `useVirtualizer()` API "
                                                    "returns functions that cannot be memoized "
                                                    "safely"))},
         {"useWindowVirtualizer",
          share(incompatible_hook("TanStack Virtual's `useWindowVirtualizer()` API returns "
                                  "functions that cannot be memoized safely"))}});
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
