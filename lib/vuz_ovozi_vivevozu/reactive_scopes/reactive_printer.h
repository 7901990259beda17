// A text form of a reactive function for golden printouts in tests and for
// the pipeline's dump of a row's result.
//
// Layout, one statement a line, nested blocks indented by two blanks:
//   function <name or "<anonymous>">(<params>)
//   [<id>] <lvalue or "_"> = <value>                   an instruction
//   bb<N>: [<id>] <terminal> ...                       a labelled terminal;
//   bb<N> (implicit): [<id>] <terminal> ...            "(implicit)" when unused
//   Scope @<S> { ... }  /  PrunedScope @<S> { ... }
// Terminals:
//   Break bb<N> (<Implicit|Labeled|Unlabeled>)   Continue bb<N> (<kind>)
//   Return <place>   Throw <place>
//   Switch <place> { case <place>: { ... } default: { ... } }
//   DoWhile { ... } (<test>)   While (<test>) { ... }
//   For (<init>; <test>; <update>) { ... }   ForOf (<init>; <test>) { ... }
//   ForIn (<init>) { ... }   If <place> { ... } else { ... }
//   Label { ... }   Try { ... } catch <binding> { ... }
// Values: an HIR value as the HIR printer writes it, or
//   Logical <op> (<left>) (<right>)   Ternary (<test>) ? (<c>) : (<a>)
//   Sequence[<id>] { <instruction>; ...; <value> }   Optional <?.|.> (<value>)
// Places print as `print_place`.
#pragma once

#include <string>

#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

std::string print_reactive_value(const ReactiveValue& value, const HirTables& tables);
std::string print_reactive_block(const ReactiveBlock& block, const HirTables& tables,
                                 int indent = 0);
std::string print_reactive_function(const ReactiveFunction& function, const HirTables& tables);

}  // namespace nuv::vavuv
