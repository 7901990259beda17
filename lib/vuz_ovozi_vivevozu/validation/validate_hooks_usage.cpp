/*
 * Walks the function's blocks once in stored order, giving identifiers a kind from the lattice and
 * a source location that loads, stores, destructuring, property reads and phis pass on. Operand
 * reads are checked for known hooks used as values, and callees are checked by kind and by whether
 * their block runs on every path. Nested functions are scanned apart, without the lattice.
 * Findings that have a span wait until the walk ends, since a later one may replace them; the
 * others are recorded at once. The tables are reused between runs, so they must be reset before a
 * check borrows them.
 */
#include "vuz_ovozi_vivevozu/validation/validate_hooks_usage.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/dominator.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

// Stronger kinds have smaller numbers; the join keeps the stronger one.
enum class HookKindLattice : uint8_t {
  // Given to a callee once its conditional call is reported. As the smallest value it survives
  // joins, and neither visit nor callee reacts to it, so the same value is not reported again.
  Error = 0,
  KnownHook = 1,
  // The name or the source suggests a hook but nothing confirms it. Calls of such a value are
  // checked; reading it as a plain value is not reported.
  PotentialHook = 2,
  Global = 3,
  Local = 4,
  // Larger than the other values, so joining it with any of them yields the other one.
  Unset = 255,
};

// The smaller number wins, in either argument order: Global (3) with PotentialHook (2) gives
// PotentialHook.
HookKindLattice join(HookKindLattice a, HookKindLattice b) { return a < b ? a : b; }

enum class Rule : uint8_t { UsedAsValue, Dynamic, Conditional };

// Per identifier: its kind, where its value came from, and whether its name
// is hook-like (0 not yet looked at, 1 no, 2 yes). Kept by the thread. The
// tables span every identifier of the call, few of which the function
// writes: an origin is the run's when it carries the run's stamp, so that
// the spans need not be refilled for every function.
struct StampedOrigin {
  uint32_t stamp = 0;
  OptSpan loc{};
};
struct HooksTables {
  std::vector<HookKindLattice> kinds{};
  std::vector<StampedOrigin> origins{};
  uint32_t origin_stamp = 0;
  std::vector<uint8_t> hook_names{};

  // Kinds and name answers are refilled for count identifiers, while old origins are merely made
  // stale by moving to a new stamp.
  void reset(size_t count) {
    assign_kept(kinds, count, HookKindLattice::Unset);
    if (++origin_stamp == 0) {
      // The stamps wrapped: every old origin could match again.
      for (StampedOrigin& origin : origins) origin.stamp = 0;
      // Zero is the stamp of an entry not yet written, so no run may use it as its own.
      origin_stamp = 1;
    }
    // Grows at least twofold and does not shrink: with 100 entries and a count of 120 it becomes
    // 200. It can therefore be longer than kinds, and the added entries carry stamp 0, which
    // matches no run.
    if (origins.size() < count) origins.resize(std::max(count, 2 * origins.size()));
    assign_kept(hook_names, count, uint8_t{0});
  }
  size_t kept_size() const { return kinds.capacity(); }
};

// State of one run. It borrows the tables by reference and by raw pointer, so they must outlive it
// and must not be reset or resized while it is in use.
struct HooksCheck {
  HIRFunction& fn;
  Environment& env;
  BlockId exit;
  // The blocks every path runs, computed at the first call that may be a
  // hook's: many functions make none. Calls in the entry block need them
  // only when building them might fail, which is known from the
  // predecessors (see `predecessors_agree`): 0 not looked at, 1 no, 2 yes.
  std::optional<Kept<UnconditionalBlocks>> unconditional{};
  std::vector<HookKindLattice>& kinds;
  // At least `kinds.size()` of them, one per identifier of the call.
  StampedOrigin* origins;
  uint32_t origin_stamp;
  std::vector<uint8_t>& hook_names;
  uint8_t sound_graph = 0;
  // Located findings, one per span, in insertion order.
  std::vector<std::pair<Span, NuvDiagnostic>> located{};
  // Parallel to located: entry i names the rule behind finding i, so both must be pushed together.
  std::vector<Rule> located_rules{};
  // Start and end of a span, mapped to the index of its finding in located.
  absl::flat_hash_map<std::pair<uint32_t, uint32_t>, size_t> located_index{};
  // Once set, it ends the walk and is what run returns; the findings still waiting in located are
  // then not recorded.
  std::optional<NuvDiagnostic> failure{};

