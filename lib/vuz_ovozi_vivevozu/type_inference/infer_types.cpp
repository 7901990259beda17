#include "vuz_ovozi_vivevozu/type_inference/infer_types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_ast/generated/plain_enums.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/type_inference/type_unifier.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

constexpr uint32_t kOuterFunction = UINT32_MAX;

// The type of a `LoadGlobal`'s binding by (function, instruction), once the
// lookups are made in one walk ahead of the equations (see `Inference`).
struct GlobalType {
  uint64_t key;
  Type type;
};
uint64_t global_key(uint32_t function, InstructionIndex index) {
  return (uint64_t{function} << 32) | uint32_t(index.index());
}

bool is_arithmetic(uint8_t op) {
  using ast::BinaryOperator;
  const auto o = BinaryOperator(op);
  return (o >= BinaryOperator::LessThan && o <= BinaryOperator::ShiftRight) ||
         (o >= BinaryOperator::BitwiseOr && o <= BinaryOperator::BitwiseAnd);
}

// `fn.instruction(index)` over a span of the function's instructions, whose
// bound is read once per walk instead of once per instruction.
const Instruction& instruction_at(std::span<const Instruction> instructions,
                                  InstructionIndex index) {
  NUV_CHECK(index.is_some() && index.index() < instructions.size(), kUnwrapNone);
  return instructions[index.index()];
}

std::optional<FunctionId> nested_function(const InstructionValue& value) {
  if (const auto* f = std::get_if<FunctionExpression>(&value)) return f->lowered_func;
  if (const auto* m = std::get_if<ObjectMethod>(&value)) return m->lowered_func;
  return std::nullopt;
}

// The names that `LoadLocal`s give their temporaries, one table by
// identifier for every function of the call: each function's inference is
// a run with a number of its own, and an entry counts only for the run that
// made it, as if each function had a table of its own. An entry a run
// replaces is put back when the run ends. Each thread keeps the table,
// with the number of the last run, for the next call.
struct NameEntry {
  uint32_t run = 0;
  std::string_view name{};
};
struct NameTable {
  std::vector<NameEntry> entries;
  std::vector<std::pair<uint32_t, NameEntry>> replaced;
  uint32_t runs = 0;
};
constexpr size_t kKeptNames = 1 << 14;

// The lists of one inference, kept per thread between functions.
struct InferenceScratch {
  // Sorted by key once every lookup is in.
  std::vector<GlobalType> global_types;
  std::vector<std::pair<const HIRFunction*, uint32_t>> pending;
  // The functions whose runs are in progress, outermost first, by key:
  // each is out of the environment's table while its run lasts.
  std::vector<std::pair<uint32_t, const HIRFunction*>> running;
  // The unification runs no equations of its own, so one list serves
  // every phi, nested functions' too.
  std::vector<Type> phi_operands;
  // The returned values of the functions in progress, innermost last.
  std::vector<Type> returned;
  // By type id: the type of a place of the function or of one nested in
  // it, whose entry the substitution writes.
  std::vector<uint8_t> marks;
  size_t kept_size() const {
    return std::max({global_types.capacity(), pending.capacity(), running.capacity(),
                     phi_operands.capacity(), returned.capacity(), marks.capacity()});
  }
  void clear() {
    global_types.clear();
    pending.clear();
    running.clear();
    phi_operands.clear();
    returned.clear();
    marks.clear();
  }
};

// The thread's table, fetched once per call and held: the call ends on the
// thread it started on.
NameTable& kept_names() { return *per_thread<NameTable, NameTable>(); }

class Inference {
 public:
  Inference(Environment& env, TypeUnifier& unifier)
      : env_(env), unifier_(unifier), kept_names_(kept_names()) {
    // A call that starts while another is in progress on the thread finds
    // the table taken and starts from an empty one.
    names_ = std::move(kept_names_);
    kept_names_ = NameTable{};
    names_.replaced.clear();
    first_run_ = names_.runs == UINT32_MAX ? 1 : names_.runs + 1;
    scratch_->clear();
    // The places' types are all in the table already: the equations add
    // only variables no place has.
    scratch_->marks.assign(env.tables.types.size(), 0);
  }
  ~Inference() {
    if (names_.entries.capacity() <= kKeptNames) kept_names_ = std::move(names_);
    // Kept lists hold no types past the call.
    scratch_->clear();
  }
  Inference(const Inference&) = delete;
  Inference& operator=(const Inference&) = delete;

