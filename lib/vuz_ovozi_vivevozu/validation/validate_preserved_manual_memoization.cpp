/*
 * Checks, on the reactive tree, that values memoized by hand stay memoized and that the written
 * dependencies cover the inferred ones. A cheap first walk looks for scopes and memoization
 * starts, and the main walk runs only if both exist. In the main walk a start marker opens a
 * region, instructions record declarations and value roots in it, a scope that ends while it is
 * open has its dependencies compared with the written list, and the finish marker closes it and
 * judges the result. The walk's order matters throughout: a scope counts as complete only after
 * its body has been visited. Mismatches are appended to the environment's error list.
 */
#include "vuz_ovozi_vivevozu/validation/validate_preserved_manual_memoization.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

struct ManualMemoRegion {
  OptSpan start_loc{};
  OptSpan callback_loc{};
  OptSpan deps_loc{};
  // The values assigned to a variable within the region, without duplicates and in the order met;
  // finish_memoize judges a result that has no scope by these.
  FastHashMap<DeclarationId, std::vector<IdentifierId>> reassigned_values{};
  // Variables declared inside the region; a dependency rooted at one cannot be expected in the
  // written list.
  FastHashSet<DeclarationId> decls{};
  // Unset when the source gives no list, which turns the comparison off. An empty list is still
  // compared, and any inferred dependency that gets that far is then missing from it.
  std::optional<std::vector<ManualMemoDependency>> deps_from_source{};
  uint32_t manual_memo_id = 0;
};

// In increasing severity.
enum class Comparison : uint8_t {
  // The numeric order matters, because check_inferred merges results with `std::max`.
  Ok,
  RootDifference,
  PathDifference,
  // The inferred path stops short of the written one, as with inferred `a.b` against written
  // `a.b.c`.
  Subpath,
  // The paths agree as far as both go, but one is longer and `current` occurs in either, as with
  // inferred `ref.current` against written `ref`.
  RefAccessDifference
};

// The normalised inferred dependency: a written-dependency form with its
// own copy of the path.
struct Normalised {
  ManualMemoDependency root{};
  std::vector<DependencyPathEntry> path{};
  OptSpan loc{};
};

bool is_current(const DependencyPathEntry& step) { return step.property == "current"; }

template <typename Path>
std::string path_text(const Path& path) {
  // Steps `b` and optional `c` give `.b?.c`.
  std::string out;
  for (const DependencyPathEntry& step : path) {
    out += step.optional ? "?." : ".";
    out += step.property;
  }
  return out;
}

class PreservedMemoization : public ReactiveFunctionVisitor<PreservedMemoization> {
 public:
  explicit PreservedMemoization(Environment& env) : ReactiveFunctionVisitor(env), env_(env) {}

  // Stops the inherited walk from descending into values and places; visit_instruction goes
  // through values itself by way of record_value.
  ReactiveStatus visit_value(InstructionId, ReactiveValue&) { return std::nullopt; }
  ReactiveStatus visit_place(InstructionId, Place&) { return std::nullopt; }

  // The blocks only: values of terminals (loop tests and updates) are not
  // looked at.
  ReactiveStatus visit_terminal(ReactiveTerminalStatement& statement) {
    return walk_terminal(
        statement, [&](ReactiveBlock& block) { return visit_block(block); },
        /*update_before_loop=*/false);
  }

  ReactiveStatus visit_pruned_scope(PrunedReactiveScopeBlock& scope) {
    VAVUV_REACTIVE_TRY(visit_block(scope.instructions));
    // Pruned scopes are kept apart from completed ones: they satisfy the check on written
    // dependencies in start_memoize, but a result belonging to one still counts as unmemoized.
    pruned_scopes_.insert(scope.scope.index());
    return std::nullopt;
  }

