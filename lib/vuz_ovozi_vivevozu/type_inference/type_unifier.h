// Unification of the types that inference produces: a substitution from
// type variables to types, built one equation at a time.
#pragma once

#include <optional>
#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// "ref", or a name of four or more bytes ending in "Ref" whose first
// character is an ASCII letter, "_" or "$".
bool is_ref_like_name(std::string_view name);

class TypeUnifier {
 public:
  explicit TypeUnifier(Environment& env);

  // Types that do not fit are left alone; only a phi without operands and
  // an unrepairable cycle are Invariants.
  std::optional<NuvDiagnostic> unify(Type a, Type b);
  // The type with every known substitution applied.
  Type resolve(const Type& type) const { return resolve(type, nullptr); }
  // The same, reusing and recording the resolutions of variables in `memo`;
  // valid while no substitution changes.
  using ResolveMemo = FastHashMap<TypeId, Type>;
  Type resolve(const Type& type, ResolveMemo* memo) const;

  bool treat_set_identifiers_as_state_setters() const { return set_identifiers_; }

 private:
  struct Pending {
    Type a;
    Type b;
  };
  std::optional<NuvDiagnostic> unify_one(Type a, Type b, std::vector<Pending>& work);
  std::optional<NuvDiagnostic> bind_variable(const Type& v, const Type& t,
                                             std::vector<Pending>& work);
  bool occurs_in(TypeId v, const Type& t) const;
  std::optional<Type> try_resolve(TypeId v, const Type& t, uint32_t depth);
  const Type* substitution(const Type& t) const;

  Environment& env_;
  Type custom_hook_type_;
  FastHashMap<TypeId, Type> substitutions_;
  bool ref_like_refs_ = false;
  bool set_identifiers_ = false;
};

// Writes the resolved type of every place of `fn` and its nested functions
// into the environment's type table.
void apply_type_substitution(HIRFunction& fn, Environment& env, const TypeUnifier& unifier);

}  // namespace nuv::vavuv
