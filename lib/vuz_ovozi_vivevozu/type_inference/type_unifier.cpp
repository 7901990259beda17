#include "vuz_ovozi_vivevozu/type_inference/type_unifier.h"

#include <algorithm>
#include <cstddef>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/environment/globals.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_shape(const Type& type, std::string_view shape) {
  return type.form == TypeForm::Object && type.shape_id && *type.shape_id == shape;
}

// A number key as the text a shape lists it under.
std::string number_text(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Try-resolve nests with the type; past this depth the repair gives up and
// the cycle is reported instead of overflowing the stack.
constexpr uint32_t kTryResolveDepth = 4096;

// Calls `f` with every variable that is a leaf of `type`: reached through
// function returns and phi operands, not inside a property (neither
// resolution nor the occurs check looks there), and not through
// substitutions. `stack` is scratch storage.
template <typename F>
void for_each_leaf(const Type& type, std::vector<const Type*>& stack, F&& f) {
  if (type.form == TypeForm::TypeVar) {
    f(type.id);
    return;
  }
  if (type.form != TypeForm::Function && type.form != TypeForm::Phi) return;
  stack.clear();
  stack.push_back(&type);
  while (!stack.empty()) {
    const Type* t = stack.back();
    stack.pop_back();
    switch (t->form) {
      case TypeForm::TypeVar:
        f(t->id);
        break;
      case TypeForm::Function:
        stack.push_back(&t->return_type());
        break;
      case TypeForm::Phi:
        for (const Type& operand : t->operands()) stack.push_back(&operand);
        break;
      default:
        break;
    }
  }
}

}  // namespace

bool is_ref_like_name(std::string_view name) {
  if (name == "ref") return true;
  if (name.size() < 4 || !name.ends_with("Ref")) return false;
  const char first = name.front();
  return is_ascii_letter(first) || first == '_' || first == '$';
}

struct TypeUnifier::Storage {
  std::vector<Slot> slots;
  std::vector<Type> substitutions;
  std::vector<Type> resolved;
  std::vector<Use> use_nodes;
  std::vector<uint32_t> forward_marks;
  std::vector<uint32_t> backward_marks;
  uint32_t search = 0;
  std::vector<Pending> work;
  std::vector<const Type*> forward;
  std::vector<TypeId> backward;
  std::vector<TypeId> dropped;
  std::vector<const Type*> leaves;
  std::vector<TypeId> resolve_vars;
  std::vector<ResolveFrame> resolve_stack;
  std::vector<ResolvedPart> resolve_done;
  FastHashMap<const void*, Type> rebuilt;
  std::vector<Type> phi_operands;

  size_t kept_size() const {
    return std::max({slots.capacity(), substitutions.capacity(), resolved.capacity(),
                     use_nodes.capacity(), forward_marks.capacity(), backward_marks.capacity(),
                     work.capacity(), forward.capacity(), backward.capacity(),
                     dropped.capacity(), leaves.capacity(), resolve_vars.capacity(),
                     resolve_stack.capacity(), resolve_done.capacity(), rebuilt.capacity(),
                     phi_operands.capacity()});
  }
  // Everything but the marks, which keep their stamps.
  void clear() {
    slots.clear();
    substitutions.clear();
    resolved.clear();
    use_nodes.clear();
    work.clear();
    forward.clear();
    backward.clear();
    dropped.clear();
    leaves.clear();
    resolve_vars.clear();
    resolve_stack.clear();
    resolve_done.clear();
    rebuilt.clear();
    phi_operands.clear();
  }
};

TypeUnifier::TypeUnifier(Environment& env)
    : env_(env),
      slots_(storage_->slots),
      substitutions_(storage_->substitutions),
      resolved_(storage_->resolved),
      use_nodes_(storage_->use_nodes),
      forward_marks_(storage_->forward_marks),
      backward_marks_(storage_->backward_marks),
      search_(storage_->search),
      work_(storage_->work),
      forward_(storage_->forward),
      backward_(storage_->backward),
      dropped_(storage_->dropped),
      leaves_(storage_->leaves),
      resolve_vars_(storage_->resolve_vars),
      resolve_stack_(storage_->resolve_stack),
      resolve_done_(storage_->resolve_done),
      rebuilt_(storage_->rebuilt),
      phi_operands_(storage_->phi_operands),
      ref_like_refs_(env.config.enable_treat_ref_like_identifiers_as_refs),
      set_identifiers_(env.config.enable_treat_set_identifiers_as_state_setters) {
  storage_->clear();
  // The equations add a few variables of their own; `slot` grows the
  // table for them.
  slots_.resize(env.tables.types.size());
}

