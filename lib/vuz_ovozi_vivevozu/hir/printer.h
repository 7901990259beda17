// A text form of an HIR function for golden printouts in tests and for the
// pipeline's dump of a row's result.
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
//     scope @<N>: dependencies ...          after a scope terminal whose
//                                          scope has any (see below)
// Places print as `print_place`, types in their Display form (nothing for a
// type variable), kinds, effects and terminals by their Display texts.
#pragma once

#include <string>

#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::string print_value(const InstructionValue& value, const HirTables& tables);
std::string print_terminal(const Terminal& terminal, const HirTables& tables);
std::string print_function(const HIRFunction& function, const HirTables& tables);

// A scope dependency as its source spells it, e.g. `props.a?.b`; a root
// without a name prints as "$" and its identifier number.
std::string print_dependency(const ReactiveScopeDependency& dependency, const HirTables& tables);
// The scope's dependencies, declarations (with their declaring scopes) and
// reassignments on one line:
//   scope @0: dependencies props.a?.b, x; declarations y$5 @0; reassignments z$2
// Empty lists are left out; "" when all three are empty.
std::string print_scope_dependencies(ReactiveScopeId scope, const HirTables& tables);

// One aliasing effect on a line, places as name$id:
//   Create x$3 = Mutable Other        Capture a$1 -> x$3
//   Mutate x$3 (current)              Freeze x$3 JsxOperand
//   Apply t$5 = f$1.f$1(a$2, ...b$3, <hole>) mutates-function
//   CreateClosure t$6 = fn1(a$2)      MutateFrozenError props$1 error0
std::string print_aliasing_effect(const AliasingEffect& effect, const HirTables& tables);
// The effects in order, one per line each ending in "\n"; "" for none.
std::string print_aliasing_effects(const AliasingEffects& effects, const HirTables& tables);

}  // namespace nuv::vavuv
