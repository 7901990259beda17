#include "vuz_ovozi_vivevozu/inference/flatten_reactive_loops_hir.h"

#include "nuv_str/hash/fast_hash.h"

namespace nuv::vavuv {

void flatten_reactive_loops_hir(HIRFunction& fn) {
  // Fallthroughs of the loops entered and not yet left; reaching one leaves
  // every loop that shares it.
  FastHashSet<BlockId> loops;
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    // Most functions have no loop: no lookup while none is entered.
    if (!loops.empty()) loops.erase(block.id);
    Terminal& terminal = block.terminal;
    switch (terminal.kind()) {
      case TerminalKind::DoWhile:
      case TerminalKind::While:
      case TerminalKind::For:
      case TerminalKind::ForOf:
      case TerminalKind::ForIn:
        loops.insert(*terminal_fallthrough(terminal));
        break;
      case TerminalKind::Scope:
        if (!loops.empty()) {
          const ScopeTerminal scope = std::get<ScopeTerminal>(terminal.data);
          terminal.data = PrunedScopeTerminal{scope.block, scope.fallthrough, scope.scope};
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace nuv::vavuv
