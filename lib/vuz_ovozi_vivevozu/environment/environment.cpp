/*
 * Sets up the state of one compilation on top of the process-wide default registries, and answers
 * the later steps' requests against it. The defaults are only pointed to, while custom hooks and
 * other additions go into the environment's own overlays. Identifiers, diagnostics and generated
 * names are handed out from tables that grow as they are used. Interned diagnostics, used names
 * and the two fallback hook types are remembered, so repeated requests agree with earlier ones.
 */
#include "vuz_ovozi_vivevozu/environment/environment.h"

#include <algorithm>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/environment/defaults.h"
#include "vuz_ovozi_vivevozu/environment/module_types.h"

namespace nuv::vavuv {

namespace {
constexpr std::string_view kIdOverflow = "assertion failed: idx <= Self::MAX";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '$' ||
         c == '_';
}

// Steps 2 to 4 of the name clean-up: a valid identifier body, never empty.
std::string clean_name(std::string_view base) {
  // Works byte by byte, so a multi-byte character becomes several dashes, which act like one.
  // "my-value12" turns into "myValue12" and then "myValue".
  std::string dashed(base);
  for (char& c : dashed) {
    if (!is_name_char(c)) c = '-';
  }
  // Leading digits and dashes go before the camel casing, so a dash at the front does not make the
  // first letter upper case.
  size_t start = 0;
  while (start < dashed.size() && (is_ascii_digit(dashed[start]) || dashed[start] == '-')) ++start;
  std::string camel;
  camel.reserve(dashed.size() - start);
  bool upper_next = false;
  for (size_t i = start; i < dashed.size(); ++i) {
    const char c = dashed[i];
    if (c == '-') {
      upper_next = true;
      continue;
    }
    // Only "a" to "z" change, and whatever character follows the dash uses up the flag: "a-1b"
    // gives "a1b".
    camel += upper_next && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    upper_next = false;
  }
  // Reached when the base held nothing but digits and replaced characters, such as "123".
  if (camel.empty()) camel = "temp";
  // Underscores in front and digits at the end are cut because unique_identifier_name adds its own
  // "_" and number. The result may start with a digit, as "_9a" gives "9a"; the added "_" makes
  // that a valid identifier.
  size_t first = 0;
  while (first < camel.size() && camel[first] == '_') ++first;
  size_t last = camel.size();
  while (last > first && is_ascii_digit(camel[last - 1])) --last;
  std::string name = camel.substr(first, last - first);
  // The cut can use up everything, as with "__1".
  if (name.empty()) name = "temp";
  return name;
}

// The length in front keeps neighbouring fields apart: "ab" and "c" give "2:ab1:c", while "a" and
// "bc" give "1:a2:bc".
void append_field(std::string& key, std::string_view text) {
  key += std::to_string(text.size());
  key += ':';
  key += text;
}
// The sign tells an absent text from any present one, so the two cannot share a key.
void append_optional(std::string& key, std::optional<std::string_view> text) {
  if (!text) {
    key += '-';
    return;
  }
  key += '+';
  append_field(key, *text);
}
}  // namespace

Environment Environment::new_(Allocator* arena, EnvironmentConfig config) {
  const DefaultRegistries& defaults = default_registries();
  Environment env;
  env.arena = arena;
  env.shapes.defaults = &defaults.shapes.overlay;
  env.shapes.arena = arena;
  env.globals.defaults = &defaults.globals;
  // The parameter is moved from here, so everything below reads env.config.
  env.config = std::move(config);
  for (const auto& [name, hook] : env.config.custom_hooks) {
    // A name that the globals already hold keeps its type; the configured hook is ignored.
    if (env.globals.contains(name)) continue;
    FunctionSignature signature;
    signature.no_alias = hook.no_alias;
    signature.return_value_kind = hook.return_value_kind;
    signature.rest_param = hook.rest_param;
    signature.callee_effect = Effect::Read;
    signature.hook_kind = HookKind::Custom;
    const Type result = hook.returns_mixed_data ? Type::object("BuiltInMixedReadonly")
                                                : Type::poly();
    const Type type = env.shapes.add_hook(std::move(signature), result, std::nullopt);
    env.globals.overlay.insert_or_assign(env.shapes.keep(name), type);
  }
  if (env.config.enable_custom_type_definition_for_reanimated) {
    env.module_types.insert_or_assign("vavuv-native-reanimated",
                                      build_reanimated_module_type(env.shapes));
  }
  env.enable_preserve_existing_memoization_guarantees =
      env.config.enable_preserve_existing_memoization_guarantees;
  env.validate_preserve_existing_memoization_guarantees =
      env.config.validate_preserve_existing_memoization_guarantees;
  env.validate_no_set_state_in_render = env.config.validate_no_set_state_in_render;
  return env;
}