// Kept lists hold no types past the unifier.
TypeUnifier::~TypeUnifier() { storage_->clear(); }

void TypeUnifier::grow(size_t index) {
  // The table starts with a slot per type of the function; the equations
  // add a variable per call and property store, a fraction of that, so
  // doubling would mostly fill slots nobody uses.
  slots_.resize(std::max(index + 1, slots_.size() + slots_.size() / 8 + 64));
}

void TypeUnifier::grow_marks(std::vector<uint32_t>& marks, size_t index) {
  marks.resize(std::max(index + 1, 2 * marks.size()), 0);
}

// Both below run at every binding: inline into the two binders.
[[gnu::always_inline]] inline void TypeUnifier::note_use(TypeId leaf, TypeId id,
                                                         uint32_t version) {
  Slot& used = slot(leaf);
  const uint32_t node = uint32_t(use_nodes_.size());
  use_nodes_.push_back({id, version, used.first_use});
  used.first_use = node;
}

[[gnu::always_inline]] inline void TypeUnifier::store_substitution(TypeId id, const Type& type) {
  // A replaced substitution keeps its place in the pool; replacing is
  // rare (the occurs check's repair).
  Slot& bound = slots_[id.index()];
  bound.substitution = uint32_t(substitutions_.size());
  // `type` may be one of the pool's own entries, which the push copies
  // before it moves the pool.
  substitutions_.push_back(type);
  // Every kept resolution that went through `id` is stale now; those built
  // on a stale one are too. A variable no other substitution names has no
  // resolutions built on it.
  bound.resolved = kNone;
  if (bound.first_use != kNoUse) [[unlikely]] drop_resolutions(id);
}

void TypeUnifier::set_substitution(TypeId id, const Type& type) {
  const uint32_t version = ++slot(id).version;
  for_each_leaf(type, leaves_, [&](TypeId leaf) { note_use(leaf, id, version); });
  store_substitution(id, type);
}

void TypeUnifier::bind_atom(TypeId id, const Type& atom) {
  const uint32_t version = ++slot(id).version;
  if (atom.form == TypeForm::TypeVar) note_use(atom.id, id, version);
  store_substitution(id, atom);
}

void TypeUnifier::drop_resolutions(TypeId id) {
  std::vector<TypeId>& dropped = dropped_;
  dropped.clear();
  dropped.push_back(id);
  while (!dropped.empty()) {
    const TypeId z = dropped.back();
    dropped.pop_back();
    for (uint32_t u = slots_[z.index()].first_use; u != kNoUse; u = use_nodes_[u].next) {
      const Use& use = use_nodes_[u];
      if (!valid(use)) continue;
      Slot& user = slots_[use.user.index()];
      if (user.resolved != kNone) {
        user.resolved = kNone;
        dropped.push_back(use.user);
      }
    }
  }
}

std::optional<NuvDiagnostic> TypeUnifier::unify(Type a, Type b) {
  // Every step but the ref rule ends in one further unification, so a
  // stack of pending pairs replaces the recursion; popping the last pushed
  // keeps the order of the nested calls.
  std::vector<Pending>& work = work_;
  work.clear();
  if (is_atom(a) && is_atom(b)) return unify_atoms(&a, &b);
  if (auto e = unify_one(a, b, work)) return e;
  return drain(work);
}

std::optional<NuvDiagnostic> TypeUnifier::unify_var_steps(TypeId v, const Type& b) {
  const Type a = Type::type_var(v);
  std::vector<Pending>& work = work_;
  work.clear();
  if (is_atom(b)) return unify_atoms(&a, &b);
  if (auto e = unify_one(a, b, work)) return e;
  return drain(work);
}

