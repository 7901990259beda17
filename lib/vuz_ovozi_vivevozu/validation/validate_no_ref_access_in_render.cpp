#include "vuz_ovozi_vivevozu/validation/validate_no_ref_access_in_render.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"
#include "vuz_ovozi_vivevozu/validation/ref_access_type.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

constexpr int kMaxIterations = 10;
// Nested functions are analysed afresh in every iteration of the function
// around them; this bounds the total per compiled function. The bound grows
// with the number of nested functions, so that a component with a thousand
// handlers side by side, each analysed in two rounds, is not cut short.
constexpr uint32_t kMaxNestedAnalyses = 2000;
constexpr uint32_t kNestedAnalysesPerFunction = 64;
constexpr uint64_t kSitesCap = uint64_t{1} << 40;

// A diagnostic found by the analysis, held as what builds it. Most are
// repeats, or lie in nested functions where only the first label matters,
// so each is built once it is known to be reported.
enum class FindingKind : uint8_t {
  RefValueDuringRender,
  RefPassedDuringRender,
  RefUpdateDuringRender,
  FunctionAccessesRef,
  DidNotConverge,
};
struct Finding {
  FindingKind kind = FindingKind::DidNotConverge;
  OptSpan at{};
  OptSpan other{};  // the ref of an update; the access of a function

  bool operator==(const Finding&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const Finding& f) {
    auto span = [](const OptSpan& s) {
      return s ? (uint64_t{s->start} << 32 | s->end) : ~uint64_t{0};
    };
    return H::combine(std::move(h), f.kind, f.at.has_value(), span(f.at), f.other.has_value(),
                      span(f.other));
  }
};

NuvDiagnostic build_diagnostic(const Finding& f) {
  switch (f.kind) {
    case FindingKind::RefValueDuringRender:
      return err_ref_value_during_render(f.at);
    case FindingKind::RefPassedDuringRender:
      return err_ref_passed_during_render(f.at);
    case FindingKind::RefUpdateDuringRender:
      return err_ref_update_during_render(f.at, f.other);
    case FindingKind::FunctionAccessesRef:
      return err_function_accesses_ref(f.at, f.other);
    case FindingKind::DidNotConverge:
      break;
  }
  return invariant_ref_types_did_not_converge();
}

Finding ref_value_during_render(OptSpan at) { return {FindingKind::RefValueDuringRender, at, {}}; }
Finding ref_passed_during_render(OptSpan at) {
  return {FindingKind::RefPassedDuringRender, at, {}};
}
Finding ref_update_during_render(OptSpan update, OptSpan ref) {
  return {FindingKind::RefUpdateDuringRender, update, ref};
}
Finding function_accesses_ref(OptSpan function, OptSpan access) {
  return {FindingKind::FunctionAccessesRef, function, access};
}
Finding did_not_converge() { return {}; }

// Where a nested function's findings point: the first primary label of
// their diagnostics, else the first label of the first that has one.
OptSpan access_loc_of(const std::vector<Finding>& findings) {
  OptSpan first_label;
  for (const Finding& f : findings) {
    const NuvDiagnostic d = build_diagnostic(f);
    for (const LabeledSpan& label : d.labels()) {
      if (label.primary) return label.span;
    }
    if (!first_label && !d.labels().empty()) first_label = d.labels().front().span;
  }
  return first_label;
}

using Errors = std::vector<Finding>;
// The operands of an instruction or a terminal, as pointers into the
// function: the places stay where they are while the analysis runs, and a
// pointer is less than half a place to gather and to walk.
class Places {
 public:
  class iterator {
   public:
    explicit iterator(const Place* const* at) : at_(at) {}
    const Place& operator*() const { return **at_; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return at_ != other.at_; }

   private:
    const Place* const* at_;
  };
  Places(const Place* const* begin, size_t size) : begin_(begin), end_(begin + size) {}
  iterator begin() const { return iterator(begin_); }
  iterator end() const { return iterator(end_); }

 private:
  const Place* const* begin_;
  const Place* const* end_;
};

// What the rounds of the analysis read of a function, gathered in one walk
// per run: its instructions with their operands, its terminals' operands,
// the identifiers of its JSX children and the functions it creates. The
// gathered forms of all functions of a run lie side by side in one
// `CompiledStore`, each function holding its ranges, so that a run grows
// no lists of its own.
struct CompiledOp {
  const Instruction* instruction = nullptr;
  uint32_t begin = 0;  // its operands in `places`
  uint32_t end = 0;
};
struct CompiledBlock {
  const BasicBlock* block = nullptr;
  uint32_t ops_end = 0;  // its instructions end there in `ops`
  uint32_t terminal_begin = 0;
  uint32_t terminal_end = 0;
};
struct CompiledFunction {
  bool built = false;
  bool sites_known = false;
  // The places functions are created at in it and in the functions it
  // creates, at any depth.
  uint64_t sites = 0;
  uint32_t blocks_begin = 0, blocks_end = 0;
  uint32_t ops_begin = 0, ops_end = 0;
  uint32_t jsx_begin = 0, jsx_end = 0;        // sorted
  uint32_t nested_begin = 0, nested_end = 0;  // in instruction order
};

// Every function the analysis reaches is gathered before its rounds start
// (the count of nested functions walks them all), so the lists do not grow,
// and spans into them stay valid, while it runs.
struct CompiledStore {
  std::vector<CompiledBlock> blocks{};
  std::vector<CompiledOp> ops{};
  // Kept at its full size: the first `place_count` are in use.
  std::vector<const Place*> places{};
  uint32_t place_count = 0;
  std::vector<uint32_t> jsx_children{};
  std::vector<FunctionId> nested{};

  void clear() {
    blocks.clear();
    ops.clear();
    place_count = 0;
    jsx_children.clear();
    nested.clear();
  }
  size_t kept_size() const { return places.size(); }