  ReactiveStatus visit_scope(ReactiveScopeBlock& scope) {
    VAVUV_REACTIVE_TRY(visit_block(scope.instructions));
    // Done after the body has been walked, so that variables declared in the scope are already in
    // `decls` and are not taken for missing dependencies.
    if (region_ && region_->deps_from_source) {
      for (const ReactiveScopeDependency& d : env_.tables.scopes[scope.scope].dependencies) {
        check_inferred(d);
      }
    }
    // Added last, so a start or finish marker inside the scope still sees the scope as incomplete.
    completed_scopes_.insert(scope.scope.index());
    return std::nullopt;
  }

  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    if (instruction.lvalue) {
      const Place& lvalue = *instruction.lvalue;
      // A result that already has a root keeps it, and its value is not recorded a second time.
      if (value_root(lvalue.identifier) == nullptr) {
        if (region_ && has_plain_name(lvalue.identifier)) {
          region_->decls.insert(declaration(lvalue.identifier));
        }
        record_value(instruction.value);
        set_value_root(lvalue);
      }
    } else {
      record_value(instruction.value);
    }
    const InstructionValue* value = instruction.value.instruction();
    // A compound value has no single instruction to look at; the instructions of its sequences
    // have already come through here from record_value.
    if (value == nullptr) return std::nullopt;
    if (const auto* store = std::get_if<StoreLocal>(value)) {
      if (region_ && store->lvalue.kind == InstructionKind::Reassign) {
        note_reassigned(declaration(store->lvalue.place.identifier), store->value.identifier);
      }
    } else if (const auto* load = std::get_if<LoadLocal>(value)) {
      // The loaded variable belongs to a scope and the temporary does not. Noting the pair lets
      // finish_memoize judge the temporary by the variable's scope.
      if (region_ && instruction.lvalue && scope_of(load->place.identifier) &&
          !scope_of(instruction.lvalue->identifier)) {
        note_reassigned(declaration(instruction.lvalue->identifier), load->place.identifier);
      }
    } else if (const auto* start = std::get_if<StartMemoize>(value)) {
      start_memoize(*start, instruction.loc);
    } else if (const auto* finish = std::get_if<FinishMemoize>(value)) {
      finish_memoize(*finish);
    }
    return std::nullopt;
  }

 private:
  const Identifier& identifier(IdentifierId id) const { return env_.tables.identifiers[id]; }
  DeclarationId declaration(IdentifierId id) const { return identifier(id).declaration_id; }
  std::optional<ReactiveScopeId> scope_of(IdentifierId id) const { return identifier(id).scope; }
  bool has_plain_name(IdentifierId id) const {
    const std::optional<IdentifierName>& name = identifier(id).name;
    return name && name->kind == IdentifierNameKind::Named;
  }
  bool is_unmemoized(IdentifierId id) const {
    const std::optional<ReactiveScopeId> scope = scope_of(id);
    // An identifier without a scope is never unmemoized: there is nothing that should have been
    // completed.
    return scope && !completed_scopes_.contains(scope->index());
  }
  // The place an identifier's value is rooted at, if recorded. A root is
  // always a place of its own with no path (see `root_at`).
  const Place* value_root(IdentifierId id) const {
    const ValueRoot* root = value_roots_.find(id.index());
    return root != nullptr && root->set ? &root->place : nullptr;
  }
  void set_value_root(const Place& place) {
    value_roots_.at(place.identifier.index()) = ValueRoot{place, true};
  }
  static ManualMemoDependency root_at(const Place& place) {
    ManualMemoDependency root;
    root.root_place = place;
    root.loc = place.loc;
    return root;
  }
  void note_reassigned(DeclarationId variable, IdentifierId value) {
    // Dereferences `region_`, so callers must first make sure a region is open.
    std::vector<IdentifierId>& values = region_->reassigned_values[variable];
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
  }
  void add_declaration(const Place& place) {
    region_->decls.insert(declaration(place.identifier));
    // Unnamed places still count as declared in the region, but take no value root.
    if (has_plain_name(place.identifier)) {
      set_value_root(place);
    }
  }

  void record_value(ReactiveValue& value) {
    if (budget_.stack_low()) [[unlikely]] {
      // Deeply nested expressions go on in a fresh stack segment instead of overflowing this one;
      // the same value is simply started again there.
      budget_.on_fresh_segment([&] { record_value(value); });
      return;
    }
    if (auto* logical = std::get_if<LogicalValue>(&value.data)) {
      record_value(*logical->left);
      record_value(*logical->right);
    } else if (auto* ternary = std::get_if<TernaryValue>(&value.data)) {
      record_value(*ternary->test);
      record_value(*ternary->consequent);
      record_value(*ternary->alternate);
    } else if (auto* sequence = std::get_if<SequenceValue>(&value.data)) {
      // Going through visit_instruction gives nested instructions the full treatment, so a
      // memoization marker inside a sequence opens or closes a region like one at block level.
      for (ReactiveInstruction& instruction : sequence->instructions) {
        (void)visit_instruction(instruction);
      }
      record_value(*sequence->value);
    } else if (auto* optional = std::get_if<OptionalValue>(&value.data)) {
      record_value(*optional->value);
    } else if (const InstructionValue* hir = value.instruction()) {
      // The test comes only at the leaves, since a compound value met outside a region may itself
      // contain the start marker.
      if (!region_) return;
      if (const auto* store = std::get_if<StoreLocal>(hir)) {
        add_declaration(store->lvalue.place);
      } else if (const auto* context = std::get_if<StoreContext>(hir)) {
        add_declaration(context->lvalue.place);
      } else if (const auto* destructure = std::get_if<Destructure>(hir)) {
        for_each_pattern_operand(destructure->lvalue.pattern,
                                 [&](const Place& place) { add_declaration(place); });
      }
    }
  }

  std::string written_text(const ManualMemoDependency& d) const {
    std::string root(d.global_name);
    // A dependency without a root place is a global and is shown by its global name.
    if (d.root_place) {
      const std::optional<IdentifierName>& name = identifier(d.root_place->identifier).name;
      root = name ? std::string(name->value) : "[unnamed]";
    }
    return root + path_text(d.path);
  }

  // Compares the roots, then the shared part of the paths, then the lengths. Written `a.b` covers
  // inferred `a.b.c` and gives Ok, while written `a.b.c` against inferred `a.b` gives Subpath.
  static Comparison compare(const Normalised& inferred, const ManualMemoDependency& written) {
    const ManualMemoDependency& i = inferred.root;
    const bool same_root =
        (!i.root_place && !written.root_place && i.global_name == written.global_name) ||
        (i.root_place && written.root_place &&
         i.root_place->identifier == written.root_place->identifier);
    if (!same_root) return Comparison::RootDifference;
    const size_t common = std::min<size_t>(inferred.path.size(), written.path.len());
    for (size_t k = 0; k < common; ++k) {
      const DependencyPathEntry& a = inferred.path[k];
      const DependencyPathEntry& b = written.path[k];
      // Optionality counts as part of a step, so `a?.b` and `a.b` differ.
      if (a.property != b.property || a.optional != b.optional) return Comparison::PathDifference;
    }
    if (inferred.path.size() == written.path.len()) return Comparison::Ok;
    bool inferred_current = false;
    for (const DependencyPathEntry& step : inferred.path) inferred_current |= is_current(step);
    // A longer inferred path is covered by the shorter written one unless it goes through
    // `current`: listing a ref does not stand for listing the value it holds.
    if (inferred.path.size() > written.path.len() && !inferred_current) return Comparison::Ok;
    bool written_current = false;
    for (const DependencyPathEntry& step : written.path) written_current |= is_current(step);
    return inferred_current || written_current ? Comparison::RefAccessDifference
                                               : Comparison::Subpath;
  }

  void check_inferred(const ReactiveScopeDependency& d) {
    Normalised normalised;
    // A recorded root takes precedence over the dependency's own identifier; an unnamed identifier
    // without a root is left out, as it has nothing that could be matched with the source.
    if (const Place* root = value_root(d.identifier)) {
      normalised.root = root_at(*root);
      normalised.loc = root->loc;
    } else if (has_plain_name(d.identifier)) {
      const OptSpan own = identifier(d.identifier).loc;
      normalised.root = root_at(Place{d.identifier, Effect::Read, d.reactive, own});
      normalised.loc = own;
    } else {
      return;
    }
    normalised.path.insert(normalised.path.end(), d.path.begin(), d.path.end());
    // The value comes into being inside the memoized callback, so the source could not have listed
    // it.
    if (normalised.root.root_place &&
        region_->decls.contains(declaration(normalised.root.root_place->identifier))) {
      return;
    }
    const std::vector<ManualMemoDependency>& written = *region_->deps_from_source;
    Comparison merged = Comparison::Ok;
    for (const ManualMemoDependency& w : written) {
      const Comparison result = compare(normalised, w);
      // One written entry that covers the dependency settles it, whatever the others gave.
      if (result == Comparison::Ok) return;
      // Keeps the most severe mismatch: PathDifference from one entry and Subpath from another
      // merge to Subpath, which is reported as LessSpecific.
      merged = std::max(merged, result);
    }
    std::optional<std::string> inferred;
    // Left unset for a temporary, which has no name a reader of the message would recognise.
    if (has_plain_name(d.identifier)) {
      inferred = std::string(identifier(d.identifier).name->value) + path_text(d.path);
    }
    std::string sources;
    for (size_t k = 0; k < written.size(); ++k) {
      if (k > 0) sources += ", ";
      sources += written_text(written[k]);
    }
    MemoDependencyComparison comparison = MemoDependencyComparison::NotInSource;
    // With an empty list the loop above never ran and `merged` is still Ok, so this case has to be
    // told apart by the list itself.
    if (!written.empty()) {
      comparison = merged == Comparison::Subpath ? MemoDependencyComparison::LessSpecific
                   : merged == Comparison::RefAccessDifference
                       ? MemoDependencyComparison::RefAccess
                       : MemoDependencyComparison::Different;
    }
    // The location of the dependency itself is preferred, with that of its root as the fallback.
    const OptSpan at = d.loc ? d.loc : normalised.loc;
    env_.errors.list.push_back(err_memo_dependencies_mismatch(
        CowStr(memo_dependencies_mismatch_description(inferred, sources, comparison)),
        region_->deps_loc, at, region_->start_loc));
  }

  void start_memoize(const StartMemoize& start, OptSpan instruction_loc) {
    // A start met while a region is open is ignored, so there is at most one region at a time.
    if (region_ || start.flag != 0) return;
    // Built in place: a local moved into the optional trips a false
    // "may be used uninitialized" in g++ 12 under the sanitizers.
    ManualMemoRegion& region = region_.emplace();
    region.start_loc = instruction_loc;
    region.callback_loc = start.loc;
    region.deps_loc = start.deps_loc;
    if (start.deps) region.deps_from_source.emplace(start.deps->begin(), start.deps->end());
    region.manual_memo_id = start.manual_memo_id;
    // The region stays open without a list, since finish_memoize still judges whether the result
    // is memoized.
    if (!start.deps) return;
    for (const ManualMemoDependency& d : *start.deps) {
      if (!d.root_place) continue;
      const std::optional<ReactiveScopeId> scope = scope_of(d.root_place->identifier);
      // A dependency whose scope has not ended when the memoization starts may still be changed
      // afterwards. Its scope being complete or pruned by now rules that out.
      if (scope && !completed_scopes_.contains(scope->index()) &&
          !pruned_scopes_.contains(scope->index())) {
        env_.errors.list.push_back(err_memo_dependency_mutated_later(d.root_place->loc));
      }
    }
  }

  void finish_memoize(const FinishMemoize& finish) {
    if (!region_) return;
    ManualMemoRegion region = std::move(*region_);
    // The region is closed before any of the returns below, so none of them can leave a stale one
    // open for the next start.
    region_.reset();
    if (region.manual_memo_id != finish.manual_memo_id || finish.pruned) return;
    const IdentifierId decl = finish.decl.identifier;
    // Takes the first location that is present, from the callback to the dependency list, the
    // start marker and lastly the declaration.
    const OptSpan loc = region.callback_loc ? region.callback_loc
                        : region.deps_loc   ? region.deps_loc
                        : region.start_loc  ? region.start_loc
                                            : finish.decl.loc;
    OptSpan hint;
    if (region.start_loc && region.start_loc->end > region.start_loc->start) {
      // Narrows the hint to the first position of the start marker: a span of 40 to 90 becomes 40
      // to 41. An empty span gives no hint.
      hint = Span{region.start_loc->start, region.start_loc->start + 1};
    }
    const auto report = [&] {
      env_.errors.list.push_back(err_memoization_not_preserved(loc, hint));
    };
    // A result with its own scope is judged by that alone; the recorded assignments matter only
    // for one without.
    if (scope_of(decl)) {
      if (is_unmemoized(decl)) report();
      return;
    }
    const auto it = region.reassigned_values.find(declaration(decl));
    if (it == region.reassigned_values.end()) {
      if (is_unmemoized(decl)) report();
      return;
    }
    for (const IdentifierId candidate : it->second) {
      // Reports once for each unmemoized value, so a variable with two such assignments yields two
      // diagnostics at the same place.
      if (is_unmemoized(candidate)) report();
    }
  }

  Environment& env_;
  std::optional<ManualMemoRegion> region_;
  DenseIdSet completed_scopes_;
  DenseIdSet pruned_scopes_;
  // Per identifier: the place its value is rooted at, when set.
  struct ValueRoot {
    Place place{};
    // Tells a recorded root from a default-constructed table entry.
    bool set = false;
  };
  DenseTable<ValueRoot> value_roots_;
};

