// Writes an HIR function in a few lines for the compiler's tests:
//
//   HirFixture fx;
//   FunctionBuilder f = fx.function();
//   BlockId entry = f.block(), done = f.block();
//   Place x = fx.named("x");
//   Place one = f.push(entry, Primitive{1.0});
//   f.push(entry, StoreLocal{LValue{x, InstructionKind::Let}, one});
//   f.terminate(entry, GotoTerminal{done});
//   f.terminate(done, ReturnTerminal{f.push(done, LoadLocal{x})});
//   HIRFunction fn = f.finish();
//
// `finish` numbers instructions and terminals from 1 in block order, sets
// the entry to the first block and fills every predecessor set from the
// terminals' successors, as the lowering leaves a function.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv::hir_testing {

class HirFixture;

class FunctionBuilder {
 public:
  explicit FunctionBuilder(HirFixture& fixture);

  // Opens a block; blocks keep their opening order.
  BlockId block(BlockKind kind = BlockKind::Block);
  // Appends an instruction writing a fresh temporary and returns that place.
  Place push(BlockId block, InstructionValue value);
  // Appends an instruction writing `lvalue`.
  void push_into(BlockId block, Place lvalue, InstructionValue value);
  void terminate(BlockId block, TerminalData terminal, OptSpan loc = std::nullopt);
  void phi(BlockId block, Place place, std::initializer_list<std::pair<BlockId, Place>> operands);
  // The block as built so far, for edits the helpers do not cover.
  BasicBlock& at(BlockId block);

  HIRFunction& function() { return function_; }
  // Numbers, links predecessors and hands the function over.
  HIRFunction finish(bool fill_preds = true);

 private:
  HirFixture& fixture_;
  HIRFunction function_;
};

// Owns the arena and the tables the built functions use.
class HirFixture {
 public:
  Allocator allocator;
  HirTables tables;

  FunctionBuilder function() { return FunctionBuilder(*this); }

  Place temp();
  // A place of a fresh identifier named after a source binding.
  Place named(std::string_view name);
  // Stores a nested function and returns its id.
  FunctionId add_function(HIRFunction function);
  // A scope with the range [start, end).
  ReactiveScopeId scope(uint32_t start, uint32_t end);
  // Puts the identifier of `place` into `scope`.
  void set_scope(const Place& place, ReactiveScopeId scope);

  template <typename T>
  ArenaVec<T> list(std::initializer_list<T> items) {
    return ArenaVec<T>::from_list_in(items, allocator);
  }
};

}  // namespace nuv::vavuv::hir_testing
