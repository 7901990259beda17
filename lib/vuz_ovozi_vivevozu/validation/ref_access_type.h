// The abstract values of the ref-access validation: what is known about a
// value with respect to refs, the joins and the equality that drive its
// fixpoint, the boxes values point into, and the per-run map from
// identifiers to values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Identities of refs. They come from a process-wide 64-bit counter, which
// cannot wrap in the life of a process.
using RefId = uint64_t;
RefId fresh_ref_id();
// How many identities this thread has drawn so far.
uint64_t ref_ids_drawn_on_this_thread();

enum class RefAccessKind : uint8_t { None, Nullish, NullCheck, Ref, RefValue, Structure };

struct RefFunctionInfo;
class RefBoxes;

// Values are trees whose boxes are never changed once built: a copy shares
// them, so copying a value never allocates. The boxes live in a `RefBoxes`
// and last until it is cleared.
// The fields are ordered so that the kind and the depth fill the padding
// after the spans: a value is 64 bytes, copied at every store and join.
struct RefAccessType {
  // NullCheck and Ref always carry one; a RefValue may.
  std::optional<RefId> ref_id{};
  OptSpan loc{};                                      // RefValue: where the value was read
  OptSpan ref_loc{};                                  // RefValue: where the ref was referenced
  // Boxes below this value, counted on the deepest path.
  uint32_t depth = 0;
  RefAccessKind kind = RefAccessKind::None;
  const RefAccessType* value = nullptr;               // Structure: the refs it holds
  const RefFunctionInfo* function = nullptr;          // Structure: it is a function

  static RefAccessType none() { return {}; }
  static RefAccessType nullish();
  static RefAccessType null_check(RefId id);
  static RefAccessType ref(RefId id);
  static RefAccessType ref_value(std::optional<RefId> id, OptSpan loc = {}, OptSpan ref_loc = {});
  static RefAccessType structure(RefBoxes& boxes, std::optional<RefAccessType> value,
                                 std::optional<RefFunctionInfo> function);

  bool ref_like() const {
    return kind == RefAccessKind::Ref || kind == RefAccessKind::RefValue ||
           kind == RefAccessKind::Structure;
  }
  bool is(RefAccessKind k) const { return kind == k; }
};
static_assert(sizeof(RefAccessType) <= 64);

struct RefFunctionInfo {
  OptSpan access_loc{};  // where the body reads a ref
  RefAccessType return_type{};
  bool reads_ref = false;
};

// The boxes of the values of one run. Values point into them, so they are
// given back all at once: `clear` ends every value boxed so far and keeps
// the storage for the next run.
class RefBoxes {
 public:
  const RefAccessType* value(const RefAccessType& t) { return values_.add(t); }
  const RefFunctionInfo* function(const RefFunctionInfo& f) { return functions_.add(f); }
  void clear() {
    values_.used = 0;
    functions_.used = 0;
  }
  // Boxes held, in use or kept.
  size_t capacity() const { return values_.capacity() + functions_.capacity(); }

 private:
  // Chunks never move, so a box stays where it was made.
  template <typename T>
  struct Pool {
    static constexpr size_t kChunk = 64;
    std::vector<std::unique_ptr<T[]>> chunks{};
    size_t used = 0;

    const T* add(const T& t) {
      if (used == chunks.size() * kChunk) chunks.push_back(std::make_unique<T[]>(kChunk));
      T* box = &chunks[used / kChunk][used % kChunk];
      *box = t;
      ++used;
      return box;
    }
    size_t capacity() const { return chunks.size() * kChunk; }
  };
  Pool<RefAccessType> values_{};
  Pool<RefFunctionInfo> functions_{};
};

// The value an identifier's type gives: a ref value for "BuiltInRefValue",
// a ref with a fresh identity for "BuiltInUseRefId", else nothing.
RefAccessType ref_type_of_shape(const Environment& env, IdentifierId id);

// A join that builds a structure boxes it in `boxes`.
RefAccessType join_ref_types(RefBoxes& boxes, const RefAccessType& a, const RefAccessType& b);
// Both ref-like.
RefAccessType join_ref_like(RefBoxes& boxes, const RefAccessType& a, const RefAccessType& b);
RefAccessType join_ref_type_list(RefBoxes& boxes, const std::vector<RefAccessType>& values);
// Equality for change detection only: ref ids and ref locations are not
// compared.
bool ref_types_equal(const RefAccessType& a, const RefAccessType& b);
// The innermost held value of nested structures.
RefAccessType unwrap_structure(const RefAccessType& t);

