/*
 * Keeps, for each target statement's address, a list of statements to place around it, and merges
 * those lists into a statement list when apply is called. Within a list the Before records
 * normally stand ahead of the After records, and apply relies on the first After record as the
 * dividing point. Lists for statements that apply does not meet stay pending.
 */
#include "nuv_transformer/common/statement_injector.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace nuv::transformer {
namespace {

// The index of the first After record, or the length.
size_t first_after(const std::vector<PendingInsertion>& list) {
  const auto it = std::find_if(list.begin(), list.end(), [](const PendingInsertion& p) {
    return p.side == InsertSide::After;
  });
  return size_t(it - list.begin());
}

}  // namespace

// Inserting at the first After record puts the statement behind the earlier Before records: [a, x]
// with x After becomes [a, b, x].
void StatementInjector::insert_before(ast::Statement target, ast::Statement statement) {
  std::vector<PendingInsertion>& list = list_for(target);
  list.insert(list.begin() + std::ptrdiff_t(first_after(list)),
              PendingInsertion{statement, InsertSide::Before});
}

void StatementInjector::insert_after(ast::Statement target, ast::Statement statement) {
  list_for(target).push_back(PendingInsertion{statement, InsertSide::After});
}

void StatementInjector::insert_many_before(ast::Statement target,
                                           std::vector<ast::Statement> statements) {
  std::vector<PendingInsertion>& list = list_for(target);
  std::vector<PendingInsertion> batch;
  batch.reserve(statements.size());
  for (ast::Statement s : statements) batch.push_back(PendingInsertion{s, InsertSide::Before});
  // The batch goes to the very start, so [a, b] followed by a batch [c] gives [c, a, b].
  list.insert(list.begin(), batch.begin(), batch.end());
}

void StatementInjector::insert_many_after(ast::Statement target,
                                          std::vector<ast::Statement> statements) {
  std::vector<PendingInsertion>& list = list_for(target);
  for (ast::Statement s : statements) list.push_back(PendingInsertion{s, InsertSide::After});
}

void StatementInjector::insert_many_after(ast::Statement target,
                                          ArenaVec<ast::Statement>& statements, size_t start,
                                          size_t end) {
  // The range is recorded before the splice, because closing the gap shifts the later statements
  // and would make the indices point elsewhere.
  std::vector<PendingInsertion>& list = list_for(target);
  for (size_t i = start; i < end; ++i) {
    list.push_back(PendingInsertion{statements[i], InsertSide::After});
  }
  statements.splice(start, end, std::vector<ast::Statement>{});
}

void StatementInjector::retarget(ast::Statement old_target, ast::Statement new_target) {
  auto it = pending_.find(old_target.address());
  if (it == pending_.end()) return;
  // The list is moved out and its entry erased before the map is touched again, so no iterator is
  // used across an insertion. If both targets are the same node, the list is simply put back.
  std::vector<PendingInsertion> moved = std::move(it->second);
  pending_.erase(it);
  auto [target, inserted] = pending_.try_emplace(new_target.address());
  if (inserted) {
    target->second = std::move(moved);
  } else {
    // Records keep their side but are not sorted again. With [After x] on the new target and
    // [Before y] moved in, the dividing point is 0, so y is placed after the target too.
    target->second.insert(target->second.end(), moved.begin(), moved.end());
  }
}

void StatementInjector::apply(ArenaVec<ast::Statement>& statements, Allocator& allocator) {
  if (pending_.empty()) return;
  // A first pass counts the insertions, which gives the exact capacity and lets a list without any
  // keep its storage.
  size_t extra = 0;
  for (const ast::Statement& s : statements) {
    auto it = pending_.find(s.address());
    if (it != pending_.end()) extra += it->second.size();
  }
  if (extra == 0) return;
  ArenaVec<ast::Statement> placed =
      ArenaVec<ast::Statement>::with_capacity_in(statements.len() + extra, allocator);
  for (const ast::Statement& s : statements) {
    auto it = pending_.find(s.address());
    if (it == pending_.end()) {
      placed.push(s);
      continue;
    }
    const std::vector<PendingInsertion> list = std::move(it->second);
    // Erasing the entry makes sure its statements are placed only once. The loop walks the old
    // list, so insertions queued for a statement placed here are not looked up.
    pending_.erase(it);
    const size_t split = first_after(list);
    for (size_t i = 0; i < split; ++i) placed.push(list[i].statement);
    placed.push(s);
    for (size_t i = split; i < list.size(); ++i) placed.push(list[i].statement);
  }
  statements = placed;
}

}  // namespace nuv::transformer