  // The kind as stored, with no regard to the name. An identifier beyond the table reads as Unset,
  // and set_kind ignores a write to one.
  HookKindLattice recorded(IdentifierId id) const {
    return id.index() < kinds.size() ? kinds[id.index()] : HookKindLattice::Unset;
  }
  void set_kind(IdentifierId id, HookKindLattice kind) {
    if (id.index() < kinds.size()) kinds[id.index()] = kind;
  }
  OptSpan origin(IdentifierId id) const {
    // The bound comes from kinds because origins is a bare pointer, and its tail may hold entries
    // beyond this run's identifiers.
    if (id.index() >= kinds.size()) return std::nullopt;
    const StampedOrigin& origin = origins[id.index()];
    // A different stamp means the entry was left by an earlier run or never written, so there is
    // no origin.
    return origin.stamp == origin_stamp ? origin.loc : std::nullopt;
  }
  void set_origin(IdentifierId id, OptSpan loc) {
    if (id.index() < kinds.size()) origins[id.index()] = StampedOrigin{origin_stamp, loc};
  }
  bool hook_named(IdentifierId id) const {
    if (id.index() < hook_names.size()) {
      uint8_t& known = hook_names[id.index()];
      // The answer is remembered on first request, even though the method is const, because the
      // table is held by reference. Identifiers outside the table are looked up afresh each time.
      if (known == 0) known = looks_like_hook(id) ? 2 : 1;
      return known == 2;
    }
    return looks_like_hook(id);
  }
  bool looks_like_hook(IdentifierId id) const {
    const std::optional<std::string_view> name = identifier_name(env, id);
    return name && is_hook_name(*name);
  }
  // Stored kind strengthened by the name: an Unset identifier counts as Local (4), and a hook-like
  // name lowers that to PotentialHook (2). A stored KnownHook (1) or Error (0) is already stronger
  // and stays.
  HookKindLattice kind_of(const Place& place) const {
    HookKindLattice kind = recorded(place.identifier);
    if (kind == HookKindLattice::Unset) kind = HookKindLattice::Local;
    if (hook_named(place.identifier)) kind = join(kind, HookKindLattice::PotentialHook);
    return kind;
  }

  // The first failure is kept, and diagnostics arriving after it are dropped.
  void record_now(NuvDiagnostic diagnostic) {
    if (failure) return;
    failure = record_error(env.errors, std::move(diagnostic));
  }

  // Keeps one finding per span. If span 10 to 17 first holds UsedAsValue and then gets
  // Conditional, the latter takes over the same slot; a Dynamic arriving afterwards is ignored.
  void report(Rule rule, const Place& place) {
    if (rule == Rule::Conditional) set_kind(place.identifier, HookKindLattice::Error);
    // Built on demand, so a finding that loses to the one already held for its span costs no
    // diagnostic.
    auto build = [&] {
      switch (rule) {
        case Rule::UsedAsValue:
          return err_hooks_as_value(place.loc);
        case Rule::Dynamic:
          return err_hooks_dynamic(place.loc, origin(place.identifier));
        case Rule::Conditional:
          break;
      }
      return err_hooks_conditional(place.loc);
    };
    // Without a span there is no key to compare by, so the finding goes straight to the
    // environment, ahead of the located ones.
    if (!place.loc) {
      record_now(build());
      return;
    }
    const std::pair<uint32_t, uint32_t> key{place.loc->start, place.loc->end};
    auto it = located_index.find(key);
    if (it == located_index.end()) {
      located_index.emplace(key, located.size());
      located.emplace_back(*place.loc, build());
      located_rules.push_back(rule);
      return;
    }
    // A conditional call replaces what the span held, in its position.
    if (rule != Rule::Conditional || located_rules[it->second] == Rule::Conditional) return;
    located[it->second].second = build();
    located_rules[it->second] = rule;
  }

  void visit(const Place& place) {
    // The stored kind is enough here, since a name can raise a kind no further than PotentialHook.
    if (recorded(place.identifier) == HookKindLattice::KnownHook) {
      report(Rule::UsedAsValue, place);
    }
  }

