/*
 * Works out which outer values each manual memoization block and each effect callback reads, and
 * compares them with the dependencies written in the source. One forward walk keeps a symbolic
 * value per identifier: a root with a property path, a global, or an aggregate of such
 * dependencies. A nested function is walked by its own `Walk` over the same map and comes back as
 * an aggregate. Findings gather in the `Context` of the outermost walk and reach the environment's
 * errors at the end, while an internal error is returned and ends the pass. A scan beforehand
 * avoids the dependency walk where nothing could be reported.
 */
#include "vuz_ovozi_vivevozu/validation/validate_exhaustive_dependencies.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/validation/exhaustive_dependencies.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

constexpr std::string_view kFinishWithoutStart =
    "Found FinishMemoize without corresponding StartMemoize";
constexpr std::string_view kOptionalWithoutTest =
    "Expected an optional value for each optional test condition";

// What the walk knows of the value an identifier holds.
struct DependencyValue {
  // A Local is a root and a path, as in `props.a?.b`. An Aggregate stands for a function's reads,
  // an array's elements or a phi with several inputs. Fields marked for another kind keep their
  // defaults and mean nothing.
  enum class Kind : uint8_t { Local, Global, Aggregate };
  Kind kind = Kind::Local;
  IdentifierId root{};                              // Local
  std::vector<DependencyPathEntry> path{};          // Local
  // A view of the name held by the binding, not a copy.
  std::string_view name{};                          // Global
  OptSpan loc{};                                    // Local, Aggregate
  std::vector<CollectedDependency> dependencies{};  // Aggregate

  static DependencyValue local(IdentifierId root, OptSpan loc) {
    DependencyValue v;
    v.root = root;
    v.loc = loc;
    return v;
  }
  static DependencyValue aggregate(OptSpan loc, std::vector<CollectedDependency> deps) {
    DependencyValue v;
    v.kind = Kind::Aggregate;
    v.loc = loc;
    v.dependencies = std::move(deps);
    return v;
  }
  // Meant for Local and Global values. An Aggregate has to be taken apart by the caller, as it
  // would come out here as a local with a default root.
  CollectedDependency as_dependency() const {
    CollectedDependency d;
    d.global = kind == Kind::Global;
    d.root = root;
    d.name = name;
    d.path = path;
    d.loc = loc;
    return d;
  }
};

using Temporaries = FastHashMap<IdentifierId, DependencyValue>;
using IdSet = FastHashSet<IdentifierId>;

// The steps `a` and then an optional `b` give ".a?.b". The marker is part of the key, so `x.a` and
// `x?.a` count as different dependencies.
std::string path_key(const std::vector<DependencyPathEntry>& path) {
  std::string out;
  for (const DependencyPathEntry& step : path) {
    out += step.optional ? "?." : ".";
    out += step.property;
  }
  return out;
}

// A local with root 12 and path `.a` gives "L12:.a", and a global `foo` gives "Gfoo". The first
// letter keeps the two kinds from meeting. The location is left out, so repeated reads of one path
// share a key.
std::string dependency_key(const CollectedDependency& d) {
  std::string key(1, d.global ? 'G' : 'L');
  if (d.global) {
    key.append(d.name);
  } else {
    key.append(std::to_string(d.root.index()));
    key.push_back(':');
    key.append(path_key(d.path));
  }
  return key;
}

// First occurrences in the order first read.
struct Collection {
  std::vector<CollectedDependency> list;
  absl::flat_hash_set<std::string> keys;

  // A later duplicate is dropped whole, so the location kept is that of the first read.
  void add(CollectedDependency d) {
    if (keys.insert(dependency_key(d)).second) list.push_back(std::move(d));
  }
};

struct OpenMemoBlock {
  OptSpan list_loc{};
  // Empty when the marker carries no list, which is distinct from a list with no entries. The
  // comparison at the end of the block treats both as no dependencies.
  std::optional<std::vector<ManualMemoDependency>> written{};
  uint32_t manual_memo_id = 0;
};

// State of the outermost walk. Nested walks get a null pointer in its place, which is what turns
// their checks off.
struct Context {
  std::vector<NuvDiagnostic> diagnostics;
  std::optional<OpenMemoBlock> open;
  // The memo ids that got a report; their start markers are flagged once the walk is over.
  absl::flat_hash_set<uint32_t> reported;
  bool memo = false;
  ExhaustiveEffectDependencies mode = ExhaustiveEffectDependencies::Off;
};

