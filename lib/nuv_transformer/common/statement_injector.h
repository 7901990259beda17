// Statements queued beside a statement during the walk, placed when the
// walk leaves the list that holds it. A statement is known by its node's
// address, which never changes while the transformer runs.
#pragma once

#include <cstdint>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::transformer {

enum class InsertSide : uint8_t { Before = 0, After = 1 };

struct PendingInsertion {
  ast::Statement statement;
  InsertSide side;
};

class StatementInjector {
 public:
  // Before the target, behind what was queued before it earlier.
  void insert_before(ast::Statement target, ast::Statement statement);
  // After the target, behind what was queued after it earlier.
  void insert_after(ast::Statement target, ast::Statement statement);
  // Before the target, in their order, ahead of everything queued before it.
  void insert_many_before(ast::Statement target, std::vector<ast::Statement> statements);
  void insert_many_after(ast::Statement target, std::vector<ast::Statement> statements);
  // Moves `statements[start, end)` after the target and closes the gap.
  void insert_many_after(ast::Statement target, ArenaVec<ast::Statement>& statements, size_t start,
                         size_t end);
  // What was queued for `old_target` follows `new_target` instead, behind
  // its own records.
  void retarget(ast::Statement old_target, ast::Statement new_target);

  // Places the queued statements of the list's statements; the list is
  // rebuilt once, and only when something is queued for it.
  void apply(ArenaVec<ast::Statement>& statements, Allocator& allocator);

  // True while insertions wait for a list; after the program is left they
  // belong to statements that were removed.
  bool has_pending() const { return !pending_.empty(); }

 private:
  std::vector<PendingInsertion>& list_for(ast::Statement target) {
    return pending_[target.address()];
  }

  FastHashMap<const void*, std::vector<PendingInsertion>> pending_;
};

}  // namespace nuv::transformer
