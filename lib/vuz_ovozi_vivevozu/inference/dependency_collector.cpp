/*
 * Works out which values each reactive scope reads from before its start, and adds to the scope
 * tables what a scope must hand out or reassigns. The walk goes through the blocks in order, opens
 * and closes scopes at marked blocks, and records where values are declared. A read is checked
 * against those sites: it may become a candidate of the innermost open scope, or show that a
 * closed scope must declare the value. A closing scope saves its candidates and passes those still
 * valid outward. Reads in nested functions count for the scope around them.
 */
#include "vuz_ovozi_vivevozu/inference/dependency_collector.h"

#include <algorithm>
#include <type_traits>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/optimization/dead_code_elimination.h"

namespace nuv::vavuv {

namespace {

// Packs both indexes into one set key without collision: scope 2 and declaration 5 give 2 * 2^32 +
// 5.
uint64_t pair_key(ReactiveScopeId scope, DeclarationId declaration) {
  return (uint64_t(scope.index()) << 32) | declaration.index();
}

bool is_hoisted(InstructionKind kind) {
  return kind == InstructionKind::HoistedConst || kind == InstructionKind::HoistedLet ||
         kind == InstructionKind::HoistedFunction;
}

bool object_of_shape(const Type& type, std::string_view shape) {
  return type.form == TypeForm::Object && type.shape_id && *type.shape_id == shape;
}

}  // namespace

DependencyCollector::DependencyCollector(Environment& env, const TemporaryTable& temporaries,
                                         const OptionalChainLoads& optional_loads,
                                         uint32_t declarations)
    : env_(env), temporaries_(temporaries), optional_loads_(optional_loads) {
  const HirTables& tables = env.tables;
  // Nothing of the last function may show through.
  site_by_declaration_.assign(declarations, std::nullopt);
  // The tables are sized by what exists now, so lookups check an index against the size before
  // using it.
  site_by_identifier_.assign(tables.identifiers.size(), std::nullopt);
  open_.assign(tables.scopes.size(), 0);
  stack_nodes_.clear();
  // Since index 0 is no real scope, it can end every chain of parents.
  stack_nodes_.push_back(StackNode{});  // the empty stack
  scopes_.clear();
  open_dependencies_.clear();
  open_begin_.clear();
  results_.entries.clear();
  results_.dependencies.clear();
  result_index_.clear();
  declared_in_.clear();
  reassigned_in_.clear();
  // Seeds the sets with what the scopes already list, so that the walk does not add a value a
  // second time.
  for (const ReactiveScope& scope : tables.scopes) {
    for (IdentifierId id : scope.declarations) {
      declared_in_.insert(pair_key(scope.id, declaration_of(id)));
    }
    for (IdentifierId id : scope.reassignments) {
      reassigned_in_.insert(pair_key(scope.id, declaration_of(id)));
    }
  }
}

// Parents are followed from the innermost scope out, then reversed to put the outermost first. A
// node for B inside A is gathered as B, A and returned as A, B.
void DependencyCollector::stack_scopes(uint32_t node, std::vector<ReactiveScopeId>& out) const {
  out.clear();
  for (; node != 0; node = stack_nodes_[node].parent) out.push_back(stack_nodes_[node].scope);
  std::reverse(out.begin(), out.end());
}

// The two tables keep different sites: a declaration keeps its first, an identifier its latest.
// Inside a nested function nothing is recorded, so names first met there have no site and cannot
// become dependencies of the outer scopes.
inline void DependencyCollector::declare(IdentifierId identifier, DeclarationSite site) {
  if (inner_function_instruction_) return;
  const uint32_t declaration = declaration_of(identifier).index();
  if (declaration < site_by_declaration_.size() && !site_by_declaration_[declaration]) {
    site_by_declaration_[declaration] = site;
  }
  if (identifier.index() < site_by_identifier_.size()) {
    site_by_identifier_[identifier.index()] = site;
  }
}

inline const Type& DependencyCollector::note_read(IdentifierId identifier) {
  const Identifier& record = env_.tables.identifiers[identifier];
  const uint32_t declaration = record.declaration_id.index();
  // A value made inside scopes that are closed by now is read after them.
  // Scopes nest: while the innermost scope open at the declaration is open,
  // so are all around it.
  if (declaration < site_by_declaration_.size()) {
    const auto& site = site_by_declaration_[declaration];
    // Stack 0 means the value was declared outside all scopes, so no scope has to hand it out.
    if (site && site->stack != 0 && open_[stack_nodes_[site->stack].scope.index()] == 0) {
      declare_in_closed_scopes(identifier, record.declaration_id, site->stack);
    }
  }
  return env_.tables.types[record.type];
}

void DependencyCollector::declare_in_closed_scopes(IdentifierId identifier,
                                                   DeclarationId declaration, uint32_t stack) {
  // Each scope of the declaration's stack closed by now must hand it out.
  const ReactiveScopeId innermost = stack_nodes_[stack].scope;
  stack_scopes(stack, stack_scratch_);
  for (ReactiveScopeId scope : stack_scratch_) {
    // With B nested in A, a read after B but still inside A adds the value to B alone; a read
    // after both adds it to both.
    if (open_[scope.index()] != 0) continue;
    if (!declared_in_.insert(pair_key(scope, declaration)).second) continue;
    ReactiveScope& record = env_.tables.scopes[scope];
    if (record.declarations.allocator() == nullptr) {
      record.declarations = ArenaVec<IdentifierId>(*env_.arena);
    }
    if (record.declaration_scopes.allocator() == nullptr) {
      record.declaration_scopes = ArenaVec<ReactiveScopeId>(*env_.arena);
    }
    // The two lists run in parallel, so these pushes must stay together. The scope stored is the
    // innermost one at the declaration, even in the record of an outer scope.
    record.declarations.push(identifier);
    record.declaration_scopes.push(innermost);
  }
}

// A temporary that stands for a path is recorded as that whole path, so the dependency names the
// original value and not the temporary.
void DependencyCollector::visit_operand(const Place& place) {
  if (const ReactiveScopeDependency* entry = temporaries_.find(place.identifier)) {
    visit_dependency(*entry);
    return;
  }
  // Most reads are no candidate (none is with no scope open): the record
  // is made only for one that is.
  const Type& type = note_read(place.identifier);
  if (scopes_.empty() || !is_valid_dependency(place.identifier, type)) return;
  ReactiveScopeDependency& d = open_dependencies_.emplace_back();
  d.identifier = place.identifier;
  d.reactive = place.reactive;
  d.path = ArenaVec<DependencyPathEntry>(*env_.arena);
  d.loc = place.loc;
}

void DependencyCollector::visit_dependency(const ReactiveScopeDependency& dependency) {
  // This comes before the early return, since a read with no scope open can still require an
  // output from a closed one.
  const Type& type = note_read(dependency.identifier);
  if (scopes_.empty() || !is_valid_dependency(dependency.identifier, type)) return;
  open_dependencies_.push_back(dependency);
  // Reading `ref.current` depends on the ref, which is stable.
  if (object_of_shape(type, "BuiltInUseRefId") && !dependency.path.is_empty() &&
      dependency.path[0].property == "current") {
    // Only the pushed copy loses its path; the caller's dependency keeps it.
    open_dependencies_.back().path = ArenaVec<DependencyPathEntry>(*env_.arena);
  }
}

bool DependencyCollector::is_valid_dependency(IdentifierId identifier) const {
  return is_valid_dependency(identifier,
                             env_.tables.types[env_.tables.identifiers[identifier].type]);
}

// A value is a dependency of the innermost open scope only if it existed before that scope began.
// With a range starting at 10, a site at 7 qualifies and one at 10 does not.
bool DependencyCollector::is_valid_dependency(IdentifierId identifier, const Type& type) const {
  if (scopes_.empty()) return false;
  if (type.form == TypeForm::ObjectMethod || object_of_shape(type, "BuiltInRefValue")) {
    return false;
  }
  const std::optional<DeclarationSite>* site = nullptr;
  // The identifier's own site is preferred, because the declaration's stays at the first
  // assignment even after later ones.
  if (identifier.index() < site_by_identifier_.size() && site_by_identifier_[identifier.index()]) {
    site = &site_by_identifier_[identifier.index()];
  } else {
    const uint32_t declaration = declaration_of(identifier).index();
    if (declaration < site_by_declaration_.size() && site_by_declaration_[declaration]) {
      site = &site_by_declaration_[declaration];
    }
  }
  if (site == nullptr) return false;
  return (*site)->instruction < env_.tables.scopes[scopes_.back()].range.start;
}

// Records a variable that the innermost scope assigns but did not create; the validity test tells
// the two apart. The set keeps a second assignment from adding it again.
void DependencyCollector::visit_reassignment(const Place& place) {
  if (scopes_.empty()) return;
  const ReactiveScopeId scope = scopes_.back();
  const uint64_t key = pair_key(scope, declaration_of(place.identifier));
  if (reassigned_in_.contains(key) || !is_valid_dependency(place.identifier)) return;
  reassigned_in_.insert(key);
  ReactiveScope& record = env_.tables.scopes[scope];
  if (record.reassignments.allocator() == nullptr) {
    record.reassignments = ArenaVec<IdentifierId>(*env_.arena);
  }
  record.reassignments.push(place.identifier);
}

void DependencyCollector::enter_scope(ReactiveScopeId scope) {
  // A scope id past the table is the table's own internal error.
  (void)env_.tables.scopes[scope];
  // Open scopes share one candidate list, and this marks where the new scope's part starts.
  open_begin_.push_back(uint32_t(open_dependencies_.size()));
  scopes_.push_back(scope);
  open_[scope.index()] = 1;
  // A node is added on each entry and none is removed on exit, because declaration sites keep
  // referring to stacks by index.
  stack_nodes_.push_back(StackNode{scope, current_stack_});
  current_stack_ = uint32_t(stack_nodes_.size() - 1);
}

void DependencyCollector::exit_scope(ReactiveScopeId scope, bool pruned) {
  NUV_CHECK(!open_begin_.empty() && !scopes_.empty(), kUnexpectedScopeMismatch);
  const uint32_t begin = open_begin_.back();
  const uint32_t end = uint32_t(open_dependencies_.size());
  open_begin_.pop_back();
  open_[scopes_.back().index()] = 0;
  scopes_.pop_back();
  current_stack_ = stack_nodes_[current_stack_].parent;
  // A pruned scope gets no entry of its own, yet its candidates still go on to the enclosing
  // scope.
  if (!pruned) {
    const uint32_t kept = uint32_t(results_.dependencies.size());
    results_.dependencies.insert(results_.dependencies.end(), open_dependencies_.begin() + begin,
                                 open_dependencies_.begin() + end);
    // An entry holds a half-open range into the flat dependency list: three candidates added to a
    // list of four give 4 to 7.
    const ScopeCandidates::Entry entry{scope, kept, uint32_t(results_.dependencies.size())};
    if (scope.index() >= result_index_.size()) result_index_.resize(size_t(scope.index()) + 1, 0);
    uint32_t& position = result_index_[scope.index()];
    // Positions are stored one too high so that 0 can mean no entry. A scope closed a second time
    // has its entry replaced.
    if (position != 0) {
      results_.entries[position - 1] = entry;
    } else {
      position = uint32_t(results_.entries.size()) + 1;
      results_.entries.push_back(entry);
    }
  }
  // What is valid for the enclosing scope too, it depends on as well: kept
  // in place, where the enclosing scope's candidates go on.
  uint32_t next = begin;
  if (!open_begin_.empty()) {
    // The scope was popped above, so the validity test now measures against the enclosing one. If
    // the inner scope starts at 20 and the outer at 10, a value from 15 is dropped and one from 5
    // is kept.
    for (uint32_t i = begin; i < end; ++i) {
      if (!is_valid_dependency(open_dependencies_[i].identifier)) continue;
      if (next != i) open_dependencies_[next] = open_dependencies_[i];
      ++next;
    }
  }
  open_dependencies_.resize(next);
}

void DependencyCollector::collect_instruction(const Instruction& instruction, bool unused) {
  const DeclarationSite site = site_here(instruction.id);
  // Declared ahead of the early returns below, so that even a skipped load has a site.
  declare(instruction.lvalue.identifier, site);
  const FunctionTable& functions = env_.tables.functions;
  if (unused) {
    // A read that may throw stays a read even when nothing uses its result.
    for_each_instruction_value_operand(instruction.value, functions,
                                       [&](const Place& p) { visit_operand(p); });
    return;
  }
  // Loads that stand for a path are visited as a whole where they are read.
  if (optional_loads_.consumed_instruction(instruction.lvalue.identifier) ||
      temporaries_.find(instruction.lvalue.identifier) != nullptr) {
    return;
  }
  // The few kinds read apart and the operand walk of the rest share the
  // instruction's one dispatch on the tag.
  with_instruction_value(instruction.value, [&](const auto& v) {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, PropertyLoad>) {
      // The load counts as the object's path plus this property, which is a narrower dependency
      // than the object alone.
      visit_dependency(extend_path(v.object, v, false, temporaries_, *env_.arena));
    } else if constexpr (std::is_same_v<T, StoreLocal>) {
      visit_operand(v.value);
      // Must come before `declare`, which would move the identifier's site to this instruction,
      // inside the scope, and make the validity test fail.
      if (v.lvalue.kind == InstructionKind::Reassign) visit_reassignment(v.lvalue.place);
      declare(v.lvalue.place.identifier, site);
    } else if constexpr (std::is_same_v<T, DeclareLocal> || std::is_same_v<T, DeclareContext>) {
      // A declaration keeps its first site, so recording the hoisted entry would fix that site
      // before the real declaration.
      if (!is_hoisted(v.lvalue.kind)) declare(v.lvalue.place.identifier, site);
    } else if constexpr (std::is_same_v<T, StoreContext>) {
      const uint32_t declaration = declaration_of(v.lvalue.place.identifier).index();
      const bool known =
          declaration < site_by_declaration_.size() && site_by_declaration_[declaration];
      // Reassigning a known context variable leaves its earlier site alone, so it can still count
      // as made before the scope.
      if (!known || v.lvalue.kind != InstructionKind::Reassign) {
        declare(v.lvalue.place.identifier, site);
      }
      // The variable written to is visited like a read, so a scope that stores to a context
      // variable made before it depends on that variable.
      visit_operand(v.lvalue.place);
      visit_operand(v.value);
    } else if constexpr (std::is_same_v<T, Destructure>) {
      visit_operand(v.value);
      for (const Place& p : each_pattern_operand(v.lvalue.pattern)) {
        if (v.lvalue.kind == InstructionKind::Reassign) visit_reassignment(p);
        declare(p.identifier, site);
      }
    } else {
      for_each_value_operand(v, functions, [&](const Place& p) { visit_operand(p); });
    }
  });
}

