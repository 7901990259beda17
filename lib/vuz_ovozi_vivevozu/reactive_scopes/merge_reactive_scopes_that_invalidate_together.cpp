/*
 * Folds reactive scopes together in one bottom-up pass. A table of last reads by declaration is
 * needed first, taken from the function or built by a walk, because merging depends on whether a
 * variable is still read after a scope ends. The transform then finishes nested scopes before the
 * block around them, dissolving a scope whose dependencies equal those of its enclosing one. Next,
 * detect marks runs of neighbouring statements and rebuild moves each run into its first scope.
 * Since detect already grows that scope's record in the shared tables, the runs it reports have to
 * be rebuilt.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/merge_reactive_scopes_that_invalidate_together.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/scope_declarations.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

inline constexpr std::string_view kDuplicateDependency =
    "a scope's dependency list holds one dependency twice";

// Several identifiers can share one declaration, so comparing by this index treats them as the
// same variable.
uint32_t declaration_of(const HirTables& tables, IdentifierId id) {
  return tables.identifiers[id].declaration_id.index();
}

// Entries are compared in order, and the optional flag counts: `a.b` and `a?.b` are different
// paths.
bool equal_paths(const ArenaVec<DependencyPathEntry>& a, const ArenaVec<DependencyPathEntry>& b) {
  if (a.len() != b.len()) return false;
  for (uint32_t i = 0; i < a.len(); ++i) {
    if (a[i].property != b[i].property || a[i].optional != b[i].optional) return false;
  }
  return true;
}

// A dependency as compared here: its declaration and its path.
struct DependencyKey {
  uint32_t declaration;
  // Borrowed from the dependency list the key was made from, which must outlive the key and stay
  // unchanged meanwhile.
  const ArenaVec<DependencyPathEntry>* path;
};
// Scopes have few dependencies: their keys stay inline.
using DependencyKeys = absl::InlinedVector<DependencyKey, 8>;

// Compares every pair, which is affordable for short lists. The calls are compiled in debug builds
// only, hence the maybe_unused.
[[maybe_unused]] void check_no_duplicates(const DependencyKeys& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      NUV_CHECK(
          list[i].declaration != list[j].declaration || !equal_paths(*list[i].path, *list[j].path),
          kDuplicateDependency);
    }
  }
}

// Order is ignored: {x.y, z} equals {z, x.y}. Searching in one direction is enough because the
// sizes match and a dependency list holds no entry twice.
bool equal_dependency_keys(const DependencyKeys& a, const DependencyKeys& b) {
  if (a.size() != b.size()) return false;
  for (const DependencyKey& x : a) {
    const bool found = std::any_of(b.begin(), b.end(), [&](const DependencyKey& y) {
      return x.declaration == y.declaration && equal_paths(*x.path, *y.path);
    });
    if (!found) return false;
  }
  return true;
}

DependencyKeys keys_of(const HirTables& tables, const ArenaVec<ReactiveScopeDependency>& list) {
  DependencyKeys keys;
  keys.reserve(list.len());
  for (const ReactiveScopeDependency& d : list) {
    keys.push_back(DependencyKey{declaration_of(tables, d.identifier), &d.path});
  }
  return keys;
}

// Recomputing a value of these types creates a new function, array, object or element, so a
// comparison by identity sees a change even when the contents are alike. An object type without a
// shape id answers false, which keeps scopes apart rather than merging them on a guess.
bool is_always_invalidating_type(const Type& type) {
  if (type.form == TypeForm::Function) return true;
  if (type.form != TypeForm::Object || !type.shape_id) return false;
  const std::string_view id = *type.shape_id;
  return id == "BuiltInArray" || id == "BuiltInObject" || id == "BuiltInFunction" ||
         id == "BuiltInJsx";
}

constexpr uint32_t kNoUse = UINT32_MAX;

// A table by declaration whose entries read as kNoUse until written; the
// storage is kept by the thread.
class DeclarationTable {
 public:
  DeclarationTable() = default;
  // Of the same form: value + 1, 0 for none.
  explicit DeclarationTable(DenseTable<uint32_t>&& table) : table_(std::move(table)) {}
  uint32_t get(uint32_t declaration) const {
    const uint32_t* entry = table_.find(declaration);
    // For an entry of 0 the unsigned subtraction wraps to UINT32_MAX, which is kNoUse, so an
    // unwritten entry and an absent one read the same.
    return entry != nullptr ? *entry - 1 : kNoUse;
  }
  // The table records each write through `at` for its reset: an entry
  // written already (nonzero) is changed in place, without a record per
  // read of a declaration.
  void set(uint32_t declaration, uint32_t value) {
    if (uint32_t* entry = table_.find(declaration); entry != nullptr && *entry != 0) {
      *entry = value + 1;
      return;
    }
    table_.at(declaration) = value + 1;
  }

 private:
  DenseTable<uint32_t> table_;  // value + 1, 0 for none
};

// The last instruction at which each declaration is read.
struct LastUsage : ReactivePlaceSteps {
  LastUsage(Environment& env, DeclarationTable& last) : env(&env), last(&last) {}
  Environment* env;
  DeclarationTable* last;

  static constexpr bool kPlaces = true;
  void place(InstructionId id, Place& place) {
    const uint32_t declaration = declaration_of(env->tables, place.identifier);
    const uint32_t slot = last->get(declaration);
    // Keeps the largest id whatever order the reads are met in: reads at 4, 9 and 7 leave 9.
    if (slot == kNoUse || slot < id.index()) last->set(declaration, id.index());
  }
};

// A run still being grown. `to` is one past the last scope merged, not the last statement looked
// at: with scopes at 2 and 4 merged and a load at 5, it stays at 5, so the load remains outside
// unless a later scope joins.
struct MergeCandidate {
  ReactiveScopeBlock* scope = nullptr;
  uint32_t from = 0;
  uint32_t to = 0;
  // Declarations, perhaps more than once: only whether all of them are
  // unused after a scope is asked.
  KeptVector<uint32_t>* lvalues = nullptr;
};
// A half-open range of statement indexes in one block; the statement at `from` is the scope that
// takes in the others.
struct Run {
  uint32_t from = 0;
  uint32_t to = 0;
};
using Runs = absl::InlinedVector<Run, 4>;

struct Merge : ReactiveFunctionTransform<Merge> {
  Merge(Environment& env, const DeclarationTable& last)
      : ReactiveFunctionTransform(env), last_usage(last) {}
  const DeclarationTable& last_usage;
  DeclarationTable temporaries{};  // the variable a temporary holds
  // The candidate's lvalues, one list for every block: cleared, not freed.
  KeptVector<uint32_t> candidate_lvalues{};
  // The dependencies of the nearest enclosing scope.
  const ArenaVec<ReactiveScopeDependency>* enclosing = nullptr;

  HirTables& tables() { return env().tables; }
  uint32_t decl(IdentifierId id) { return declaration_of(tables(), id); }
  const Type& type_of(IdentifierId id) { return tables().types[tables().identifiers[id].type]; }

  // Instructions are kept as they are, without going into their values.
  TransformResult transform_instruction(ReactiveInstruction&) { return Transformed::keep(); }

  TransformResult transform_scope(ReactiveScopeBlock& block) {
    NUV_CHECK(env().arena != nullptr, "merging scopes needs the compilation's arena");
    const ReactiveScope& scope = tables().scopes[block.scope];
    // A copy: merges inside the block may not change what this scope
    // compares against.
    auto* own = env().arena->alloc<ArenaVec<ReactiveScopeDependency>>(
        ArenaVec<ReactiveScopeDependency>::from_iter_in(scope.dependencies, *env().arena));
    const ArenaVec<ReactiveScopeDependency>* outer = enclosing;
    enclosing = own;
    ReactiveStatus error = transform_block(block.instructions);
    // Restored before the error is looked at, so that siblings are never compared with this
    // scope's list.
    enclosing = outer;
    if (error) return std::move(*error);
    // With equal dependencies the inner scope recomputes exactly when the outer one does, so its
    // own check is redundant and its statements take its place in the parent block. An outermost
    // scope has nothing to dissolve into and is kept.
    if (outer != nullptr &&
        are_equal_dependencies(tables(), *outer, tables().scopes[block.scope].dependencies)) {
      return Transformed::replace_many(block.instructions);
    }
    return Transformed::keep();
  }

  ReactiveStatus transform_block(ReactiveBlock& block) {
    // Deeply nested scopes recurse through here, so the same call is repeated on a fresh stack
    // segment when the current one runs low.
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return transform_block(block); });
    }
    // Nested scopes come first: detect then sees this block with dissolved scopes already
    // replaced, and the shared lvalue list is no longer in use by an inner block.
    VAVUV_REACTIVE_TRY(ReactiveFunctionTransform::transform_block(block));
    Runs runs;
    detect(block, runs);
    if (runs.empty()) return std::nullopt;
    return rebuild(block, runs);
  }

  // Whether a later scope may be tied to this one's recomputation. A scope with dependencies that
  // yields, say, only a number may recompute to the same number, and a scope reading it then need
  // not run. Without dependencies there is no such input change to consider.
  bool scope_is_eligible_for_merging(const ReactiveScope& scope) {
    if (scope.dependencies.empty()) return true;
    return std::any_of(scope.declarations.begin(), scope.declarations.end(),
                       [&](IdentifierId id) { return is_always_invalidating_type(type_of(id)); });
  }

  // Tries three grounds in turn: the same dependencies, `next` depending on exactly what `current`
  // declares, or `next` depending solely on whole values from `current` that are new at each
  // recomputation. Reassignments on either side rule out all three.
  bool can_merge(const ReactiveScope& current, const ReactiveScope& next) {
    if (!current.reassignments.empty() || !next.reassignments.empty()) return false;
    if (are_equal_dependencies(tables(), current.dependencies, next.dependencies)) return true;
    const DependencyKeys next_keys = keys_of(tables(), next.dependencies);
    // Static because the keys store its address. A declaration is a whole value, so it matches a
    // dependency on `x` but not one on `x.y`.
    static const ArenaVec<DependencyPathEntry> kEmptyPath{};
    DependencyKeys outputs;
    outputs.reserve(current.declarations.len());
    for (IdentifierId id : current.declarations) {
      outputs.push_back(DependencyKey{decl(id), &kEmptyPath});
    }
    if (equal_dependency_keys(outputs, next_keys)) return true;
    // The loop below would accept an empty list without testing anything.
    if (next.dependencies.empty()) return false;
    for (const ReactiveScopeDependency& dependency : next.dependencies) {
      if (!dependency.path.empty() ||
          !is_always_invalidating_type(type_of(dependency.identifier))) {
        return false;
      }
      const uint32_t d = decl(dependency.identifier);
      // The dependency may be a temporary or const that merely holds a variable `current`
      // declares; the table leads back to that variable.
      const uint32_t held = temporaries.get(d);
      const bool declared = std::any_of(current.declarations.begin(), current.declarations.end(),
                                        [&](IdentifierId id) {
                                          const uint32_t own = decl(id);
                                          return own == d || (held != kNoUse && own == held);
                                        });
      if (!declared) return false;
    }
    return true;
  }

  // Scans the block once, growing a candidate from an eligible scope over simple instructions to
  // the next scope. Anything else closes it. Runs come out in ascending order without overlap,
  // which rebuild relies on.
  void detect(ReactiveBlock& block, Runs& runs) {
    // One candidate reused for the whole block; its list is cleared, not
    // reallocated.
    MergeCandidate candidate_state;
    candidate_state.lvalues = &candidate_lvalues;
    MergeCandidate* current = nullptr;
    auto reset = [&] {
      // `to` starts at `from` + 1 and moves only on a merge, so a lone scope produces no run.
      if (current && current->to > current->from + 1)
        runs.push_back(Run{current->from, current->to});
      current = nullptr;
    };
    for (uint32_t i = 0; i < block.len(); ++i) {
      ReactiveStatement& statement = block[i];
      switch (statement.kind()) {
        case ReactiveStatement::Kind::Terminal:
        case ReactiveStatement::Kind::PrunedScope:
          reset();
          break;
        case ReactiveStatement::Kind::Instruction: {
          ReactiveInstruction& instruction = *statement.instruction();
          const InstructionValue* value = instruction.value.instruction();
          // A value that is not a plain instruction ends the run.
          if (value == nullptr) {
            reset();
            break;
          }
          switch (value_kind(*value)) {
            case InstructionValueKind::LoadLocal:
            case InstructionValueKind::Primitive:
            case InstructionValueKind::JsxText:
            case InstructionValueKind::BinaryExpression:
            case InstructionValueKind::UnaryExpression:
            case InstructionValueKind::PropertyLoad:
            case InstructionValueKind::ComputedLoad:
            case InstructionValueKind::LoadGlobal:
            case InstructionValueKind::TemplateLiteral:
              // Lvalues are noted because these instructions would move inside the merged scope,
              // where a later reader could not see them.
              if (current && instruction.lvalue) {
                const uint32_t lvalue = decl(instruction.lvalue->identifier);
                current->lvalues->push_back(lvalue);
                if (const auto* load = std::get_if<LoadLocal>(value)) {
                  temporaries.set(lvalue, decl(load->place.identifier));
                }
              }
              break;
            case InstructionValueKind::StoreLocal:
              if (current) {
                const StoreLocal& store = std::get<StoreLocal>(*value);
                // Only a const store may move into a scope; any other kind ends the run.
                if (store.lvalue.kind != InstructionKind::Const) {
                  reset();
                  break;
                }
                if (instruction.lvalue)
                  current->lvalues->push_back(decl(instruction.lvalue->identifier));
                const uint32_t stored = decl(store.lvalue.place.identifier);
                current->lvalues->push_back(stored);
                const uint32_t source = decl(store.value.identifier);
                const uint32_t held = temporaries.get(source);
                // Copies are followed to the variable behind them: after `t = x` and `const y =
                // t`, y maps to x rather than t, so a scope depending on y can match one declaring
                // x.
                temporaries.set(stored, held != kNoUse ? held : source);
              }
              break;
            default:
              reset();
              break;
          }
          break;
        }
        case ReactiveStatement::Kind::Scope: {
          ReactiveScopeBlock* next_block = statement.scope();
          ReactiveScope& next = tables().scopes[next_block->scope];
          if (current) {
            ReactiveScope& candidate = tables().scopes[current->scope->scope];
            // The range's end is exclusive. If `next` ends at 10, an lvalue last read at 9 may
            // move inside, while one read at 10 blocks the merge.
            const bool unused_after =
                std::all_of(current->lvalues->begin(), current->lvalues->end(), [&](uint32_t d) {
                  const uint32_t last = last_usage.get(d);
                  return last == kNoUse || InstructionId::from_usize(last) < next.range.end;
                });
            if (can_merge(candidate, next) && unused_after) {
              // Must grow before merge_declarations, which drops declarations by comparing with
              // this end.
              candidate.range.end = std::max(candidate.range.end, next.range.end);
              merge_declarations(candidate, next);
              current->to = i + 1;
              // These lvalues were just shown to have no read past the new end, so only those
              // after this scope need checking next time.
              current->lvalues->clear();
              // `next` stays in the run, but its outputs may be unchanged after a recomputation,
              // so no further scope can be tied to it.
              if (!scope_is_eligible_for_merging(next)) reset();
              break;
            }
          }
          // `next` could not join, so the old run closes and `next` may open its own.
          reset();
          if (scope_is_eligible_for_merging(next)) {
            candidate_state.scope = next_block;
            candidate_state.from = i;
            candidate_state.to = i + 1;
            candidate_state.lvalues->clear();
            current = &candidate_state;
          }
          break;
        }
      }
    }
    // Closes a run that reaches the end of the block.
    reset();
  }

  // Takes `next`'s declarations into `candidate` (an entry of the same key
  // is overwritten), then drops those whose last read lies before the
  // grown range's end.
  void merge_declarations(ReactiveScope& candidate, ReactiveScope& next) {
    // Declarations and their scopes are parallel lists used by one index below, so both records
    // are aligned first.
    align_declaration_scopes(candidate, tables(), *env().arena);
    align_declaration_scopes(next, tables(), *env().arena);
    for (uint32_t i = 0; i < next.declarations.len(); ++i) {
      const IdentifierId id = next.declarations[i];
      auto* found = std::find(candidate.declarations.begin(), candidate.declarations.end(), id);
      if (found != candidate.declarations.end()) {
        candidate.declaration_scopes[found - candidate.declarations.begin()] =
            next.declaration_scopes[i];
      } else {
        push(candidate.declarations, id);
        push(candidate.declaration_scopes, next.declaration_scopes[i]);
      }
    }
    // Compacts both lists in place; `kept` never passes `k`, so no unread entry is overwritten.
    uint32_t kept = 0;
    for (uint32_t k = 0; k < candidate.declarations.len(); ++k) {
      const IdentifierId id = candidate.declarations[k];
      const uint32_t last = last_usage.get(decl(id));
      // With the range ending at 12, a declaration last read at 9 is now internal and dropped,
      // while one read at 12 or later stays. One with no recorded read is kept too.
      if (last != kNoUse && InstructionId::from_usize(last) < candidate.range.end) continue;
      candidate.declaration_scopes[kept] = candidate.declaration_scopes[k];
      candidate.declarations[kept++] = id;
    }
    candidate.declarations.truncate(kept);
    candidate.declaration_scopes.truncate(kept);
  }

  template <typename T>
  void push(ArenaVec<T>& list, T value) {
    // A list without an allocator has nowhere to grow, so it is first given the arena.
    if (list.allocator() == nullptr) list = ArenaVec<T>(*env().arena);
    list.push(value);
  }

  // One cursor suffices because the runs are ordered and disjoint. With six statements and a run
  // from 1 to 4, statement 0 is copied, 2 and 3 fold into the scope at 1, and 4 and 5 follow,
  // leaving four.
  ReactiveStatus rebuild(ReactiveBlock& block, const Runs& runs) {
    ReactiveBlock rebuilt = ReactiveBlock::with_capacity_in(block.len(), *env().arena);
    uint32_t copied = 0;
    for (const Run& run : runs) {
      for (; copied < run.from; ++copied) rebuilt.push(block[copied]);
      ReactiveScopeBlock* first = block[run.from].scope();
      // detect starts runs at scopes only, so a null here means that rule was broken.
      if (first == nullptr) return invariant_merge_scopes_expected_scope();
      ReactiveScope& record = tables().scopes[first->scope];
      for (uint32_t j = run.from + 1; j < run.to; ++j) {
        if (ReactiveScopeBlock* merged = block[j].scope()) {
          // A merged scope gives up its instructions, and its id is kept in `merged`; the
          // statements between scopes move over whole, in their original order.
          for (const ReactiveStatement& s : merged->instructions) push(first->instructions, s);
          push(record.merged, merged->scope);
        } else {
          push(first->instructions, block[j]);
        }
      }
      rebuilt.push(block[run.from]);
      copied = run.to;
    }
    for (; copied < block.len(); ++copied) rebuilt.push(block[copied]);
    block = rebuilt;
    return std::nullopt;
  }
};

}  // namespace

bool are_equal_dependencies(const HirTables& tables, const ArenaVec<ReactiveScopeDependency>& a,
                            const ArenaVec<ReactiveScopeDependency>& b) {
  // The keys point into `a` and `b` and live only for this call.
  const DependencyKeys ka = keys_of(tables, a), kb = keys_of(tables, b);
#ifndef NDEBUG
  check_no_duplicates(ka);
  check_no_duplicates(kb);
#endif
  return equal_dependency_keys(ka, kb);
}

std::optional<NuvDiagnostic> merge_reactive_scopes_that_invalidate_together(ReactiveFunction& fn,
                                                                            Environment& env) {
  // The last reads the pruning of non-reactive dependencies noted, when it
  // ran on this tree; else from a walk of the same places.
  DeclarationTable last = fn.last_reads_known ? DeclarationTable(std::move(fn.last_reads))
                                              : DeclarationTable();
  // The walk has to finish before merging starts, because it records reads from the tree as it
  // still stands.
  if (!fn.last_reads_known) {
    LastUsage usage(env, last);
    NestingBudget budget;
    ReactivePlaceWalk<LastUsage>(env, usage, budget).block(fn.body);
  }
  // Used up: the merge moves statements, and later passes change the tree.
  fn.last_reads_known = false;
  // The merge holds `last` by reference and only reads it, so the answers stay the same while
  // statements move.
  Merge merge(env, last);
  return merge.transform_block(fn.body);
}

}  // namespace nuv::vavuv
