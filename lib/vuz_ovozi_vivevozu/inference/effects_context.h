// What one run of the aliasing-effects inference keeps between blocks and
// iterations: facts gathered before the fixpoint and the caches that make a
// second visit of a block reproduce the same value ids, identifiers and
// effects. Also the small helpers every step of the run shares.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/inference/aliasing_effects.h"

namespace nuv::vavuv {

// The effects of a nested function over placeholder identifiers, to be
// instantiated for each call of it.
struct FunctionAliasingSignature {
  IdentifierId receiver{};
  IdentifierId returns{};
  std::vector<IdentifierId> params{};
  std::optional<IdentifierId> rest{};
  std::vector<Place> temporaries{};
  std::vector<AliasingEffect> effects{};
};

// The content of an effect that names the value the effect creates: a tag
// (the effect's kind, or one of the two `Assign` keys), two small fields and
// up to five identifier indices; unused fields stay zero.
struct EffectValueKey {
  uint8_t tag = 0;
  uint8_t a = 0;
  uint8_t b = 0;
  std::array<uint32_t, 5> ids{};
  friend bool operator==(const EffectValueKey&, const EffectValueKey&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const EffectValueKey& k) {
    return H::combine(std::move(h), k.tag, k.a, k.b, k.ids[0], k.ids[1], k.ids[2], k.ids[3],
                      k.ids[4]);
  }
};

// The key's fields packed into three words and mixed: one multiply each
// instead of a combine per field.
struct EffectValueKeyHash {
  size_t operator()(const EffectValueKey& k) const {
    const uint64_t head = uint64_t(k.tag) | (uint64_t(k.a) << 8) | (uint64_t(k.b) << 16) |
                          (uint64_t(k.ids[0]) << 32);
    const uint64_t middle = uint64_t(k.ids[1]) | (uint64_t(k.ids[2]) << 32);
    const uint64_t tail = uint64_t(k.ids[3]) | (uint64_t(k.ids[4]) << 32);
    return size_t(fast_mix(head ^ fast_mix(middle ^ fast_mix(tail))));
  }
};

// The same content when at most two identifiers take part (a `Create`, an
// `Assign` key, a `CreateDerived`): the tag and small fields in one word,
// the two identifier indices in the other.
struct ShortEffectValueKey {
  uint64_t head = 0;
  uint64_t ids = 0;
  friend bool operator==(const ShortEffectValueKey&, const ShortEffectValueKey&) = default;
};
struct ShortEffectValueKeyHash {
  size_t operator()(const ShortEffectValueKey& k) const {
    return size_t(fast_mix(k.head ^ fast_mix(k.ids)));
  }
};

// Where an instruction's candidate effects lie in `EffectsContext::candidates`.
struct CandidateRange {
  static constexpr uint32_t kAbsent = UINT32_MAX;
  uint32_t begin = kAbsent;
  uint32_t end = kAbsent;
};

// The identifiers an effect of the current instruction has given a value.
// An instruction initializes a handful: they are searched in a short list,
// and only a long destructuring moves them into a hash set.
class InitializedSet {
 public:
  // Whether it was new.
  bool insert(uint32_t id) {
    if (contains(id)) return false;
    if (!large_.empty()) {
      large_.insert(id);
    } else if (count_ < kSmall) {
      small_[count_++] = id;
    } else {
      large_.insert(small_.begin(), small_.end());
      large_.insert(id);
    }
    return true;
  }
  bool contains(uint32_t id) const {
    if (!large_.empty()) return large_.contains(id);
    for (size_t i = 0; i < count_; ++i) {
      if (small_[i] == id) return true;
    }
    return false;
  }
  void clear() {
    count_ = 0;
    if (!large_.empty()) large_.clear();
  }