  std::span<const CompiledBlock> blocks_of(const CompiledFunction& f) const {
    return std::span<const CompiledBlock>(blocks.data() + f.blocks_begin,
                                          f.blocks_end - f.blocks_begin);
  }
  std::span<const CompiledOp> ops_of(const CompiledFunction& f) const {
    return std::span<const CompiledOp>(ops.data() + f.ops_begin, f.ops_end - f.ops_begin);
  }
  std::span<const FunctionId> nested_of(const CompiledFunction& f) const {
    return std::span<const FunctionId>(nested.data() + f.nested_begin,
                                       f.nested_end - f.nested_begin);
  }
  std::span<const uint32_t> jsx_children_of(const CompiledFunction& f) const {
    return std::span<const uint32_t>(jsx_children.data() + f.jsx_begin, f.jsx_end - f.jsx_begin);
  }
  Places operands(const CompiledOp& op) const {
    return Places(places.data() + op.begin, op.end - op.begin);
  }
  Places terminal_operands(const CompiledBlock& block) const {
    return Places(places.data() + block.terminal_begin, block.terminal_end - block.terminal_begin);
  }
};

[[gnu::noinline]] void grow_places(CompiledStore& out) {
  out.places.resize(std::max<size_t>(64, 2 * out.places.size()));
}

// Appends in line; growing is the rare call.
[[gnu::always_inline]] inline void add_place(CompiledStore& out, const Place& place) {
  if (out.place_count == out.places.size()) [[unlikely]]
    grow_places(out);
  out.places[out.place_count++] = &place;
}
// The walks' callback, in line at each of their dozens of call sites: as a
// lambda it stayed a call per operand.
struct PlaceAdder {
  CompiledStore& out;
  [[gnu::always_inline]] void operator()(Place& place) const { add_place(out, place); }
};

// The operands are read through the walk that may rewrite them; nothing is
// written.
void compile_function(HIRFunction& fn, FunctionTable& functions, CompiledStore& out,
                      CompiledFunction& f) {
  f.blocks_begin = uint32_t(out.blocks.size());
  f.ops_begin = uint32_t(out.ops.size());
  f.jsx_begin = uint32_t(out.jsx_children.size());
  f.nested_begin = uint32_t(out.nested.size());
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    for (InstructionIndex index : block.instructions) {
      Instruction& instruction = fn.instruction(index);
      InstructionValue& value = instruction.value;
      const uint32_t begin = out.place_count;
      map_instruction_value_operands(value, functions, PlaceAdder{out});
      out.ops.push_back(CompiledOp{&instruction, begin, out.place_count});
      if (const auto* jsx = std::get_if<JsxExpression>(&value)) {
        if (jsx->children) {
          for (const Place& child : *jsx->children) {
            out.jsx_children.push_back(child.identifier.index());
          }
        }
      } else if (const auto* fragment = std::get_if<JsxFragment>(&value)) {
        for (const Place& child : fragment->children) {
          out.jsx_children.push_back(child.identifier.index());
        }
      } else {
        std::optional<FunctionId> id;
        if (const auto* e = std::get_if<FunctionExpression>(&value)) id = e->lowered_func;
        if (const auto* m = std::get_if<ObjectMethod>(&value)) id = m->lowered_func;
        if (id && id->index() < functions.size()) out.nested.push_back(*id);
      }
    }
    const uint32_t terminal_begin = out.place_count;
    map_terminal_operands(block.terminal, PlaceAdder{out});
    out.blocks.push_back(
        CompiledBlock{&block, uint32_t(out.ops.size()), terminal_begin, out.place_count});
  }
  // This function's children are the last ones in the list.
  const auto jsx = out.jsx_children.begin() + f.jsx_begin;
  std::sort(jsx, out.jsx_children.end());
  out.jsx_children.erase(std::unique(jsx, out.jsx_children.end()), out.jsx_children.end());
  f.blocks_end = uint32_t(out.blocks.size());
  f.ops_end = uint32_t(out.ops.size());
  f.jsx_end = uint32_t(out.jsx_children.size());
  f.nested_end = uint32_t(out.nested.size());
  f.built = true;
}

const Place& param_place(const Param& param) {
  return std::holds_alternative<Place>(param) ? std::get<Place>(param)
                                              : std::get<SpreadPattern>(param).place;
}

bool is_nullish_literal(const Primitive& p) {
  return std::holds_alternative<PrimitiveNull>(p.value) ||
         std::holds_alternative<PrimitiveUndefined>(p.value);
}

// The value of identifiers nothing is known about, shared so that storing
// it builds no temporary.
const RefAccessType kNoneValue{};

// Per-identifier facts of the types, looked up once per run.
enum ShapeBits : uint8_t { kUseRefShape = 1, kRefValueShape = 2, kShapeKnown = 0x80 };
constexpr int8_t kHookUnknown = -2;
constexpr int8_t kNoHook = -1;

// The state of one run, kept by the thread for its next run: `reset`
// empties it and keeps its storage.
struct RefCheck {
  Environment* env = nullptr;
  RefAccessEnv types{};
  uint32_t nested_analyses = 0;
  uint32_t max_nested_analyses = kMaxNestedAnalyses;
  bool exhausted = false;
  // Whether a null check was made in this run. Joins only keep null checks
  // they are given, so before the first one no entry holds any, and the
  // checks for their use are skipped.
  bool null_checks = false;
  // No type in the tables is a ref's or a ref value's: then no value is a
  // ref, a ref value or a null check, and no check reports. See `settles`.
  bool no_refs = false;
  // Whether a nested analysis found anything; its function then reads refs.
  bool nested_found = false;

  std::vector<uint8_t> shapes{};
  std::vector<int8_t> hooks{};

  // Per function of the table; the function being validated has its own.
  // Their lists are in `gathered`.
  std::vector<CompiledFunction> compiled{};
  CompiledFunction top{};
  CompiledStore gathered{};

  size_t kept_size() const {
    return std::max({shapes.capacity(), types.boxes.capacity(), gathered.kept_size()});
  }

  void reset(Environment& e, bool refs) {
    env = &e;
    const size_t count = e.tables.identifiers.size();
    const size_t functions = e.tables.functions.size();
    types.reset(count);
    nested_analyses = 0;
    max_nested_analyses = kMaxNestedAnalyses;
    exhausted = false;
    null_checks = false;
    no_refs = !refs;
    nested_found = false;
    assign_kept(shapes, count, uint8_t{0});
    assign_kept(hooks, count, kHookUnknown);
    assign_kept(memos, functions, Memo{});
    assign_kept(footprints, functions, FootprintRange{});
    footprint_keys.clear();
    assign_kept(compiled, functions, CompiledFunction{});
    top = CompiledFunction{};
    gathered.clear();
    depth = 0;
    for (StampSet* set : {&operand_set, &frozen_set, &handled_direct, &handled_passed}) {
      set->size_for(count);
    }
    visited_functions.size_for(functions);
  }

