/*
 * Builds the function record from the syntax node, with its lists in the call's arena and its new
 * ids drawn from the environment; the diagnostic alternative is never returned.
 */
#include "vuz_ovozi_vivevozu/entrypoint/lowering_stub.h"

#include "nuv_allocator/check/internal_error.h"

namespace nuv::vavuv {

std::variant<HIRFunction, NuvDiagnostic> lower_function_shell(const FunctionNode& node,
                                                              const semantic::Semantic&,
                                                              Environment& env) {
  NUV_CHECK(env.arena != nullptr, "the lowering needs the call's arena");
  Allocator& arena = *env.arena;
  HIRFunction fn;
  fn.loc = node.span();
  fn.params = ArenaVec<Param>::new_in(arena);
  fn.context = ArenaVec<Place>::new_in(arena);
  fn.directives = ArenaVec<Directive>::new_in(arena);
  fn.fn_type = VavuvFunctionType(uint8_t(env.fn_type));
  // A null `function` means the node is an arrow, and `arrow` is then read unchecked. An arrow has
  // no name of its own and cannot be a generator, so `id` and `generator` keep their defaults.
  if (node.function != nullptr) {
    if (node.function->id) {
      fn.id = FunctionName{node.function->id->name.as_str(), node.function->id->span};
    }
    fn.generator = node.function->generator;
    fn.async = node.function->async;
  } else {
    fn.async = node.arrow->async;
  }
  for (const FunctionDirective& d : function_directives(node)) {
    fn.directives.push(Directive{d.text, d.span});
  }
  fn.returns = Place{env.new_identifier(), Effect::Unknown, false, node.span()};
  const BlockId entry = env.next_block_id();
  BasicBlock block(arena);
  block.kind = BlockKind::Block;
  block.id = entry;
  block.terminal.data = UnreachableTerminal{};
  block.terminal.id = InstructionId::from_usize(1);
  block.terminal.loc = node.span();
  fn.body.entry = entry;
  // The key equals the block's own id and `body.entry`, so looking up the entry finds this block.
  fn.body.blocks.insert(entry, std::move(block));
  return fn;
}

}  // namespace nuv::vavuv