 private:
  static constexpr size_t kSmall = 16;
  // A plain array and count: cleared and filled for every instruction.
  std::array<uint32_t, kSmall> small_{};
  size_t count_ = 0;
  absl::flat_hash_set<uint32_t> large_;
};

struct EffectsContext {
  bool is_function_expression = false;
  // The run's values are numbered from 1 by the run itself. The numbers
  // place a value in its state's chunks, which decide the joins' costs and
  // so which side is folded into the other and when the join budget runs
  // out: drawn from a counter shared by the process, they would make a
  // function's result depend on what was compiled before it, or beside it
  // on another thread.
  ValueId next_value_id = 1;
  ValueId take_value_id() { return next_value_id++; }
  // Declaration -> its first read after a hoisted context declaration.
  absl::flat_hash_map<uint32_t, std::optional<Place>> hoisted_context_declarations{};
  // Object-rest variables taken from frozen inputs that nothing mutates.
  absl::flat_hash_set<uint32_t> non_mutated_destructure_spreads{};
  // An effect's content -> the value it creates: most contents fit the
  // short key; the others keep the whole one. Short contents are chained
  // by their slot (the identifier the effect gives a value) in a table by
  // identifier index while the slot lies below `short_value_slots`, as
  // nearly all do; the rest go to the hash map.
  struct ShortValue {
    ShortEffectValueKey key{};
    ValueId id = 0;
    uint32_t next = UINT32_MAX;
  };
  size_t short_value_slots = 0;
  uint32_t short_value_epoch = 0;  // a slot's chain is valid where its stamp is this
  std::vector<uint32_t> short_value_stamp{};
  std::vector<uint32_t> short_value_head{};
  std::vector<ShortValue> short_values{};
  absl::flat_hash_map<ShortEffectValueKey, ValueId, ShortEffectValueKeyHash> short_value_cache{};
  absl::flat_hash_map<EffectValueKey, ValueId, EffectValueKeyHash> effect_value_cache{};
  // Starts the run's table of short contents over `slots` identifiers.
  void begin_short_values(size_t slots) {
    short_values.clear();
    if (++short_value_epoch == 0) {  // wrapped: every stamp is stale again
      std::fill(short_value_stamp.begin(), short_value_stamp.end(), 0);
      short_value_epoch = 1;
    }
    if (short_value_stamp.size() < slots) {
      short_value_stamp.resize(slots, 0);
      short_value_head.resize(slots, UINT32_MAX);
    }
    short_value_slots = slots;
  }
  // The same for closures, whose content includes their list of captures:
  // (nested function, identifier made) -> the last entry made for them,
  // each entry chained to the one before it. The captures of entry e are
  // `closure_captures[e.begin, e.begin + e.count)`.
  struct ClosureValue {
    uint32_t begin = 0;
    uint32_t count = 0;
    uint32_t previous = UINT32_MAX;
    ValueId id = 0;
  };
  absl::flat_hash_map<uint64_t, uint32_t> closure_value_heads{};
  std::vector<ClosureValue> closure_values{};
  std::vector<uint32_t> closure_captures{};
  // Function values -> the nested function they were created from.
  absl::flat_hash_map<ValueId, FunctionId> function_values{};
  absl::flat_hash_map<uint32_t, FunctionAliasingSignature> function_signature_cache{};
  // (identifier of a call's result, temporary name) -> the temporary's place.
  absl::flat_hash_map<std::pair<uint32_t, std::string>, Place> config_temporaries{};
  // Instruction id index -> its candidate effects, computed once per run
  // and kept together in `candidates`. Kept only when some instruction
  // may be visited twice (a loop, or an id met twice); otherwise each
  // instruction's effects are made in `candidates` just for its visit.
  bool keep_candidates = true;
  std::vector<CandidateRange> candidate_ranges{};
  std::vector<AliasingEffect> candidates{};
  // Handler block -> the catch binding of its try.
  absl::flat_hash_map<uint32_t, Place> catch_handler_bindings{};
  // Scratch of the block step, kept for the next instruction.
  std::vector<AliasingEffect> output{};
  // Emptied lists of the effects calls resolve into, kept for the next
  // calls: a call resolved inside another takes a list of its own.
  std::vector<std::vector<AliasingEffect>> spare_lists{};
  std::vector<AliasingEffect> take_list() {
    if (spare_lists.empty()) return {};
    std::vector<AliasingEffect> list = std::move(spare_lists.back());
    spare_lists.pop_back();
    return list;
  }
  void give_list(std::vector<AliasingEffect>&& list) {
    list.clear();
    spare_lists.push_back(std::move(list));
  }
  InitializedSet initialized{};
  // Scratch of the driver, by position in block order (`position` by
  // block id index), kept for the next run.
  std::vector<BlockId> order{};
  std::vector<BasicBlock*> block_at{};
  std::vector<uint32_t> position{};
  std::vector<uint32_t> successor_begin{};  // where each block's successors start
  std::vector<uint32_t> successor_at{};     // the successors' positions
  std::vector<uint32_t> queued_at{};  // the slot of the block's queued state
  std::vector<std::optional<EffectsState>> queued_states{};  // not by position: reused slots
  std::vector<uint32_t> free_slots{};
  std::vector<std::optional<EffectsState>> states_by_block{};
  std::vector<uint32_t> visits{};
  std::vector<uint32_t> pending{};
  // The store of the lists of the run's value sets: emptied when the run
  // hands its scratch back, once no state holds it.
  ValueListsRef lists{};
  // The ids the joins of the run have copied between value sets and the
  // entries the joins of states have looked at: what bounds the run.
  uint64_t join_work = 0;