  CompiledFunction& compiled_function(FunctionId id) {
    CompiledFunction& out = compiled[id.index()];
    if (!out.built)
      compile_function(env->tables.functions[id], env->tables.functions, gathered, out);
    return out;
  }

  // The functions nested in the validated function at any depth, each
  // counted once per place it is created.
  uint64_t nested_function_count() {
    uint64_t count = 0;
    pending_functions.clear();
    const std::span<const FunctionId> top_nested = gathered.nested_of(top);
    pending_functions.insert(pending_functions.end(), top_nested.begin(), top_nested.end());
    while (!pending_functions.empty()) {
      const FunctionId id = pending_functions.back();
      pending_functions.pop_back();
      ++count;
      const std::span<const FunctionId> inner = gathered.nested_of(compiled_function(id));
      pending_functions.insert(pending_functions.end(), inner.begin(), inner.end());
    }
    return count;
  }

  bool stopped() const { return exhausted || types.too_deep; }

  // Whether no check can report: no value is a ref, a ref value or a null
  // check, and until a nested analysis finds something no function value
  // reads a ref. The checks are then skipped; their reads steer nothing.
  bool quiet() const { return no_refs && !nested_found; }

  static bool has_ref_types(const Environment& e) {
    for (const Type& type : e.tables.types) {
      if (type.form == TypeForm::Object && type.shape_id &&
          (*type.shape_id == "BuiltInUseRefId" || *type.shape_id == "BuiltInRefValue")) {
        return true;
      }
    }
    return false;
  }

  // `sites` of a function, found from those of the functions it creates.
  uint64_t sites_of(CompiledFunction& root) {
    if (root.sites_known) return root.sites;
    site_stack.clear();
    site_stack.push_back({&root, 0});
    while (!site_stack.empty()) {
      auto& [f, next] = site_stack.back();
      if (f->nested_begin + next < f->nested_end) {
        // Read by index: gathering a function grows the lists.
        CompiledFunction& child = compiled_function(gathered.nested[f->nested_begin + next]);
        if (!child.sites_known) {
          site_stack.push_back({&child, 0});
          continue;
        }
        // Held below a cap far past any bound on the analyses.
        f->sites = std::min(f->sites + 1 + child.sites, kSitesCap);
        ++next;
        continue;
      }
      f->sites_known = true;
      site_stack.pop_back();
    }
    return root.sites;
  }
  std::vector<std::pair<CompiledFunction*, size_t>> site_stack{};

  // Whether an analysis whose first round found nothing and changed an
  // entry may end there, when that round read no entry that changed later
  // in it. Without refs, the values (none, nullish, and structures of
  // functions and literals) join as a plain lattice, and then a second
  // round reads what the first read, builds what it built and joins each
  // value into an entry that already holds it: it changes nothing, finds
  // nothing and ends the analysis, with the change flag cleared. Its nested
  // analyses run from entries that hold their final values, one round
  // each, and repeat what the first round recorded: one per place a
  // function is created, counted here when within the bound (past it, the
  // round runs and stops the analysis).
  bool settles(CompiledFunction& f) {
    return no_refs && !nested_found &&
           uint64_t(nested_analyses) + sites_of(f) <= max_nested_analyses;
  }

  uint8_t shape_bits_of(IdentifierId id) const {
    const Type& type = identifier_type(*env, id);
    if (type.form != TypeForm::Object || !type.shape_id) return 0;
    if (*type.shape_id == "BuiltInUseRefId") return kUseRefShape;
    if (*type.shape_id == "BuiltInRefValue") return kRefValueShape;
    return 0;
  }
  // In line: every instruction asks for its lvalue's.
  [[gnu::always_inline]] uint8_t shape_bits(IdentifierId id) {
    if (no_refs) return 0;
    if (id.index() >= shapes.size()) return shape_bits_of(id);
    uint8_t& cached = shapes[id.index()];
    if (cached == 0) cached = uint8_t(shape_bits_of(id) | kShapeKnown);
    return uint8_t(cached & ~kShapeKnown);
  }
  bool is_use_ref(IdentifierId id) { return (shape_bits(id) & kUseRefShape) != 0; }
  std::optional<HookKind> hook_kind(IdentifierId id) {
    if (id.index() >= hooks.size()) return identifier_hook_kind(*env, id);
    int8_t& cached = hooks[id.index()];
    if (cached == kHookUnknown) {
      const std::optional<HookKind> kind = identifier_hook_kind(*env, id);
      cached = kind ? int8_t(*kind) : kNoHook;
    }
    return cached == kNoHook ? std::nullopt : std::optional<HookKind>(HookKind(cached));
  }

  // id := the value the identifier's type gives (see `ref_type_of_shape`).
  void set_shape(IdentifierId id) {
    const uint8_t bits = shape_bits(id);
    if (bits & kRefValueShape) {
      types.set(id, RefAccessType::ref_value(std::nullopt));
    } else if (bits & kUseRefShape) {
      types.set(id, RefAccessType::ref(fresh_ref_id()));
    } else {
      types.set(id, kNoneValue);
    }
  }

  const RefAccessType& get_or_none(const Place& place) const {
    const RefAccessType* t = types.get(place.identifier);
    return t ? *t : kNoneValue;
  }
  // target := get(from), or shape.
  void assign_from(const Place& target, const Place& from) {
    if (const RefAccessType* t = types.get(from.identifier)) {
      types.set(target.identifier, *t);
    } else {
      set_shape(target.identifier);
    }
  }
  void assign(const Place& target, const RefAccessType& value) {
    types.set(target.identifier, value);
  }
  // The innermost held value of the identifier's entry; none without one.
  const RefAccessType& unwrapped(IdentifierId id) const {
    const RefAccessType* t = types.get(id);
    if (t == nullptr) return kNoneValue;
    while (t->is(RefAccessKind::Structure) && t->value) t = t->value;
    return *t;
  }