std::optional<NuvDiagnostic> TypeUnifier::unify_atoms(const Type* x, const Type* y) {
  // The steps `unify_one` and `bind_variable` take on a pair of atoms,
  // with the one pair they leave pending held as two pointers: each step
  // leaves at most one, so no stack is needed until a step reaches a type
  // with parts. The pointers are to `unify`'s arguments or to kept
  // substitutions, which stay put until the binding that ends the walk.
  for (;;) {
    if (*x == *y) return std::nullopt;
    const Type* v;
    const Type* t;
    if (x->form == TypeForm::TypeVar) {
      v = x, t = y;
    } else if (y->form == TypeForm::TypeVar) {
      v = y, t = x;
    } else {
      // Two atoms without variables: neither is a function.
      return std::nullopt;
    }
    if (t->form == TypeForm::Poly) return std::nullopt;
    if (const Type* s = substitution(*v)) {
      x = s, y = t;
    } else if (const Type* s2 = substitution(*t)) {
      x = v, y = s2;
    } else {
      // An unbound atom reaches `v` only by being it, which the equality
      // above ruled out.
      bind_atom(v->id, *t);
      return std::nullopt;
    }
    if (!is_atom(*x) || !is_atom(*y)) {
      std::vector<Pending>& work = work_;
      work.clear();
      work.push_back({*x, *y});
      return drain(work);
    }
  }
}

std::optional<NuvDiagnostic> TypeUnifier::unify_property(Type a, const Type& object,
                                                         const PropertyLiteral& property_name,
                                                         bool computed,
                                                         std::optional<std::string_view> object_name) {
  std::vector<Pending>& work = work_;
  work.clear();
  property_equation(a, object, property_name, computed, object_name, work);
  return drain(work);
}

std::optional<NuvDiagnostic> TypeUnifier::drain(std::vector<Pending>& work) {
  while (!work.empty()) {
    Pending next = std::move(work.back());
    work.pop_back();
    // `next` is off the stack: the step may push onto it.
    if (auto e = unify_one(next.a, next.b, work)) return e;
  }
  return std::nullopt;
}

void TypeUnifier::property_equation(const Type& a, const Type& object_type,
                                    const PropertyLiteral& property_name, bool computed,
                                    std::optional<std::string_view> object_name,
                                    std::vector<Pending>& work) {
  const std::string_view* literal = std::get_if<std::string_view>(&property_name);
  const bool current = !computed && literal && *literal == "current";
  if (ref_like_refs_ && current && object_name && is_ref_like_name(*object_name)) {
    work.push_back({a, Type::object("BuiltInRefValue")});
    work.push_back({object_type, Type::object("BuiltInUseRefId")});
    return;
  }
  std::string number;
  std::string_view name;
  if (!computed) {
    if (literal) {
      name = *literal;
    } else {
      number = number_text(std::get<double>(property_name));
      name = number;
    }
  }
  // Only the resolution's outermost form and shape id count.
  const Type& object = resolved_top(object_type);
  const bool shaped = (object.form == TypeForm::Object || object.form == TypeForm::Function) &&
                      object.shape_id.has_value();
  if (shaped) {
    const ObjectShape* shape = env_.shapes.get(*object.shape_id);
    if (!shape) return;
    if (computed) {
      if (auto it = shape->properties.find("*"); it != shape->properties.end()) {
        work.push_back({a, it->second});
      }
      return;
    }
    if (const Type* property = shape->property(name)) {
      work.push_back({a, *property});
    } else if (is_hook_name(name)) {
      work.push_back({a, env_.custom_hook_type()});
    }
    return;
  }
  if (!computed && is_hook_name(name)) work.push_back({a, env_.custom_hook_type()});
}

std::optional<NuvDiagnostic> TypeUnifier::unify_one(const Type& a, const Type& b,
                                                    std::vector<Pending>& work) {
  if (b.form == TypeForm::Property) {
    const PropertyNode& node = b.property_node();
    property_equation(a, node, node.property_name, b.computed, node.object_name, work);
    return std::nullopt;
  }
  if (a == b) return std::nullopt;
  if (a.form == TypeForm::TypeVar) return bind_variable(a, b, work);
  if (b.form == TypeForm::TypeVar) return bind_variable(b, a, work);
  if (a.form == TypeForm::Function && b.form == TypeForm::Function &&
      a.is_constructor == b.is_constructor) {
    work.push_back({a.return_type(), b.return_type()});
  }
  return std::nullopt;
}