  // Looks up every `LoadGlobal` in the order of one walk ahead of the
  // equations: each function's, then its nested functions' in order, from
  // the outer function (the first of `running`). The equations make a
  // lookup themselves while every lookup met so far is plain
  // (`Environment::binding_type_is_plain`): such a lookup gives the same
  // type at any point of the inference and leaves nothing another lookup or
  // an equation reads. At the first one that is not, and when the equations
  // fail, the walk is made there and then: the plain lookups made already
  // give the same again, and the equations made before it read nothing the
  // others change (those install module types under fresh shape ids and
  // record errors, which no equation reads), so the errors and types are
  // those of the walk made first.
  void resolve_global_types() {
    if (!lazy_ || scratch_->running.empty()) return;
    lazy_ = false;
    std::vector<GlobalType>& global_types = scratch_->global_types;
    std::vector<std::pair<const HIRFunction*, uint32_t>>& pending = scratch_->pending;
    const std::vector<std::pair<uint32_t, const HIRFunction*>>& running = scratch_->running;
    // A worklist keeps deep nesting off the call stack.
    pending.assign(1, {running.front().second, running.front().first});
    while (!pending.empty()) {
      auto [f, k] = pending.back();
      pending.pop_back();
      // The nested functions go on the list in order, then turn round so
      // that the first comes off first.
      const size_t nested_begin = pending.size();
      const std::span<const Instruction> instructions(f->instructions);
      for (const BasicBlock& block : f->body.blocks.values()) {
        for (InstructionIndex index : block.instructions) {
          const InstructionValue& value = instruction_at(instructions, index).value;
          if (const auto* global = std::get_if<LoadGlobal>(&value)) {
            Environment::BindingType found =
                env_.resolve_binding_type(global->binding, global->loc);
            if (found.type) global_types.push_back({global_key(k, index), *found.type});
          } else if (auto id = nested_function(value)) {
            pending.emplace_back(function_of(*id), uint32_t(id->index()));
          }
        }
      }
      std::reverse(pending.begin() + std::ptrdiff_t(nested_begin), pending.end());
    }
    // Each key is met once.
    std::sort(global_types.begin(), global_types.end(),
              [](const GlobalType& a, const GlobalType& b) { return a.key < b.key; });
  }

  std::optional<NuvDiagnostic> run(HIRFunction& fn, uint32_t key) {
    scratch_->running.emplace_back(key, &fn);
    std::optional<NuvDiagnostic> result = run_with_names(fn, key);
    // Lookups the failed run never reached still record their errors.
    if (result) resolve_global_types();
    scratch_->running.pop_back();
    return result;
  }

  // The types of every place the equations walked, nested functions' too.
  std::span<const uint8_t> marks() { return scratch_->marks; }

 private:
  // A nested function as the walk of the lookups reads it: one whose run is
  // in progress is out of the table.
  const HIRFunction* function_of(FunctionId id) {
    const uint32_t key = uint32_t(id.index());
    for (const auto& [running_key, function] : scratch_->running) {
      if (running_key == key) return function;
    }
    return &env_.tables.functions[id];
  }

  std::optional<NuvDiagnostic> run_with_names(HIRFunction& fn, uint32_t key) {
    if (names_.runs == UINT32_MAX) {
      std::fill(names_.entries.begin(), names_.entries.end(), NameEntry{});
      names_.runs = 0;
      first_run_ = 1;
    }
    const uint32_t names = ++names_.runs;
    const size_t replaced_floor = names_.replaced.size();
    std::optional<NuvDiagnostic> result = run_equations(fn, key, names);
    while (names_.replaced.size() > replaced_floor) {
      const auto& [id, entry] = names_.replaced.back();
      names_.entries[id] = entry;
      names_.replaced.pop_back();
    }
    return result;
  }