  void check_direct_ref_value(const Place& place, Errors& errors) const {
    const RefAccessType& t = unwrapped(place.identifier);
    if (t.is(RefAccessKind::RefValue)) {
      errors.push_back(ref_value_during_render(t.loc ? t.loc : place.loc));
    }
  }
  void check_ref_value_read(const Place& place, Errors& errors) const {
    const RefAccessType& t = unwrapped(place.identifier);
    if (t.is(RefAccessKind::RefValue)) {
      errors.push_back(ref_value_during_render(t.loc ? t.loc : place.loc));
    } else if (t.is(RefAccessKind::Structure) && t.function && t.function->reads_ref) {
      errors.push_back(ref_value_during_render(place.loc));
    }
  }
  void check_ref_passed(IdentifierId id, OptSpan loc, Errors& errors) const {
    const RefAccessType& t = unwrapped(id);
    if (t.is(RefAccessKind::Ref) ||
        (t.is(RefAccessKind::Structure) && t.function && t.function->reads_ref)) {
      errors.push_back(ref_passed_during_render(loc));
    } else if (t.is(RefAccessKind::RefValue)) {
      errors.push_back(ref_passed_during_render(t.loc ? t.loc : loc));
    }
  }
  void check_ref_update(const Place& object, const Instruction& instruction, Errors& errors) const {
    const RefAccessType& t = unwrapped(object.identifier);
    if (t.is(RefAccessKind::Ref)) {
      errors.push_back(ref_update_during_render(instruction.loc, object.loc));
    } else if (t.is(RefAccessKind::RefValue)) {
      errors.push_back(ref_update_during_render(t.loc ? t.loc : instruction.loc,
                                                t.ref_loc ? t.ref_loc : object.loc));
    }
  }
  void check_null_check_use(const Place& place, Errors& errors) const {
    const RefAccessType* t = types.get(place.identifier);
    if (t && t->is(RefAccessKind::NullCheck)) {
      errors.push_back(ref_value_during_render(place.loc));
    }
  }

  // The state of one analysed function. Frames are kept for the next
  // function at the same nesting depth.
  struct Frame {
    std::span<const uint32_t> jsx_children{};  // of the analysed function
    std::vector<std::pair<BlockId, RefId>> allowed_writes{};
    std::vector<RefAccessType> returned{};
    std::vector<RefAccessType> joined{};  // scratch for phis and literals

    bool is_jsx_child(IdentifierId id) const {
      return std::binary_search(jsx_children.begin(), jsx_children.end(), id.index());
    }
  };
  std::vector<std::unique_ptr<Frame>> frames{};
  size_t depth = 0;

  StampSet operand_set{}, frozen_set{}, handled_direct{}, handled_passed{};

  void load(const Instruction& instruction, const Place& object) {
    const RefAccessType* t = types.get(object.identifier);
    if (t && t->is(RefAccessKind::Structure) && t->value) {
      assign(instruction.lvalue, *t->value);
    } else if (t && t->is(RefAccessKind::Ref)) {
      assign(instruction.lvalue, RefAccessType::ref_value(t->ref_id, instruction.loc, object.loc));
    } else {
      set_shape(instruction.lvalue.identifier);
    }
  }

  void store(const Instruction& instruction, const Place& object, const Place* property,
             const Place* stored, Frame& frame, Errors& errors) {
    const RefAccessType* target = types.get(object.identifier);
    bool allowed = false;
    if (std::holds_alternative<PropertyStore>(instruction.value) && target &&
        target->is(RefAccessKind::Ref)) {
      auto& writes = frame.allowed_writes;
      const RefId id = *target->ref_id;
      auto it = std::find_if(writes.begin(), writes.end(),
                             [&](const auto& entry) { return entry.second == id; });
      if (it != writes.end()) {
        writes.erase(it);
        allowed = true;
      }
    }
    if (!allowed) check_ref_update(object, instruction, errors);
    if (property != nullptr) check_ref_value_read(*property, errors);
    if (stored == nullptr) return;
    check_direct_ref_value(*stored, errors);
    const RefAccessType* s = types.get(stored->identifier);
    if (s && s->is(RefAccessKind::Structure)) {
      if (target) {
        assign(object, join_ref_types(types.boxes, *s, *target));
      } else {
        assign(object, *s);
      }
    }
  }

  bool any_ref_like(Places operands) const {
    for (const Place& place : operands) {
      const RefAccessType* t = types.get(place.identifier);
      if (t && t->ref_like()) return true;
    }
    return false;
  }
  // Whether every operand of the phi is None, which they join to.
  bool all_none(const Phi& phi) const {
    for (const Place& operand : phi.operands.values()) {
      const RefAccessType* t = types.get(operand.identifier);
      if (t && !t->is(RefAccessKind::None)) return false;
    }
    return true;
  }

  // Whether an operand holds what the effect checks below may report. They
  // only look at places that resolve to an operand's entry, so when none
  // does they find nothing.
  bool any_reportable(Places operands) const {
    for (const Place& place : operands) {
      const RefAccessType& t = unwrapped(place.identifier);
      if (t.is(RefAccessKind::Ref) || t.is(RefAccessKind::RefValue) ||
          (t.is(RefAccessKind::Structure) && t.function && t.function->reads_ref)) {
        return true;
      }
    }
    return false;
  }

  void effect_check(const Instruction& instruction, Places operands, Errors& errors) {
    operand_set.clear();
    for (const Place& place : operands) operand_set.insert(types.resolve(place.identifier).index());
    const ArenaVec<AliasingEffect>& effects = *instruction.effects;
    // A captured value that the same call freezes counts as a direct use.
    frozen_set.clear();
    for (const AliasingEffect& effect : effects) {
      if (effect.kind == AliasingEffectKind::Freeze)
        frozen_set.insert(effect.value.identifier.index());
    }
    handled_direct.clear();
    handled_passed.clear();
    for (const AliasingEffect& effect : effects) {
      bool direct;
      if (effect.kind == AliasingEffectKind::CaptureFrozen) {
        direct = frozen_set.contains(aliasing_effect_place(effect).identifier.index());
      } else {
        const std::optional<RefEffectUse> use = ref_effect_use(effect, effects);
        if (!use) continue;
        direct = *use == RefEffectUse::DirectRef;
      }
      const Place& place = aliasing_effect_place(effect);
      if (!operand_set.contains(types.resolve(place.identifier).index())) continue;
      StampSet& handled = direct ? handled_direct : handled_passed;
      if (!handled.insert(place.identifier.index())) continue;
      if (direct) {
        check_direct_ref_value(place, errors);
      } else {
        check_ref_passed(place.identifier, place.loc, errors);
      }
    }
  }