void DependencyCollector::collect_terminal(const BasicBlock& block) {
  // The terminal of a consumed optional chain is part of the chain's path and not a read of its
  // own.
  if (optional_loads_.consumed_terminal(block.id)) return;
  for_each_terminal_operand(block.terminal, [&](const Place& p) { visit_operand(p); });
}

void DependencyCollector::collect_inner_function(FunctionId id) {
  // The nested function's blocks count as part of the scope that makes the
  // function value; its own scopes are not tracked.
  const HIRFunction& fn = env_.tables.functions[id];
  // Instruction indexes are looked up per function, so the nested function needs its own mask.
  const std::optional<std::vector<uint8_t>> mask = unused_instruction_mask(fn, env_);
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const Phi& phi : block.phis) {
      for (const Place& operand : phi.operands.values()) {
        // Phi operands count only if they stand for a path; plain ones are passed over.
        if (const auto* entry = temporaries_.find(operand.identifier)) visit_dependency(*entry);
      }
    }
    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = fn.instruction(ix);
      if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
        // Deeper functions stay in the same mode, as `inner_function_instruction_` is reset only
        // once the outermost nested function is done.
        collect_inner_function(f->lowered_func);
      } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
        collect_inner_function(m->lowered_func);
      } else {
        const bool unused = mask && ix.index() < mask->size() && (*mask)[ix.index()] != 0;
        collect_instruction(instruction, unused);
      }
    }
    collect_terminal(block);
  }
}

