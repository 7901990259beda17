#include "vuz_ovozi_vivevozu/environment/module_types.h"

#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"

namespace nuv::vavuv {

namespace {

FunctionSignature reanimated_signature(MutabilityKind value, Effect rest) {
  FunctionSignature signature;
  signature.no_alias = true;
  signature.return_value_kind = value;
  signature.callee_effect = Effect::Read;
  signature.rest_param = rest;
  return signature;
}

// Whether `text` is `lower` with any ASCII letters upper-cased; `lower` is
// lower-case ASCII. Compared in place: module names are looked up per binding.
bool equals_ascii_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_vavuv_module(std::string_view module) {
  return equals_ascii_ignoring_case(module, "vavuv") ||
         equals_ascii_ignoring_case(module, "vavuv-dom");
}

}  // namespace

Type build_reanimated_module_type(ShapeRegistry& shapes) {
  PropertyList properties;
  for (const char* name : {"useFrameCallback", "useAnimatedStyle", "useAnimatedProps",
                           "useAnimatedScrollHandler", "useAnimatedReaction",
                           "useWorkletCallback"}) {
    FunctionSignature signature = reanimated_signature(MutabilityKind::Frozen, Effect::Freeze);
    signature.hook_kind = HookKind::Custom;
    properties.emplace_back(name, shapes.add_hook(std::move(signature), Type::poly(),
                                                  std::nullopt));
  }
  for (const char* name : {"useSharedValue", "useDerivedValue"}) {
    FunctionSignature signature = reanimated_signature(MutabilityKind::Mutable, Effect::Freeze);
    signature.hook_kind = HookKind::Custom;
    properties.emplace_back(name, shapes.add_hook(std::move(signature),
                                                  Type::object("ReanimatedSharedValueId"),
                                                  std::nullopt));
  }
  for (const char* name : {"withTiming", "withSpring", "createAnimatedPropAdapter", "withDecay",
                           "withRepeat", "runOnUI", "executeOnUIRuntimeSync"}) {
    properties.emplace_back(
        name, shapes.add_function({}, reanimated_signature(MutabilityKind::Mutable, Effect::Read),
                                  Type::poly(), std::nullopt, false));
  }
  return shapes.add_object(shapes.fresh_shape_id(), properties);
}

namespace {

// The configuration's type of a module, if the configuration names it.
const TypeConfig* configured_module_type(const EnvironmentConfig& config,
                                         std::string_view module_name) {
  if (!config.module_type_config) return nullptr;
  for (const auto& [name, entry] : *config.module_type_config) {
    if (name == module_name) return &entry;
  }
  return nullptr;
}

}  // namespace

const std::optional<Type>* Environment::noted_module_type(std::string_view module_name) const {
  // Most environments note none: no hash of the name then.
  if (module_types.empty()) return nullptr;
  const auto it = module_types.find(module_name);
  return it == module_types.end() ? nullptr : &it->second;
}

std::optional<Type> Environment::module_type(std::string_view module_name) {
  if (const std::optional<Type>* noted = noted_module_type(module_name)) return *noted;
  std::optional<TypeConfig> builtin;
  const TypeConfig* config = configured_module_type(this->config, module_name);
  if (config == nullptr) {
    builtin = known_incompatible_module_config(module_name);
    if (builtin) config = &*builtin;
  }
  // A module without a type is not noted: finding that again costs two
  // comparisons of names, noting it a copy of the name and a table.
  if (config == nullptr) return std::nullopt;
  std::vector<std::string> errors;
  std::optional<Type> type = install_type_config(shapes, *config, module_name, errors);
  auto& pending = module_type_errors[std::string(module_name)];
  for (std::string& error : errors) pending.push_back(std::move(error));
  module_types.insert_or_assign(std::string(module_name), type);
  return type;
}

bool Environment::binding_type_is_plain(const NonLocalBinding& binding) const {
  switch (binding.kind) {
    case NonLocalBindingKind::Global:
    case NonLocalBindingKind::ModuleLocal:
      return true;
    case NonLocalBindingKind::ImportSpecifier:
    case NonLocalBindingKind::ImportDefault:
    case NonLocalBindingKind::ImportNamespace:
      break;
  }
  if (is_vavuv_module(binding.module)) return true;
  if (!module_type_errors.empty()) return false;
  if (const std::optional<Type>* noted = noted_module_type(binding.module)) {
    return binding.kind == NonLocalBindingKind::ImportSpecifier || !*noted;
  }
  // Not installed: plain when `module_type` finds it has none.
  return configured_module_type(config, binding.module) == nullptr &&
         !known_incompatible_module_config(binding.module);
}

Environment::BindingType Environment::resolve_binding_type(const NonLocalBinding& binding,
                                                           OptSpan loc) {
  auto global = [&](std::string_view name) -> std::optional<Type> {
    if (const Type* type = globals.get(name)) return *type;
    return std::nullopt;
  };
  auto hook_or_none = [&](bool hook_like) -> BindingType {
    if (hook_like) return {custom_hook_type()};
    return {};
  };
  // Reports the first pending configuration error of a module, once.
  auto report_pending = [&](std::string_view module) -> std::optional<NuvDiagnostic> {
    // Nearly always empty: spare the hash of the module name.
    if (module_type_errors.empty()) return std::nullopt;
    auto it = module_type_errors.find(module);
    if (it == module_type_errors.end()) return std::nullopt;
    std::vector<std::string> pending = std::move(it->second);
    module_type_errors.erase(it);
    if (pending.empty()) return std::nullopt;
    return record_error(errors, err_invalid_module_type_config(std::move(pending.front()), loc));
  };
  switch (binding.kind) {
    case NonLocalBindingKind::Global: {
      if (auto type = global(binding.name)) return {type};
      return hook_or_none(is_hook_name(binding.name));
    }
    case NonLocalBindingKind::ModuleLocal:
      return hook_or_none(is_hook_name(binding.name));
    case NonLocalBindingKind::ImportSpecifier: {
      const bool hook_like = is_hook_name(binding.imported) || is_hook_name(binding.name);
      if (is_vavuv_module(binding.module)) {
        if (auto type = global(binding.imported)) return {type};
        return hook_or_none(hook_like);
      }
      const std::optional<Type> module = module_type(binding.module);
      if (auto fatal = report_pending(binding.module)) return {std::nullopt, std::move(fatal)};
      if (module) {
        if (auto property = get_property_type(*module, binding.imported)) return {property};
      }
      return hook_or_none(hook_like);
    }
    case NonLocalBindingKind::ImportDefault:
    case NonLocalBindingKind::ImportNamespace: {
      if (is_vavuv_module(binding.module)) {
        if (auto type = global(binding.name)) return {type};
        return hook_or_none(is_hook_name(binding.name));
      }
      const std::optional<Type> module = module_type(binding.module);
      if (auto fatal = report_pending(binding.module)) return {std::nullopt, std::move(fatal)};
      if (!module) return hook_or_none(is_hook_name(binding.name));
      std::optional<Type> candidate = module;
      if (binding.kind == NonLocalBindingKind::ImportDefault) {
        candidate = get_property_type(*module, "default");
        if (!candidate) return hook_or_none(is_hook_name(binding.name));
      }
      const bool hook_like_module = is_hook_name(binding.module);
      bool is_hook = false;
      if (candidate->form == TypeForm::Function && candidate->shape_id) {
        if (const ObjectShape* shape = shapes.get(*candidate->shape_id)) {
          is_hook = shape->function_signature && shape->function_signature->hook_kind;
        } else {
          (void)invariant_cannot_resolve_shape(*candidate->shape_id);
        }
      }
      if (hook_like_module != is_hook) {
        auto fatal = record_error(
            errors, err_invalid_module_type_config_for(binding.module, hook_like_module, loc));
        if (fatal) return {std::nullopt, std::move(fatal)};
      }
      return {candidate};
    }
  }
  NUV_UNREACHABLE();
}

}  // namespace nuv::vavuv