  void call(const Instruction& instruction, const Place& callee, Places operands, Frame& frame,
            Errors& errors) {
    // The callee's return type lives in a box of the callee's entry, which
    // the checks below leave alone.
    const RefAccessType* result = &kNoneValue;
    const RefAccessType* c = types.get(callee.identifier);
    if (c && c->is(RefAccessKind::Structure) && c->function) {
      result = &c->function->return_type;
      if (c->function->reads_ref) {
        errors.push_back(function_accesses_ref(callee.loc, c->function->access_loc));
        assign(instruction.lvalue, *result);
        return;
      }
    }
    if (quiet()) {
      assign(instruction.lvalue, *result);
      return;
    }
    const bool ref_result = is_use_ref(instruction.lvalue.identifier);
    const std::optional<HookKind> hook = hook_kind(callee.identifier);
    const bool state_hook = hook == HookKind::UseState || hook == HookKind::UseReducer;
    if (ref_result || (hook && !state_hook)) {
      for (const Place& place : operands) check_direct_ref_value(place, errors);
    } else if (frame.is_jsx_child(instruction.lvalue.identifier)) {
      for (const Place& place : operands) check_ref_value_read(place, errors);
    } else if (state_hook || !instruction.effects) {
      for (const Place& place : operands) check_ref_passed(place.identifier, place.loc, errors);
    } else if (any_reportable(operands)) {
      effect_check(instruction, operands, errors);
    }
    assign(instruction.lvalue, *result);
  }

  // What the last analysis of a nested function left, when its final round
  // changed no entry in any part and drew no ref identity: analysing the
  // function again from the same entries repeats that round exactly, so
  // while no entry the function (or a function in it) touches has been
  // changed since, its value and its count of nested analyses are reused.
  struct Memo {
    bool valid = false;
    uint64_t at = 0;      // `modifications()` when it was recorded
    uint32_t nested = 0;  // nested analyses in the final round
    RefAccessType value{};
  };
  std::vector<Memo> memos{};

  struct Outcome {
    bool repeatable = false;
    uint32_t nested = 0;
  };

  // The resolved identifiers of every place of a function and of the
  // functions in it, sorted, built when the function's analysis is first
  // recorded. A function's set is its own places joined with its children's
  // sets, so deep nesting does not walk the inner functions again. The sets
  // lie side by side in `footprint_keys`; each function holds its range.
  struct FootprintRange {
    bool built = false;
    uint32_t begin = 0, end = 0;
  };
  std::vector<uint32_t> footprint_keys{};
  std::vector<FootprintRange> footprints{};
  std::vector<FunctionId> pending_functions{};
  std::vector<FunctionId> walk_children{};
  std::vector<FunctionId> footprint_children{};
  std::vector<uint32_t> own_keys{}, walk_keys{}, merged{};
  StampSet visited_functions{};

  // The places of function `id` itself; its nested functions go to
  // `children`.
  void add_own_places(FunctionId id, std::vector<uint32_t>& out,
                      std::vector<FunctionId>& children) {
    const HIRFunction& f = env->tables.functions[id];
    const CompiledFunction& c = compiled_function(id);
    auto add = [&](const Place& place) { out.push_back(types.resolve(place.identifier).index()); };
    for (const Param& param : f.params) add(param_place(param));
    size_t op = c.ops_begin;
    for (const CompiledBlock& block : gathered.blocks_of(c)) {
      for (const Phi& phi : block.block->phis) {
        add(phi.place);
        for (const Place& operand : phi.operands.values()) add(operand);
      }
      for (; op < block.ops_end; ++op) {
        const CompiledOp& compiled_op = gathered.ops[op];
        const Instruction& instruction = *compiled_op.instruction;
        add(instruction.lvalue);
        for (const Place& place : gathered.operands(compiled_op)) add(place);
        for_each_instruction_value_lvalue(instruction.value, add);
      }
      for (const Place& place : gathered.terminal_operands(block)) add(place);
    }
    const std::span<const FunctionId> nested = gathered.nested_of(c);
    children.insert(children.end(), nested.begin(), nested.end());
  }

  static void sort_unique(std::vector<uint32_t>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  }

  std::span<const uint32_t> footprint_of(const FootprintRange& range) const {
    return std::span<const uint32_t>(footprint_keys.data() + range.begin, range.end - range.begin);
  }
  void keep_footprint(size_t i, const std::vector<uint32_t>& keys) {
    FootprintRange& range = footprints[i];
    range.begin = uint32_t(footprint_keys.size());
    footprint_keys.insert(footprint_keys.end(), keys.begin(), keys.end());
    range.end = uint32_t(footprint_keys.size());
    range.built = true;
  }

  // The whole subtree walked at once, for a function whose children have no
  // set yet.
  void walk_footprint(FunctionId root, std::vector<uint32_t>& out) {
    visited_functions.clear();
    pending_functions.clear();
    pending_functions.push_back(root);
    visited_functions.insert(root.index());
    std::vector<FunctionId>& children = walk_children;
    while (!pending_functions.empty()) {
      const FunctionId id = pending_functions.back();
      pending_functions.pop_back();
      children.clear();
      add_own_places(id, out, children);
      for (FunctionId child : children) {
        if (visited_functions.insert(child.index())) pending_functions.push_back(child);
      }
    }
    sort_unique(out);
  }