std::optional<NuvDiagnostic> TypeUnifier::bind_variable(const Type& v, const Type& t,
                                                        std::vector<Pending>& work) {
  if (t.form == TypeForm::Poly) return std::nullopt;
  if (const Type* s = substitution(v)) {
    work.push_back({*s, t});
    return std::nullopt;
  }
  if (const Type* s = substitution(t)) {
    work.push_back({v, *s});
    return std::nullopt;
  }
  if (t.form == TypeForm::Phi) {
    if (t.operands().empty()) return invariant_type_phi_without_operands();
    std::optional<Type> candidate = phi_candidate(t.operands());
    if (candidate) {
      work.push_back({v, std::move(*candidate)});
      return std::nullopt;
    }
    // No candidate: the variable is bound to the phi itself, through the
    // occurs check below.
  }
  return bind_unbound(v, t);
}

std::optional<NuvDiagnostic> TypeUnifier::bind_unbound(const Type& v, const Type& t) {
  if (!occurs_in(v.id, t)) {
    set_substitution(v.id, t);
    return std::nullopt;
  }
  if (std::optional<Type> repaired = try_resolve(v.id, t, 0)) {
    set_substitution(v.id, std::move(*repaired));
    return std::nullopt;
  }
  return invariant_type_cycle_detected();
}

std::optional<Type> TypeUnifier::phi_candidate(std::span<const Type> operands) const {
  // The operands are compared by their resolutions, but only a function's
  // is built: equal functions are told apart by their return types. Any
  // other resolution is the end of the operand's chain. A phi equals
  // nothing, so once there is a second operand a phi ends the search.
  const Type* candidate = nullptr;
  Type built_candidate;
  Type built;
  for (const Type& operand : operands) {
    const Type* resolved = &resolved_top(operand);
    if (resolved->form == TypeForm::Phi && operands.size() > 1) return std::nullopt;
    if (resolved->form == TypeForm::Function || resolved->form == TypeForm::Phi) {
      built = resolve(operand);
      resolved = &built;
    }
    if (!candidate) {
      if (resolved == &built) {
        built_candidate = std::move(built);
        resolved = &built_candidate;
      }
      candidate = resolved;
      continue;
    }
    if (*candidate == *resolved) continue;
    // The two pointers below are atoms, none of them built.
    const Type* read_only = nullptr;
    const Type* other = nullptr;
    if (is_shape(*resolved, "BuiltInMixedReadonly")) {
      read_only = resolved, other = candidate;
    } else if (is_shape(*candidate, "BuiltInMixedReadonly")) {
      read_only = candidate, other = resolved;
    }
    if (read_only && other->form == TypeForm::Primitive) {
      candidate = read_only;
    } else if (read_only && is_shape(*other, "BuiltInArray")) {
      candidate = other;
    } else {
      return std::nullopt;
    }
  }
  if (!candidate) return std::nullopt;
  return *candidate;
}

std::optional<NuvDiagnostic> TypeUnifier::unify_phi(TypeId v, std::span<const Type> operands) {
  // An unbound variable whose operands agree takes their type: the phi
  // itself is needed only when it is kept as the substitution.
  const Type var = Type::type_var(v);
  if (!operands.empty() && substitution(var) == nullptr) {
    if (std::optional<Type> candidate = phi_candidate(operands)) {
      return unify(var, std::move(*candidate));
    }
    // What `unify` would do with the phi: the candidate search again, with
    // the same outcome, then the binding.
    return bind_unbound(var, Type::phi_of(operands));
  }
  return unify(var, Type::phi_of(operands));
}