// Whether the value is a StartMemoize or holds one where the walk above
// records values: the parts of logical, ternary and optional values, and
// the instructions and value of a sequence.
bool holds_start_memoize(const ReactiveValue& root, std::vector<const ReactiveValue*>& pending) {
  // A plain instruction is decided at once, without using the work list.
  if (const InstructionValue* value = root.instruction()) {
    return std::holds_alternative<StartMemoize>(*value);
  }
  pending.clear();
  // An explicit work list takes the place of recursion, so nesting depth costs heap rather than
  // call stack. The caller owns the vector, which lets its capacity be reused from one instruction
  // to the next.
  pending.push_back(&root);
  while (!pending.empty()) {
    const ReactiveValue& value = *pending.back();
    pending.pop_back();
    if (const InstructionValue* hir = value.instruction()) {
      if (std::holds_alternative<StartMemoize>(*hir)) return true;
    } else if (const auto* logical = std::get_if<LogicalValue>(&value.data)) {
      pending.push_back(logical->left);
      pending.push_back(logical->right);
    } else if (const auto* ternary = std::get_if<TernaryValue>(&value.data)) {
      pending.push_back(ternary->test);
      pending.push_back(ternary->consequent);
      pending.push_back(ternary->alternate);
    } else if (const auto* sequence = std::get_if<SequenceValue>(&value.data)) {
      for (const ReactiveInstruction& instruction : sequence->instructions) {
        pending.push_back(&instruction.value);
      }
      pending.push_back(sequence->value);
    } else if (const auto* optional = std::get_if<OptionalValue>(&value.data)) {
      pending.push_back(optional->value);
    }
  }
  return false;
}