IdentifierId Environment::new_identifier_growing(OptSpan loc) {
  std::vector<Identifier>& identifiers = tables.identifiers.raw();
  std::vector<Type>& types = tables.types.raw();
  const size_t i = identifiers.size();
  const size_t t = types.size();
  // Checked before an id is taken or anything is pushed, because indices are 32 bits wide.
  // UINT32_MAX itself is refused, so the highest index handed out is one below it.
  if (i >= UINT32_MAX || t >= UINT32_MAX) internal_error(kIdOverflow);
  return push_identifier(tables.take_range_id(), loc);
}

IdentifierId Environment::new_identifier_like_growing(IdentifierId source) {
  // Copied out first: the push may move the table.
  const Identifier from = tables.identifiers[source];
  std::vector<Identifier>& identifiers = tables.identifiers.raw();
  std::vector<Type>& types = tables.types.raw();
  if (identifiers.size() >= UINT32_MAX || types.size() >= UINT32_MAX) {
    internal_error(kIdOverflow);
  }
  // The copy keeps the name, location and declaration of its source but gets a range id of its
  // own.
  return push_identifier(tables.take_range_id(), from.loc, from.name, from.declaration_id);
}

// Interns on two levels and returns both indices. The reason is the message, the identifier and
// the help; the error adds labels, note, url, code and severity. Two diagnostics that differ only
// in a label's span share the first index and get different second ones.
std::pair<uint32_t, uint32_t> Environment::intern_error(IdentifierId identifier,
                                                        NuvDiagnostic diagnostic) {
  const auto help = diagnostic.help();
  // An absent help is "", a present one starts with "+".
  std::string help_key;
  if (help) {
    help_key = "+";
    help_key += *help;
  }
  auto reason_key = std::make_tuple(std::string(diagnostic.message()),
                                    uint32_t(identifier.index()), std::move(help_key));
  // The size is read before the insertion, so a new reason gets the next free index, starting at
  // 0. A known reason keeps the index it has.
  const auto [reason, inserted] =
      interned_reasons.try_emplace(std::move(reason_key), uint32_t(interned_reasons.size()));
  (void)inserted;
  const uint32_t reason_index = reason->second;

  // The reason index stands for message, identifier and help, which need not be spelled out again.
  // With reason 0, one primary label without text at 40 of size 3, and no note, url or code, the
  // key is "0|-40,3p;|---" and then the severity character. A detail left out of this key would
  // let diagnostics that differ only in it merge.
  std::string key = std::to_string(reason_index);
  key += '|';
  for (const LabeledSpan& label : diagnostic.labels()) {
    append_optional(key, label.label ? std::optional<std::string_view>(*label.label)
                                     : std::nullopt);
    key += std::to_string(label.span.start) + ',' + std::to_string(label.span.size()) +
           (label.primary ? "p;" : "s;");
  }
  key += '|';
  append_optional(key, diagnostic.note());
  append_optional(key, diagnostic.url());
  const auto code = diagnostic.code();
  append_optional(key, code ? std::optional<std::string_view>(*code) : std::nullopt);
  key += char('0' + uint8_t(diagnostic.severity()));
  // The first diagnostic with this key stays stored and the new one is dropped.
  if (auto it = interned_error_index.find(key); it != interned_error_index.end()) {
    return {reason_index, it->second};
  }
  const uint32_t error_index = uint32_t(interned_errors.size());
  // Moved only now, since the key above is built from its parts.
  interned_errors.push_back(std::move(diagnostic));
  interned_error_index.emplace(std::move(key), error_index);
  return {reason_index, error_index};
}

