/*
 * Checks the diagnostics that semantic_error builds, by turning them into one line of text. The
 * first test compares chosen kinds with their full expected line, covering what changes with the
 * arguments. The second goes through every kind and checks only what all rows must have in common,
 * so a new row is covered without a new case.
 */
#include "nuv_semantic/diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv::semantic {
namespace {

// The diagnostic as one line: message, code, labels as spans with their
// texts, help and note.
std::string render(const NuvDiagnostic& diagnostic) {
  // Parts that are absent add nothing to the line, not even their prefix, so an expected string
  // also proves that no help, note or code is there.
  std::string out(diagnostic.message());
  if (std::optional<std::string> code = diagnostic.code()) out += " " + *code;
  for (const LabeledSpan& label : diagnostic.labels()) {
    out += " [" + std::to_string(label.span.start) + ".." + std::to_string(label.span.end);
    // A bare label shows only its span, as in `[1..2]`; one with a text reads `[5..8: for this
    // label]`.
    if (label.label) out += ": " + std::string(label.label->as_str());
    // None of the expected strings below contains this mark, so a label that became primary would
    // fail its case.
    if (label.primary) out += " (primary)";
    out += "]";
  }
  if (std::optional<std::string_view> help = diagnostic.help())
    out += " help: " + std::string(*help);
  if (std::optional<std::string_view> note = diagnostic.note())
    out += " note: " + std::string(*note);
  return out;
}

// The diagnostic is built when the case is added, and the name serves only to identify a failure.
struct Case {
  const char* name;
  NuvDiagnostic diagnostic;
  std::string expected;
};

// The parts that vary with the arguments: suggestions present or absent,
// the order and texts of paired labels, notes and codes chosen by a flag.
TEST(EarlyErrorDiagnostics, ArgumentsShapeTheDiagnostic) {
  // Two spans with different bounds, so that swapped labels change the rendered line.
  const Span a(1, 2);
  const Span b(5, 8);
  std::vector<Case> cases;
  // The row's help inserts the missing text, so the whole help is left out rather than shown with
  // a gap.
  cases.push_back({"undefined label without a suggestion",
                   semantic_error(SemanticError::UndefinedLabel, a, {std::nullopt}),
                   "Use of undefined label [1..2]"});
  cases.push_back({"undefined label with a suggestion",
                   semantic_error(SemanticError::UndefinedLabel, a, {"outer"}),
                   "Use of undefined label [1..2] help: Did you mean 'outer'?"});
  // The one text is used twice, in the message and in the first label, while the second label is
  // fixed text.
  cases.push_back({"redeclaration labels in argument order",
                   semantic_error(SemanticError::Redeclaration, a, b, {"a"}),
                   "Identifier `a` has already been declared [1..2: `a` has already been declared "
                   "here] [5..8: It can not be redeclared here]"});
  cases.push_back({"label redeclaration",
                   semantic_error(SemanticError::LabelRedeclaration, a, b, {"L"}),
                   "Label `L` has already been declared [1..2: `L` has already been declared here] "
                   "[5..8: It can not be redeclared here]"});
  // No texts are passed, so both labels and the message come from the row as they are.
  cases.push_back({"continue to a non-iteration label",
                   semantic_error(SemanticError::ContinueToNonIterationLabel, a, b),
                   "A `continue` statement can only jump to a label of an enclosing `for`, `while` "
                   "or `do while` statement. [1..2: This is an non-iteration statement] [5..8: for "
                   "this label]"});
  // This case and the next two share their message; the kind picks the note that gives the reason.
  cases.push_back({"reserved keyword, strict code",
                   semantic_error(SemanticError::ReservedKeyword, a, {"let"}),
                   "The keyword 'let' is reserved [1..2] note: This identifier is reserved in "
                   "strict mode code"});
  cases.push_back({"reserved keyword in a class",
                   semantic_error(SemanticError::ReservedKeywordInClass, a, {"static"}),
                   "The keyword 'static' is reserved [1..2] note: Classes are always strict mode "
                   "code"});
  cases.push_back({"reserved keyword in a module",
                   semantic_error(SemanticError::ReservedKeywordInModule, a, {"yield"}),
                   "The keyword 'yield' is reserved [1..2] note: Modules are always strict mode "
                   "code"});
  // The argument is inserted in the message, and the note is about `await` alone.
  cases.push_back({"await reserved in module code",
                   semantic_error(SemanticError::AwaitReservedInModule, a, {"await"}),
                   "The keyword 'await' is reserved [1..2] note: The identifier `await` is "
                   "reserved in module code"});
  // Strict code and modules use separate kinds here too, with the same message and a different
  // note.
  cases.push_back({"assignment to eval in strict code",
                   semantic_error(SemanticError::StrictAssignment, a, {"eval"}),
                   "Cannot assign to 'eval' in strict mode [1..2] note: This is strict mode code"});
  cases.push_back({"assignment to arguments in a module",
                   semantic_error(SemanticError::StrictAssignmentInModule, a, {"arguments"}),
                   "Cannot assign to 'arguments' in strict mode [1..2] note: Modules are always "
                   "strict mode code"});
  // The label text is the filled message, so `yield` has to appear in both places.
  cases.push_back({"a parameter expression is labelled with its own message",
                   semantic_error(SemanticError::ExpressionInParameter, a, {"yield"}),
                   "yield expression not allowed in formal parameter [1..2: yield expression not "
                   "allowed in formal parameter]"});
  // Only the second text is missing: the message still gets its name, and the help that needs the
  // suggestion goes.
  cases.push_back({"undefined export without a suggestion",
                   semantic_error(SemanticError::UndefinedExport, a, {"foo", std::nullopt}),
                   "Export 'foo' is not defined [1..2]"});
  cases.push_back({"undefined export with a suggestion",
                   semantic_error(SemanticError::UndefinedExport, a, {"foo", "fooo"}),
                   "Export 'foo' is not defined [1..2] help: Did you mean 'fooo'?"});
  // The caller passes `x` and `y` without a hash, and the row's texts put it in front of both.
  cases.push_back({"undeclared private field: the hash goes before the suggestion",
                   semantic_error(SemanticError::UndeclaredPrivateField, a, {"x", "y"}),
                   "Private field '#x' must be declared in an enclosing class [1..2] help: Did you "
                   "mean '#y'?"});
  cases.push_back({"undeclared private field without a suggestion",
                   semantic_error(SemanticError::UndeclaredPrivateField, a, {"x", std::nullopt}),
                   "Private field '#x' must be declared in an enclosing class [1..2]"});
  // The code is kept apart from the message and rendered after it. The name is passed bare, as the
  // class check does.
  cases.push_back({"private name clash",
                   semantic_error(SemanticError::PrivateNameStaticInstanceClash, a, b, {"p"}),
                   "Duplicate identifier `#p`. Static and instance elements cannot share the same "
                   "private name. TS(2804) [1..2: `#p` has already been declared here] [5..8: It "
                   "can not be redeclared here]"});
  cases.push_back({"duplicate constructor",
                   semantic_error(SemanticError::DuplicateConstructor, a, b),
                   "Multiple constructor implementations are not allowed. [1..2: constructor has "
                   "already been declared here] [5..8: it cannot be redeclared here]"});
  // Mixes the two label forms: the first span is only underlined, the second has a text. The help
  // inserts nothing, so it stays without any texts given.
  cases.push_back(
      {"super without extends", semantic_error(SemanticError::SuperWithoutExtends, a, b),
       "'super' can only be referenced in a derived class. [1..2] [5..8: class does not "
       "have `extends`] help: either remove this super, or extend the class"});
  // The first text goes into the message and the second into the help. End and start forms are
  // separate kinds with their own codes.
  cases.push_back(
      {"a trailing ? is the end form",
       semantic_error(SemanticError::JsdocTypeAtEnd, a, {"?", "string | null | undefined"}),
       "'?' at the end of a type is not valid TypeScript syntax. TS(17019) [1..2] help: "
       "Did you mean to write 'string | null | undefined'?"});
  cases.push_back({"a leading ! is the start form",
                   semantic_error(SemanticError::JsdocTypeAtStart, a, {"!", "T"}),
                   "'!' at the start of a type is not valid TypeScript syntax. TS(17020) [1..2] "
                   "help: Did you mean to write 'T'?"});
  // The two loop heads share the help text but have different codes, so each needs its own row.
  cases.push_back({"for...in head annotation",
                   semantic_error(SemanticError::ForInTypeAnnotation, a),
                   "The left-hand side of a 'for...in' statement cannot use a type annotation. "
                   "TS(2404) [1..2] help: This iterator's type will be inferred from the iterable. "
                   "You can safely remove the type annotation."});
  cases.push_back({"for...of head annotation",
                   semantic_error(SemanticError::ForOfTypeAnnotation, a),
                   "The left-hand side of a 'for...of' statement cannot use a type annotation. "
                   "TS(2483) [1..2] help: This iterator's type will be inferred from the iterable. "
                   "You can safely remove the type annotation."});
  // Properties and methods outside an abstract class differ in the code as well as in the wording.
  cases.push_back(
      {"abstract property", semantic_error(SemanticError::AbstractPropertyOutsideAbstractClass, a),
       "Abstract properties can only appear within an abstract class. TS(1253) [1..2]"});
  cases.push_back({"abstract method",
                   semantic_error(SemanticError::AbstractMethodOutsideAbstractClass, a),
                   "Abstract methods can only appear within an abstract class. TS(1244) [1..2]"});
  // The text names the place, so one row can serve several places where `arguments` is not
  // allowed.
  cases.push_back(
      {"arguments in a static block",
       semantic_error(SemanticError::ArgumentsNotAllowed, a, {"static initialization block"}),
       "'arguments' is not allowed in static initialization block [1..2] help: Assign "
       "the 'arguments' variable to a temporary variable outside"});
  // The quotes around `const` belong to the row; the caller passes the bare word.
  cases.push_back({"let in a const declaration",
                   semantic_error(SemanticError::LetAsLexicalName, a, {"const"}),
                   "`let` cannot be declared as a variable name inside of a `const` declaration "
                   "[1..2]"});
  cases.push_back({"for-of initializer", semantic_error(SemanticError::ForOfInitializer, a),
                   "for-of loop variable declaration may not have an initializer [1..2]"});
  // A mismatch does not stop the loop, so one run shows every case that fails.
  for (const Case& c : cases) EXPECT_EQ(render(c.diagnostic), c.expected) << c.name;
}

// Every row gives an error with a message, every label at one of the two
// spans, and no placeholder left unfilled once both texts are given.
TEST(EarlyErrorDiagnostics, EveryRowBuildsAWholeDiagnostic) {
  const Span a(1, 2);
  const Span b(5, 8);
  // Kinds are numbered from 0 without gaps, so each index is a valid SemanticError.
  for (size_t i = 0; i < kSemanticErrorCount; ++i) {
    // Both texts are given to every row, including those that take fewer, since the surplus is
    // ignored. No help is dropped for a missing text, so its placeholders are checked as well.
    const NuvDiagnostic d = semantic_error(SemanticError(i), a, b, {"x", "y"});
    SCOPED_TRACE(render(d));
    EXPECT_EQ(d.severity(), Severity::Error);
    EXPECT_FALSE(d.message().empty());
    // A row without a label fails here, so each new row needs at least one at S or S2.
    EXPECT_FALSE(d.labels().empty());
    for (const LabeledSpan& label : d.labels()) EXPECT_TRUE(label.span == a || label.span == b);
    // The rendered line holds the message, label texts, help and note together, so one search
    // finds a placeholder left in any of them.
    const std::string text = render(d);
    EXPECT_EQ(text.find("{0}"), std::string::npos);
    EXPECT_EQ(text.find("{1}"), std::string::npos);
  }
}

}  // namespace
}  // namespace nuv::semantic
