// A compact S-expression text of a syntax tree, for tests: expected shapes
// stay readable and a wrong grouping shows at a glance.
//
//   a ** b ** c   ->  (** a (** b c))
//   a?.b()        ->  (chain (call (?. a b)))
//   ({a = 1} = o) ->  (paren (= (object-target (a = 1)) o))
//
// Names and literals print as written (raw text); a node prints as its
// operator or a short kind word followed by its children.
#pragma once

#include <string>

#include "nuv_ast/generated/nodes.h"

namespace nuv::parser::testing {

std::string dump(const ast::Expression& expression);
std::string dump(const ast::Statement& statement);
// A TypeScript type, in the forms listed in tree_dump.cpp.
std::string dump(const ast::TSType& type);
// Directives as (directive "text"), then the statements, separated by "; ".
std::string dump(const ast::Program& program);

}  // namespace nuv::parser::testing