std::string_view Environment::unique_identifier_name(std::optional<std::string_view> base) {
  const std::string name = clean_name(base.value_or("temp"));
  // The set is filled from the identifier table on the first call only; later calls add just the
  // names they hand out.
  if (!used_names) {
    used_names.emplace();
    for (const Identifier& identifier : tables.identifiers) {
      if (identifier.name) used_names->emplace(identifier.name->value);
    }
  }
  auto taken = [&](const std::string& candidate) {
    return used_names->contains(candidate) ||
           (program_names != nullptr && program_names->contains(Ident(candidate)));
  };
  std::string candidate = "_" + name;
  // Numbers below the last one handed out for this base are all taken, so
  // many names of one base stay linear.
  uint64_t& next = name_suffixes[name];
  // The bare name is tried first and numbers start at 2, so a free base "my-value" gives
  // "_myValue", "_myValue2" and "_myValue3" in turn. next stays at the number just used, which the
  // following call finds taken and steps over.
  if (taken(candidate)) {
    for (next = std::max<uint64_t>(next, 2);; ++next) {
      candidate = "_" + name + std::to_string(next);
      if (!taken(candidate)) break;
    }
  }
  used_names->insert(candidate);
  // candidate ends with this call, so the returned view has to point at text kept elsewhere: in
  // the arena, or in owned_names when there is no arena.
  if (arena != nullptr) return arena->alloc_str(candidate);
  return owned_names.emplace_back(std::move(candidate));
}

std::optional<Type> Environment::get_property_type(const Type& type,
                                                   std::string_view name) const {
  // Qualified because the member of the same name hides the free function here.
  return nuv::vavuv::get_property_type(shapes, type, name);
}

// Gives the type of a custom hook according to the setting: one that freezes its arguments and
// returns a frozen value, or one that may mutate them and returns a mutable value. Each is built
// on first need and then reused, so its shape is added once per environment.
Type Environment::custom_hook_type() {
  if (config.enable_assume_hooks_follow_rules_of_vavuv) {
    if (!default_nonmutating_hook_type) {
      FunctionSignature signature;
      signature.rest_param = Effect::Freeze;
      signature.callee_effect = Effect::Read;
      signature.return_value_kind = MutabilityKind::Frozen;
      signature.hook_kind = HookKind::Custom;
      AliasingSignature aliasing;
      aliasing.receiver = "@receiver";
      aliasing.returns = "@returns";
      aliasing.rest = "@rest";
      aliasing.effects.reserve(3);
      // The effects name their places by the same strings as rest and returns above, so a renamed
      // place has to change in both. The Frozen in the second effect likewise repeats
      // return_value_kind.
      aliasing.effects.push_back({0, 5, 0, {"@rest", std::nullopt, std::nullopt}, {}});
      aliasing.effects.push_back({1, 6, uint8_t(MutabilityKind::Frozen),
                                  {"@returns", std::nullopt, std::nullopt}, {}});
      aliasing.effects.push_back({4, 0, 0, {"@rest", "@returns", std::nullopt}, {}});
      signature.aliasing = std::move(aliasing);
      default_nonmutating_hook_type =
          shapes.add_hook(std::move(signature), Type::poly(), "DefaultNonmutatingHook");
    }
    return *default_nonmutating_hook_type;
  }
  if (!default_mutating_hook_type) {
    FunctionSignature signature;
    signature.rest_param = Effect::ConditionallyMutate;
    signature.callee_effect = Effect::Read;
    signature.return_value_kind = MutabilityKind::Mutable;
    signature.hook_kind = HookKind::Custom;
    default_mutating_hook_type =
        shapes.add_hook(std::move(signature), Type::poly(), "DefaultMutatingHook");
  }
  return *default_mutating_hook_type;
}

// True only for a function type whose shape has a signature marked no_alias, which is how a custom
// hook's no_alias setting takes effect. Other forms and functions without a shape id answer false.
bool Environment::has_no_alias_signature(IdentifierId identifier) const {
  const Type& type = tables.types[tables.identifiers[identifier].type];
  if (type.form != TypeForm::Function || !type.shape_id) return false;
  const ObjectShape* shape = shapes.get(*type.shape_id);
  if (shape == nullptr) {
    // Built and dropped: an unknown shape only means no signature here.
    (void)invariant_cannot_resolve_shape(*type.shape_id);
    return false;
  }
  return shape->function_signature && shape->function_signature->no_alias;
}

}  // namespace nuv::vavuv