std::optional<NuvDiagnostic> TypeUnifier::unify_call(TypeId callee, TypeId result,
                                                     std::optional<ShapeId> shape_id,
                                                     bool is_constructor) {
  // The callee's substitutions, followed as the unification would: a
  // function type meets the new one at its return type, an unbound
  // variable keeps the new one, and any other type ignores it.
  const Type var = Type::type_var(callee);
  const Type* at = &resolved_top(var);
  switch (at->form) {
    case TypeForm::Function:
      if (at->is_constructor != is_constructor) return std::nullopt;
      return unify(at->return_type(), Type::type_var(result));
    case TypeForm::TypeVar:
      if (substitution(*at) != nullptr) break;  // past the guard: leave it to `unify`
      return unify(*at, Type::function(Type::type_var(result), shape_id, is_constructor));
    default:
      return std::nullopt;
  }
  return unify(var, Type::function(Type::type_var(result), shape_id, is_constructor));
}

bool TypeUnifier::occurs_in(TypeId v, const Type& t) {
  // Whether `t` reaches `v` through its structure and the substitutions.
  // The search forward from `t` runs in step with one backward from `v`
  // over the recorded uses, so that it costs about the smaller of the two:
  // binding a new variable into a long chain of phis asks only who uses
  // the variable, not the whole chain.
  // A type without parts reaches `v` only by being it: a variable bound to
  // something is followed by the caller before it gets here.
  if (t.form != TypeForm::Function && t.form != TypeForm::Phi && substitution(t) == nullptr) {
    return t.form == TypeForm::TypeVar && t.id == v;
  }
  // Most nests are a call's function type or a phi of a few operands, one
  // level deep: when each of their leaves is unbound, `t` reaches `v` only
  // by naming it, and no search is needed.
  if (t.form == TypeForm::Function || t.form == TypeForm::Phi) {
    const std::span<const Type> parts =
        t.form == TypeForm::Function ? std::span<const Type>(&t.return_type(), 1) : t.operands();
    bool shallow = true;
    for (const Type& part : parts) {
      if (part.form == TypeForm::TypeVar) {
        if (part.id == v) return true;
        if (substitution(part) != nullptr) shallow = false;
      } else if (part.form == TypeForm::Function || part.form == TypeForm::Phi) {
        shallow = false;
      }
    }
    if (shallow) return false;
  }
  // A variable that no substitution names (a phi's own, mostly) is reached
  // only through the leaves of `t` itself.
  if (v.index() >= slots_.size() || slots_[v.index()].first_use == kNoUse) {
    bool found = false;
    for_each_leaf(t, leaves_, [&](TypeId leaf) { found = found || leaf == v; });
    return found;
  }
  if (++search_ == 0) {
    std::fill(forward_marks_.begin(), forward_marks_.end(), 0);
    std::fill(backward_marks_.begin(), backward_marks_.end(), 0);
    search_ = 1;
  }
  std::vector<const Type*>& forward = forward_;
  std::vector<TypeId>& backward = backward_;
  forward.clear();
  forward.push_back(&t);
  backward.clear();
  backward.push_back(v);
  mark(backward_marks_, v) = search_;
  while (!forward.empty()) {
    const Type* type = forward.back();
    forward.pop_back();
    switch (type->form) {
      case TypeForm::TypeVar: {
        if (mark(backward_marks_, type->id) == search_) return true;
        uint32_t& seen = mark(forward_marks_, type->id);
        if (seen == search_) break;
        seen = search_;
        if (const Type* s = substitution(*type)) forward.push_back(s);
        break;
      }
      case TypeForm::Function:
        forward.push_back(&type->return_type());
        break;
      case TypeForm::Phi:
        for (const Type& operand : type->operands()) forward.push_back(&operand);
        break;
      default:
        break;
    }
    if (backward.empty()) continue;
    const TypeId z = backward.back();
    backward.pop_back();
    if (z.index() < slots_.size()) {
      for (uint32_t u = slots_[z.index()].first_use; u != kNoUse; u = use_nodes_[u].next) {
        const Use use = use_nodes_[u];
        if (!valid(use)) continue;
        uint32_t& reached = mark(backward_marks_, use.user);
        if (reached == search_) continue;
        if (mark(forward_marks_, use.user) == search_) return true;
        reached = search_;
        backward.push_back(use.user);
      }
    }
    if (backward.empty()) {
      // Every variable that reaches `v` is marked: `t` reaches `v` exactly
      // when one of its own leaves is one of them.
      bool found = false;
      for_each_leaf(t, leaves_, [&](TypeId leaf) { found = found || mark(backward_marks_, leaf) == search_; });
      return found;
    }
  }
  return false;
}