// Adds what a value stands for, without the locals whose root is in `declared`. In a callback,
// `const a = props.x; f(a.y)` adds `props.x` at the store; `a.y` has the declared root `a` and is
// left out. Globals cannot be declared and go in regardless.
void append_dependencies(const DependencyValue& value, Collection& collection,
                         const IdSet& declared) {
  switch (value.kind) {
    case DependencyValue::Kind::Local:
      if (!declared.contains(value.root)) collection.add(value.as_dependency());
      return;
    case DependencyValue::Kind::Global:
      collection.add(value.as_dependency());
      return;
    case DependencyValue::Kind::Aggregate:
      for (const CollectedDependency& d : value.dependencies) {
        if (!d.global && declared.contains(d.root)) continue;
        collection.add(d);
      }
      return;
  }
}

// Goes by the shape of the identifier's type, so types must have been inferred before this pass
// runs.
bool is_effect_hook(const Environment& env, IdentifierId id) {
  return has_function_shape(env, id, "BuiltInUseEffectHook") ||
         has_function_shape(env, id, "BuiltInUseLayoutEffectHook") ||
         has_function_shape(env, id, "BuiltInUseInsertionEffectHook");
}

// Walks one function. The map of values is shared with the walks of the functions around and
// inside it, so a captured variable still leads to its outer root. The declared set, the collected
// reads and the optional flags belong to this function alone.
class Walk {
 public:
  Walk(Environment& env, Temporaries& temporaries, const ReactiveIdentifiers& reactive,
       Context* context, NestingBudget& budget)
      : env_(env),
        temporaries_(temporaries),
        reactive_(reactive),
        context_(context),
        budget_(budget) {}

  // The checks of the optional chains of the function, alone.
  void check_optional_chains(const HIRFunction& fn) { scan_optional_chains(fn); }

  // The dependencies the function reads, or the internal error that ends
  // the pass.
  std::variant<DependencyValue, NuvDiagnostic> run(const HIRFunction& fn, bool nested) {
    // Has to come first: property loads look up the flags it sets, and the terminals below use
    // them to skip test places.
    scan_optional_chains(fn);
    // A nested function's own parameters are no dependencies of it. Those of the outermost
    // function are left undeclared and get roots from the caller, so a memo block that reads
    // `props` depends on it.
    if (nested) {
      for (const Param& param : fn.params) {
        const Place& place = std::holds_alternative<Place>(param)
                                 ? std::get<Place>(param)
                                 : std::get<SpreadPattern>(param).place;
        declared_.insert(place.identifier);
      }
    }
    for (const BasicBlock& block : fn.body.blocks.values()) {
      // Phis come before the instructions of their block, which may read them.
      for (const Phi& phi : block.phis) visit_phi(phi);
      for (const InstructionIndex index : block.instructions) {
        if (std::optional<NuvDiagnostic> error = visit(fn.instruction(index))) {
          return std::move(*error);
        }
      }
      for (const Place& place : each_terminal_operand(block.terminal)) {
        // The test of an optional chain only asks whether the object is there. Counting it would
        // add `a` beside the `a?.b` that is really read.
        if (optional_flags_.contains(place.identifier)) continue;
        use(place);
      }
    }
    return DependencyValue::aggregate(std::nullopt, std::move(current_.list));
  }

 private:
  // Null when nothing is known of the place. The result points into the map, so callers copy the
  // value before they call `set`, which may insert into that same map.
  const DependencyValue* entry(const Place& place) const {
    const auto it = temporaries_.find(place.identifier);
    return it == temporaries_.end() ? nullptr : &it->second;
  }
  void set(const Place& place, DependencyValue value) {
    temporaries_.insert_or_assign(place.identifier, std::move(value));
  }
  // The place becomes a root of its own with an empty path, whatever value was stored in it.
  void fresh_root(const Place& place) {
    set(place, DependencyValue::local(place.identifier, place.loc));
  }
  void use(const Place& place) {
    if (const DependencyValue* value = entry(place))
      append_dependencies(*value, current_, declared_);
  }

