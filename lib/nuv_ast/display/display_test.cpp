/*
 * Compares display texts with exact strings, on nodes filled in as local variables without an
 * arena.
 */
#include "nuv_ast/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv::ast {
namespace {

TEST(DisplayTest, ModuleExportNames) {
  IdentifierName name;
  name.name = Ident("default");
  IdentifierReference reference;
  reference.name = Ident("local");
  StringLiteral spaced;
  spaced.value = Atom("a b");
  StringLiteral quoted;  // nothing is escaped, not even a double quote
  // The value ends in a backslash and the letter n, not a line break, and both must come out
  // unchanged.
  quoted.value = Atom("say \"hi\"\\n");
  // The raw text differs in quotes and backslashes, so a display that read raw instead of value
  // would fail.
  quoted.raw = Atom("'say \"hi\"\\\\n'");

  const std::vector<std::pair<ModuleExportName, std::string>> cases = {
      {ModuleExportName::from_identifier_name(name), "default"},
      {ModuleExportName::from_identifier_reference(reference), "local"},
      {ModuleExportName::from_string_literal(spaced), "\"a b\""},
      {ModuleExportName::from_string_literal(quoted), "\"say \"hi\"\\n\""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(display_text(value), text);
}

TEST(DisplayTest, JsxNamespacedNameJoinsWithAColon) {
  JSXNamespacedName name;
  name.namespace_.name = Atom("svg");
  name.name.name = Atom("rect");
  EXPECT_EQ(display_text(name), "svg:rect");
}

}  // namespace
}  // namespace nuv::ast
