// The abstract values of the ref-access validation: what is known about a
// value with respect to refs, the joins and the equality that drive its
// fixpoint, and the per-run map from identifiers to values.
#pragma once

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

enum class RefAccessKind : uint8_t { None, Nullish, NullCheck, Ref, RefValue, Structure };

struct RefFunctionInfo;

// Values are owned trees; a copy copies its boxes.
struct RefAccessType {
  RefAccessKind kind = RefAccessKind::None;
  // NullCheck and Ref always carry one; a RefValue may.
  std::optional<RefId> ref_id{};
  OptSpan loc{};                                // RefValue: where the value was read
  OptSpan ref_loc{};                            // RefValue: where the ref was referenced
  std::unique_ptr<RefAccessType> value{};       // Structure: the refs it holds
  std::unique_ptr<RefFunctionInfo> function{};  // Structure: it is a function
  // Boxes below this value, counted on the deepest path.
  uint32_t depth = 0;

  RefAccessType() = default;
  RefAccessType(const RefAccessType& other);
  RefAccessType& operator=(const RefAccessType& other);
  RefAccessType(RefAccessType&&) noexcept = default;
  RefAccessType& operator=(RefAccessType&&) noexcept = default;
  ~RefAccessType();

  static RefAccessType none() { return {}; }
  static RefAccessType nullish();
  static RefAccessType null_check(RefId id);
  static RefAccessType ref(RefId id);
  static RefAccessType ref_value(std::optional<RefId> id, OptSpan loc = {}, OptSpan ref_loc = {});
  static RefAccessType structure(std::optional<RefAccessType> value,
                                 std::optional<RefFunctionInfo> function);

  bool ref_like() const {
    return kind == RefAccessKind::Ref || kind == RefAccessKind::RefValue ||
           kind == RefAccessKind::Structure;
  }
  bool is(RefAccessKind k) const { return kind == k; }
};

struct RefFunctionInfo {
  OptSpan access_loc{};  // where the body reads a ref
  RefAccessType return_type{};
  bool reads_ref = false;
};

// The value an identifier's type gives: a ref value for "BuiltInRefValue",
// a ref with a fresh identity for "BuiltInUseRefId", else nothing.
RefAccessType ref_type_of_shape(const Environment& env, IdentifierId id);

RefAccessType join_ref_types(const RefAccessType& a, const RefAccessType& b);
// Both ref-like.
RefAccessType join_ref_like(const RefAccessType& a, const RefAccessType& b);
RefAccessType join_ref_type_list(const std::vector<RefAccessType>& values);
// Equality for change detection only: ref ids and ref locations are not
// compared.
bool ref_types_equal(const RefAccessType& a, const RefAccessType& b);
// The innermost held value of nested structures.
RefAccessType unwrap_structure(const RefAccessType& t);

// Entries are kept in flat tables indexed by identifier, since identifier
// ids are dense; `reserve` sizes them once for a function's identifiers and
// they grow for any id past that.
struct RefAccessEnv {
  bool changed = false;
  // Set when a value grew past the depth the analysis follows.
  bool too_deep = false;

  void reserve(size_t identifier_count);
  IdentifierId resolve(IdentifierId id) const {
    const uint32_t i = id.index();
    return i < alias_of_.size() && alias_of_[i] != kNoAlias ? IdentifierId::from_usize(alias_of_[i])
                                                            : id;
  }
  Place lookup_place(const Place& place) const;
  void define_alias(IdentifierId id, const Place& place);
  const RefAccessType* get(IdentifierId id) const {
    const uint32_t k = resolve(id).index();
    return k < has_type_.size() && has_type_[k] ? &types_[k] : nullptr;
  }
  // Whether the identifier has an entry of its own, not through an alias.
  bool has_own_entry(IdentifierId id) const {
    return id.index() < has_type_.size() && has_type_[id.index()];
  }
  // `value` may be an entry of this environment.
  void set(IdentifierId id, const RefAccessType& value);

 private:
  static constexpr uint32_t kNoAlias = UINT32_MAX;
  void grow(size_t size);

  std::vector<RefAccessType> types_{};
  std::vector<uint8_t> has_type_{};
  std::vector<uint32_t> alias_of_{};  // the resolved identifier, or kNoAlias
  std::vector<Place> alias_places_{};
};

// Values nested deeper than this end the analysis without convergence.
inline constexpr uint32_t kMaxRefTypeDepth = 64;

}  // namespace nuv::vavuv
