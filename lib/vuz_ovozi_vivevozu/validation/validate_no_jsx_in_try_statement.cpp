/*
 * Walks the blocks once, in stored order, and returns a diagnostic for each JSX element or
 * fragment met after a `try` terminal and before its handler block.
 */
#include "vuz_ovozi_vivevozu/validation/validate_no_jsx_in_try_statement.h"

#include <algorithm>
#include <vector>

#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {

std::vector<NuvDiagnostic> validate_no_jsx_in_try_statement(HIRFunction& fn) {
  std::vector<NuvDiagnostic> found;
  // The handlers of the `try` terminals met whose handler block is still ahead.
  std::vector<BlockId> active_handlers;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    // Erased before the scan, so JSX in the handler block itself is reported only while an outer
    // `try` still has its handler ahead.
    std::erase(active_handlers, block.id);
    if (!active_handlers.empty()) {
      for (const InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        if (const auto* jsx = std::get_if<JsxExpression>(&instr.value)) {
          const JsxElementLocs& locs = jsx_locs(*jsx);
          found.push_back(err_jsx_in_try(locs.tag_loc.has_value() ? locs.tag_loc : locs.loc));
        } else if (const auto* fragment = std::get_if<JsxFragment>(&instr.value)) {
          found.push_back(err_jsx_in_try(fragment->opening_loc.has_value() ? fragment->opening_loc
                                                                           : fragment->loc));
        }
      }
    }
    // Pushed after the scan, because this block's own instructions run before its terminal enters
    // the `try`.
    if (const auto* try_ = std::get_if<TryTerminal>(&block.terminal.data)) {
      active_handlers.push_back(try_->handler);
    }
  }
  return found;
}

}  // namespace nuv::vavuv
