#include "vuz_ovozi_vivevozu/inference/flatten_reactive_loops_hir.h"

#include <algorithm>
#include <vector>

namespace nuv::vavuv {

void flatten_reactive_loops_hir(HIRFunction& fn) {
  // Fallthroughs of the loops entered and not yet left.
  std::vector<BlockId> loops;
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    loops.erase(std::remove(loops.begin(), loops.end(), block.id), loops.end());
    Terminal& terminal = block.terminal;
    switch (terminal.kind()) {
      case TerminalKind::DoWhile:
      case TerminalKind::While:
      case TerminalKind::For:
      case TerminalKind::ForOf:
      case TerminalKind::ForIn:
        loops.push_back(*terminal_fallthrough(terminal));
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
