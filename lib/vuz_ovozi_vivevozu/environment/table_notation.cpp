/*
 * Parses the compact text notation of the default tables into function signatures and registers
 * the functions it describes. Aliasing signatures are collected first under a key; a function's
 * notation then names that key and receives a copy. Empty text stands for an absent optional part,
 * and an unknown word or key ends in an internal error, since the tables are part of the program.
 * Parsed names remain views into the table text, which must outlive the signatures.
 */
#include "vuz_ovozi_vivevozu/environment/table_notation.h"

#include "nuv_allocator/check/internal_error.h"

namespace nuv::vavuv {

namespace {
constexpr std::string_view kBadTable = "malformed default type table";

std::optional<std::string_view> optional_name(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return text;
}
}  // namespace

// Empty text gives no items, an empty item between commas is kept, and a trailing comma adds
// nothing: "a,,b" gives "a", "" and "b", while "a," gives only "a".
std::vector<std::string_view> split_list(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    out.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

Effect parse_effect(std::string_view name) {
  // Tries the values from zero up to Store, so an effect numbered after Store would not be
  // recognised until this bound is raised.
  for (uint8_t i = 0; i <= uint8_t(Effect::Store); ++i) {
    if (effect_text(Effect(i)) == name) return Effect(i);
  }
  internal_error(kBadTable);
}

MutabilityKind parse_mutability(std::string_view name) {
  // The position in this array becomes the enum value, so the order must match MutabilityKind
  // exactly.
  constexpr std::string_view kNames[] = {"Mutable", "Frozen",  "Primitive",
                                         "PossiblyFrozen", "Global", "Context"};
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == name) return MutabilityKind(i);
  }
  internal_error(kBadTable);
}

void AliasingTable::begin(std::string_view key, std::string_view receiver,
                          std::string_view params, std::string_view returns,
                          std::string_view temporaries, std::string_view rest) {
  AliasingSignature signature;
  signature.receiver = receiver;
  signature.params = split_list(params);
  signature.returns = returns;
  signature.temporaries = split_list(temporaries);
  signature.rest = optional_name(rest);
  // Starting a key again replaces its signature, including the effects already added.
  signatures.insert_or_assign(key, std::move(signature));
  // Remembers which signature the following add_effect calls extend.
  last = key;
}

void AliasingTable::add_effect(int kind, int reason, int value_kind, std::string_view n0,
                               std::string_view n1, std::string_view n2, std::string_view list) {
  auto it = signatures.find(last);
  // Fails when no signature has been begun, as the map is then empty.
  NUV_CHECK(it != signatures.end(), kBadTable);
  AliasingSignatureEffect effect;
  effect.kind = uint8_t(kind);
  effect.reason = uint8_t(reason);
  effect.value_kind = uint8_t(value_kind);
  effect.names = {optional_name(n0), optional_name(n1), optional_name(n2)};
  for (std::string_view name : split_list(list)) {
    // A hole keeps its place in the list, so the positions of later names are preserved.
    effect.list.push_back(name == "_" ? std::nullopt : std::optional<std::string_view>(name));
  }
  it->second.effects.push_back(std::move(effect));
}

std::optional<AliasingSignature> AliasingTable::find(std::string_view key) const {
  // An empty key is a valid request for no aliasing, while a key that was never begun is a table
  // error.
  if (key.empty()) return std::nullopt;
  auto it = signatures.find(key);
  NUV_CHECK(it != signatures.end(), kBadTable);
  return it->second;
}

FunctionSignature notated_signature(const AliasingTable& aliasing,
                                    const FunctionNotation& notation) {
  FunctionSignature signature;
  for (std::string_view param : split_list(notation.params)) {
    signature.positional_params.push_back(parse_effect(param));
  }
  signature.canonical_name = optional_name(notation.canonical);
  signature.aliasing = aliasing.find(notation.aliasing);
  // Flags may be separated by commas or spaces. For "NA MO" the inner loop takes "NA" from 0 to 2,
  // restarts at 3 and takes "MO" up to 5; repeated spaces yield empty words, which are skipped.
  for (std::string_view flag : split_list(notation.flags)) {
    for (size_t start = 0; start < flag.size();) {
      size_t end = flag.find(' ', start);
      if (end == std::string_view::npos) end = flag.size();
      const std::string_view word = flag.substr(start, end - start);
      if (word == "NA") {
        signature.no_alias = true;
      } else if (word == "MO") {
        signature.mutable_only_if_operands_are_mutable = true;
      } else if (word == "impure") {
        signature.impure = true;
      } else if (word == "impure-without-arguments") {
        signature.impure_only_without_arguments = true;
      } else if (!word.empty()) {
        internal_error(kBadTable);
      }
      start = end + 1;
    }
  }
  // The value kind is mandatory: empty text matches no name and is reported as a malformed table.
  signature.return_value_kind = parse_mutability(notation.value);
  signature.callee_effect = parse_effect(notation.callee);
  if (!notation.rest.empty()) signature.rest_param = parse_effect(notation.rest);
  return signature;
}

// Without an id the function's shape gets a generated one, as the methods of the default objects
// do.
Type add_notated_function(ShapeRegistry& shapes, const AliasingTable& aliasing,
                          const FunctionNotation& notation, std::optional<ShapeId> id,
                          bool is_constructor, const PropertyList& properties) {
  return shapes.add_function(properties, notated_signature(aliasing, notation),
                             parse_type_notation(notation.result), id, is_constructor);
}

}  // namespace nuv::vavuv
