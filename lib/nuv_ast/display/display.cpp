/*
 * Builds each display text as a new std::string from the text held in the name node; an export
 * name is first sorted by testing its three node kinds in turn.
 */
#include "nuv_ast/display/display.h"

#include "nuv_allocator/check/internal_error.h"

namespace nuv::ast {

std::string display_text(const ModuleExportName& name) {
  if (const IdentifierName* id = name.as_identifier_name()) return std::string(id->name.as_str());
  if (const IdentifierReference* id = name.as_identifier_reference()) {
    return std::string(id->name.as_str());
  }
  if (const StringLiteral* str = name.as_string_literal()) {
    std::string text;
    // Two bytes more for the quotes: the value a b needs 5.
    text.reserve(str->value.size() + 2);
    text += '"';
    text += str->value.as_str();
    text += '"';
    return text;
  }
  NUV_UNREACHABLE();
}

std::string display_text(const JSXNamespacedName& name) {
  std::string text(name.namespace_.name.as_str());
  text += ':';
  text += name.name.name.as_str();
  return text;
}

}  // namespace nuv::ast