  // The test places of optional chains, with whether the link was `?.`.
  void scan_optional_chains(const HIRFunction& fn) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      // A block already passed as part of an outer chain must not start a chain again, or its
      // flags would be worked out without the links around it.
      if (visited_.contains(block.id)) continue;
      const auto* start = std::get_if<OptionalTerminal>(&block.terminal.data);
      if (start == nullptr) continue;
      visited_.insert(block.id);
      // One entry per open test: 1 for `?.`, 0 for a plain link, 2 for a logical or ternary test
      // inside the chain. Branches pop the innermost first: an outer plain link around an optional
      // one gives 0, 1, and the first branch reached takes the 1.
      std::vector<uint8_t> stack{uint8_t(start->optional ? 1 : 0)};
      BlockId next = start->test;
      // Every step moves to another block of the chain; the bound guards
      // graphs that would not.
      for (uint32_t steps = 0; steps <= fn.body.blocks.len(); ++steps) {
        const BasicBlock& at = fn.body.blocks[next];
        visited_.insert(next);
        const Terminal& terminal = at.terminal;
        if (const auto* optional = std::get_if<OptionalTerminal>(&terminal.data)) {
          stack.push_back(optional->optional ? 1 : 0);
          next = optional->test;
        } else if (const auto* logical = std::get_if<LogicalTerminal>(&terminal.data)) {
          stack.push_back(2);
          next = logical->test;
        } else if (const auto* ternary = std::get_if<TernaryTerminal>(&terminal.data)) {
          stack.push_back(2);
          next = ternary->test;
        } else if (const auto* sequence = std::get_if<SequenceTerminal>(&terminal.data)) {
          next = sequence->block;
        } else if (const auto* maybe = std::get_if<MaybeThrowTerminal>(&terminal.data)) {
          next = maybe->continuation;
        } else if (const auto* branch = std::get_if<BranchTerminal>(&terminal.data)) {
          NUV_CHECK(!stack.empty(), kOptionalWithoutTest);
          const uint8_t value = stack.back();
          stack.pop_back();
          // Logical and ternary tests get no flag, so their operands still count as reads at the
          // terminal.
          if (value != 2) optional_flags_.insert_or_assign(branch->test.identifier, value == 1);
          // A different fallthrough means this branch closed an inner link, and the rest of the
          // chain is found from its join block.
          if (branch->fallthrough != start->fallthrough) {
            next = branch->fallthrough;
            continue;
          }
          const BasicBlock& consequent = fn.body.blocks[branch->consequent];
          if (value != 2 && !consequent.instructions.is_empty()) {
            const Instruction& last =
                fn.instruction(consequent.instructions[consequent.instructions.len() - 1]);
            // The value stored last by the outermost link's consequent gets the same flag as that
            // link's test place.
            if (const auto* store = std::get_if<StoreLocal>(&last.value)) {
              optional_flags_.insert_or_assign(store->value.identifier, value == 1);
            }
          }
          break;
        } else {
          break;
        }
      }
    }
  }

  // Merges what is known of the operands: `c ? a : b` becomes an aggregate of `a` and `b`.
  // Duplicates stay in it and fall away when it is added to a `Collection`.
  void visit_phi(const Phi& phi) {
    std::vector<CollectedDependency> gathered;
    for (const auto& [pred, operand] : phi.operands) {
      const DependencyValue* value = entry(operand);
      // No entry is usual for a value that comes round a loop, as its block has not been walked
      // yet.
      if (value == nullptr) continue;
      if (value->kind == DependencyValue::Kind::Aggregate) {
        gathered.insert(gathered.end(), value->dependencies.begin(), value->dependencies.end());
      } else {
        gathered.push_back(value->as_dependency());
      }
    }
    if (gathered.empty()) return;
    if (gathered.size() > 1) {
      set(phi.place, DependencyValue::aggregate(std::nullopt, std::move(gathered)));
      return;
    }
    // A single dependency keeps its own kind instead of becoming an aggregate, so a property load
    // from the phi can still extend its path.
    CollectedDependency& only = gathered.front();
    DependencyValue value;
    value.kind = only.global ? DependencyValue::Kind::Global : DependencyValue::Kind::Local;
    value.root = only.root;
    value.name = only.name;
    value.path = std::move(only.path);
    value.loc = only.loc;
    set(phi.place, std::move(value));
  }

  std::optional<NuvDiagnostic> visit(const Instruction& instr) {
    const Place& lvalue = instr.lvalue;
    // Loads and stores to temporaries pass values along without counting as reads. A dependency is
    // recorded where a value is used, so `props.a.b` is recorded with its full path and not once
    // per step.
    return std::visit(
        [&](const auto& v) -> std::optional<NuvDiagnostic> {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, LoadLocal> || std::is_same_v<V, LoadContext>) {
            if (const DependencyValue* value = entry(v.place)) {
              DependencyValue copy = *value;
              // The dependency is to be reported where it is read here, not where the root was
              // first seen.
              if (copy.kind == DependencyValue::Kind::Local) copy.loc = v.place.loc;
              set(lvalue, std::move(copy));
              if (declared_.contains(v.place.identifier)) declared_.insert(lvalue.identifier);
            }
          } else if constexpr (std::is_same_v<V, DeclareLocal> ||
                               std::is_same_v<V, DeclareContext>) {
            fresh_root(v.lvalue.place);
            declared_.insert(v.lvalue.place.identifier);
          } else if constexpr (std::is_same_v<V, StoreLocal>) {
            const Place& target = v.lvalue.place;
            // A store to a named variable reads the value and starts a new root, while an unnamed
            // target only carries the value on.
            if (env_.tables.identifiers[target.identifier].name) {
              use(v.value);
              // A reassignment neither makes a new root nor declares the target: writing to an
              // outer variable does not make it a local one.
              if (v.lvalue.kind != InstructionKind::Reassign) {
                fresh_root(target);
                declared_.insert(target.identifier);
              }
            } else if (const DependencyValue* value = entry(v.value)) {
              DependencyValue copy = *value;
              set(target, std::move(copy));
            }
          } else if constexpr (std::is_same_v<V, StoreContext>) {
            use(v.value);
            if (v.lvalue.kind != InstructionKind::Reassign) {
              fresh_root(v.lvalue.place);
              declared_.insert(v.lvalue.place.identifier);
            }
          } else if constexpr (std::is_same_v<V, Destructure>) {
            // The whole source counts as read: `const {a} = props` depends on `props`, and `a`
            // starts as its own root.
            use(v.value);
            if (v.lvalue.kind != InstructionKind::Reassign) {
              for (const Place& place : each_pattern_operand(v.lvalue.pattern)) {
                fresh_root(place);
                declared_.insert(place.identifier);
              }
            }
          } else if constexpr (std::is_same_v<V, CallExpression>) {
            if (context_ != nullptr) {
              if (auto error = check_effect(v.callee, v.args)) return error;
            }
            use(v.callee);
            for (const CallArgument& arg : v.args) use(argument_place(arg));
          } else if constexpr (std::is_same_v<V, MethodCall>) {
            if (context_ != nullptr) {
              if (auto error = check_effect(v.property, v.args)) return error;
            }
            use(v.receiver);
            for (const CallArgument& arg : v.args) use(argument_place(arg));
          } else if constexpr (std::is_same_v<V, FunctionExpression> ||
                               std::is_same_v<V, ObjectMethod>) {
            auto result = nested(env_.tables.functions[v.lowered_func]);
            if (auto* error = std::get_if<NuvDiagnostic>(&result)) return std::move(*error);
            // The function's reads become its value, for a later effect call to look up, and also
            // count as reads of the code that creates it, even if it is never called.
            const DependencyValue& deps = std::get<DependencyValue>(result);
            set(lvalue, deps);
            append_dependencies(deps, current_, declared_);
          } else if constexpr (std::is_same_v<V, ArrayExpression>) {
            Collection local;
            // Nothing is filtered from the array's own value, because it may be a written
            // dependency list, which must keep every known element. The `use` below applies the
            // filter for the enclosing function.
            const IdSet none;
            for (const ArrayElement& element : v.elements) {
              const Place* place = std::get_if<Place>(&element);
              if (const auto* spread = std::get_if<SpreadPattern>(&element)) place = &spread->place;
              // Holes have no place.
              if (place == nullptr) continue;
              const DependencyValue* value = entry(*place);
              if (value == nullptr) continue;
              append_dependencies(*value, local, none);
              use(*place);
            }
            set(lvalue, DependencyValue::aggregate(v.loc, std::move(local.list)));
          } else if constexpr (std::is_same_v<V, PropertyLoad>) {
            property_load(lvalue, v, instr.loc);
          } else if constexpr (std::is_same_v<V, LoadGlobal>) {
            DependencyValue global;
            global.kind = DependencyValue::Kind::Global;
            global.name = v.binding.name;
            set(lvalue, std::move(global));
          } else if constexpr (std::is_same_v<V, StartMemoize>) {
            if (context_ != nullptr) start_memoize(v);
          } else if constexpr (std::is_same_v<V, FinishMemoize>) {
            if (context_ != nullptr) return finish_memoize(v);
          } else if constexpr (std::is_same_v<V, std::monostate>) {
          } else {
            // The operands are the reads. The result gets no entry, so using the result of `a + b`
            // later adds nothing beyond `a` and `b`.
            for (const Place& place :
                 each_instruction_value_operand(instr.value, env_.tables.functions))
              use(place);
            declared_.insert(lvalue.identifier);
            for (const Place& place : each_instruction_value_lvalue(instr.value))
              declared_.insert(place.identifier);
          }
          return std::nullopt;
        },
        instr.value);
  }

  static const Place& argument_place(const CallArgument& arg) {
    return std::holds_alternative<Place>(arg) ? std::get<Place>(arg)
                                              : std::get<SpreadPattern>(arg).place;
  }

  std::variant<DependencyValue, NuvDiagnostic> nested(const HIRFunction& fn) {
    // Functions nested very deep would otherwise exhaust the native stack, so the recursion moves
    // to a fresh segment.
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return nested(fn); });
    }
    // The null context means that memo markers and effect calls inside nested functions are not
    // checked.
    Walk inner(env_, temporaries_, reactive_, nullptr, budget_);
    return inner.run(fn, true);
  }

  // Extends the object's path by one step without recording a read.
  void property_load(const Place& lvalue, const PropertyLoad& load, OptSpan instr_loc) {
    const auto* name = std::get_if<std::string_view>(&load.property);
    // A property that is no plain name, or `current` of a ref, ends the path: the object itself is
    // the dependency. For `ref.current.x` that is `ref`, since the load's result gets no entry to
    // extend.
    if (name == nullptr ||
        (*name == "current" && has_object_shape(env_, load.object.identifier, "BuiltInUseRefId"))) {
      use(load.object);
      return;
    }
    const DependencyValue* object = entry(load.object);
    // Paths grow from locals only. A property of a global or an aggregate gets no entry.
    if (object == nullptr || object->kind != DependencyValue::Kind::Local) return;
    const OptSpan loc = load.loc ? load.loc : instr_loc;
    DependencyValue value = DependencyValue::local(object->root, loc);
    value.path = object->path;
    // With `props.a` held by the object and a true flag on it, loading `b` gives `props.a?.b`. An
    // object without a flag was reached by a plain link.
    const auto flag = optional_flags_.find(load.object.identifier);
    value.path.push_back(
        DependencyPathEntry{*name, loc, flag != optional_flags_.end() && flag->second});
    set(lvalue, std::move(value));
  }

  // Compares the reads of an effect callback with its dependency list. Any shape it cannot follow,
  // such as a spread argument or a call without a list, passes without a report.
  std::optional<NuvDiagnostic> check_effect(const Place& callee,
                                            const ArenaVec<CallArgument>& args) {
    if (context_->mode == ExhaustiveEffectDependencies::Off) return std::nullopt;
    if (!is_effect_hook(env_, callee.identifier) || args.len() < 2) return std::nullopt;
    const Place* callback = std::get_if<Place>(&args[0]);
    const Place* list = std::get_if<Place>(&args[1]);
    if (callback == nullptr || list == nullptr) return std::nullopt;
    const DependencyValue* read = entry(*callback);
    const DependencyValue* written = entry(*list);
    // Both have to be known as aggregates: a function and an array written in place. A callback
    // first stored in a named variable is a Local root by then and is not compared.
    if (read == nullptr || written == nullptr || read->kind != DependencyValue::Kind::Aggregate ||
        written->kind != DependencyValue::Kind::Aggregate) {
      return std::nullopt;
    }
    std::vector<ManualMemoDependency> manual;
    // Turns the list's elements into the form memo markers carry, so that one report function
    // serves both checks. The reactive bit comes from the set gathered before the walk.
    for (const CollectedDependency& d : written->dependencies) {
      ManualMemoDependency m;
      if (d.global) {
        m.global_name = d.name;
      } else {
        m.loc = d.loc;
        m.root_place = Place{d.root, Effect::Read, reactive_.contains(d.root), d.loc};
        m.path = ArenaVec<DependencyPathEntry>(*env_.arena);
        for (const DependencyPathEntry& step : d.path) m.path.push(step);
      }
      manual.push_back(m);
    }
    std::vector<CollectedDependency> collected = read->dependencies;
    DependencyReportResult result =
        dependency_report(collected, manual, reactive_, written->loc,
                          ErrorCategory::EffectExhaustiveDependencies, context_->mode, env_);
    if (result.error) return std::move(result.error);
    if (result.report) context_->diagnostics.push_back(std::move(*result.report));
    return std::nullopt;
  }

  void start_memoize(const StartMemoize& start) {
    OpenMemoBlock block;
    block.list_loc = start.deps_loc;
    block.manual_memo_id = start.manual_memo_id;
    if (start.deps) block.written.emplace(start.deps->begin(), start.deps->end());
    context_->open = std::move(block);
    // The block starts with empty sets. A variable declared earlier in the component is in the
    // outer declared set and would otherwise be filtered out, although for the block it is an
    // outer value and a dependency.
    saved_.emplace(std::move(current_), std::move(declared_));
    current_ = Collection{};
    declared_ = IdSet{};
  }

  // Closes the open block, compares it when the memo check is on, and folds its reads into those
  // around it. Without an open block there is nothing to close.
  std::optional<NuvDiagnostic> finish_memoize(const FinishMemoize& finish) {
    if (!context_->open) return std::nullopt;
    OpenMemoBlock block = std::move(*context_->open);
    context_->open.reset();
    // Checked even with the memo check off, as a finish must belong to the latest start.
    NUV_CHECK(block.manual_memo_id == finish.manual_memo_id, kFinishWithoutStart);
    if (context_->memo) {
      // The memoized value counts as read by the block, which brings in what that value stands
      // for.
      use(finish.decl);
      // Copied, because the list is still needed below for the merge.
      std::vector<CollectedDependency> collected = current_.list;
      const std::vector<ManualMemoDependency> written =
          block.written ? *block.written : std::vector<ManualMemoDependency>{};
      DependencyReportResult result = dependency_report(
          collected, written, reactive_, block.list_loc, ErrorCategory::MemoDependencies,
          ExhaustiveEffectDependencies::All, env_);
      if (result.error) return std::move(result.error);
      if (result.report) {
        context_->diagnostics.push_back(std::move(*result.report));
        context_->reported.insert(block.manual_memo_id);
      }
    }
    // The block's reads are moved out before the outer sets replace them, then added back without
    // duplicates. What the block declared is forgotten.
    if (saved_) {
      Collection inner = std::move(current_);
      current_ = std::move(saved_->first);
      declared_ = std::move(saved_->second);
      saved_.reset();
      for (CollectedDependency& d : inner.list) current_.add(std::move(d));
    }
    return std::nullopt;
  }

  Environment& env_;
  Temporaries& temporaries_;
  const ReactiveIdentifiers& reactive_;
  Context* context_;
  NestingBudget& budget_;
  // Identifiers that belong to this function or to the open memo block; a dependency rooted in one
  // is not collected.
  IdSet declared_;
  Collection current_;
  std::optional<std::pair<Collection, IdSet>> saved_;
  // Two uses: the value says whether the next access to the identifier is `?.`, and the mere
  // presence of a key marks a test place that terminals skip.
  FastHashMap<IdentifierId, bool> optional_flags_;
  FastHashSet<BlockId> visited_;
};

