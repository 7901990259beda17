// Display texts of names, as messages and the JSX transform show them.
#pragma once

#include <string>

#include "nuv_ast/generated/nodes.h"

namespace nuv::ast {

// An identifier name or reference shows as its name; a string literal as its
// value between double quotes, with nothing escaped.
std::string display_text(const ModuleExportName& name);

// The namespace, ":" and the name, with nothing between them.
std::string display_text(const JSXNamespacedName& name);

}  // namespace nuv::ast