// Whether the tree places any scope, memoized or pruned, and whether it
// starts a manual memoization anywhere the walk above would see it.
class PlacesScopes : public ReactiveFunctionVisitor<PlacesScopes> {
 public:
  explicit PlacesScopes(Environment& env) : ReactiveFunctionVisitor(env) {}
  bool found = false;
  bool memoizes = false;

  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    // Once a start has been seen the answer is settled and later values are not searched.
    if (!memoizes) memoizes = holds_start_memoize(instruction.value, pending_);
    return std::nullopt;
  }
  ReactiveStatus visit_value(InstructionId, ReactiveValue&) { return std::nullopt; }
  ReactiveStatus visit_place(InstructionId, Place&) { return std::nullopt; }
  // The walk above enters scopes; this one only until it has seen a
  // memoization start.
  ReactiveStatus visit_scope(ReactiveScopeBlock& scope) {
    // Set before the body is visited, so a scope counts even when its contents are skipped.
    found = true;
    return memoizes ? std::nullopt : visit_block(scope.instructions);
  }
  ReactiveStatus visit_pruned_scope(PrunedReactiveScopeBlock& scope) {
    found = true;
    return memoizes ? std::nullopt : visit_block(scope.instructions);
  }

 private:
  std::vector<const ReactiveValue*> pending_{};
};

}  // namespace

void validate_preserved_manual_memoization(ReactiveFunction& fn, Environment& env) {
  // Values can only be judged memoized against scopes the tree holds; a
  // tree without any (its scopes were never placed) says nothing either way.
  PlacesScopes places(env);
  (void)places.visit_block(fn.body);
  if (!places.found) return;
  // Only a memoization the walk starts opens a region, and only within one
  // is anything reported.
  if (!places.memoizes) return;
  // Regions, completed scopes and value roots live in this visitor and so last for one function
  // only.
  PreservedMemoization visitor(env);
  // The walk itself reports nothing; a deep tree continues on fresh stack.
  (void)visitor.visit_block(fn.body);
}

}  // namespace nuv::vavuv