// Whether the walk can find anything in the function: it reports only at
// the end of a manual memoization and, when effects are checked, at a call
// of an effect hook with a dependency list; the functions nested in it are
// walked with neither check. Markers count with or without the memo check:
// their pairing is checked either way.
bool may_report(const HIRFunction& fn, const Environment& env) {
  // The tests below mirror the first ones of `check_effect`. They may let more through than it
  // does but not less, or a finding would be lost.
  const bool effects =
      env.config.validate_exhaustive_effect_dependencies != ExhaustiveEffectDependencies::Off;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      const InstructionValue& value = fn.instruction(index).value;
      switch (value_kind(value)) {
        case InstructionValueKind::StartMemoize:
        case InstructionValueKind::FinishMemoize:
          return true;
        case InstructionValueKind::CallExpression: {
          const auto* call = std::get_if<CallExpression>(&value);
          if (effects && call->args.len() >= 2 && is_effect_hook(env, call->callee.identifier))
            return true;
          break;
        }
        case InstructionValueKind::MethodCall: {
          const auto* call = std::get_if<MethodCall>(&value);
          if (effects && call->args.len() >= 2 && is_effect_hook(env, call->property.identifier))
            return true;
          break;
        }
        default:
          break;
      }
    }
  }
  return false;
}

// What the walk does that shows when it can find nothing: the checks of
// the optional chains of each function it reaches, in the order it reaches
// them (each function before the ones it creates, those in instruction
// order).
void check_optional_chains(const HIRFunction& fn, Environment& env) {
  // The walk's constructor asks for these, but the optional chain checks do not read them.
  Temporaries temporaries;
  const ReactiveIdentifiers reactive;
  NestingBudget budget;
  std::vector<const HIRFunction*> pending{&fn};
  std::vector<const HIRFunction*> children;
  while (!pending.empty()) {
    const HIRFunction& current = *pending.back();
    pending.pop_back();
    Walk(env, temporaries, reactive, nullptr, budget).check_optional_chains(current);
    children.clear();
    for (const BasicBlock& block : current.body.blocks.values()) {
      for (const InstructionIndex index : block.instructions) {
        const InstructionValue& value = current.instruction(index).value;
        if (const auto* f = std::get_if<FunctionExpression>(&value)) {
          children.push_back(&env.tables.functions[f->lowered_func]);
        } else if (const auto* m = std::get_if<ObjectMethod>(&value)) {
          children.push_back(&env.tables.functions[m->lowered_func]);
        }
      }
    }
    // Pushed in reverse because the list is popped from the back. With children f and g, f is
    // taken next and its own children come before g.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

}  // namespace

std::optional<NuvDiagnostic> validate_exhaustive_dependencies(HIRFunction& fn, Environment& env) {
  if (!may_report(fn, env)) {
    check_optional_chains(fn, env);
    return std::nullopt;
  }
  ReactiveIdentifiers reactive;
  // One reactive place is enough to make the identifier reactive, so the set is completed over the
  // whole function before the walk looks anything up.
  const auto note = [&](const Place& place) {
    if (place.reactive) reactive.insert(place.identifier);
  };
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      const Instruction& instr = fn.instruction(index);
      note(instr.lvalue);
      for (const Place& place : each_instruction_value_lvalue(instr.value)) note(place);
      for (const Place& place : each_instruction_value_operand(instr.value, env.tables.functions))
        note(place);
    }
    for (const Place& place : each_terminal_operand(block.terminal)) note(place);
  }
  Temporaries temporaries;
  for (const Param& param : fn.params) {
    const Place& place = std::holds_alternative<Place>(param)
                             ? std::get<Place>(param)
                             : std::get<SpreadPattern>(param).place;
    // Gives each parameter a root, without which a load of it would find no entry and its reads
    // would be lost.
    temporaries.insert_or_assign(place.identifier,
                                 DependencyValue::local(place.identifier, place.loc));
  }
  Context context;
  context.memo = env.config.validate_exhaustive_memoization_dependencies;
  context.mode = env.config.validate_exhaustive_effect_dependencies;
  NestingBudget budget;
  auto result = Walk(env, temporaries, reactive, &context, budget).run(fn, false);
  // Findings gathered before the internal error are dropped with the context.
  if (auto* error = std::get_if<NuvDiagnostic>(&result)) return std::move(*error);
  if (!context.reported.empty()) {
    // The walk takes the function as const, so the start markers of reported blocks are changed
    // here, after it. They are found by memo id.
    for (Instruction& instr : fn.instructions) {
      auto* start = std::get_if<StartMemoize>(&instr.value);
      if (start != nullptr && context.reported.contains(start->manual_memo_id)) start->flag = 1;
    }
  }
  // Findings travel through the environment, and the return value stays empty even when there are
  // some.
  for (NuvDiagnostic& d : context.diagnostics) env.errors.list.push_back(std::move(d));
  return std::nullopt;
}

}  // namespace nuv::vavuv