// Identifier ids are dense: each identifier has a slot in flat tables, and
// the entries themselves are kept side by side in the order they were made.
// `reserve` sizes the tables once for a function's identifiers; they grow
// for any id past that.
struct RefAccessEnv {
  bool changed = false;
  // Set when a value grew past the depth the analysis follows.
  bool too_deep = false;
  // The boxes of every value of the run; `reset` clears them with the
  // entries.
  RefBoxes boxes{};

  void reserve(size_t identifier_count);
  // Empties the environment for a new run over `identifier_count`
  // identifiers, keeping the storage of the last run.
  void reset(size_t identifier_count);
  // The lookups below run for every operand of every round: kept in line.
  [[gnu::always_inline]] IdentifierId resolve(IdentifierId id) const {
    const uint32_t i = id.index();
    return i < alias_of_.size() && alias_of_[i] != kNone ? IdentifierId::from_usize(alias_of_[i])
                                                         : id;
  }
  // `id` reads and writes the entry of `to` from now on.
  void define_alias(IdentifierId id, IdentifierId to) {
    const uint32_t i = id.index();
    if (i >= slots_.size()) grow(size_t(i) + 1);
    alias_of_[i] = to.index();
  }
  [[gnu::always_inline]] const RefAccessType* get(IdentifierId id) const {
    const uint32_t key = resolve(id).index();
    if (key < read_marks_.size()) [[likely]] {
      read_marks_[key] = clock_;
    } else {
      // Nowhere to mark it: every open watch counts as stale.
      stale_watches_ = watch_starts_.size();
    }
    const uint32_t slot = slot_of(key);
    return slot != kNone ? &entries_[slot].type : nullptr;
  }
  // Whether the identifier has an entry of its own, not through an alias.
  bool has_own_entry(IdentifierId id) const { return slot_of(id.index()) != kNone; }
  // `value` may be an entry of this environment.
  [[gnu::always_inline]] void set(IdentifierId id, const RefAccessType& value) {
    // None joined into an entry leaves it as it is.
    if (value.is(RefAccessKind::None) && slot_of(resolve(id).index()) != kNone) return;
    set_entry(id, value);
  }

  // Watches over stretches of the analysis, nested like the stretches:
  // whether some entry's value changed after the stretch had read it
  // (through `get`, an absent entry included). Without such a change, every
  // read of the stretch saw the value its entry holds at its end. Making an
  // entry that holds None is no change: it reads like an absent one.
  // `begin_watch` is false when no more watches can be told apart; then
  // none is begun.
  bool begin_watch();
  // Ends the innermost watch: whether an entry changed after it read it.
  bool end_watch();

  // Stores that left an entry different in any part (ref ids and locations
  // included), or created one, are counted; each entry keeps the count at
  // its last such store.
  uint64_t modifications() const { return modifications_; }
  uint64_t modified_at(uint32_t key) const {
    const uint32_t slot = slot_of(key);
    return slot != kNone ? entries_[slot].modified_at : 0;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Entry {
    RefAccessType type{};
    uint64_t modified_at = 0;
  };

  [[gnu::always_inline]] uint32_t slot_of(uint32_t key) const {
    return key < slots_.size() ? slots_[key] : kNone;
  }
  void set_entry(IdentifierId id, const RefAccessType& value);
  void grow(size_t size);
  void modified(Entry& entry) { entry.modified_at = ++modifications_; }
  // The value of the entry at `key` changes: every open watch that began
  // before its last read saw it stale.
  void changing(uint32_t key) {
    if (watch_starts_.size() <= stale_watches_) return;
    const uint32_t read = key < read_marks_.size() ? read_marks_[key] : 0;
    if (read < watch_starts_[stale_watches_]) return;
    // The clocks the watches began at rise from the outermost inward:
    // those begun by the last read are the ones that read the entry.
    const size_t stale = size_t(
        std::upper_bound(watch_starts_.begin(), watch_starts_.end(), read) - watch_starts_.begin());
    stale_watches_ = std::max(stale_watches_, stale);
  }

  std::vector<uint32_t> slots_{};  // per identifier: its entry, or kNone
  std::vector<Entry> entries_{};
  uint64_t modifications_ = 0;
  std::vector<uint32_t> alias_of_{};  // per identifier: the resolved identifier, or kNone
  // Per identifier: the clock at its last read. The clock counts the
  // watches begun, so a watch read an entry when the mark is at least the
  // clock it began at. Reads mark them from const lookups, hence mutable.
  mutable std::vector<uint32_t> read_marks_{};
  uint32_t clock_ = 0;
  std::vector<uint32_t> watch_starts_{};  // of the open watches, outermost first
  mutable size_t stale_watches_ = 0;      // the outermost ones that saw a change
};

// Values nested deeper than this end the analysis without convergence.
inline constexpr uint32_t kMaxRefTypeDepth = 64;

}  // namespace nuv::vavuv
