// Unification of the types that inference produces: a substitution from
// type variables to types, built one equation at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

// "ref", or a name of four or more bytes ending in "Ref" whose first
// character is an ASCII letter, "_" or "$".
bool is_ref_like_name(std::string_view name);

class TypeUnifier {
 public:
  explicit TypeUnifier(Environment& env);
  // The containers' storage goes back to the thread for the next function.
  ~TypeUnifier();
  TypeUnifier(const TypeUnifier&) = delete;
  TypeUnifier& operator=(const TypeUnifier&) = delete;

  // Types that do not fit are left alone; only a phi without operands and
  // an unrepairable cycle are Invariants.
  std::optional<NuvDiagnostic> unify(Type a, Type b);
  // The same as `unify(Type::type_var(v), b)` without copying `b`, which
  // must not be one of the unifier's own types.
  std::optional<NuvDiagnostic> unify_var(TypeId v, const Type& b) {
    // Most equations meet an unbound variable with a variable or a type
    // without parts: `unify_atoms` would follow the variable's substitutions
    // and bind `v` to where they end, when that is no nest.
    const size_t index = v.index();
    if (index < slots_.size() && slots_[index].substitution == kNone) {
      const Type& end = resolved_top(b);
      if (end.form == TypeForm::TypeVar && end.id == v) return std::nullopt;
      if (end.form == TypeForm::Poly) return std::nullopt;
      if (is_atom(end)) {
        bind_atom(v, end);
        return std::nullopt;
      }
    }
    return unify_var_steps(v, b);
  }
  // The same as `unify(a, Type::property(...))` without making the
  // property type.
  std::optional<NuvDiagnostic> unify_property(Type a, const Type& object,
                                              const PropertyLiteral& property_name, bool computed,
                                              std::optional<std::string_view> object_name);
  // The same as `unify(Type::type_var(v), Type::phi(operands))`, making
  // the phi type only when it is kept.
  std::optional<NuvDiagnostic> unify_phi(TypeId v, std::span<const Type> operands);
  // The same as `unify(Type::type_var(callee), Type::function(result, ...))`,
  // making the function type only when it is kept.
  std::optional<NuvDiagnostic> unify_call(TypeId callee, TypeId result,
                                          std::optional<ShapeId> shape_id, bool is_constructor);
  // Whether `resolve(type)` is `type` itself, known without building it.
  bool resolves_to_itself(const Type& type) const {
    switch (type.form) {
      case TypeForm::TypeVar: {
        const size_t index = type.id.index();
        return index >= slots_.size() ||
               (slots_[index].substitution == kNone && slots_[index].resolved == kNone);
      }
      case TypeForm::Function:
      case TypeForm::Phi:
        return false;
      default:
        return true;
    }
  }
  // The type with every known substitution applied.
  Type resolve(const Type& type) const;
  // `type = resolve(type)`; `type` must not be one of the unifier's own.
  void resolve_in_place(Type& type) const {
    // Inline where the resolution is kept already: a memo, a substitution
    // without parts, or one step past a variable.
    if (type.form == TypeForm::TypeVar) {
      const size_t index = type.id.index();
      if (index >= slots_.size()) return;
      const Slot& s = slots_[index];
      if (s.resolved != kNone) {
        type = resolved_[s.resolved];
        return;
      }
      if (s.substitution == kNone) return;
      const Type& bound = substitutions_[s.substitution];
      const Type* end = bound.form == TypeForm::TypeVar ? chain_step(bound)
                        : bound.form != TypeForm::Function && bound.form != TypeForm::Phi
                            ? &bound
                            : nullptr;
      if (end) {
        type = *end;
        return;
      }
    }
    resolve_in_place_walk(type);
  }
  // Ends the unification: no equation may follow, so resolutions no longer
  // change. After it a phi or function nest that several variables are bound
  // to (a load of a phi shares it) is resolved once, and a nest that nothing
  // but its substitution holds takes its resolved parts in place; the
  // resolution is the same, but the substitution no longer names the
  // variables it had.
  void finish() { finished_ = true; }

  bool treat_set_identifiers_as_state_setters() const { return set_identifiers_; }

