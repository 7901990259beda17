/*
 * Builds HIR functions by hand so that tests can feed passes without parsing source. A
 * `FunctionBuilder` fills one function, while the identifiers, block ids, scopes and nested
 * functions come from the tables of the `HirFixture` it refers to, so the fixture must outlive the
 * builder. Instructions sit in one function-wide list and blocks hold indexes into it. Ids and
 * predecessor sets are filled in only by `finish`, which comes last because it moves the function
 * out.
 */
#include "vuz_ovozi_vivevozu/testing/fixture.h"

#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv::hir_testing {

FunctionBuilder::FunctionBuilder(HirFixture& fixture) : fixture_(fixture) {
  function_.params = ArenaVec<Param>(fixture.allocator);
  function_.context = ArenaVec<Place>(fixture.allocator);
  function_.directives = ArenaVec<Directive>(fixture.allocator);
  function_.returns = fixture.temp();
}

BlockId FunctionBuilder::block(BlockKind kind) {
  const BlockId id = fixture_.tables.next_block_id();
  BasicBlock block(fixture_.allocator);
  block.kind = kind;
  block.id = id;
  // A block that is never passed to `terminate` keeps this terminal, which `finish` still numbers.
  block.terminal.data = UnreachableTerminal{};
  if (function_.body.blocks.is_empty()) function_.body.entry = id;
  function_.body.blocks.insert(id, std::move(block));
  return id;
}

Place FunctionBuilder::push(BlockId block, InstructionValue value) {
  const Place lvalue = fixture_.temp();
  push_into(block, lvalue, std::move(value));
  return lvalue;
}

void FunctionBuilder::push_into(BlockId block, Place lvalue, InstructionValue value) {
  // The index is the list's size before the append, so it names the slot the instruction is about
  // to take.
  const InstructionIndex index = InstructionIndex::from_usize(function_.instructions.size());
  Instruction instruction;
  instruction.lvalue = lvalue;
  instruction.value = std::move(value);
  function_.instructions.push_back(std::move(instruction));
  at(block).instructions.push(index);
}

void FunctionBuilder::terminate(BlockId block, TerminalData terminal, OptSpan loc) {
  at(block).terminal.data = std::move(terminal);
  at(block).terminal.loc = loc;
}

void FunctionBuilder::phi(BlockId block, Place place,
                          std::initializer_list<std::pair<BlockId, Place>> operands) {
  Phi phi{place, ArenaOrderedMap<BlockId, Place>(fixture_.allocator)};
  for (const auto& [pred, value] : operands) phi.operands.insert(pred, value);
  at(block).phis.push_back(std::move(phi));
}

BasicBlock& FunctionBuilder::at(BlockId block) { return function_.body.blocks[block]; }

HIRFunction FunctionBuilder::finish(bool fill_preds) {
  // Ids follow block order, not the order of the pushes: with two instructions in the first block
  // and one in the second, the first gets 1 and 2 and its terminal 3, the second gets 4 and its
  // terminal 5. Phis take no number.
  uint32_t next = 1;
  for (BasicBlock& block : function_.body.blocks.values_mut()) {
    for (InstructionIndex ix : block.instructions) {
      function_.instruction(ix).id = InstructionId::from_usize(next++);
    }
    block.terminal.id = InstructionId::from_usize(next++);
  }
  if (fill_preds) {
    for (const BasicBlock& block : function_.body.blocks.values()) {
      for (BlockId successor : each_terminal_successor(block.terminal)) {
        // A successor that is not a block of this function is skipped.
        if (BasicBlock* target = function_.body.blocks.get(successor)) {
          target->preds.insert(block.id);
        }
      }
    }
  }
  return std::move(function_);
}

Place HirFixture::temp() { return Place{tables.new_identifier(), Effect::Unknown, false, {}}; }

Place HirFixture::named(std::string_view name) {
  const Place place = temp();
  tables.identifiers[place.identifier].name =
      IdentifierName{IdentifierNameKind::Named, allocator.alloc_str(name)};
  return place;
}

FunctionId HirFixture::add_function(HIRFunction function) {
  return tables.functions.push(std::move(function));
}

ReactiveScopeId HirFixture::scope(uint32_t start, uint32_t end) {
  ReactiveScope scope;
  scope.id = tables.scopes.next_id();
  scope.range = MutableRange{tables.take_range_id(), InstructionId::from_usize(start),
                             InstructionId::from_usize(end)};
  return tables.scopes.push(scope);
}

void HirFixture::set_scope(const Place& place, ReactiveScopeId scope) {
  // The scope is kept in the identifier table, so it holds for all places that share this
  // identifier.
  tables.identifiers[place.identifier].scope = scope;
}

}  // namespace nuv::vavuv::hir_testing
