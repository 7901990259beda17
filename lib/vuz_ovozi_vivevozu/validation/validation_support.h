// What several validations share: the result of a lint-only validation,
// stamped sets and tables by identifier, and lookups: the type of an identifier, the hook kind its type
// names, hook-like names, the span labels point at for a nested function,
// and whether a function's predecessors agree with its terminals.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/environment/globals.h"
#include "vuz_ovozi_vivevozu/environment/object_shape.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The findings of a lint-only validation, or the diagnostic that stops it.
using FindingsOrDiagnostic = std::variant<std::vector<NuvDiagnostic>, NuvDiagnostic>;

const Type& identifier_type(const Environment& env, IdentifierId id);

// Whether the identifier's type is an object (or function) type whose shape
// id is exactly `shape`.
bool has_object_shape(const Environment& env, IdentifierId id, std::string_view shape);
bool has_function_shape(const Environment& env, IdentifierId id, std::string_view shape);

// The hook kind of the signature of the shape the identifier's function type
// names. A shape id the registry does not hold gives none and sets
// `unknown_shape` when given.
std::optional<HookKind> identifier_hook_kind(const Environment& env, IdentifierId id,
                                             bool* unknown_shape = nullptr);

// `table.assign(count, value)` for a table a thread keeps: when it must
// grow, it grows at least twofold, so that the tables settle after a few
// functions instead of growing at each larger one.
template <typename Table, typename T>
void assign_kept(Table& table, size_t count, const T& value) {
  if (count > table.capacity()) table.reserve(std::max(count, 2 * table.capacity()));
  table.assign(count, value);
}

// A table by identifier index whose entries belong to the current fill
// when their stamp is the table's: emptied in constant time, so that a
// per-thread table costs what is written in it.
template <typename T>
struct StampedTable {
  std::vector<uint32_t> stamps{};
  std::vector<T> values{};
  uint32_t stamp = 1;

  void clear(size_t count) {
    if (++stamp == 0) {
      std::fill(stamps.begin(), stamps.end(), 0);
      stamp = 1;
    }
    if (stamps.size() < count) {
      stamps.resize(count, 0);
      values.resize(count);
    }
  }
  void set(uint32_t i, const T& value) {
    if (i >= stamps.size()) [[unlikely]] {
      stamps.resize(size_t(i) + 1, 0);
      values.resize(size_t(i) + 1);
    }
    stamps[i] = stamp;
    values[i] = value;
  }
  const T* find(uint32_t i) const {
    return i < stamps.size() && stamps[i] == stamp ? &values[i] : nullptr;
  }
};

// A set of identifier indexes that is emptied in constant time: an index is
// in the set when its mark equals the current stamp.
struct StampSet {
  std::vector<uint32_t> marks{};
  uint32_t stamp = 1;

  void clear() {
    if (++stamp == 0) {
      std::fill(marks.begin(), marks.end(), 0);
      stamp = 1;
    }
  }
  bool contains(uint32_t i) const { return i < marks.size() && marks[i] == stamp; }
  // Room for indexes below `n` without growing.
  void size_for(size_t n) {
    if (marks.size() < n) marks.resize(n, 0);
  }
  // Whether `i` was new.
  bool insert(uint32_t i) {
    if (i >= marks.size()) [[unlikely]]
      marks.resize(size_t(i) + 1, 0);
    if (marks[i] == stamp) return false;
    marks[i] = stamp;
    return true;
  }
};

// Whether every predecessor a block names is a block of the function whose
// terminal leads to it. Then the blocks every path runs are built without
// fault (`compute_unconditional_blocks`): the walk from the exit reaches
// each block from a successor that the first pass has already given a
// post-dominator. The entry, where the walk of those blocks begins, is
// always among them, so a call there needs them only when this is false.
bool predecessors_agree(const HIRFunction& fn);

// The identifier's name when it has one.
std::optional<std::string_view> identifier_name(const Environment& env, IdentifierId id);

// The part of a function that labels point at: from its start through the
// opening brace of its block body, else its name, else a few characters.
OptSpan function_head_loc(const HIRFunction& fn);

// The name of a hook kind in messages; none for a custom hook.
std::optional<std::string_view> hook_kind_message_name(HookKind kind);

// --- Aliasing effects, as the validations read them. What they know of the
// effect vocabulary is kept here.

// The place an effect is about: the source of an effect between two places,
// else the value it freezes, mutates or renders.
const Place& aliasing_effect_place(const AliasingEffect& effect);

// How a call's effect on an operand is judged when refs may pass through it.
enum class RefEffectUse : uint8_t { DirectRef, RefPassed };
// None for effects that do not hand the operand on. `all` holds every effect
// of the instruction.
std::optional<RefEffectUse> ref_effect_use(const AliasingEffect& effect,
                                           const ArenaVec<AliasingEffect>& all);

// Definite and conditional mutations of the effect's place.
bool is_definite_mutation(const AliasingEffect& effect);
bool is_conditional_mutation(const AliasingEffect& effect);

}  // namespace nuv::vavuv