  // Empties every fact and cache for the next run, keeping the storage.
  void reset(bool function_expression);
};

// --- Effect records

// Inline: every step builds several of them.
inline AliasingEffect effect_on(AliasingEffectKind kind, const Place& value) {
  AliasingEffect e;
  e.kind = kind;
  e.value = value;
  return e;
}
inline AliasingEffect effect_between(AliasingEffectKind kind, const Place& from,
                                     const Place& into) {
  AliasingEffect e;
  e.kind = kind;
  e.from = from;
  e.into = into;
  return e;
}
inline AliasingEffect freeze_effect(const Place& value, FreezeReason reason) {
  AliasingEffect e = effect_on(AliasingEffectKind::Freeze, value);
  e.reason = reason;
  return e;
}
inline AliasingEffect mutate_effect(const Place& value, bool assigns_current = false) {
  AliasingEffect e = effect_on(AliasingEffectKind::Mutate, value);
  e.assigns_current = assigns_current;
  return e;
}
inline AliasingEffect create_effect(const Place& into, MutabilityKind kind, FreezeReason reason) {
  AliasingEffect e;
  e.kind = AliasingEffectKind::Create;
  e.into = into;
  e.value_kind = kind;
  e.reason = reason;
  return e;
}
AliasingEffect error_effect(AliasingEffectKind kind, const Place& value, ErrorId error);

// --- Type tests on a place's identifier

const Type& place_type(const Environment& env, const Place& place);
bool is_primitive_type(const Type& type);
// An object type of shape "BuiltInArray", "BuiltInSet" or "BuiltInMap".
bool is_collection_type(const Type& type);
// An object type of shape "BuiltInUseRefId" or "BuiltInRefValue".
bool is_ref_type(const Type& type);
// A function type returning JSX, or a phi of which one operand is JSX.
bool returns_jsx(const Type& type);

// Registers the diagnostic with the environment under the identifier and
// answers its handle.
ErrorId intern_record(Environment& env, IdentifierId identifier, NuvDiagnostic diagnostic);

// The text in backquotes.
std::string backquoted(std::string_view text);
// The name of a source variable in backquotes, or none for a temporary.
std::optional<std::string> backquoted_name(const Environment& env, IdentifierId identifier);

}  // namespace nuv::vavuv