bool TypeUnifier::is_variable(const Type& t, TypeId v) const {
  if (t.form != TypeForm::TypeVar) return false;
  if (t.id == v) return true;
  const Type s = resolve(t);
  return s.form == TypeForm::TypeVar && s.id == v;
}

std::optional<Type> TypeUnifier::try_resolve(TypeId v, const Type& t, uint32_t depth) {
  if (depth > kTryResolveDepth) return std::nullopt;
  switch (t.form) {
    case TypeForm::Phi: {
      std::vector<Type> operands;
      for (const Type& operand : t.operands()) {
        // The variable itself, written or reached through substitutions,
        // is dropped: keeping it would bind the variable to a phi of itself.
        if (is_variable(operand, v)) continue;
        std::optional<Type> r = try_resolve(v, operand, depth + 1);
        if (!r) return std::nullopt;
        operands.push_back(std::move(*r));
      }
      return Type::phi(std::move(operands));
    }
    case TypeForm::TypeVar: {
      Type s = resolve(t);
      if (s.form == TypeForm::TypeVar && s.id == t.id) return t;
      std::optional<Type> r = try_resolve(v, s, depth + 1);
      if (r) set_substitution(t.id, *r);
      return r;
    }
    case TypeForm::Property: {
      std::optional<Type> r = try_resolve(v, resolve(t.property_node()), depth + 1);
      if (!r) return std::nullopt;
      const PropertyNode& node = t.property_node();
      Type out = Type::property(node.property_name, std::move(*r), node.object_name);
      out.computed = t.computed;
      return out;
    }
    case TypeForm::Function: {
      // A function that returns the variable itself is a recursive type,
      // which no substitution can express: the cycle is reported.
      const Type returned = resolve(t.return_type());
      if (returned.form == TypeForm::TypeVar && returned.id == v) return std::nullopt;
      std::optional<Type> r = try_resolve(v, returned, depth + 1);
      if (!r) return std::nullopt;
      return Type::function(std::move(*r), t.shape_id, t.is_constructor);
    }
    default:
      return t;
  }
}

Type TypeUnifier::resolve(const Type& type) const {
  // Most types are a variable, resolved before or never bound, or have no
  // parts to resolve.
  switch (type.form) {
    case TypeForm::TypeVar: {
      const size_t index = type.id.index();
      if (index >= slots_.size()) return type;
      const Slot& s = slots_[index];
      if (s.resolved != kNone) return resolved_[s.resolved];
      if (s.substitution == kNone) return type;
      // A variable bound straight to a type without parts resolves to it;
      // no memo is needed for one step.
      const Type& bound = substitutions_[s.substitution];
      if (bound.form != TypeForm::TypeVar && bound.form != TypeForm::Function &&
          bound.form != TypeForm::Phi) {
        return bound;
      }
      if (bound.form == TypeForm::TypeVar) {
        const Type* end = resolve_chain(type);
        return end ? *end : resolve_nest(type);
      }
      return resolve_bound_nest(type.id, bound);
    }
    case TypeForm::Function:
    case TypeForm::Phi:
      break;
    default:
      return type;
  }
  return resolve_nest(type);
}

const Type* TypeUnifier::known_resolution(const Type& t, bool& same) const {
  same = false;
  if (t.form == TypeForm::Function || t.form == TypeForm::Phi) return nullptr;
  if (t.form != TypeForm::TypeVar || t.id.index() >= slots_.size()) {
    same = true;
    return &t;
  }
  const Slot& s = slots_[t.id.index()];
  if (s.resolved != kNone) return &resolved_[s.resolved];
  if (s.substitution == kNone) {
    same = true;
    return &t;
  }
  const Type& bound = substitutions_[s.substitution];
  if (bound.form == TypeForm::TypeVar) return chain_step(bound);
  const bool simple = bound.form != TypeForm::Function && bound.form != TypeForm::Phi;
  return simple ? &bound : nullptr;
}