  // Valid until the next set is built.
  std::span<const uint32_t> footprint(FunctionId id) {
    const size_t i = id.index();
    if (footprints[i].built) return footprint_of(footprints[i]);
    // Its children are those it creates, read from its gathered form.
    std::vector<uint32_t>& own = own_keys;
    own.clear();
    std::vector<FunctionId>& children = footprint_children;
    children.clear();
    add_own_places(id, own, children);
    sort_unique(own);
    for (FunctionId child : children) {
      const size_t c = child.index();
      if (c == i) continue;
      if (!footprints[c].built) {
        walk_keys.clear();
        walk_footprint(child, walk_keys);
        keep_footprint(c, walk_keys);
      }
      const std::span<const uint32_t> inner = footprint_of(footprints[c]);
      merged.clear();
      std::set_union(own.begin(), own.end(), inner.begin(), inner.end(),
                     std::back_inserter(merged));
      own.swap(merged);
    }
    keep_footprint(i, own);
    return footprint_of(footprints[i]);
  }

  bool memo_holds(FunctionId id) {
    const Memo& memo = memos[id.index()];
    if (!memo.valid || uint64_t(nested_analyses) + memo.nested > max_nested_analyses) return false;
    for (uint32_t key : footprint(id)) {
      if (types.modified_at(key) > memo.at) return false;
    }
    return true;
  }

  void set_params(const HIRFunction& fn) {
    for (const Param& param : fn.params) {
      const Place& place = param_place(param);
      set_shape(place.identifier);
    }
  }

  void nested(const Instruction& instruction, FunctionId id) {
    if (++nested_analyses > max_nested_analyses) {
      exhausted = true;
      return;
    }
    const HIRFunction& fn = env->tables.functions[id];
    set_params(fn);
    const size_t m = id.index() < memos.size() ? id.index() : SIZE_MAX;
    if (m != SIZE_MAX && memo_holds(id)) {
      // The round would clear the shared change flag and change nothing.
      types.changed = false;
      nested_analyses += memos[m].nested;
      assign(instruction.lvalue, memos[m].value);
      return;
    }
    Errors inner;
    Outcome outcome;
    RefAccessType result = run(fn, compiled_function(id), inner, outcome);
    RefFunctionInfo info;
    if (!inner.empty()) {
      nested_found = true;
      info.reads_ref = true;
      info.access_loc = access_loc_of(inner);
    } else {
      info.return_type = std::move(result);
    }
    RefAccessType value = RefAccessType::structure(types.boxes, std::nullopt, std::move(info));
    if (m != SIZE_MAX) {
      Memo& memo = memos[m];
      memo.valid = outcome.repeatable && !stopped();
      if (memo.valid) {
        memo.at = types.modifications();
        memo.nested = outcome.nested;
        memo.value = value;
      }
    }
    assign(instruction.lvalue, value);
  }

  void instruction(const Instruction& instruction, Places operands, Frame& frame, Errors& errors) {
    const InstructionValue& value = instruction.value;
    const Place& lvalue = instruction.lvalue;
    switch (value_kind(value)) {
      case InstructionValueKind::LoadLocal:
        assign_from(lvalue, std::get_if<LoadLocal>(&value)->place);
        break;
      case InstructionValueKind::LoadContext:
        assign_from(lvalue, std::get_if<LoadContext>(&value)->place);
        break;
      case InstructionValueKind::StoreLocal: {
        const auto* v = std::get_if<StoreLocal>(&value);
        assign_from(v->lvalue.place, v->value);
        assign_from(lvalue, v->value);
        break;
      }
      case InstructionValueKind::StoreContext: {
        const auto* v = std::get_if<StoreContext>(&value);
        assign_from(v->lvalue.place, v->value);
        assign_from(lvalue, v->value);
        break;
      }
      case InstructionValueKind::Destructure: {
        const auto* v = std::get_if<Destructure>(&value);
        std::optional<RefAccessType> inner;
        const RefAccessType* t = types.get(v->value.identifier);
        if (t && t->is(RefAccessKind::Structure) && t->value) inner = *t->value;
        auto target = [&](const Place& place) {
          if (inner) {
            assign(place, *inner);
          } else {
            set_shape(place.identifier);
          }
        };
        target(lvalue);
        for_each_pattern_operand(v->lvalue.pattern, target);
        break;
      }
      case InstructionValueKind::Primitive:
        if (is_nullish_literal(*std::get_if<Primitive>(&value))) {
          assign(lvalue, RefAccessType::nullish());
        }
        break;
      case InstructionValueKind::LoadGlobal:
        if (std::get_if<LoadGlobal>(&value)->binding.name == "undefined") {
          assign(lvalue, RefAccessType::nullish());
        }
        break;
      case InstructionValueKind::BinaryExpression: {
        const auto* v = std::get_if<BinaryExpression>(&value);
        const RefAccessType* l = types.get(v->left.identifier);
        const RefAccessType* r = types.get(v->right.identifier);
        std::optional<RefId> id;
        if (l && l->is(RefAccessKind::RefValue) && l->ref_id) {
          id = l->ref_id;
        } else if (r && r->is(RefAccessKind::RefValue) && r->ref_id) {
          id = r->ref_id;
        }
        if (id && ((l && l->is(RefAccessKind::Nullish)) || (r && r->is(RefAccessKind::Nullish)))) {
          null_checks = true;
          assign(lvalue, RefAccessType::null_check(*id));
        } else {
          check_ref_value_read(v->left, errors);
          check_ref_value_read(v->right, errors);
        }
        break;
      }
      case InstructionValueKind::UnaryExpression: {
        const auto* v = std::get_if<UnaryExpression>(&value);
        const RefAccessType* t = types.get(v->value.identifier);
        if (v->op == UnaryOperator::Not && t && t->is(RefAccessKind::RefValue) && t->ref_id) {
          null_checks = true;
          assign(lvalue, RefAccessType::null_check(*t->ref_id));
          errors.push_back(ref_value_during_render(v->value.loc));
        } else {
          check_ref_value_read(v->value, errors);
        }
        break;
      }
      case InstructionValueKind::TypeCastExpression:
        assign_from(lvalue, std::get_if<TypeCastExpression>(&value)->value);
        break;
      case InstructionValueKind::JsxExpression:
      case InstructionValueKind::JsxFragment:
        if (quiet()) break;
        for (const Place& place : operands) check_direct_ref_value(place, errors);
        break;
      case InstructionValueKind::ObjectExpression:
      case InstructionValueKind::ArrayExpression: {
        if (!any_ref_like(operands)) {
          // Nothing to report, and the join holds no ref.
          assign(lvalue, kNoneValue);
          break;
        }
        std::vector<RefAccessType>& held = frame.joined;
        held.clear();
        for (const Place& place : operands) {
          check_direct_ref_value(place, errors);
          held.push_back(get_or_none(place));
        }
        RefAccessType joined = join_ref_type_list(types.boxes, held);
        held.clear();
        if (joined.ref_like()) {
          assign(lvalue, RefAccessType::structure(types.boxes, std::move(joined), std::nullopt));
        } else {
          assign(lvalue, kNoneValue);
        }
        break;
      }
      case InstructionValueKind::PropertyLoad:
        load(instruction, std::get_if<PropertyLoad>(&value)->object);
        break;
      case InstructionValueKind::ComputedLoad: {
        const auto* v = std::get_if<ComputedLoad>(&value);
        check_direct_ref_value(v->property, errors);
        load(instruction, v->object);
        break;
      }
      case InstructionValueKind::PropertyStore: {
        const auto* v = std::get_if<PropertyStore>(&value);
        store(instruction, v->object, nullptr, &v->value, frame, errors);
        break;
      }
      case InstructionValueKind::PropertyDelete:
        store(instruction, std::get_if<PropertyDelete>(&value)->object, nullptr, nullptr, frame,
              errors);
        break;
      case InstructionValueKind::ComputedStore: {
        const auto* v = std::get_if<ComputedStore>(&value);
        store(instruction, v->object, &v->property, &v->value, frame, errors);
        break;
      }
      case InstructionValueKind::ComputedDelete: {
        const auto* v = std::get_if<ComputedDelete>(&value);
        store(instruction, v->object, &v->property, nullptr, frame, errors);
        break;
      }
      case InstructionValueKind::CallExpression:
        call(instruction, std::get_if<CallExpression>(&value)->callee, operands, frame, errors);
        break;
      case InstructionValueKind::MethodCall:
        call(instruction, std::get_if<MethodCall>(&value)->property, operands, frame, errors);
        break;
      case InstructionValueKind::FunctionExpression:
        nested(instruction, std::get_if<FunctionExpression>(&value)->lowered_func);
        break;
      case InstructionValueKind::ObjectMethod:
        nested(instruction, std::get_if<ObjectMethod>(&value)->lowered_func);
        break;
      case InstructionValueKind::StartMemoize:
      case InstructionValueKind::FinishMemoize:
        // Markers only.
        break;
      default:
        if (quiet()) break;
        for (const Place& place : operands) check_ref_value_read(place, errors);
        break;
    }
    if (stopped()) return;
    if (null_checks) {
      for (const Place& place : operands) check_null_check_use(place, errors);
    }
    const uint8_t bits = shape_bits(lvalue.identifier);
    if (bits == 0) return;
    const RefAccessType* current = types.get(lvalue.identifier);
    if ((bits & kUseRefShape) && !(current && current->is(RefAccessKind::Ref))) {
      assign(lvalue, join_ref_types(types.boxes, current ? *current : kNoneValue,
                                    RefAccessType::ref(fresh_ref_id())));
    }
    current = types.get(lvalue.identifier);
    if ((bits & kRefValueShape) && !(current && current->is(RefAccessKind::RefValue))) {
      assign(lvalue, join_ref_types(types.boxes, current ? *current : kNoneValue,
                                    RefAccessType::ref_value(std::nullopt, instruction.loc)));
    }
  }