  // Judges a call by the callee's kind and its block. A known hook is reported just when the call
  // is conditional; a potential hook is reported either way, as Conditional or as Dynamic. Local,
  // Global and Error callees pass without a finding.
  void callee(const Place& place, BlockId block) {
    const HookKindLattice kind = kind_of(place);
    if (kind != HookKindLattice::KnownHook && kind != HookKindLattice::PotentialHook) return;
    // Shortcut that spares building the block set. If the predecessors do not agree, control falls
    // through to the full computation so that its failure can surface.
    if (!unconditional && block == fn.body.entry) {
      if (sound_graph == 0) sound_graph = predecessors_agree(fn) ? 2 : 1;
      if (sound_graph == 2) {
        // The entry is on every path: a hook called there is not conditional.
        if (kind == HookKindLattice::PotentialHook) report(Rule::Dynamic, place);
        return;
      }
    }
    if (!unconditional) {
      unconditional.emplace();
      if (auto error = compute_unconditional_blocks(fn, exit, **unconditional)) {
        // Emptied again so that a half-built set is not mistaken for a finished one.
        unconditional.reset();
        failure = std::move(error);
        return;
      }
    }
    const bool conditional = !(*unconditional)->contains(block);
    if (kind == HookKindLattice::KnownHook) {
      if (conditional) report(Rule::Conditional, place);
    } else if (kind == HookKindLattice::PotentialHook) {
      report(conditional ? Rule::Conditional : Rule::Dynamic, place);
    }
  }

