// Test support: checks that the scoping tables a transformer left behind
// are true to the tree it printed. The printed code is parsed and analysed
// afresh and both trees are walked in step: scope by scope, the strict bit,
// the set of bound names and the parent must agree, and each identifier
// reference must resolve to the binding of the same scope (or stay
// unresolved) in both.
// Reference flags and counts are not compared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_span/source_type/source_type.h"

namespace nuv::pipeline::testing {

// One line per difference; empty when the tables agree with the tree.
std::vector<std::string> scoping_differences(const ast::Program& program,
                                             const semantic::Scoping& scoping,
                                             std::string_view printed, SourceType source_type);

}  // namespace nuv::pipeline::testing