  void terminal(const BasicBlock& block, Places operands, Frame& frame, Errors& errors) {
    const Terminal& terminal = block.terminal;
    if (const auto* branch = std::get_if<IfTerminal>(&terminal.data)) {
      const RefAccessType* test = types.get(branch->test.identifier);
      if (test && test->is(RefAccessKind::NullCheck)) {
        const RefId id = *test->ref_id;
        auto& writes = frame.allowed_writes;
        if (std::none_of(writes.begin(), writes.end(),
                         [&](const auto& entry) { return entry.second == id; })) {
          writes.emplace_back(branch->fallthrough, id);
        }
      }
    }
    const bool is_return = std::holds_alternative<ReturnTerminal>(terminal.data);
    const bool is_if = std::holds_alternative<IfTerminal>(terminal.data);
    for (const Place& place : operands) {
      if (is_return) {
        check_direct_ref_value(place, errors);
        if (null_checks) check_null_check_use(place, errors);
        if (const RefAccessType* t = types.get(place.identifier)) frame.returned.push_back(*t);
      } else {
        check_ref_value_read(place, errors);
        if (!is_if && null_checks) check_null_check_use(place, errors);
      }
    }
  }

  RefAccessType fixpoint(const HIRFunction& fn, CompiledFunction& compiled, Errors& errors) {
    set_params(fn);
    Outcome outcome;
    return run(fn, compiled, errors, outcome);
  }

  // The rounds of one analysis, after its parameters are set.
  RefAccessType run(const HIRFunction& fn, CompiledFunction& compiled, Errors& errors,
                    Outcome& outcome) {
    if (depth == frames.size()) frames.push_back(std::make_unique<Frame>());
    Frame& frame = *frames[depth];
    ++depth;
    RefAccessType result = iterate(fn, compiled, frame, errors, outcome);
    --depth;
    frame.returned.clear();
    frame.allowed_writes.clear();
    return result;
  }