  // Looks for hook calls at any depth of nesting. Which block a call sits in does not matter, and
  // the callee is judged by identifier_hook_kind rather than by the lattice. Findings bypass the
  // span table, so they are recorded before the located ones.
  void nested(const HIRFunction& inner) {
    for (const BasicBlock& block : inner.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        // Tested per instruction because both a recorded finding and a nested scan can set the
        // failure.
        if (failure) return;
        const InstructionValue& value = inner.instruction(index).value;
        const Place* called = nullptr;
        if (const auto* v = std::get_if<CallExpression>(&value)) {
          called = &v->callee;
        } else if (const auto* v = std::get_if<MethodCall>(&value)) {
          // The called function is the property's value, not the receiver.
          called = &v->property;
        } else if (const auto* v = std::get_if<TaggedTemplateExpression>(&value)) {
          called = &v->tag;
        } else if (const auto* v = std::get_if<FunctionExpression>(&value)) {
          nested(env.tables.functions[v->lowered_func]);
        } else if (const auto* v = std::get_if<ObjectMethod>(&value)) {
          nested(env.tables.functions[v->lowered_func]);
        }
        if (called == nullptr) continue;
        const std::optional<HookKind> hook = identifier_hook_kind(env, called->identifier);
        if (!hook) continue;
        record_now(err_named_hook_in_nested_function(hook_kind_message_name(*hook), called->loc,
                                                     function_head_loc(inner)));
      }
    }
  }

  // Own location of `place`, else `fallback`.
  static OptSpan own_or(const Place& place, OptSpan fallback) {
    return place.loc ? place.loc : fallback;
  }

  // The places are read through the walks that may rewrite them; nothing is
  // written.
  void instruction(Instruction& instruction, BlockId block) {
    InstructionValue& value = instruction.value;
    const Place& lvalue = instruction.lvalue;
    if (std::holds_alternative<LoadGlobal>(value)) {
      bool unknown = false;
      const std::optional<HookKind> hook = identifier_hook_kind(env, lvalue.identifier, &unknown);
      if (unknown) {
        // No kind can be settled for a type whose shape does not resolve, so the whole run stops
        // here.
        failure = invariant_cannot_resolve_shape(*identifier_type(env, lvalue.identifier).shape_id);
        return;
      }
      set_kind(lvalue.identifier, hook ? HookKindLattice::KnownHook : HookKindLattice::Global);
    } else if (std::holds_alternative<LoadLocal>(value) ||
               std::holds_alternative<LoadContext>(value)) {
      const Place& read = std::holds_alternative<LoadLocal>(value)
                              ? std::get<LoadLocal>(value).place
                              : std::get<LoadContext>(value).place;
      // Checked before the kind is copied: loading a local that holds a known hook already counts
      // as using it as a value. If the loaded value is then called conditionally at the same span,
      // that finding replaces this one.
      visit(read);
      set_kind(lvalue.identifier, kind_of(read));
      // The oldest known origin is carried along; failing that, the location of the read, then
      // that of the identifier itself.
      OptSpan from = origin(read.identifier);
      if (!from) from = own_or(read, env.tables.identifiers[read.identifier].loc);
      set_origin(lvalue.identifier, from);
    } else if (std::holds_alternative<StoreLocal>(value) ||
               std::holds_alternative<StoreContext>(value)) {
      const auto [target, stored] = std::holds_alternative<StoreLocal>(value)
                                        ? std::pair{std::get<StoreLocal>(value).lvalue.place,
                                                    std::get<StoreLocal>(value).value}
                                        : std::pair{std::get<StoreContext>(value).lvalue.place,
                                                    std::get<StoreContext>(value).value};
      visit(stored);
      // The target's own kind takes part, so storing a Local (4) into a variable with a hook-like
      // name gives PotentialHook (2).
      const HookKindLattice kind = join(kind_of(stored), kind_of(target));
      OptSpan from = env.tables.identifiers[target.identifier].loc;
      if (!from) from = own_or(target, origin(stored.identifier));
      // The store's own result can be read as well, so it receives the same kind and origin as the
      // variable.
      for (IdentifierId id : {target.identifier, lvalue.identifier}) {
        set_kind(id, kind);
        set_origin(id, from);
      }
    } else if (const auto* v = std::get_if<Destructure>(&value)) {
      visit(v->value);
      const HookKindLattice kind = kind_of(v->value);
      // A hook-like name turns a target taken from a Global into a KnownHook and one taken from a
      // Local into a PotentialHook. The remaining source kinds pass to the target whatever its
      // name.
      auto assign = [&](const Place& target) {
        HookKindLattice out = kind;
        if (kind == HookKindLattice::Global && hook_named(target.identifier)) {
          out = HookKindLattice::KnownHook;
        } else if (kind == HookKindLattice::Local && hook_named(target.identifier)) {
          out = HookKindLattice::PotentialHook;
        }
        set_kind(target.identifier, out);
        set_origin(target.identifier, own_or(target, origin(v->value.identifier)));
      };
      assign(lvalue);
      for_each_pattern_operand(v->lvalue.pattern, assign);
    } else if (const auto* v = std::get_if<PropertyLoad>(&value)) {
      // A property that is not given as a string cannot have a hook-like name.
      const auto* name = std::get_if<std::string_view>(&v->property);
      const bool hooky = name != nullptr && is_hook_name(*name);
      HookKindLattice out = HookKindLattice::Local;
      // The object is not visited, so reading a property of a known hook is no finding. Reading
      // useState from a Global gives KnownHook, and any other name keeps it Global, which lets
      // longer chains still resolve; useState read from a Local gives PotentialHook.
      switch (kind_of(v->object)) {
        case HookKindLattice::Error:
          out = HookKindLattice::Error;
          break;
        case HookKindLattice::KnownHook:
          out = hooky ? HookKindLattice::KnownHook : HookKindLattice::Local;
          break;
        case HookKindLattice::PotentialHook:
          out = HookKindLattice::PotentialHook;
          break;
        case HookKindLattice::Global:
          out = hooky ? HookKindLattice::KnownHook : HookKindLattice::Global;
          break;
        default:
          out = hooky ? HookKindLattice::PotentialHook : HookKindLattice::Local;
          break;
      }
      set_kind(lvalue.identifier, out);
      set_origin(lvalue.identifier,
                 own_or(lvalue, own_or(v->object, origin(v->object.identifier))));
    } else if (const auto* v = std::get_if<ComputedLoad>(&value)) {
      visit(v->object);
      // There is no property name to judge by, so the result takes the object's kind unless its
      // own is stronger.
      set_kind(lvalue.identifier, join(kind_of(lvalue), kind_of(v->object)));
      set_origin(lvalue.identifier, own_or(v->object, origin(v->object.identifier)));
    } else if (const auto* v = std::get_if<CallExpression>(&value)) {
      // The callee goes through callee and not visit, since being called is the proper use of a
      // hook. The result gets no kind here and so counts as Local unless its name says otherwise.
      callee(v->callee, block);
      for (const CallArgument& arg : v->args) visit_argument(arg);
    } else if (const auto* v = std::get_if<MethodCall>(&value)) {
      callee(v->property, block);
      visit(v->receiver);
      for (const CallArgument& arg : v->args) visit_argument(arg);
    } else if (const auto* v = std::get_if<TaggedTemplateExpression>(&value)) {
      callee(v->tag, block);
      for (const Place& place : v->subexprs) visit(place);
    } else if (const auto* v = std::get_if<FunctionExpression>(&value)) {
      nested(env.tables.functions[v->lowered_func]);
    } else if (const auto* v = std::get_if<ObjectMethod>(&value)) {
      nested(env.tables.functions[v->lowered_func]);
    } else {
      // Fallback for the other instruction kinds: a known hook among the mapped operands is used
      // as a value, and what is written starts from its own name and location.
      map_instruction_value_operands(value, env.tables.functions,
                                     [&](Place& place) { visit(place); });
      auto own = [&](const Place& place) {
        set_kind(place.identifier, kind_of(place));
        set_origin(place.identifier, place.loc);
      };
      own(lvalue);
      map_instruction_value_lvalues(value, [&](Place& place) { own(place); });
    }
  }

  void visit_argument(const CallArgument& arg) {
    visit(std::holds_alternative<Place>(arg) ? std::get<Place>(arg)
                                             : std::get<SpreadPattern>(arg).place);
  }

  // One strong operand is enough: KnownHook joined with Local gives KnownHook. An operand not yet
  // reached by the walk, as on a loop's back edge, is still Unset and adds nothing.
  void phi(const Phi& phi) {
    HookKindLattice kind =
        hook_named(phi.place.identifier) ? HookKindLattice::PotentialHook : HookKindLattice::Local;
    OptSpan from;
    bool found = false;
    for (const Place& operand : phi.operands.values()) {
      const HookKindLattice k = recorded(operand.identifier);
      if (k != HookKindLattice::Unset) kind = join(kind, k);
      // The first operand with an origin or a location settles where the value came from, but the
      // loop goes on because later operands can still strengthen the kind.
      if (found) continue;
      if (OptSpan o = origin(operand.identifier)) {
        from = o;
        found = true;
      } else if (operand.loc) {
        from = operand.loc;
        found = true;
      }
    }
    set_kind(phi.place.identifier, kind);
    set_origin(phi.place.identifier, found ? from : phi.place.loc);
  }

  std::optional<NuvDiagnostic> run() {
    for (const Param& param : fn.params) {
      const Place& place = std::holds_alternative<Place>(param)
                               ? std::get<Place>(param)
                               : std::get<SpreadPattern>(param).place;
      // A parameter has no source to inherit from, so a hook-like name makes it PotentialHook and
      // any other leaves it Local.
      set_kind(place.identifier, kind_of(place));
      set_origin(place.identifier, own_or(place, env.tables.identifiers[place.identifier].loc));
    }
    for (const BasicBlock& block : fn.body.blocks.values()) {
      // Phis come first because the block's instructions may read the values they define.
      for (const Phi& p : block.phis) phi(p);
      for (InstructionIndex index : block.instructions) {
        instruction(fn.instruction(index), block.id);
        if (failure) return std::move(failure);
      }
      // Operands of the terminal count as value uses too, such as a known hook that is returned.
      for_each_terminal_operand(block.terminal, [&](const Place& place) { visit(place); });
      if (failure) return std::move(failure);
    }
    // Recorded only now, as a conditional call found later in the walk could still have replaced
    // an earlier finding.
    for (auto& [span, diagnostic] : located) {
      if (std::optional<NuvDiagnostic> error = record_error(env.errors, std::move(diagnostic)))
        return error;
    }
    return std::nullopt;
  }
};

}  // namespace

std::optional<NuvDiagnostic> validate_hooks_usage(HIRFunction& fn, Environment& env) {
  Kept<HooksTables> kept;
  HooksTables& tables = *kept;
  // Must come before the check is built: the reset may move the origins array, whose address is
  // taken below.
  tables.reset(env.tables.identifiers.size());
  HooksCheck check{fn,
                   env,
                   env.next_block_id(),
                   std::nullopt,
                   tables.kinds,
                   tables.origins.data(),
                   tables.origin_stamp,
                   tables.hook_names};
  return check.run();
}

}  // namespace nuv::vavuv