  std::optional<NuvDiagnostic> run_equations(HIRFunction& fn, uint32_t key, uint32_t names) {
    if (fn.fn_type == VavuvFunctionType::Component && !fn.params.is_empty()) {
      if (const Place* props = std::get_if<Place>(&fn.params[0])) {
        if (auto e = unify(*props, Type::object("BuiltInProps"))) return e;
      }
      if (fn.params.len() > 1) {
        if (const Place* ref = std::get_if<Place>(&fn.params[1])) {
          if (auto e = unify(*ref, Type::object("BuiltInUseRefId"))) return e;
        }
      }
    }
    // The nested functions' runs take their returns off the list before
    // they end.
    std::vector<Type>& returned = scratch_->returned;
    const size_t returned_begin = returned.size();
    // Nested runs take their own functions out of the table; this one's
    // instructions stay put.
    const std::span<const Instruction> instructions(fn.instructions);
    // Each place is marked while its instruction is at hand, so that the
    // substitution need not walk the instructions again; a nested function
    // is marked by its own run, and the context it captures with the
    // instruction that creates it, before the run takes it out of the
    // table.
    uint8_t* const marks = scratch_->marks.data();
    const size_t mark_count = scratch_->marks.size();
    const auto mark = [&](const Place& place) {
      const size_t index = var_id(place).index();
      if (index >= mark_count) [[unlikely]] index_detail::index_out_of_bounds(index, mark_count);
      marks[index] = 1;
    };
    mark(fn.returns);
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (const Phi& phi : block.phis) {
        mark(phi.place);
        std::vector<Type>& operands = scratch_->phi_operands;
        operands.clear();
        for (const Place& operand : phi.operands.values()) operands.push_back(var(operand));
        if (auto e = unifier_.unify_phi(var_id(phi.place), operands)) return e;
      }
      for (InstructionIndex index : block.instructions) {
        const Instruction& instruction = instruction_at(instructions, index);
        mark(instruction.lvalue);
        // What the value assigns, then what it reads, under one dispatch.
        with_instruction_value(instruction.value, [&](const auto& v) {
          for_each_value_lvalue(v, mark);
          for_each_value_operand(v, env_.tables.functions, mark);
        });
        if (auto e = equations(instruction, index, key, names)) return e;
      }
      if (const auto* r = std::get_if<ReturnTerminal>(&block.terminal.data)) {
        returned.push_back(var(r->value));
      }
    }
    const size_t count = returned.size() - returned_begin;
    const auto first = returned.begin() + std::ptrdiff_t(returned_begin);
    std::optional<NuvDiagnostic> result;
    if (count == 1) {
      result = unify(fn.returns, std::move(*first));
    } else if (count > 1) {
      result =
          unify(fn.returns, Type::phi(std::vector<Type>(std::make_move_iterator(first),
                                                        std::make_move_iterator(returned.end()))));
    }
    returned.resize(returned_begin);
    return result;
  }

  const Identifier& identifier(const Place& place) const {
    const size_t id = place.identifier.index();
    if (id >= identifiers_.size()) [[unlikely]] {
      index_detail::index_out_of_bounds(id, identifiers_.size());
    }
    return identifiers_[id];
  }
  TypeId var_id(const Place& place) const { return identifier(place).type; }
  Type var(const Place& place) const { return Type::type_var(var_id(place)); }
  Type fresh() {
    const TypeId id = env_.tables.types.next_id();
    env_.tables.types.push(Type::type_var(id));
    return Type::type_var(id);
  }
  std::optional<NuvDiagnostic> unify(const Place& place, const Type& type) {
    return unifier_.unify_var(var_id(place), type);
  }
  std::string_view name_of(uint32_t names, const Place& place) const {
    const size_t id = place.identifier.index();
    if (id >= names_.entries.size()) return {};
    const NameEntry& entry = names_.entries[id];
    return entry.run == names ? entry.name : std::string_view();
  }
  void set_name(uint32_t names, const Place& place, std::string_view name) {
    const size_t id = place.identifier.index();
    if (id >= names_.entries.size()) names_.entries.resize(id + 1);
    NameEntry& entry = names_.entries[id];
    // Only an entry of a run of this call can be read again once the run
    // that replaces it ends; older ones count for no run that is left.
    if (entry.run != names && entry.run >= first_run_) {
      names_.replaced.emplace_back(uint32_t(id), entry);
    }
    entry = NameEntry{names, name};
  }
  // `left` against a property of `object`.
  std::optional<NuvDiagnostic> unify_property(
      Type left, const Place& object, PropertyLiteral name, bool computed,
      uint32_t names) {
    return unifier_.unify_property(std::move(left), var(object), name, computed,
                                   name_of(names, object));
  }

  std::optional<NuvDiagnostic> equations(const Instruction& instruction, InstructionIndex index,
                                         uint32_t key,
                                         uint32_t names);

  Environment& env_;
  // The inference makes no identifiers, so the table keeps its size: its
  // bound is read once, not at every place.
  std::span<const Identifier> identifiers_{env_.tables.identifiers.raw()};
  TypeUnifier& unifier_;
  NameTable& kept_names_;
  Kept<InferenceScratch> scratch_;
  NameTable names_;
  // The number of this call's first run.
  uint32_t first_run_ = 1;
  // Whether the equations make the lookups (see `resolve_global_types`).
  bool lazy_ = true;
};

