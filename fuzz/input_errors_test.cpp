// The pipeline target's excuse covers exactly the faults a type checker
// reports in the TypeScript input and the analysis leaves to it.
#include "fuzz/input_errors.h"

#include <gtest/gtest.h>

#include <string_view>

#include "nuv_semantic/testing/parsed_program.h"

namespace nuv::fuzz {
namespace {

using semantic::testing::kScript;
using semantic::testing::kTsModule;

struct Case {
  std::string_view message;
  std::string_view source;
  bool excused;
};

TEST(InputErrors, OnlyFaultsATypeCheckerReportsInTheInputAreExcused) {
  const Case cases[] = {
      // Two implementations of one function: overloads to the analysis.
      {"Identifier `inner` has already been declared",
       "function inner() {}\nfunction inner() {}\nexport {};\n", true},
      {"Identifier `f` has already been declared",
       "namespace N { function f() {} function f() {} }", true},
      // Overloads with one implementation, merged enums and namespaces and
      // a class merged with a namespace are legal: output that repeats
      // them is the compiler's fault.
      {"Identifier `f` has already been declared", "function f(): void;\nfunction f() {}\n", false},
      {"Identifier `E` has already been declared", "enum E { A }\nenum E { B = 1 }\n", false},
      {"Identifier `C` has already been declared",
       "class C {}\nnamespace C { export const a = 1; }\n", false},
      // Functions of one name in two scopes do not clash.
      {"Identifier `f` has already been declared", "function f() {}\n{ function f() {} }\n", false},
      // A name written twice is no fault of its own.
      {"Identifier `a` has already been declared", "let a = 1;\na;\n", false},
      // Exported names are checked after stripping, so a repeated export
      // never reaches the output.
      {"Duplicated export 'a'", "const a = 1;\nexport { a };\nexport { a };\n", false},
      {"A module cannot have multiple default exports.", "export default 1;\nexport default 2;\n",
       false},
      // An export of a name nothing declares.
      {"Export 'useRouterState' is not defined", "export { useRouterState };\n", true},
      // ... but not of a name the input does not export, or declares.
      {"Export '_x' is not defined", "export { x };\n", false},
      {"Export 'T' is not defined", "type T = 1;\nexport { T };\n", false},
      {"Export 'a' is not defined", "declare const a: number;\nexport { a };\n", false},
      // Other errors never are the input's.
      {"Unexpected token", "function inner() {}\nfunction inner() {}\n", false},
      // An input that does not parse explains nothing.
      {"Export 'x' is not defined", "export { x }; let", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(is_typescript_input_error(c.message, c.source, kTsModule), c.excused);
  }
}

TEST(InputErrors, JavaScriptInputExplainsNoError) {
  const SourceType javascript = kScript;
  EXPECT_FALSE(is_typescript_input_error("Identifier `inner` has already been declared",
                                         "function inner() {}\nfunction inner() {}\n", javascript));
  EXPECT_FALSE(
      is_typescript_input_error("Export 'x' is not defined", "export { x };\n", javascript));
}

}  // namespace
}  // namespace nuv::fuzz
