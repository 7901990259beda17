/*
 * Records, for temporaries in a function, which variable and chain of property steps they were
 * read from. The walk visits blocks in stored order and descends into nested functions, writing to
 * one shared table, so a load can only build on entries recorded before it. Each property load
 * copies its object's entry and adds one step. A second table can be laid over the first and taken
 * off again, which relies on entries being removed newest first. The table must be reset to the
 * identifier count before ids are set.
 */
#include "vuz_ovozi_vivevozu/inference/temporary_paths.h"

#include <variant>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ecmascript/number_to_string/number_to_string.h"

namespace nuv::vavuv {

// A slot holds the entry's position plus one, so 0 means no entry: the first id set gets slot 1
// and lives at entries_[0]. Setting an id again overwrites in place and keeps its position, which
// the removal order in pop depends on.
void TemporaryTable::set(IdentifierId id, const ReactiveScopeDependency& dependency) {
  NUV_CHECK(id.is_some() && id.index() < limit_, "index_vec index overflow");
  uint32_t& slot = slots_[id.index()];
  if (slot != 0) {
    entries_[slot - 1] = dependency;
    return;
  }
  entries_.push_back(dependency);  // safe should `dependency` be an entry
  ids_.push_back(id);
  slot = uint32_t(entries_.size());
}

// Only the newest id can go. Removing one from the middle would shift later entries and leave
// their slots pointing at the wrong positions.
void TemporaryTable::pop(IdentifierId id) {
  NUV_CHECK(!ids_.empty() && ids_.back() == id, "index_vec index overflow");
  slots_[id.index()] = 0;
  entries_.pop_back();
  ids_.pop_back();
}

// Leaves one element in `replaced` for each id of `over`, in the same order. With a→P in the table
// and a→Q, b→R in `over`, `replaced` becomes [P, none] and the table holds a→Q, b→R.
void merge_paths(TemporaryTable& table, const TemporaryTable& over, ReplacedPaths& replaced) {
  replaced.clear();
  for (const IdentifierId id : over.ids()) {
    const ReactiveScopeDependency* before = table.find(id);
    // Copied before the set below, which overwrites the entry `before` points to.
    replaced.push_back(before ? std::optional(*before) : std::nullopt);
    table.set(id, *over.find(id));
  }
}

// Needs `over` as it was at the merge, and entries added to the table since then already popped,
// or the pop check fails.
void unmerge_paths(TemporaryTable& table, const TemporaryTable& over,
                   const ReplacedPaths& replaced) {
  // Newest first: an entry the merge added is then the table's newest.
  const std::vector<IdentifierId>& merged = over.ids();
  NUV_CHECK(merged.size() == replaced.size(), "index_vec index overflow");
  for (size_t i = merged.size(); i-- > 0;) {
    if (replaced[i]) {
      table.set(merged[i], *replaced[i]);
    } else {
      table.pop(merged[i]);
    }
  }
}

void TemporaryTable::reset(size_t identifier_count) {
  // Only the slots written are cleared: few identifiers have a path.
  for (IdentifierId id : ids_) slots_[id.index()] = 0;
  // The ids must still be there for the loop above, so the lists are emptied only after it.
  entries_.clear();
  ids_.clear();
  if (slots_.size() < identifier_count) slots_.resize(identifier_count, 0);
  // Slots never shrink, so after a larger function the limit, not the slot count, bounds the valid
  // ids.
  limit_ = identifier_count;
}

std::string_view property_name_text(const PropertyLiteral& property, Allocator& arena) {
  if (const auto* text = std::get_if<std::string_view>(&property)) return *text;
  char buffer[64];
  const size_t n = f64_to_js_string(std::get<double>(property), buffer);
  // The digits sit in a local buffer, so they are copied to the arena to outlive this call.
  return arena.alloc_str(std::string_view(buffer, n));
}

DependencyPathEntry property_load_step(const PropertyLoad& load, bool optional,
                                       Allocator& arena) {
  DependencyPathEntry step;
  step.property = property_name_text(load.property, arena);
  step.loc = load.property_loc ? load.property_loc : load.loc;
  step.optional = optional;
  step.load_flag = load.computed ? 1 : 0;
  return step;
}

// If the table maps t1 to a.b, loading c from t1 gives a.b.c, rooted at a. Without an entry, the
// object itself becomes the root and the path has one step.
ReactiveScopeDependency extend_path(const Place& object, const PropertyLoad& load, bool optional,
                                    const TemporaryTable& table, Allocator& arena) {
  ReactiveScopeDependency result;
  const ReactiveScopeDependency* base = table.find(object.identifier);
  const uint32_t base_len = base ? base->path.len() : 0;
  result.path = ArenaVec<DependencyPathEntry>::with_capacity_in(base_len + 1, arena);
  if (base != nullptr) {
    result.identifier = base->identifier;
    result.reactive = base->reactive;
    for (const DependencyPathEntry& step : base->path) result.path.push(step);
  } else {
    result.identifier = object.identifier;
    result.reactive = object.reactive;
  }
  result.path.push(property_load_step(load, optional, arena));
  result.loc = load.loc;
  return result;
}

namespace {

struct TemporaryPathWalk {
  const Environment& env;
  const EscapingSet& escaping;
  TemporaryTable& table;
  Allocator& arena;
  NestingBudget budget{};

