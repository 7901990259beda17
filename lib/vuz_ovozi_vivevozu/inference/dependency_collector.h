// One walk over a compiled function in block order that tracks the open
// reactive scopes and records, for each scope, the values it reads that were
// made before it began (its candidate dependencies), the values made in it
// and read after it (its declarations) and the variables made before it and
// reassigned in it (its reassignments). Reads go through the temporary
// paths, so reading `props.a.b` is one candidate, not three temporaries;
// nested functions count as part of the scope that makes them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/optional_chain_loads.h"
#include "vuz_ovozi_vivevozu/inference/temporary_paths.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

// What the scope walk of a function's blocks (in body order) meets at each
// block: the begin or end mark it acts on as it reaches the block, and the
// mark the block carries once reached. One walk serves every pass over the
// function's scopes.
struct ScopeMark {
  std::optional<ScopeBlockTraversal::BlockInfo> reached{};
  std::optional<ScopeBlockTraversal::BlockInfo> after{};
};
using ScopeMarks = std::vector<ScopeMark>;

// The marks of `fn`, one per block; a malformed scope nesting is the
// walk's own internal error.
ScopeMarks scope_marks(const HIRFunction& fn);
// The same into `out`, emptied first, so that its storage is reused.
void scope_marks(const HIRFunction& fn, ScopeMarks& out);

inline constexpr std::string_view kUnexpectedScopeMismatch =
    "[PropagateScopeDeps]: Unexpected scope mismatch";

// The candidates of each scope closed unpruned, in the order closed, as
// slices of one list.
struct ScopeCandidates {
  struct Entry {
    ReactiveScopeId scope{};
    uint32_t begin = 0;
    uint32_t end = 0;
  };
  std::vector<Entry> entries;
  std::vector<ReactiveScopeDependency> dependencies;

  std::span<const ReactiveScopeDependency> of(const Entry& entry) const {
    return std::span<const ReactiveScopeDependency>(dependencies)
        .subspan(entry.begin, entry.end - entry.begin);
  }
};

class DependencyCollector {
 public:
  // `temporaries` is the temporary table with the optional-chain entries
  // written over it; both tables must outlive the collector.
  // `declarations`: one past the largest declaration id of the tables.
  DependencyCollector(Environment& env, const TemporaryTable& temporaries,
                      const OptionalChainLoads& optional_loads, uint32_t declarations);

  // Walks `fn`, filling declarations and reassignments of its scopes; the
  // candidates stay valid while the collector lives. `marks` are
  // `scope_marks(fn)` when the caller has them.
  const ScopeCandidates& collect(const HIRFunction& fn, const ScopeMarks* marks = nullptr);
  // Whether an instruction of the function walked (not of one nested in
  // it) makes a function expression.
  bool saw_function_expression() const { return saw_function_expression_; }

 private:
  // Where a value was made: the instruction (0 for parameters) and the
  // scopes open there, as a node of the shared stack tree (0: none open).
  struct DeclarationSite {
    InstructionId instruction{};
    uint32_t stack = 0;
  };
  // The scope stacks seen so far share their prefixes: node i holds a scope
  // and the node below it.
  struct StackNode {
    ReactiveScopeId scope{};
    uint32_t parent = 0;
  };

  DeclarationSite site_here(InstructionId instruction) const {
    return DeclarationSite{instruction, current_stack_};
  }
  void declare(IdentifierId identifier, DeclarationSite site);
  void visit_operand(const Place& place);
  void visit_dependency(const ReactiveScopeDependency& dependency);
  // What any read of `identifier` does, candidate or not: a value made in
  // scopes closed by now is declared by them. Returns its type.
  const Type& note_read(IdentifierId identifier);
  void declare_in_closed_scopes(IdentifierId identifier, DeclarationId declaration, uint32_t stack);
  bool is_valid_dependency(IdentifierId identifier) const;
  // The same, with the identifier's type at hand.
  bool is_valid_dependency(IdentifierId identifier, const Type& type) const;
  void visit_reassignment(const Place& place);
  void enter_scope(ReactiveScopeId scope);
  void exit_scope(ReactiveScopeId scope, bool pruned);
  void collect_instruction(const Instruction& instruction, bool unused);
  void collect_inner_function(FunctionId id);
  void collect_terminal(const BasicBlock& block);

  DeclarationId declaration_of(IdentifierId identifier) const {
    return env_.tables.identifiers[identifier].declaration_id;
  }
  // The scopes of stack node `node` into `out`, outermost first.
  void stack_scopes(uint32_t node, std::vector<ReactiveScopeId>& out) const;

  Environment& env_;
  const TemporaryTable& temporaries_;
  const OptionalChainLoads& optional_loads_;

  // The tables of the walk, kept by the thread from one function to the
  // next; the constructor resets each.
  struct Tables {
    std::vector<std::optional<DeclarationSite>> site_by_declaration;
    std::vector<std::optional<DeclarationSite>> site_by_identifier;
    std::vector<StackNode> stack_nodes;
    std::vector<ReactiveScopeId> scopes;
    std::vector<uint8_t> open;
    std::vector<ReactiveScopeDependency> open_dependencies;
    std::vector<uint32_t> open_begin;
    ScopeCandidates results;
    std::vector<uint32_t> result_index;
    absl::flat_hash_set<uint64_t> declared_in;
    absl::flat_hash_set<uint64_t> reassigned_in;
    std::vector<ReactiveScopeId> stack_scratch;
    size_t kept_size() const {
      return std::max({site_by_declaration.size(), site_by_identifier.size(),
                       open_dependencies.size(), results.dependencies.size()});
    }
  };
  Kept<Tables> kept_;

  std::vector<std::optional<DeclarationSite>>& site_by_declaration_ = kept_->site_by_declaration;
  std::vector<std::optional<DeclarationSite>>& site_by_identifier_ = kept_->site_by_identifier;
  std::vector<StackNode>& stack_nodes_ = kept_->stack_nodes;
  uint32_t current_stack_ = 0;
  std::vector<ReactiveScopeId>& scopes_ = kept_->scopes;  // innermost last
  std::vector<uint8_t>& open_ = kept_->open;              // per scope: on the stack
  // The candidates of the open scopes, innermost last: scope i of
  // `scopes_` has those from `open_begin_[i]` to the next one's start.
  std::vector<ReactiveScopeDependency>& open_dependencies_ = kept_->open_dependencies;
  std::vector<uint32_t>& open_begin_ = kept_->open_begin;
  ScopeCandidates& results_ = kept_->results;
  std::vector<uint32_t>& result_index_ = kept_->result_index;  // per scope: 0, or 1 + its entry
  // (scope, declaration) pairs already among a scope's declarations or
  // reassignments.
  absl::flat_hash_set<uint64_t>& declared_in_ = kept_->declared_in;
  absl::flat_hash_set<uint64_t>& reassigned_in_ = kept_->reassigned_in;
  std::optional<InstructionId> inner_function_instruction_{};
  bool saw_function_expression_ = false;
  // Reused by `visit_dependency`.
  std::vector<ReactiveScopeId>& stack_scratch_ = kept_->stack_scratch;
};

}  // namespace nuv::vavuv