  RefAccessType iterate(const HIRFunction& fn, CompiledFunction& compiled, Frame& frame,
                        Errors& errors, Outcome& outcome) {
    (void)fn;
    frame.jsx_children = gathered.jsx_children_of(compiled);
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
      if (iteration > 0 && !types.changed) break;
      types.changed = false;
      frame.returned.clear();
      frame.allowed_writes.clear();
      // The first round is watched (see `settles`).
      const bool watched = no_refs && iteration == 0 && types.begin_watch();
      const uint64_t modifications = types.modifications();
      const uint64_t drawn = ref_ids_drawn_on_this_thread();
      const uint32_t analyses = nested_analyses;
      size_t op = compiled.ops_begin;
      for (const CompiledBlock& compiled_block : gathered.blocks_of(compiled)) {
        const BasicBlock& block = *compiled_block.block;
        std::erase_if(frame.allowed_writes,
                      [&](const auto& entry) { return entry.first == block.id; });
        for (const Phi& phi : block.phis) {
          if (all_none(phi)) {
            types.set(phi.place.identifier, kNoneValue);
            continue;
          }
          std::vector<RefAccessType>& operands = frame.joined;
          operands.clear();
          for (const Place& operand : phi.operands.values())
            operands.push_back(get_or_none(operand));
          RefAccessType joined = join_ref_type_list(types.boxes, operands);
          operands.clear();
          types.set(phi.place.identifier, joined);
        }
        for (; op < compiled_block.ops_end; ++op) {
          const CompiledOp& compiled_op = gathered.ops[op];
          instruction(*compiled_op.instruction, gathered.operands(compiled_op), frame, errors);
          if (stopped()) {
            if (watched) types.end_watch();
            outcome = {};
            return RefAccessType::none();
          }
        }
        terminal(block, gathered.terminal_operands(compiled_block), frame, errors);
      }
      const bool read_stale = watched && types.end_watch();
      outcome.repeatable =
          types.modifications() == modifications && ref_ids_drawn_on_this_thread() == drawn;
      outcome.nested = nested_analyses - analyses;
      if (!errors.empty()) return RefAccessType::none();
      if (iteration == kMaxIterations - 1 && types.changed) {
        outcome = {};
        errors.push_back(did_not_converge());
        return RefAccessType::none();
      }
      if (watched && !read_stale && types.changed && settles(compiled)) {
        // What the second round would leave.
        const uint64_t sites = compiled.sites;
        nested_analyses += uint32_t(sites);
        outcome.repeatable = true;
        outcome.nested = uint32_t(sites);
        types.changed = false;
        break;
      }
    }
    const uint64_t drawn = ref_ids_drawn_on_this_thread();
    RefAccessType result = join_ref_type_list(types.boxes, frame.returned);
    if (ref_ids_drawn_on_this_thread() != drawn) outcome.repeatable = false;
    return result;
  }
};

// Whether every value the analysis can build for the function is None,
// given that no type is a ref's or a ref value's: then only a null or
// undefined literal, or a function created in it (whose analysis gives a
// structure), makes another value. With None alone, no check finds
// anything and no store changes an entry, so the first round ends the
// analysis with nothing to report.
bool only_none_values(const HIRFunction& fn) {
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const InstructionValue& value = fn.instruction(index).value;
      switch (value_kind(value)) {
        case InstructionValueKind::FunctionExpression:
        case InstructionValueKind::ObjectMethod:
          return false;
        case InstructionValueKind::Primitive:
          if (is_nullish_literal(*std::get_if<Primitive>(&value))) return false;
          break;
        case InstructionValueKind::LoadGlobal:
          if (std::get_if<LoadGlobal>(&value)->binding.name == "undefined") return false;
          break;
        default:
          break;
      }
    }
  }
  return true;
}

std::string dedup_key(const NuvDiagnostic& d) {
  std::string key(d.message());
  auto add = [&](std::optional<std::string_view> text) {
    key += '\x1f';
    if (text) key += *text;
  };
  add(d.help());
  add(d.note());
  add(d.url());
  const std::optional<std::string> code = d.code();
  add(code ? std::optional<std::string_view>(*code) : std::nullopt);
  key += '\x1f';
  key += std::to_string(int(d.severity()));
  for (const LabeledSpan& label : d.labels()) {
    add(label.label ? std::optional<std::string_view>(label.label->as_str()) : std::nullopt);
    key += std::to_string(label.span.start) + ',' + std::to_string(label.span.end) +
           (label.primary ? "p" : "h");
  }
  return key;
}

}  // namespace

void validate_no_ref_access_in_render(HIRFunction& fn, Environment& env) {
  const bool refs = RefCheck::has_ref_types(env);
  if (!refs && only_none_values(fn)) return;
  Kept<RefCheck> kept;
  RefCheck& check = *kept;
  check.reset(env, refs);
  compile_function(fn, env.tables.functions, check.gathered, check.top);
  const uint64_t scaled = uint64_t(kNestedAnalysesPerFunction) * check.nested_function_count();
  check.max_nested_analyses =
      uint32_t(std::clamp<uint64_t>(scaled, kMaxNestedAnalyses, UINT32_MAX));
  for (const CompiledOp& op : check.gathered.ops_of(check.top)) {
    const Instruction& instruction = *op.instruction;
    const InstructionValue& value = instruction.value;
    if (const auto* v = std::get_if<LoadLocal>(&value)) {
      check.types.define_alias(instruction.lvalue.identifier,
                               check.types.resolve(v->place.identifier));
    } else if (const auto* v = std::get_if<StoreLocal>(&value)) {
      const IdentifierId to = check.types.resolve(v->value.identifier);
      check.types.define_alias(instruction.lvalue.identifier, to);
      check.types.define_alias(v->lvalue.place.identifier, to);
    } else if (const auto* v = std::get_if<PropertyLoad>(&value)) {
      const auto* name = std::get_if<std::string_view>(&v->property);
      const bool ref_current =
          name != nullptr && *name == "current" && check.is_use_ref(v->object.identifier);
      if (!ref_current) {
        check.types.define_alias(instruction.lvalue.identifier,
                                 check.types.resolve(v->object.identifier));
      }
    }
  }
  Errors errors;
  check.fixpoint(fn, check.top, errors);
  if (check.stopped()) {
    // The analysis was cut short; what it found so far is not reported.
    errors.clear();
    errors.push_back(did_not_converge());
  }
  // A repeated finding builds the diagnostic of its first occurrence, which
  // the key check below would drop: repeats are skipped before building.
  absl::flat_hash_set<Finding> found;
  absl::flat_hash_set<std::string> seen;
  for (const Finding& f : errors) {
    if (!found.insert(f).second) continue;
    NuvDiagnostic d = build_diagnostic(f);
    if (seen.insert(dedup_key(d)).second) env.errors.list.push_back(std::move(d));
  }
}

}  // namespace nuv::vavuv