Type TypeUnifier::resolve_bound_nest(TypeId id, const Type& bound) const {
  // A variable bound to a function or phi whose parts resolve at once: the
  // nest is shared when no part changes, else built once around them.
  // Deeper nests take the general walk.
  bool same = false;
  bool all_same = true;
  Type built;
  if (bound.form == TypeForm::Function) {
    const Type* part = known_resolution(bound.return_type(), same);
    if (!part) return resolve_nest(Type::type_var(id));
    if (same) {
      built = bound;
    } else if (!finished_) {
      built = Type::function(*part, bound.shape_id, bound.is_constructor);
    } else if (bound.parts.use_count() == 1) {
      // The return type has no parts, so `part` is no part of it.
      const_cast<Type&>(bound.return_type()) = *part;
      built = bound;
    } else {
      built = Type{TypeForm::Function};
      Type& parts = rebuilt_[bound.parts.get()];
      if (!parts.parts) parts.parts = Type::function(*part, std::nullopt, false).parts;
      built.parts = parts.parts;
      built.shape_id = bound.shape_id;
      built.is_constructor = bound.is_constructor;
    }
  } else {
    for (const Type& operand : bound.operands()) {
      if (!known_resolution(operand, same)) return resolve_nest(Type::type_var(id));
      all_same = all_same && same;
    }
    if (all_same) {
      built = bound;
    } else if (finished_ && bound.parts.use_count() == 1) {
      // Each operand has no parts, so its resolution is no part of it.
      for (const Type& operand : bound.operands()) {
        const Type* part = known_resolution(operand, same);
        if (!same) const_cast<Type&>(operand) = *part;
      }
      built = bound;
    } else {
      Type* parts = finished_ ? &rebuilt_[bound.parts.get()] : nullptr;
      if (parts && parts->parts) {
        built = Type{TypeForm::Phi};
        built.parts = parts->parts;
      } else {
        std::vector<Type>& operands = phi_operands_;
        operands.clear();
        for (const Type& operand : bound.operands()) operands.push_back(*known_resolution(operand, same));
        built = Type::phi_of(operands);
        operands.clear();
        if (parts) parts->parts = built.parts;
      }
    }
  }
  const uint32_t memo = uint32_t(resolved_.size());
  resolved_.push_back(built);
  slots_[id.index()].resolved = memo;
  return built;
}

TypeUnifier::ChainEnd TypeUnifier::follow_chain(const Type* t) const {
  // Substitutions never form a cycle (the occurs check); the bound is a
  // guard against a broken table.
  for (size_t steps = 0; steps <= substitutions_.size(); ++steps) {
    if (t->form != TypeForm::TypeVar) break;
    const size_t index = t->id.index();
    if (index >= slots_.size()) break;
    const Slot& s = slots_[index];
    if (s.resolved != kNone) return {t, s.resolved};
    if (s.substitution == kNone) break;
    resolve_vars_.push_back(t->id);
    t = &substitutions_[s.substitution];
  }
  return {t, kNone};
}

const Type* TypeUnifier::resolve_chain(const Type& type) const {
  // A chain of variables, each bound to the next: the end, when it has no
  // parts or was resolved before, is the resolution of every variable on
  // the way, and they share one memo entry.
  std::vector<TypeId>& vars = resolve_vars_;
  vars.clear();
  const ChainEnd end = follow_chain(&type);
  const Type* t = end.type;
  uint32_t memo = end.resolved;
  if (memo == kNone) {
    if (t->form == TypeForm::Function || t->form == TypeForm::Phi) return nullptr;
    memo = uint32_t(resolved_.size());
    resolved_.push_back(*t);
  }
  for (TypeId var : vars) slots_[var.index()].resolved = memo;
  return &resolved_[memo];
}

void TypeUnifier::resolve_in_place_walk(Type& type) const {
  // A chain of variables to a nest or past one step shares one memo entry
  // among the variables on the way.
  if (type.form == TypeForm::TypeVar && type.id.index() < slots_.size()) {
    const Slot& s = slots_[type.id.index()];
    if (s.resolved == kNone && s.substitution != kNone &&
        substitutions_[s.substitution].form == TypeForm::TypeVar) {
      const Type* end = resolve_chain(type);
      type = end ? *end : resolve_nest(type);
      return;
    }
  }
  type = resolve(type);
}

