#include "nuv_semantic/diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv::semantic {
namespace {

// The diagnostic as one line: message, code, labels as spans with their
// texts, help and note.
std::string render(const NuvDiagnostic& diagnostic) {
  std::string out(diagnostic.message());
  if (std::optional<std::string> code = diagnostic.code()) out += " " + *code;
  for (const LabeledSpan& label : diagnostic.labels()) {
    out += " [" + std::to_string(label.span.start) + ".." + std::to_string(label.span.end);
    if (label.label) out += ": " + std::string(label.label->as_str());
    if (label.primary) out += " (primary)";
    out += "]";
  }
  if (std::optional<std::string_view> help = diagnostic.help())
    out += " help: " + std::string(*help);
  if (std::optional<std::string_view> note = diagnostic.note())
    out += " note: " + std::string(*note);
  return out;
}

struct Case {
  const char* name;
  NuvDiagnostic diagnostic;
  std::string expected;
};

// The parts that vary with the arguments: suggestions present or absent,
// the order and texts of paired labels, notes and codes chosen by a flag.
TEST(EarlyErrorDiagnostics, ArgumentsShapeTheDiagnostic) {
  const Span a(1, 2);
  const Span b(5, 8);
  std::vector<Case> cases;
  cases.push_back({"undefined label without a suggestion", undefined_label(std::nullopt, a),
                   "Use of undefined label [1..2]"});
  cases.push_back({"undefined label with a suggestion", undefined_label("outer", a),
                   "Use of undefined label [1..2] help: Did you mean 'outer'?"});
  cases.push_back({"redeclaration labels in argument order", redeclaration("a", a, b),
                   "Identifier `a` has already been declared [1..2: `a` has already been declared "
                   "here] [5..8: It can not be redeclared here]"});
  cases.push_back({"label redeclaration", label_redeclaration("L", a, b),
                   "Label `L` has already been declared [1..2: `L` has already been declared here] "
                   "[5..8: It can not be redeclared here]"});
  cases.push_back({"continue to a non-iteration label", continue_to_non_iteration_label(a, b),
                   "A `continue` statement can only jump to a label of an enclosing `for`, `while` "
                   "or `do while` statement. [1..2: This is an non-iteration statement] [5..8: for "
                   "this label]"});
  cases.push_back({"reserved keyword, strict code",
                   reserved_keyword("let", a, StrictModeReason::StrictCode),
                   "The keyword 'let' is reserved [1..2] note: This identifier is reserved in "
                   "strict mode code"});
  cases.push_back({"reserved keyword in a class",
                   reserved_keyword("static", a, StrictModeReason::Class),
                   "The keyword 'static' is reserved [1..2] note: Classes are always strict mode "
                   "code"});
  cases.push_back({"reserved keyword in a module",
                   reserved_keyword("yield", a, StrictModeReason::Module),
                   "The keyword 'yield' is reserved [1..2] note: Modules are always strict mode "
                   "code"});
  cases.push_back({"await reserved in module code",
                   reserved_keyword("await", a, StrictModeReason::AwaitInModule),
                   "The keyword 'await' is reserved [1..2] note: The identifier `await` is "
                   "reserved in module code"});
  cases.push_back({"assignment to eval in strict code",
                   strict_assignment_to_eval_or_arguments("eval", a, StrictModeReason::StrictCode),
                   "Cannot assign to 'eval' in strict mode [1..2] note: This is strict mode code"});
  cases.push_back({"assignment to arguments in a module",
                   strict_assignment_to_eval_or_arguments("arguments", a, StrictModeReason::Module),
                   "Cannot assign to 'arguments' in strict mode [1..2] note: Modules are always "
                   "strict mode code"});
  cases.push_back({"a parameter expression is labelled with its own message",
                   expression_in_parameter("yield", a),
                   "yield expression not allowed in formal parameter [1..2: yield expression not "
                   "allowed in formal parameter]"});
  cases.push_back({"undefined export without a suggestion",
                   undefined_export("foo", std::nullopt, a), "Export 'foo' is not defined [1..2]"});
  cases.push_back({"undefined export with a suggestion", undefined_export("foo", "fooo", a),
                   "Export 'foo' is not defined [1..2] help: Did you mean 'fooo'?"});
  cases.push_back({"undeclared private field: the hash goes before the suggestion",
                   undeclared_private_field("x", "y", a),
                   "Private field '#x' must be declared in an enclosing class [1..2] help: Did you "
                   "mean '#y'?"});
  cases.push_back({"undeclared private field without a suggestion",
                   undeclared_private_field("x", std::nullopt, a),
                   "Private field '#x' must be declared in an enclosing class [1..2]"});
  cases.push_back({"private name clash", private_name_static_instance_clash("p", a, b),
                   "Duplicate identifier `#p`. Static and instance elements cannot share the same "
                   "private name. TS(2804) [1..2: `#p` has already been declared here] [5..8: It "
                   "can not be redeclared here]"});
  cases.push_back({"duplicate constructor", duplicate_constructor(a, b),
                   "Multiple constructor implementations are not allowed. [1..2: constructor has "
                   "already been declared here] [5..8: it cannot be redeclared here]"});
  cases.push_back(
      {"super without extends", super_without_extends(a, b),
       "'super' can only be referenced in a derived class. [1..2] [5..8: class does not "
       "have `extends`] help: either remove this super, or extend the class"});
  cases.push_back(
      {"a trailing ? is the end form",
       jsdoc_type_syntax("?", false, a, "string | null | undefined"),
       "'?' at the end of a type is not valid TypeScript syntax. TS(17019) [1..2] help: "
       "Did you mean to write 'string | null | undefined'?"});
  cases.push_back({"a leading ! is the start form", jsdoc_type_syntax("!", true, a, "T"),
                   "'!' at the start of a type is not valid TypeScript syntax. TS(17020) [1..2] "
                   "help: Did you mean to write 'T'?"});
  cases.push_back({"for...in head annotation", for_head_type_annotation(a, true),
                   "The left-hand side of a 'for...in' statement cannot use a type annotation. "
                   "TS(2404) [1..2] help: This iterator's type will be inferred from the iterable. "
                   "You can safely remove the type annotation."});
  cases.push_back({"for...of head annotation", for_head_type_annotation(a, false),
                   "The left-hand side of a 'for...of' statement cannot use a type annotation. "
                   "TS(2483) [1..2] help: This iterator's type will be inferred from the iterable. "
                   "You can safely remove the type annotation."});
  cases.push_back(
      {"abstract property", abstract_member_outside_abstract_class(true, a),
       "Abstract properties can only appear within an abstract class. TS(1253) [1..2]"});
  cases.push_back({"abstract method", abstract_member_outside_abstract_class(false, a),
                   "Abstract methods can only appear within an abstract class. TS(1244) [1..2]"});
  cases.push_back({"arguments in a static block",
                   arguments_not_allowed("static initialization block", a),
                   "'arguments' is not allowed in static initialization block [1..2] help: Assign "
                   "the 'arguments' variable to a temporary variable outside"});
  cases.push_back({"let in a const declaration", let_as_lexical_name("const", a),
                   "`let` cannot be declared as a variable name inside of a `const` declaration "
                   "[1..2]"});
  cases.push_back({"for-of initializer", for_loop_initializer("for-of", a),
                   "for-of loop variable declaration may not have an initializer [1..2]"});
  for (const Case& c : cases) EXPECT_EQ(render(c.diagnostic), c.expected) << c.name;
}

}  // namespace
}  // namespace nuv::semantic