ScopeMarks scope_marks(const HIRFunction& fn) {
  ScopeMarks marks;
  scope_marks(fn, marks);
  return marks;
}

// Builds one entry per block, in block order. `collect` steps through them by position, so marks
// passed to it must come from the same function with its blocks unchanged.
void scope_marks(const HIRFunction& fn, ScopeMarks& marks) {
  marks.clear();
  marks.reserve(fn.body.blocks.len());
  ScopeBlockTraversal traversal;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    ScopeMark mark;
    // Looked up before `record_scopes`, so it shows only what earlier blocks have set for this
    // one.
    if (const ScopeBlockTraversal::BlockInfo* info = traversal.block_infos.get(block.id)) {
      mark.reached = *info;
    }
    traversal.record_scopes(block);
    if (const ScopeBlockTraversal::BlockInfo* info = traversal.block_infos.get(block.id)) {
      mark.after = *info;
    }
    marks.push_back(mark);
  }
}

const ScopeCandidates& DependencyCollector::collect(const HIRFunction& fn, const ScopeMarks* marks) {
  saw_function_expression_ = false;
  for (const Param& param : fn.params) {
    const Place& place = std::holds_alternative<Place>(param)
                             ? std::get<Place>(param)
                             : std::get<SpreadPattern>(param).place;
    // Parameters get instruction 0 and the empty stack: they precede any scope that starts later,
    // and no scope has to hand them out.
    declare(place.identifier, DeclarationSite{InstructionId::from_usize(0), 0});
  }
  const std::optional<std::vector<uint8_t>> mask = unused_instruction_mask(fn, env_);
  ScopeMarks own_marks;
  if (marks == nullptr) {
    own_marks = scope_marks(fn);
    marks = &own_marks;
  }
  size_t position = 0;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    // The scope is opened or closed before the block's phis and instructions are visited, so their
    // reads are judged against the new innermost scope.
    if (const std::optional<ScopeBlockTraversal::BlockInfo>& info = (*marks)[position++].after) {
      if (info->kind == ScopeBlockTraversal::InfoKind::Begin) {
        enter_scope(info->scope);
      } else {
        exit_scope(info->scope, info->pruned);
      }
    }
    for (const Phi& phi : block.phis) {
      for (const Place& operand : phi.operands.values()) {
        if (const auto* entry = temporaries_.find(operand.identifier)) visit_dependency(*entry);
      }
    }
    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = fn.instruction(ix);
      std::optional<FunctionId> nested;
      if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
        nested = f->lowered_func;
        saw_function_expression_ = true;
      } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
        nested = m->lowered_func;
      }
      if (nested) {
        // Declared before `inner_function_instruction_` is set, because `declare` does nothing
        // while it holds a value.
        declare(instruction.lvalue.identifier, site_here(instruction.id));
        inner_function_instruction_ = instruction.id;
        collect_inner_function(*nested);
        inner_function_instruction_.reset();
        continue;
      }
      const bool unused = mask && ix.index() < mask->size() && (*mask)[ix.index()] != 0;
      collect_instruction(instruction, unused);
    }
    collect_terminal(block);
  }
  return results_;
}

}  // namespace nuv::vavuv
