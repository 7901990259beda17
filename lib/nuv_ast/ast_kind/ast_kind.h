// The node-kind codes the semantic builder records for each node.
//
// The semantic builder owns the numbering; the syntax-tree queries need only
// the codes of the module declarations, which are named here. Every other
// node kind is a code of its own in the same byte.
#pragma once

#include <cstdint>

namespace nuv::ast {

enum class AstKind : uint8_t {
  ImportDeclaration = 84,
  ExportNamedDeclaration = 90,
  ExportSpecifiersDeclaration = 91,
  ExportFromDeclaration = 92,
  ExportDefaultDeclaration = 93,
  ExportAllDeclaration = 94,
  TSExportAssignment = 186,
  TSNamespaceExportDeclaration = 187,
};

}  // namespace nuv::ast