 private:
  struct Pending {
    Type a;
    Type b;
  };
  // A variable whose substitution names another variable as a leaf (not
  // inside a property): `user` resolves through the leaf. `version` is the
  // user's substitution version the edge was recorded for; a replaced
  // substitution leaves its old edges stale. The uses of one variable are
  // a list threaded through `use_nodes_`, the latest first: both searches
  // over it ask only which variables it reaches, never in what order.
  struct Use {
    TypeId user;
    uint32_t version;
    uint32_t next;
  };
  static constexpr uint32_t kNoUse = UINT32_MAX;
  // What the unifier knows of one variable, indexed by its id: type ids
  // are dense within a function, so flat tables replace hash maps.
  // The types themselves sit in pools in the order they were made, so that
  // a slot is a few numbers and a variable nobody binds costs no type.
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Slot {
    uint32_t version = 0;  // 0: never bound
    uint32_t substitution = kNone;  // in `substitutions_`
    uint32_t resolved = kNone;      // in `resolved_`
    uint32_t first_use = kNoUse;
  };
  // Four words, so that the table is indexed and sized with shifts.
  static_assert(sizeof(Slot) == 16);
  // A type of `resolve` whose parts are being resolved; the parts done so
  // far are `resolve_done_` from `done_begin` on.
  struct ResolveFrame {
    const Type* start;  // the part as its parent holds it
    const Type* type;   // `start` after its substitutions
    size_t next = 0;
    size_t vars_begin = 0;  // the variables followed to `type`, in `resolve_vars_`
    size_t done_begin = 0;
  };
  // A resolved part, and whether it is `start` itself unchanged, so that a
  // nest none of whose parts changed is shared instead of built again.
  struct ResolvedPart {
    Type type;
    bool same;
  };
  std::optional<NuvDiagnostic> unify_var_steps(TypeId v, const Type& b);
  std::optional<NuvDiagnostic> drain(std::vector<Pending>& work);
  // A type without parts and no property: a variable or a leaf type.
  static bool is_atom(const Type& t) {
    return t.form != TypeForm::Function && t.form != TypeForm::Phi && t.form != TypeForm::Property;
  }
  // `unify(*x, *y)` for two atoms.
  std::optional<NuvDiagnostic> unify_atoms(const Type* x, const Type* y);
  std::optional<NuvDiagnostic> unify_one(const Type& a, const Type& b,
                                         std::vector<Pending>& work);
  // The equations of `a` and a property of `object_type`.
  void property_equation(const Type& a, const Type& object_type,
                         const PropertyLiteral& property_name, bool computed,
                         std::optional<std::string_view> object_name, std::vector<Pending>& work);
  std::optional<NuvDiagnostic> bind_variable(const Type& v, const Type& t,
                                             std::vector<Pending>& work);
  // Binds the unbound `v` to `t`, which is no bound variable, through the
  // occurs check and its repair.
  std::optional<NuvDiagnostic> bind_unbound(const Type& v, const Type& t);
  // The type a phi of `operands` gives an unbound variable instead of
  // itself, if its operands agree.
  std::optional<Type> phi_candidate(std::span<const Type> operands) const;
  bool occurs_in(TypeId v, const Type& t);
  // `t` without `v`, if that is a type: `v` is dropped from phis and the
  // rest resolved; a function returning `v` has none.
  std::optional<Type> try_resolve(TypeId v, const Type& t, uint32_t depth);
  // `t` is the variable `v`, written or through substitutions.
  bool is_variable(const Type& t, TypeId v) const;
  const Type* substitution(const Type& t) const {
    if (t.form != TypeForm::TypeVar) return nullptr;
    const size_t index = t.id.index();
    if (index >= slots_.size()) return nullptr;
    const uint32_t at = slots_[index].substitution;
    return at == kNone ? nullptr : &substitutions_[at];
  }
  // The end of the chain of bound variables from `t`: the outermost form,
  // shape id and flags of `resolve(t)`, found without the memo. Substitutions
  // never form a cycle (the occurs check); the bound is a guard against a
  // broken table.
  const Type& resolved_top(const Type& t) const {
    const Type* at = &t;
    for (size_t steps = 0; steps <= substitutions_.size(); ++steps) {
      const Type* s = substitution(*at);
      if (!s) break;
      at = s;
    }
    return *at;
  }
  // Records `type` as the substitution of `id`: its leaf variables learn
  // their new user, and every resolution that went through `id` is dropped.
  void set_substitution(TypeId id, const Type& type);
  // `set_substitution` for a variable or a type without parts, which has at
  // most one leaf.
  void bind_atom(TypeId id, const Type& atom);
  // Drops every kept resolution that went through `id`, and those built on
  // a dropped one.
  void drop_resolutions(TypeId id);
  // Lists `id`, bound at `version`, among the users of `leaf`.
  void note_use(TypeId leaf, TypeId id, uint32_t version);
  // Makes `type` the substitution of `id`, whose kept resolutions go stale.
  void store_substitution(TypeId id, const Type& type);
  // Grows the table to hold `id`.
  Slot& slot(TypeId id) {
    const size_t index = id.index();
    if (index >= slots_.size()) [[unlikely]] grow(index);
    return slots_[index];
  }
  void grow(size_t index);
  bool valid(const Use& use) const {
    const size_t index = use.user.index();
    return index < slots_.size() && slots_[index].version == use.version;
  }
  // `resolve_in_place` past its inline cases: a longer chain or a nest.
  void resolve_in_place_walk(Type& type) const;
  // The resolution of `t` when it needs no walk: `t` itself (`same`), its
  // memo, its substitution or the step after it; null otherwise.
  const Type* known_resolution(const Type& t, bool& same) const;
  // The resolution of `w`, a variable some substitution names, when it is
  // one step away at most: its memo, `w` itself unbound, or the type
  // without parts it is bound to; null otherwise. No memo is made: a chain
  // this short costs less to follow again than to record.
  const Type* chain_step(const Type& w) const {
    const size_t index = w.id.index();
    if (index >= slots_.size()) return &w;
    const Slot& s = slots_[index];
    if (s.resolved != kNone) return &resolved_[s.resolved];
    if (s.substitution == kNone) return &w;
    const Type& next = substitutions_[s.substitution];
    const bool simple = next.form != TypeForm::TypeVar && next.form != TypeForm::Function &&
                        next.form != TypeForm::Phi;
    return simple ? &next : nullptr;
  }
  Type resolve_bound_nest(TypeId id, const Type& bound) const;
  // Where the substitutions from `t` lead: the first type that is no bound
  // variable, or a variable resolved before (`resolved` its memo entry, else
  // kNone); each bound variable passed on the way is pushed on
  // `resolve_vars_`.
  struct ChainEnd {
    const Type* type;
    uint32_t resolved;
  };
  ChainEnd follow_chain(const Type* t) const;
  // The kept resolution of a chain whose end has no parts or was resolved
  // before; null when the end is a nest yet to resolve.
  const Type* resolve_chain(const Type& type) const;
  Type resolve_nest(const Type& type) const;
  uint32_t& mark(std::vector<uint32_t>& marks, TypeId id) {
    const size_t index = id.index();
    if (index >= marks.size()) [[unlikely]] grow_marks(marks, index);
    return marks[index];
  }
  static void grow_marks(std::vector<uint32_t>& marks, size_t index);

