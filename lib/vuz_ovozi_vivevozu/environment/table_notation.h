// The text notation of the default tables and the builders that read it;
// used only while the defaults and the per-environment types are built.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "vuz_ovozi_vivevozu/environment/shape_registry.h"

namespace nuv::vavuv {

// Aliasing signatures by key, in the order the table gives them.
struct AliasingTable {
  absl::flat_hash_map<std::string_view, AliasingSignature> signatures{};
  std::string_view last{};

  void begin(std::string_view key, std::string_view receiver, std::string_view params,
             std::string_view returns, std::string_view temporaries, std::string_view rest);
  void add_effect(int kind, int reason, int value_kind, std::string_view n0, std::string_view n1,
                  std::string_view n2, std::string_view list);
  // "" is none; an unknown key is an internal error.
  std::optional<AliasingSignature> find(std::string_view key) const;
};

// A function as the tables write it; "" is none.
struct FunctionNotation {
  std::string_view result;
  std::string_view params;  // comma-separated effects
  std::string_view rest;
  std::string_view callee;
  std::string_view value;   // a MutabilityKind name
  std::string_view flags;   // "NA", "MO", "impure", "impure-without-arguments"
  std::string_view canonical;
  std::string_view aliasing;
};

Effect parse_effect(std::string_view name);
MutabilityKind parse_mutability(std::string_view name);
// Splits a comma-separated list; "" gives none.
std::vector<std::string_view> split_list(std::string_view text);
FunctionSignature notated_signature(const AliasingTable& aliasing,
                                    const FunctionNotation& notation);
Type add_notated_function(ShapeRegistry& shapes, const AliasingTable& aliasing,
                          const FunctionNotation& notation, std::optional<ShapeId> id,
                          bool is_constructor, const PropertyList& properties);

}  // namespace nuv::vavuv