  bool has_name(IdentifierId id) const {
    return id.index() < env.tables.identifiers.size() &&
           env.tables.identifiers[id].name.has_value();
  }
  bool escapes(IdentifierId id) const {
    return id.index() < env.tables.identifiers.size() &&
           escaping.contains(env.tables.identifiers[id].declaration_id);
  }
  static bool in_context(const HIRFunction& fn, IdentifierId id) {
    for (const Place& p : fn.context) {
      if (p.identifier == id) return true;
    }
    return false;
  }
  ReactiveScopeDependency root_of(const Place& place) const {
    return ReactiveScopeDependency::of_place(place, arena);
  }

  void walk(const HIRFunction& fn, std::optional<InstructionId> inner) {
    const bool nested = inner.has_value();
    for (const auto& [block_id, block] : fn.body.blocks) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        const IdentifierId lvalue = instr.lvalue.identifier;
        // Inside a nested function this is the id of the enclosing instruction in the outermost
        // function, so it can be compared with scope ranges there.
        const InstructionId effective = nested ? *inner : instr.id;
        if (const auto* load = std::get_if<PropertyLoad>(&instr.value)) {
          if (escapes(lvalue)) continue;
          const ReactiveScopeDependency* object = table.find(load->object.identifier);
          // In a nested function only paths already known are extended; an unknown object is not
          // taken as a new root.
          if (nested && object == nullptr) continue;
          if (object != nullptr && object->path.len() >= kMaxPathSteps) continue;
          table.set(lvalue, extend_path(load->object, *load, false, table, arena));
        } else if (const auto* local = std::get_if<LoadLocal>(&instr.value)) {
          const IdentifierId x = local->place.identifier;
          if (has_name(lvalue) || !has_name(x) || escapes(lvalue)) continue;
          if (nested && !in_context(fn, x)) continue;
          table.set(lvalue, root_of(local->place));
        } else if (const auto* context = std::get_if<LoadContext>(&instr.value)) {
          const IdentifierId x = context->place.identifier;
          if (x.index() >= env.tables.identifiers.size()) continue;
          const auto& scope = env.tables.identifiers[x].scope;
          if (!scope || scope->index() >= env.tables.scopes.size()) continue;
          // The range end is exclusive: with an end of 10, a load at 9 is skipped and one at 10 is
          // recorded.
          if (effective < env.tables.scopes[*scope].range.end) continue;
          if (has_name(lvalue) || !has_name(x) || escapes(lvalue)) continue;
          if (nested && !in_context(fn, x)) continue;
          table.set(lvalue, root_of(context->place));
        } else {
          std::optional<FunctionId> lowered;
          if (const auto* f = std::get_if<FunctionExpression>(&instr.value)) lowered = f->lowered_func;
          if (const auto* m = std::get_if<ObjectMethod>(&instr.value)) lowered = m->lowered_func;
          if (lowered && lowered->index() < env.tables.functions.size()) {
            const HIRFunction& inner_fn = env.tables.functions[*lowered];
            // Deeper levels keep the first marker instead of replacing it with an id from the
            // nested function.
            const std::optional<InstructionId> marker = nested ? inner : std::optional(instr.id);
            budget.run([&] { walk(inner_fn, marker); });
          }
        }
      }
    }
  }
};

}  // namespace

// Entries already in the table are kept and can be extended. Passing `inner_function` makes `fn`
// count as nested from the start.
void collect_temporary_paths(const HIRFunction& fn, const Environment& env,
                             const EscapingSet& escaping, TemporaryTable& table,
                             std::optional<InstructionId> inner_function) {
  NUV_CHECK(env.arena != nullptr, kUnwrapNone);
  TemporaryPathWalk walk{env, escaping, table, *env.arena};
  walk.walk(fn, inner_function);
}

}  // namespace nuv::vavuv