std::optional<NuvDiagnostic> Inference::equations(
    const Instruction& instruction, InstructionIndex index, uint32_t key,
    uint32_t names) {
  const Place& left = instruction.lvalue;
  const InstructionValue& value = instruction.value;
  const auto primitive = [&] { return unify(left, Type::primitive()); };
  const auto call_result = [&](const Place& callee, std::optional<ShapeId> shape,
                               bool constructor) -> std::optional<NuvDiagnostic> {
    Type result = fresh();
    if (auto e = unifier_.unify_call(var_id(callee), result.id, shape, constructor)) return e;
    return unify(left, result);
  };

  switch (value_kind(value)) {
    case InstructionValueKind::LoadLocal: {
      const Place& place = std::get<LoadLocal>(value).place;
      const auto& name = identifier(place).name;
      if (name && name->kind == IdentifierNameKind::Named) set_name(names, left, name->value);
      return unify(left, var(place));
    }
    case InstructionValueKind::StoreLocal: {
      const auto& store = std::get<StoreLocal>(value);
      if (auto e = unify(left, var(store.value))) return e;
      return unify(store.lvalue.place, var(store.value));
    }
    case InstructionValueKind::StoreContext: {
      const auto& store = std::get<StoreContext>(value);
      if (store.lvalue.kind != InstructionKind::Const) return std::nullopt;
      return unify(store.lvalue.place, var(store.value));
    }
    case InstructionValueKind::Destructure: {
      const auto& d = std::get<Destructure>(value);
      if (const auto* array = std::get_if<ArrayPattern>(&d.lvalue.pattern)) {
        double position = 0;
        for (const ArrayPatternItem& item : array->items) {
          if (const Place* p = std::get_if<Place>(&item)) {
            if (auto e = unify_property(var(*p), d.value, position, false, names)) return e;
          } else if (const auto* s = std::get_if<SpreadPattern>(&item)) {
            if (auto e = unify(s->place, Type::object("BuiltInArray"))) return e;
          }
          position += 1;
        }
        return std::nullopt;
      }
      for (const ObjectPatternProperty& p : std::get<ObjectPattern>(d.lvalue.pattern).properties) {
        const auto* property_item = std::get_if<PatternProperty>(&p);
        if (!property_item) continue;
        std::string_view key_text;
        if (const auto* k = std::get_if<IdentifierKey>(&property_item->key)) {
          key_text = k->name;
        } else if (const auto* k = std::get_if<StringKey>(&property_item->key)) {
          key_text = k->name;
        } else {
          continue;
        }
        if (auto e = unify_property(var(property_item->place), d.value, key_text, false, names)) {
          return e;
        }
      }
      return std::nullopt;
    }
    case InstructionValueKind::Primitive:
    case InstructionValueKind::JsxText:
    case InstructionValueKind::UnaryExpression:
    case InstructionValueKind::TemplateLiteral:
    case InstructionValueKind::PropertyDelete:
    case InstructionValueKind::ComputedDelete:
    case InstructionValueKind::NextPropertyOf:
      return primitive();
    case InstructionValueKind::BinaryExpression: {
      const auto& b = std::get<BinaryExpression>(value);
      if (is_arithmetic(b.op)) {
        if (auto e = unify(b.left, Type::primitive())) return e;
        if (auto e = unify(b.right, Type::primitive())) return e;
      }
      return primitive();
    }
    case InstructionValueKind::NewExpression:
      return call_result(std::get<NewExpression>(value).callee, std::nullopt, true);
    case InstructionValueKind::CallExpression: {
      const Place& callee = std::get<CallExpression>(value).callee;
      const std::string_view name = name_of(names, callee);
      std::optional<ShapeId> shape;
      if (unifier_.treat_set_identifiers_as_state_setters() && name.size() >= 3 &&
          name.starts_with("set")) {
        shape = "BuiltInSetState";
      }
      return call_result(callee, shape, false);
    }
    case InstructionValueKind::MethodCall:
      return call_result(std::get<MethodCall>(value).property, std::nullopt, false);
    case InstructionValueKind::TaggedTemplateExpression:
      return call_result(std::get<TaggedTemplateExpression>(value).tag, std::nullopt, false);
    case InstructionValueKind::TypeCastExpression:
      return unify(left, var(std::get<TypeCastExpression>(value).value));
    case InstructionValueKind::StoreGlobal:
      return unify(left, var(std::get<StoreGlobal>(value).value));
    case InstructionValueKind::JsxExpression: {
      if (env_.config.enable_treat_ref_like_identifiers_as_refs) {
        for (const JsxAttribute& attribute : std::get<JsxExpression>(value).props) {
          const auto* plain = std::get_if<JsxPlainAttribute>(&attribute);
          if (plain && plain->name == "ref") {
            if (auto e = unify(plain->place, Type::object("BuiltInUseRefId"))) return e;
          }
        }
      }
      return unify(left, Type::object("BuiltInJsx"));
    }
    case InstructionValueKind::JsxFragment:
      return unify(left, Type::object("BuiltInJsx"));
    case InstructionValueKind::ObjectExpression: {
      for (const ObjectExpressionProperty& p : std::get<ObjectExpression>(value).properties) {
        const auto* property_item = std::get_if<ObjectProperty>(&p);
        if (!property_item) continue;
        if (const auto* k = std::get_if<ComputedKey>(&property_item->key)) {
          if (auto e = unify(k->place, Type::primitive())) return e;
        }
      }
      return unify(left, Type::object("BuiltInObject"));
    }
    case InstructionValueKind::ArrayExpression:
      return unify(left, Type::object("BuiltInArray"));
    case InstructionValueKind::PropertyLoad: {
      const auto& load = std::get<PropertyLoad>(value);
      return unify_property(var(left), load.object, load.property, false, names);
    }
    case InstructionValueKind::ComputedLoad:
      return unify_property(var(left), std::get<ComputedLoad>(value).object, std::string_view(),
                            true, names);
    case InstructionValueKind::PropertyStore: {
      const auto& store = std::get<PropertyStore>(value);
      return unify_property(fresh(), store.object, store.property, false, names);
    }
    case InstructionValueKind::LoadGlobal: {
      if (lazy_) {
        const LoadGlobal& global = std::get<LoadGlobal>(value);
        if (env_.binding_type_is_plain(global.binding)) {
          Environment::BindingType found = env_.resolve_binding_type(global.binding, global.loc);
          if (!found.type) return std::nullopt;
          return unify(left, *found.type);
        }
        resolve_global_types();
      }
      const std::vector<GlobalType>& global_types = scratch_->global_types;
      const uint64_t wanted = global_key(key, index);
      auto it = std::lower_bound(global_types.begin(), global_types.end(), wanted,
                                 [](const GlobalType& entry, uint64_t k) { return entry.key < k; });
      if (it == global_types.end() || it->key != wanted) return std::nullopt;
      return unify(left, it->type);
    }
    case InstructionValueKind::FunctionExpression: {
      const FunctionId id = std::get<FunctionExpression>(value).lowered_func;
      HIRFunction inner = std::move(env_.tables.functions[id]);
      if (auto e = run(inner, uint32_t(id.index()))) return e;
      const Type returns = var(inner.returns);
      env_.tables.functions[id] = std::move(inner);
      return unify(left, Type::function(returns, "BuiltInFunction", false));
    }
    case InstructionValueKind::ObjectMethod: {
      const FunctionId id = std::get<ObjectMethod>(value).lowered_func;
      HIRFunction inner = std::move(env_.tables.functions[id]);
      if (auto e = run(inner, uint32_t(id.index()))) return e;
      env_.tables.functions[id] = std::move(inner);
      return unify(left, Type::object_method());
    }
    case InstructionValueKind::PrefixUpdate:
    case InstructionValueKind::PostfixUpdate: {
      const Place& target = std::holds_alternative<PrefixUpdate>(value)
                                ? std::get<PrefixUpdate>(value).lvalue
                                : std::get<PostfixUpdate>(value).lvalue;
      const Place& operand = std::holds_alternative<PrefixUpdate>(value)
                                 ? std::get<PrefixUpdate>(value).value
                                 : std::get<PostfixUpdate>(value).value;
      if (auto e = unify(operand, Type::primitive())) return e;
      if (auto e = unify(target, Type::primitive())) return e;
      return primitive();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<NuvDiagnostic> infer_types(HIRFunction& fn, Environment& env) {
  TypeUnifier unifier(env);
  Inference inference(env, unifier);
  if (auto e = inference.run(fn, kOuterFunction)) return e;
  apply_type_substitution(inference.marks(), env, unifier);
  return std::nullopt;
}

}  // namespace nuv::vavuv
