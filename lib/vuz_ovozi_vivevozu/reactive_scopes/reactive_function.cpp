/*
 * Builds the tree's statements and boxes, with each boxed part copied into the caller's arena and
 * held by pointer, while an instruction stays inline in its statement. The compile-time checks
 * keep the node types plain bytes, so dropping a node needs no cleanup.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

#include <type_traits>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::vavuv {

// Arena nodes are never destroyed one by one.
static_assert(std::is_trivially_copyable_v<ReactiveValue> &&
              std::is_trivially_destructible_v<ReactiveValue>);
static_assert(std::is_trivially_copyable_v<ReactiveStatement> &&
              std::is_trivially_destructible_v<ReactiveStatement>);
// Needs its own check: `ReactiveStatement` holds only a pointer to a terminal, so the check above
// says nothing about the terminal's contents.
static_assert(std::is_trivially_copyable_v<ReactiveTerminalStatement> &&
              std::is_trivially_destructible_v<ReactiveTerminalStatement>);

ReactiveStatement make_instruction_statement(ReactiveInstruction instruction) {
  return ReactiveStatement{instruction};
}

ReactiveStatement make_terminal_statement(ReactiveTerminalStatement terminal,
                                          Allocator& allocator) {
  return ReactiveStatement{allocator.alloc<ReactiveTerminalStatement>(terminal)};
}

ReactiveStatement make_scope_statement(ReactiveBlock instructions, ReactiveScopeId scope,
                                       Allocator& allocator) {
  return ReactiveStatement{
      allocator.alloc<ReactiveScopeBlock>(ReactiveScopeBlock{instructions, scope})};
}

ReactiveStatement make_pruned_scope_statement(ReactiveBlock instructions, ReactiveScopeId scope,
                                              Allocator& allocator) {
  return ReactiveStatement{
      allocator.alloc<PrunedReactiveScopeBlock>(PrunedReactiveScopeBlock{instructions, scope})};
}

// Changes the statement in place, so its position in the enclosing block holds. The old box stays
// in the arena, and a `ReactiveScopeBlock` pointer taken earlier still points to it, not to the
// new box.
void make_pruned(ReactiveStatement& statement, Allocator& allocator) {
  const ReactiveScopeBlock* scope = statement.scope();
  NUV_CHECK(scope != nullptr, "only a scope statement is pruned");
  // The block and the scope id are read out of the old box before the assignment replaces the
  // pointer to it.
  statement = make_pruned_scope_statement(scope->instructions, scope->scope, allocator);
}

ReactiveValue* box_value(ReactiveValue value, Allocator& allocator) {
  return allocator.alloc<ReactiveValue>(value);
}

}  // namespace nuv::vavuv
