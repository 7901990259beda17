#include "vuz_ovozi_vivevozu/inference/effects_context.h"

namespace nuv::vavuv {

namespace {

// Most runs fill few of the maps: an empty one is left alone, where clearing
// it would still go over its control bytes, cold by the end of the run.
template <typename Map>
void clear_if_used(Map& map) {
  if (!map.empty()) map.clear();
}

}  // namespace

void EffectsContext::reset(bool function_expression) {
  is_function_expression = function_expression;
  next_value_id = 1;
  clear_if_used(hoisted_context_declarations);
  clear_if_used(non_mutated_destructure_spreads);
  short_value_slots = 0;  // the stamps stay: the next run moves the epoch on
  short_values.clear();
  clear_if_used(short_value_cache);
  clear_if_used(effect_value_cache);
  clear_if_used(closure_value_heads);
  closure_values.clear();
  closure_captures.clear();
  clear_if_used(function_values);
  clear_if_used(function_signature_cache);
  clear_if_used(config_temporaries);
  keep_candidates = true;
  candidate_ranges.clear();
  candidates.clear();
  clear_if_used(catch_handler_bindings);
  output.clear();
  initialized.clear();
  order.clear();
  block_at.clear();
  position.clear();
  successor_begin.clear();
  successor_at.clear();
  queued_at.clear();
  queued_states.clear();
  free_slots.clear();
  states_by_block.clear();
  visits.clear();
  pending.clear();
  join_work = 0;
  // Last: the states dropped above held the store.
  if (lists->sole()) {
    lists->clear();
  } else {
    lists = ValueListsRef();
  }
}

AliasingEffect error_effect(AliasingEffectKind kind, const Place& value, ErrorId error) {
  AliasingEffect e = effect_on(kind, value);
  e.error = error;
  return e;
}

const Type& place_type(const Environment& env, const Place& place) {
  return env.tables.types[env.tables.identifiers[place.identifier].type];
}

bool is_primitive_type(const Type& type) { return type.form == TypeForm::Primitive; }

namespace {

bool object_of_shape(const Type& type, std::initializer_list<std::string_view> ids) {
  if (type.form != TypeForm::Object || !type.shape_id) return false;
  for (std::string_view id : ids) {
    if (*type.shape_id == id) return true;
  }
  return false;
}

}  // namespace

bool is_collection_type(const Type& type) {
  return object_of_shape(type, {"BuiltInArray", "BuiltInSet", "BuiltInMap"});
}

bool is_ref_type(const Type& type) {
  return object_of_shape(type, {"BuiltInUseRefId", "BuiltInRefValue"});
}

bool returns_jsx(const Type& type) {
  if (type.form != TypeForm::Function || !type.parts) return false;
  const Type& result = type.return_type();
  if (object_of_shape(result, {"BuiltInJsx"})) return true;
  if (result.form == TypeForm::Phi) {
    for (const Type& operand : result.operands()) {
      if (object_of_shape(operand, {"BuiltInJsx"})) return true;
    }
  }
  return false;
}

ErrorId intern_record(Environment& env, IdentifierId identifier, NuvDiagnostic diagnostic) {
  const auto [reason, index] = env.intern_error(identifier, std::move(diagnostic));
  return ErrorId{reason, index};
}

std::string backquoted(std::string_view text) {
  // Appended piece by piece: a concatenation starting from a literal draws
  // a false overlap warning from g++ 12.
  std::string out;
  out.reserve(text.size() + 2);
  out += '`';
  out += text;
  out += '`';
  return out;
}

std::optional<std::string> backquoted_name(const Environment& env, IdentifierId identifier) {
  const Identifier& id = env.tables.identifiers[identifier];
  if (!id.name || id.name->kind != IdentifierNameKind::Named) return std::nullopt;
  return backquoted(id.name->value);
}

}  // namespace nuv::vavuv
