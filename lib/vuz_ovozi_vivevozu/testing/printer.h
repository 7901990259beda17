// A text form of an HIR function for tests and golden printouts.
//
// Layout, one line each:
//   function <name or "<anonymous>">(<params>): <returns>
//   context: <places>                      when the function captures any
//   directive "<text>"                     per directive
//   bb<N> (<kind>):                        per block, in body order
//     preds: bb<P>, ...                    when the block has predecessors
//     <place><type> = phi(bb<P>: <place>, ...)      per phi
//     [<id>] <lvalue><type> = <value>      per instruction
//     [<id>] <terminal>                    the terminal
// Places print as `print_place`, types in their Display form (nothing for a
// type variable), kinds, effects and terminals by their Display texts.
#pragma once

#include <string>

#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv::hir_testing {

std::string print_value(const InstructionValue& value, const HirTables& tables);
std::string print_terminal(const Terminal& terminal, const HirTables& tables);
std::string print_function(const HIRFunction& function, const HirTables& tables);

}  // namespace nuv::vavuv::hir_testing