  // The custom hook type is made on first use: most functions never ask.
  Environment& env_;
  // Each thread keeps the containers below for the next unifier, so that
  // the functions of a call (and of the calls after it) do not grow their
  // tables and lists from nothing; storage past `kKeptCapacity` entries is
  // freed instead, so one huge function does not pin its memory.
  static constexpr size_t kKeptCapacity = size_t{1} << 14;
  struct Storage;
  Kept<Storage, kKeptCapacity> storage_;
  // `resolve` (const) records its resolutions in some of them.
  std::vector<Slot>& slots_;
  std::vector<Type>& substitutions_;
  // Resolutions of bound variables, kept across unifications: a resolution
  // changes only when a variable it reaches is bound, which drops it and
  // the resolutions built on it through the uses, so that each nest of
  // phis and functions is built once, not at every equation that names it.
  std::vector<Type>& resolved_;
  std::vector<Use>& use_nodes_;
  // Per-variable marks of the occurs check's two searches, stamped with
  // the search's number instead of cleared. They stay filled from one
  // unifier to the next, with the number they were stamped up to, so that
  // the next unifier's searches all count above it.
  std::vector<uint32_t>& forward_marks_;
  std::vector<uint32_t>& backward_marks_;
  uint32_t& search_;
  // Work lists kept across calls so that each equation, search and
  // resolution reuses their storage instead of allocating its own.
  std::vector<Pending>& work_;
  std::vector<const Type*>& forward_;
  std::vector<TypeId>& backward_;
  std::vector<TypeId>& dropped_;
  std::vector<const Type*>& leaves_;
  std::vector<TypeId>& resolve_vars_;
  std::vector<ResolveFrame>& resolve_stack_;
  std::vector<ResolvedPart>& resolve_done_;
  // Once finished: the resolved parts of each substitution nest rebuilt so
  // far, by the address of the nest's part list or return type.
  FastHashMap<const void*, Type>& rebuilt_;
  // The operands of a phi being built, before they move into its block.
  std::vector<Type>& phi_operands_;
  bool ref_like_refs_ = false;
  bool set_identifiers_ = false;
  bool finished_ = false;
};

// Writes the resolved type of each entry of the environment's type table
// whose id is marked (nonzero) in `marks`: the types of the places of a
// function and its nested functions. It finishes the unifier.
void apply_type_substitution(std::span<const uint8_t> marks, Environment& env,
                             TypeUnifier& unifier);

}  // namespace nuv::vavuv