Type TypeUnifier::resolve_nest(const Type& type) const {
  // Post-order over the type with an explicit stack: deep phi and function
  // nests come from long programs, not from the call stack's size.
  std::vector<TypeId>& vars = resolve_vars_;
  std::vector<ResolveFrame>& stack = resolve_stack_;
  std::vector<ResolvedPart>& done = resolve_done_;
  vars.clear();
  stack.clear();
  done.clear();
  std::optional<Type> result;
  // Hands a finished type to the frame below, or makes it the result, and
  // records it for the variables followed to it.
  auto finish = [&](Type built, bool same, size_t vars_begin) {
    if (vars_begin < vars.size()) {
      // One copy serves every variable followed to `built`.
      const uint32_t at = uint32_t(resolved_.size());
      resolved_.push_back(built);
      for (size_t i = vars_begin; i < vars.size(); ++i) slots_[vars[i].index()].resolved = at;
    }
    vars.resize(vars_begin);
    if (stack.empty()) {
      result = std::move(built);
    } else {
      done.push_back({std::move(built), same});
    }
  };
  // Follows the substitutions of `t`; a variable resolved before ends the
  // walk with its memoized type.
  auto enter = [&](const Type* start) {
    const size_t vars_begin = vars.size();
    const ChainEnd end = follow_chain(start);
    if (end.resolved != kNone) {
      // The variables on the way share the entry.
      for (size_t i = vars_begin; i < vars.size(); ++i) {
        slots_[vars[i].index()].resolved = end.resolved;
      }
      finish(resolved_[end.resolved], false, vars.size());
      vars.resize(vars_begin);
      return;
    }
    stack.push_back({start, end.type, 0, vars_begin, done.size()});
  };
  enter(&type);
  while (!stack.empty()) {
    ResolveFrame& top = stack.back();
    const Type& at = *top.type;
    if (at.form == TypeForm::Function && top.next == 0) {
      top.next = 1;
      enter(&at.return_type());
      continue;
    }
    if (at.form == TypeForm::Phi && top.next < at.operands().size()) {
      enter(&at.operands()[top.next++]);
      continue;
    }
    const size_t done_begin = top.done_begin;
    bool parts_same = true;
    for (size_t i = done_begin; i < done.size(); ++i) parts_same = parts_same && done[i].same;
    Type built;
    if (parts_same) {
      // Nothing under `at` changed: share its parts.
      built = at;
    } else if (at.form == TypeForm::Function) {
      built = Type::function(std::move(done[done_begin].type), at.shape_id, at.is_constructor);
    } else {
      std::vector<Type>& operands = phi_operands_;
      operands.clear();
      for (size_t i = done_begin; i < done.size(); ++i) operands.push_back(std::move(done[i].type));
      built = Type::phi_of(operands);
      operands.clear();
    }
    done.resize(done_begin);
    const bool same = parts_same && top.type == top.start;
    const size_t vars_begin = top.vars_begin;
    stack.pop_back();
    finish(std::move(built), same, vars_begin);
  }
  return std::move(*result);
}

void apply_type_substitution(std::span<const uint8_t> marks, Environment& env,
                             TypeUnifier& unifier) {
  unifier.finish();
  // The entries in id order: the table and the unifier's slots are read
  // front to back. Each resolution depends only on the substitutions, which
  // no longer change, so the order the entries are written in changes no
  // type; variables met again resolve from the unifier's kept resolutions,
  // so a long chain of nested types is built once.
  const std::span<Type> types(env.tables.types.raw());
  const size_t count = std::min(marks.size(), types.size());
  for (size_t index = 0; index < count; ++index) {
    if (marks[index] == 0) continue;
    Type& entry = types[index];
    // A variable's own checks are the first steps of the resolution.
    if (entry.form == TypeForm::TypeVar || !unifier.resolves_to_itself(entry)) {
      unifier.resolve_in_place(entry);
    }
  }
}

}  // namespace nuv::vavuv
