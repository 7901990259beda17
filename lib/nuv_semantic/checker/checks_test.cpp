/*
 * Runs small JavaScript and TypeScript sources through the parser and the semantic builder with
 * the checks switched on, and compares the diagnostics as lines of text. `check` parses and
 * builds, `render` flattens one diagnostic into a line, and `expect_cases` compares a table of
 * sources with the expected lines. The string functions between them rebuild the fixed wording, so
 * a row mostly names the source text a label covers. A change of wording, label position or report
 * order therefore fails a comparison. The last two tests leave this path: one builds with the
 * checks off, the other calls `best_suggestion` directly.
 */
#include "nuv_semantic/checker/checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"

namespace nuv::semantic {
namespace {

// Sets the language and module kind and leaves the remaining fields at their defaults;
// `jsx_module` changes the variant on top of that.
SourceType source_type(Language language, ModuleKind module_kind) {
  SourceType type;
  type.language = language;
  type.module_kind = module_kind;
  return type;
}
// The module kind matters to many expectations below: a script is sloppy until a directive or a
// class makes part of it strict, while a module is strict throughout.
const SourceType kScript = source_type(Language::JavaScript, ModuleKind::Script);
const SourceType kModule = source_type(Language::JavaScript, ModuleKind::Module);
const SourceType kTsScript = source_type(Language::TypeScript, ModuleKind::Script);
const SourceType kTsModule = source_type(Language::TypeScript, ModuleKind::Module);
const SourceType kDeclarationFile =
    source_type(Language::TypeScriptDeclaration, ModuleKind::Module);
// Copies `kModule`, so changing the variant here leaves the shared constant as it was.
SourceType jsx_module() {
  SourceType type = kModule;
  type.variant = LanguageVariant::Jsx;
  return type;
}

// One diagnostic as a line: the message, the code, each label as the source
// text it covers (with its text after a colon), then the help and the note.
std::string render(const NuvDiagnostic& diagnostic, std::string_view source) {
  // The parts are added in a fixed order and absent ones leave no trace, so two diagnostics render
  // alike only if their visible parts agree. With one label the line looks like `Use of undefined
  // label [outr] help: Did you mean 'outer'?`.
  std::string out(diagnostic.message());
  if (std::optional<std::string> code = diagnostic.code()) out += " " + *code;
  for (const LabeledSpan& label : diagnostic.labels()) {
    out += " [";
    // A span that runs past the source or is reversed is printed as two numbers instead. Without
    // the test, `substr` would throw for a start beyond the end, and the case would abort rather
    // than show the bad span.
    if (label.span.end <= source.size() && label.span.start <= label.span.end) {
      // For `break b;` inside `a: { break b; }` the text is `b`, which also begins `break`, so the
      // label is written `b@11`. An empty span in a source that is not empty gets an offset too,
      // since the empty text is found at both ends.
      const std::string_view text = source.substr(label.span.start, label.span.size());
      out += text;
      // A text found more than once is told apart by its offset.
      if (source.find(text) != source.rfind(text)) out += "@" + std::to_string(label.span.start);
    } else {
      out += std::to_string(label.span.start) + ".." + std::to_string(label.span.end);
    }
    // A label's own text goes inside the brackets, as in `[L@0: This is an non-iteration
    // statement]`.
    if (label.label) out += ": " + std::string(label.label->as_str());
    out += "]";
  }
  if (std::optional<std::string_view> help = diagnostic.help())
    out += " help: " + std::string(*help);
  if (std::optional<std::string_view> note = diagnostic.note())
    out += " note: " + std::string(*note);
  return out;
}

// Holds rendered strings instead of diagnostics, so a result does not depend on the arena its
// program was built in.
struct Checked {
  std::vector<std::string> parse_errors;
  // Comes from the build without node tables; `check` compares the build with tables against it.
  std::vector<std::string> errors;
};

// Parses `source` and builds its semantic tables with the early-error
// checks on, with and without node tables (both must agree).
Checked check(std::string_view source, SourceType type) {
  Checked checked;
  std::vector<std::string> with_tables;
  // Each round parses again into its own arena, so the second build starts from a fresh tree. The
  // arena dies at the end of the round, which is why the diagnostics are turned into strings
  // before then.
  for (const bool node_tables : {false, true}) {
    Allocator arena;
    parser::ParserReturn parsed = parser::parse_source(arena, source, type);
    // Both rounds parse the same text, so the parse errors are taken once; otherwise each would be
    // listed twice.
    if (!node_tables) {
      for (const NuvDiagnostic& error : parsed.errors) {
        checked.parse_errors.push_back(render(error, source));
      }
    }
    SemanticBuilderReturn built =
        SemanticBuilder::new_with_checks().with_node_tables(node_tables).build(*parsed.program);
    // The round without tables fills the result the caller sees, the other one a local list that
    // serves the comparison below.
    std::vector<std::string>& out = node_tables ? with_tables : checked.errors;
    for (const NuvDiagnostic& error : built.errors) out.push_back(render(error, source));
  }
  // A mismatch marks the test as failed but does not stop it, so the caller still compares the
  // errors with its expected lines.
  EXPECT_EQ(checked.errors, with_tables) << "node tables change the diagnostics of " << source;
  return checked;
}

// One table row. In the sources a backslash is doubled for C++: the row text `'\\8'` reaches the
// parser as `'\8'`.
struct Case {
  const char* source;
  SourceType type;
  // An empty list is a real expectation: the source must give no early error.
  std::vector<std::string> expected;
};

// Each source parses without errors and gives exactly the expected early
// errors, in order.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // One call covers both builds, so a row is tested with and without node tables without saying
    // so.
    const Checked got = check(c.source, c.type);
    // Comparing with an empty vector, rather than testing for emptiness, makes a failure print the
    // parse errors. The check matters because a source the parser complains about would not test
    // the early errors on sound input.
    EXPECT_EQ(got.parse_errors, std::vector<std::string>{}) << c.source;
    // The comparison is of whole lists, so an extra, absent or reordered diagnostic fails the row.
    // The source is printed to tell the rows of a table apart.
    EXPECT_EQ(got.errors, c.expected) << c.source;
  }
}

// The expected lines, with each diagnostic's fixed texts written once.
std::string with_label(std::string_view message, std::string_view label) {
  // Builds the shape `render` gives a diagnostic with one label that has no text of its own:
  // `message [label]`. The label argument has to carry the `@offset` itself when the covered text
  // occurs more than once in the source.
  return std::string(message) + " [" + std::string(label) + "]";
}
// Serves numbers and strings alike. For a string the label is the whole literal with its quotes,
// not the escape inside it.
std::string octal(std::string_view at) {
  return with_label("'0'-prefixed octal literals and octal escape sequences are deprecated", at) +
         " help: for octal literals use the '0o' prefix instead";
}
std::string leading_zero(std::string_view at) {
  return with_label("Decimals with leading zeros are not allowed in strict mode", at) +
         " help: remove the leading zero";
}
// The help names both escapes whichever of them was found, so the argument changes nothing but the
// label.
std::string escape_8_9(std::string_view at) {
  return with_label("Invalid escape sequence", at) +
         " help: \\8 and \\9 are not allowed in strict mode";
}
std::string use_strict(std::string_view at) {
  return with_label("Illegal 'use strict' directive in function with non-simple parameter list",
                    at) +
         " help: Wrap this function with an IIFE with a 'use strict' directive that returns this "
         "function";
}
// The name is used both in the message and as the label, so this fits sources in which it occurs
// once; a second occurrence would add an offset to the label. The note tells why the code is
// strict.
std::string reserved(std::string_view name, std::string_view note) {
  return with_label("The keyword '" + std::string(name) + "' is reserved", name) +
         " note: " + std::string(note);
}
// As with `reserved`, the name doubles as the label and must occur once in the source. Declaring
// `eval` or `arguments` gives this same message, not just assigning to it.
std::string assign_strict(std::string_view name, std::string_view note) {
  return with_label("Cannot assign to '" + std::string(name) + "' in strict mode", name) +
         " note: " + std::string(note);
}
// The label is fixed to `arguments`, so a row using this may contain that word once.
std::string arguments_in(std::string_view place) {
  return with_label("'arguments' is not allowed in " + std::string(place), "arguments") +
         " help: Assign the 'arguments' variable to a temporary variable outside";
}
// `at` is given when the declaring keyword is itself `let`: in `let [let] = a` the text occurs
// twice and the label becomes `let@5`. With `const {let}` the default is enough.
std::string let_in(std::string_view keyword, std::string_view at = "let") {
  return with_label("`let` cannot be declared as a variable name inside of a `" +
                        std::string(keyword) + "` declaration",
                    at);
}
// An unlabeled jump is marked as a whole statement with its semicolon, while the label errors
// below mark just the label.
std::string illegal_break_at(std::string_view at) {
  return with_label("Illegal break statement", at) +
         " help: A `break` statement can only be used within an enclosing iteration or switch "
         "statement.";
}
std::string illegal_continue_at(std::string_view at) {
  return with_label("Illegal continue statement: no surrounding iteration statement", at) +
         " help: A `continue` statement can only be used within an enclosing `for`, `while` or "
         "`do while` statement.";
}
// An empty suggestion stands for a diagnostic without help, as when no label in reach is close
// enough.
std::string undefined_label_at(std::string_view at, std::string_view suggestion = "") {
  std::string out = with_label("Use of undefined label", at);
  if (!suggestion.empty()) out += " help: Did you mean '" + std::string(suggestion) + "'?";
  return out;
}
// Has two labels in a fixed order: the label definition first, then its use in the jump.
std::string non_iteration_label(std::string_view target, std::string_view jump) {
  return "A `continue` statement can only jump to a label of an enclosing `for`, `while` or `do "
         "while` statement. [" +
         std::string(target) + ": This is an non-iteration statement] [" + std::string(jump) +
         ": for this label]";
}
// The strict and the sloppy form share message and label and differ in the help, so a row also
// pins down which mode the check saw.
std::string strict_function(std::string_view at) {
  return with_label("Invalid function declaration", at) +
         " help: In strict mode code, functions can only be declared at top level or inside a "
         "block";
}
std::string sloppy_function(std::string_view at) {
  return with_label("Invalid function declaration", at) +
         " help: In non-strict mode code, functions can only be declared at top level, inside a "
         "block, or as the body of an if statement";
}
// The same sentence appears twice in the line, once as the message and once as the text of the
// label.
std::string in_parameter(std::string_view keyword, std::string_view at) {
  const std::string message = std::string(keyword) + " expression not allowed in formal parameter";
  return message + " [" + std::string(at) + ": " + message + "]";
}
// `first` is the earlier declaration and `second` the one that clashes with it. Both usually need
// offsets, because the same name is written at least twice.
std::string declared_twice(std::string_view name, std::string_view first, std::string_view second) {
  return "Identifier `" + std::string(name) + "` has already been declared [" + std::string(first) +
         ": `" + std::string(name) + "` has already been declared here] [" + std::string(second) +
         ": It can not be redeclared here]";
}
// The `#` is added here, so callers pass the bare name, and the label covers the name with its
// `#`.
std::string private_outside_class(std::string_view name) {
  return with_label(
      "Private identifier '#" + std::string(name) + "' is not allowed outside class bodies",
      std::string("#").append(name));
}
// Takes the label apart from the name because the label includes `#` and may need an offset, while
// the message and the help add the `#` to bare names.
std::string undeclared_private(std::string_view at, std::string_view name,
                               std::string_view suggestion = "") {
  std::string out = with_label(
      "Private field '#" + std::string(name) + "' must be declared in an enclosing class", at);
  if (!suggestion.empty()) out += " help: Did you mean '#" + std::string(suggestion) + "'?";
  return out;
}
// Used with the label `super()`: an illegal call is marked with its parentheses, an illegal member
// access just at the word `super`.
const char kSuperCall[] =
    "Super calls are not permitted outside constructors or in nested functions inside "
    "constructors. TS(2337)";
const char kSuperOutsideMember[] =
    "'super' can only be referenced in members of derived classes or object literal expressions.";
// `at` is separate from the name because the text may recur: in `let fooo; export { foo };` the
// name is also found inside `fooo`, so the label is `foo@19`.
std::string undefined_export_at(std::string_view name, std::string_view at,
                                std::string_view suggestion = "") {
  std::string out = with_label("Export '" + std::string(name) + "' is not defined", at);
  if (!suggestion.empty()) out += " help: Did you mean '" + std::string(suggestion) + "'?";
  return out;
}
// The label covers the whole `export =` statement, not the other exports it conflicts with.
std::string export_assignment(std::string_view at) {
  return with_label(
             "An export assignment cannot be used in a module with other exported elements "
             "TS(2309)",
             at) +
         " help: If you want to use `export =`, remove other `export`s and put all of them to the "
         "right hand value of `export =`. If you want to use `export`s, remove `export =` "
         "statement.";
}
std::string implementation_missing(std::string_view at) {
  return with_label(
      "Function implementation is missing or not immediately following the declaration. "
      "TS(2391)",
      at);
}
std::string predicate_position(std::string_view at) {
  return with_label(
      "A type predicate is only allowed in return type position for functions and methods. "
      "TS(1228)",
      at);
}
// `at_start` selects both the word and the code, which have to change together: `?string` gives
// "start" with TS(17020), `string?` gives "end" with TS(17019).
std::string jsdoc(std::string_view character, bool at_start, std::string_view at,
                  std::string_view suggestion) {
  return with_label("'" + std::string(character) + "' at the " + (at_start ? "start" : "end") +
                        " of a type is not valid TypeScript syntax. " +
                        (at_start ? "TS(17020)" : "TS(17019)"),
                    at) +
         " help: Did you mean to write '" + std::string(suggestion) + "'?";
}
std::string enum_initializer(std::string_view at) {
  return with_label("Enum member must have initializer.", at);
}

// Strictness and the exact escape decide these rows. `\0` alone is allowed in strict code, but
// `\00` and `\08` are not, because a digit follows the zero. In `'\\8'` as the parser sees it, the
// first backslash escapes the second, so the `8` is an ordinary character.
TEST(EarlyErrors, NumericAndStringLiterals) {
  expect_cases({
      {"'use strict'; 010", kScript, {octal("010")}},
      {"'use strict'; 08", kScript, {leading_zero("08")}},
      {"'use strict'; 09.5", kScript, {leading_zero("09.5")}},
      {"010; 08; '\\1'; '\\8'", kScript, {}},
      {"'use strict'; 0; 0.5; 0x10; 0o10; 1e3", kScript, {}},
      {"'use strict'; '\\8'", kScript, {escape_8_9("'\\8'")}},
      {"'use strict'; '\\0'", kScript, {}},
      {"'use strict'; '\\00'", kScript, {octal("'\\00'")}},
      {"'use strict'; '\\08'", kScript, {octal("'\\08'")}},
      {"'use strict'; '\\\\8'", kScript, {}},
      // The first finding ends the scan.
      {"'use strict'; 'a\\9\\1'", kScript, {escape_8_9("'a\\9\\1'")}},
      {"'\\1'; import x from '\\2'", kModule, {octal("'\\1'"), octal("'\\2'")}},
      // JSX attribute values have no escapes.
      {"<a b='\\1' c={'\\2'} />", jsx_module(), {octal("'\\2'")}},
      // A strict function body: the octal before the directive is not in it.
      {"010; function f() { 'use strict'; 010 }", kScript, {octal("010@34")}},
  });
}

// A default value, a pattern and a rest parameter each make the list non-simple. The directive
// counts only when spelled exactly: with two spaces in `'use  strict'` the string is an ordinary
// one and the list does not matter.
TEST(EarlyErrors, Directives) {
  expect_cases({
      {"function f(a = 1) { 'use strict' }", kScript, {use_strict("'use strict'")}},
      {"function f({a}) { 'use strict' }", kScript, {use_strict("'use strict'")}},
      {"(...a) => { 'use strict' }", kScript, {use_strict("'use strict'")}},
      {"function f(a, b) { 'use strict' }", kScript, {}},
      {"function f(a = 1) { 'use  strict' }", kScript, {}},
  });
}

// Covers three related rules: words reserved in strict code, `eval` and `arguments` as targets or
// bindings, and `let` as a name in lexical declarations. The expected note changes with the cause
// of strictness, which may be a directive, a module or a class.
TEST(EarlyErrors, ReservedWordsAndStrictNames) {
  const char kStrictNote[] = "This identifier is reserved in strict mode code";
  // Parentheses, patterns and `for`-`in` heads do not hide an assignment, so `(eval) = 1` and
  // `[eval] = a` are both errors. In `[a = eval] = b` the name is read as a default value and is
  // allowed. `let` is refused as a name under `let` and `const` even in sloppy scripts, but `var
  // let` is fine there.
  expect_cases({
      {"'use strict'; function f(let) {}", kScript, {reserved("let", kStrictNote)}},
      {"function f() { 'use strict'; interface; }", kScript, {reserved("interface", kStrictNote)}},
      {"implements;", kModule, {reserved("implements", "Modules are always strict mode code")}},
      {"class A { m() { package } }",
       kScript,
       {reserved("package", "Classes are always strict mode code")}},
      {"interface; static: ; function f(yield) {}", kScript, {}},
      {"'use strict'; eval = 1", kScript, {assign_strict("eval", "This is strict mode code")}},
      {"'use strict'; arguments++",
       kScript,
       {assign_strict("arguments", "This is strict mode code")}},
      {"'use strict'; [eval] = a", kScript, {assign_strict("eval", "This is strict mode code")}},
      {"'use strict'; ({eval} = a)", kScript, {assign_strict("eval", "This is strict mode code")}},
      {"'use strict'; (eval) = 1", kScript, {assign_strict("eval", "This is strict mode code")}},
      {"'use strict'; for (eval in a);",
       kScript,
       {assign_strict("eval", "This is strict mode code")}},
      // Reads are fine, and so are default values and members.
      {"'use strict'; [a = eval] = b; eval.x = 1; eval(x); x = arguments", kScript, {}},
      {"eval = 1", kModule, {assign_strict("eval", "Modules are always strict mode code")}},
      {"'use strict'; function eval() {}",
       kScript,
       {assign_strict("eval", "This is strict mode code")}},
      {"class A { m(arguments) {} }",
       kScript,
       {assign_strict("arguments", "Classes are always strict mode code")}},
      {"eval = 1; function eval() {} var arguments;", kScript, {}},
      // Ambient code declares no values but its variables.
      {"declare let eval: number; declare function f(arguments: number): void;",
       kTsModule,
       {assign_strict("eval", "Modules are always strict mode code")}},
      {"declare let eval: number; let arguments: number;", kDeclarationFile, {}},
      {"let [let] = a", kScript, {let_in("let", "let@5")}},
      {"const {let} = a", kScript, {let_in("const")}},
      {"for (let let of x);", kScript, {let_in("let", "let@9")}},
      {"var let = 1; let = 2; let x = function(let) {}; let y = (let) => 0", kScript, {}},
  });
}

// An arrow function has no `arguments` of its own, so the name inside it still belongs to the
// field initializer, while a `function` expression brings its own. A computed key is not part of
// the initializer, so `[arguments]` refers to the function around the class.
TEST(EarlyErrors, Arguments) {
  expect_cases({
      {"class A { x = arguments }", kScript, {arguments_in("class field initializer")}},
      {"class A { static x = () => arguments }",
       kScript,
       {arguments_in("class field initializer")}},
      {"class A { accessor x = arguments }", kScript, {arguments_in("class field initializer")}},
      {"class A { static { arguments } }", kScript, {arguments_in("static initialization block")}},
      {"class A { x = function() { arguments } }", kScript, {}},
      {"function f() { class A { [arguments] = 1 } }", kScript, {}},
  });
}

// The rows go from unlabeled jumps through label lookup to label redeclaration. The suggestions
// show the distance limit: `b` is one edit from `a`, which is offered, but five from `abcdef`,
// which is not.
TEST(EarlyErrors, BreakContinueAndLabels) {
  // When a function or static block lies between, a labeled jump gives the boundary message even
  // though the label exists further out, while an unlabeled one gives the ordinary
  // illegal-statement message.
  expect_cases({
      {"break;", kScript, {illegal_break_at("break;")}},
      {"continue;", kScript, {illegal_continue_at("continue;")}},
      {"function f() { break; }", kScript, {illegal_break_at("break;")}},
      {"for (;;) { function f() { break; } }", kScript, {illegal_break_at("break;")}},
      {"switch (x) { case 1: continue; }", kScript, {illegal_continue_at("continue;")}},
      {"for (;;) { switch (x) { case 1: continue; } } while (x) break; switch (x) { default: "
       "break; }",
       kScript,
       {}},
      {"L: for (;;) { function f() { break L; } }",
       kScript,
       {with_label("Jump target cannot cross function boundary.", "L@35")}},
      {"L: for (;;) { class A { static { continue L; } } }",
       kScript,
       {with_label("Jump target cannot cross function boundary.", "L@42")}},
      {"a: { break b; }", kScript, {undefined_label_at("b@11", "a")}},
      {"abcdef: { break b; }", kScript, {undefined_label_at("b@16")}},
      {"outer: for (;;) { break outr; }", kScript, {undefined_label_at("outr", "outer")}},
      // The label is not in scope outside its statement.
      {"outer: ; for (;;) break outer;", kScript, {undefined_label_at("outer@24")}},
      {"L: { continue L; }", kScript, {non_iteration_label("L@0", "L@14")}},
      {"L: { M: while (1) continue L; }", kScript, {non_iteration_label("L@0", "L@27")}},
      {"L: M: for (;;) continue L; x: while (1) { y: { break x; continue x; } }", kScript, {}},
      {"a: a: ;",
       kScript,
       {"Label `a` has already been declared [a@0: `a` has already been declared here] [a@3: It "
        "can not be redeclared here]"}},
      {"a: b: { a: ; }",
       kScript,
       {"Label `a` has already been declared [a@0: `a` has already been declared here] [a@8: It "
        "can not be redeclared here]"}},
      {"a: { function f() { a: ; } } b: ; b: ;", kScript, {}},
  });
}

// The mode decides most rows: sloppy code takes a function as an `if` branch or behind labels in a
// statement list, strict code takes neither. Behind labels the reported text is still just the
// function, as in `while (x) L: M: function f() {}`.
TEST(EarlyErrors, FunctionsInStatementPositions) {
  expect_cases({
      {"if (x) function f() {} else function g() {}", kScript, {}},
      {"'use strict'; if (x) ; else function f() {}",
       kScript,
       {strict_function("function f() {}")}},
      {"while (x) function f() {}", kScript, {sloppy_function("function f() {}")}},
      {"do function f() {} while (0)", kScript, {sloppy_function("function f() {}")}},
      {"for (;;) function f() {}", kScript, {sloppy_function("function f() {}")}},
      {"for (x in y) function f() {}", kScript, {sloppy_function("function f() {}")}},
      {"with (o) function f() {}", kScript, {sloppy_function("function f() {}")}},
      {"L: function f() {} M: N: function g() {}", kScript, {}},
      {"if (x) L: function f() {}", kScript, {sloppy_function("function f() {}")}},
      {"while (x) L: M: function f() {}", kScript, {sloppy_function("function f() {}")}},
      {"'use strict'; L: function f() {}", kScript, {strict_function("function f() {}")}},
  });
}

// Groups the checks on `with`, loop heads and `using`. The `var a = 1` rows show the difference
// between the loops: `for`-`in` accepts it in a sloppy script and refuses it in a strict function,
// `for`-`of` refuses it even in a sloppy script.
TEST(EarlyErrors, WithLoopHeadsAndUsing) {
  // The expected line is written out whole, label and help included, since one row uses it.
  const char kUsing[] =
      "'using' declarations are not allowed at the top level of a script [using x = f();] help: "
      "Wrap this code in a block or use a module";
  // For the static block rows, what matters is the nearest function or static block. An async
  // function or async arrow in between makes `for await` and `await using` legal again.
  expect_cases({
      {"with (a) {}", kScript, {}},
      {"with (a) {}", kTsScript, {with_label("'with' statements are not allowed", "with")}},
      {"for (var [a] = 1 in o);",
       kScript,
       {with_label("for-in loop variable declaration may not have an initializer", "var [a] = 1")}},
      {"for (var a = 1 in o);", kScript, {}},
      {"function f() { 'use strict'; for (var a = 1 in o); }",
       kScript,
       {with_label("for-in loop variable declaration may not have an initializer", "var a = 1")}},
      {"for (var a = 1 of o);",
       kScript,
       {with_label("for-of loop variable declaration may not have an initializer", "var a = 1")}},
      {"using x = f();", kScript, {kUsing}},
      {"{ using x = f(); } for (using x of y);", kScript, {}},
      {"using x = f();", kModule, {}},
      {"class C { static { for await (x of y); } }",
       kScript,
       {with_label("Cannot use 'for await' in class static initialization block",
                   "for await (x of y);")}},
      {"class C { static { async function f() { for await (x of y); } } }", kScript, {}},
      {"class C { static { await using x = y; } }",
       kModule,
       {with_label("Cannot use 'await using' in class static initialization block",
                   "await using x = y;")}},
      {"class C { static { async () => { await using x = y; } } }", kModule, {}},
  });
}

// `await` and `yield` are refused in the parameters of the function they would suspend, but a
// nested async arrow used as a default value has its own `await`.
TEST(EarlyErrors, AwaitYieldAndDelete) {
  // Parentheses do not hide the operand, so `delete (x)` is reported at `x`. In `delete x; 'use
  // strict'` the string follows a statement, is no directive, and the code stays sloppy. For a
  // private member the label is the whole `this.#x`, but with `?.` it shrinks to `#x`, which
  // occurs twice and so gets its offset.
  expect_cases({
      {"async function f(a = await 1) {}", kScript, {in_parameter("await", "await 1")}},
      {"async (a = await 1) => {}", kScript, {in_parameter("await", "await 1")}},
      {"function* g(a = yield) {}", kScript, {in_parameter("yield", "yield")}},
      {"async function f(a = async () => await 1) {}", kScript, {}},
      {"class C { static { await x } }",
       kScript,
       {with_label("Cannot use await in class static initialization block", "await")}},
      {"class C { static { async () => await x } }", kScript, {}},
      {"'use strict'; delete x",
       kScript,
       {with_label("Delete of an unqualified identifier in strict mode.", "x")}},
      {"'use strict'; delete (x)",
       kScript,
       {with_label("Delete of an unqualified identifier in strict mode.", "x")}},
      {"delete x; 'use strict'", kScript, {}},
      {"'use strict'; delete x.y; delete x[0]", kScript, {}},
      {"class A { #x; m() { delete this.#x } }",
       kScript,
       {with_label("The operand of a 'delete' operator cannot be a private identifier.",
                   "this.#x")}},
      {"class A { #x; m() { delete this?.#x } }",
       kScript,
       {with_label("The operand of a 'delete' operator cannot be a private identifier.", "#x@33")}},
  });
}

// Private names are looked up through the enclosing class bodies, and the position of the
// declaration does not matter: `get #x() {}` after the use is found, and so is a name declared in
// an outer class.
TEST(EarlyErrors, ClassNamesConstructorsAndPrivateNames) {
  // Three constructors give a single diagnostic that names the first two, at 10 and 27; the third
  // is not listed. A `static constructor` is an ordinary method and does not count.
  const char kDuplicate[] =
      "Multiple constructor implementations are not allowed. [constructor@10: constructor has "
      "already been declared here] [constructor@27: it cannot be redeclared here]";
  // The `extends` expression lies outside the class's own body, so `this.#x` there gets the
  // "outside class bodies" message, while a computed key lies inside it and gets the "must be
  // declared" one. For `#abe` both `#abc` and `#abd` are one edit away, and `#abd` from the inner
  // class is suggested.
  expect_cases({
      {"class { }", kScript, {with_label("A class name is required.", "class")}},
      {"export default class { }", kModule, {}},
      {"(class { })", kScript, {}},
      {"class A { constructor() {} constructor() {} constructor() {} }", kScript, {kDuplicate}},
      {"class A { constructor() {} static constructor() {} }", kScript, {}},
      {"this.#x", kScript, {private_outside_class("x")}},
      {"#x in y", kScript, {private_outside_class("x")}},
      {"class A extends (this.#x) {}", kScript, {private_outside_class("x")}},
      {"class A { m() { this.#x } }", kScript, {undeclared_private("#x", "x")}},
      {"class A { #y; m() { this.#x } }", kScript, {undeclared_private("#x", "x", "y")}},
      {"class A { #x; m() { class B { n() { this.#x; #x in this } } } }", kScript, {}},
      {"class A { #abc; m() { class B { #abd; n() { this.#abe } } } }",
       kScript,
       {undeclared_private("#abe", "abe", "abd")}},
      {"class A { [this.#x] = 1 }", kScript, {undeclared_private("#x", "x")}},
      {"class A { m() { this.#x } get #x() {} }", kScript, {}},
  });
}

// Separates the two uses of `super`. Member access needs a method, accessor, field or static block
// as its home and works without `extends`; a call needs the constructor of a class with `extends`.
// Arrows keep the surrounding `super`, nested functions lose it.
TEST(EarlyErrors, Super) {
  // This line has two labels, the word `super` and the entire class text, because the message also
  // points at the class without `extends`.
  const char kWithoutExtends[] =
      "'super' can only be referenced in a derived class. [super] [class A { constructor() { "
      "super() } }: class does not have `extends`] help: either remove this super, or extend the "
      "class";
  expect_cases({
      {"function f() { super.x }", kScript, {with_label(kSuperOutsideMember, "super")}},
      {"super.x", kScript, {with_label(kSuperOutsideMember, "super")}},
      {"({ m() { super.x }, get g() { return super.x }, set s(v) { super.x = v } })", kScript, {}},
      {"({ m() { super() } })", kScript, {with_label(kSuperCall, "super()")}},
      {"({ f: function() { super.x } })", kScript, {with_label(kSuperOutsideMember, "super")}},
      {"class A { constructor() { super() } }", kScript, {kWithoutExtends}},
      {"class A extends B { constructor() { super(); () => super() } }", kScript, {}},
      {"class A extends B { constructor() { function f() { super() } } }",
       kScript,
       {with_label(kSuperCall, "super()")}},
      {"class A extends B { m() { super() } }", kScript, {with_label(kSuperCall, "super()")}},
      {"class A { x = super.y; static { super.z } m() { super.m() } }", kScript, {}},
      {"class A extends B { x = super() }", kScript, {with_label(kSuperCall, "super()")}},
      {"class A extends B { static { super() } }", kScript, {with_label(kSuperCall, "super()")}},
      // A computed key belongs to the code around the class.
      {"({ m() { class A { [super.x]() {} } } })", kScript, {}},
      {"class A { [super.x] = 1 }", kScript, {with_label(kSuperOutsideMember, "super")}},
  });
}

// Each later `__proto__: value` is reported against the one just before it, not against the first,
// so three give two errors. The quoted key counts like the plain one. Shorthand, method, accessor
// and computed forms do not count, so the second row is legal.
TEST(EarlyErrors, DuplicateProto) {
  expect_cases({
      {"({ __proto__: 1, '__proto__': 2, __proto__: 3 })",
       kScript,
       {declared_twice("__proto__", "__proto__@3", "'__proto__'"),
        declared_twice("__proto__", "'__proto__'", "__proto__@33")}},
      {"({ __proto__: 1, __proto__, __proto__() {}, get __proto__() {}, ['__proto__']: 2 })",
       kScript,
       {}},
  });
}

// Whether two declarations clash depends on where they stand. Every `f` label needs an offset here
// because the letter also starts `function`.
TEST(EarlyErrors, RedeclarationsTheBinderLetsThrough) {
  // In a sloppy block two plain functions may share a name, but strict mode, `async` or a
  // generator star takes that exception away. The cases of one `switch` share a block, so `f` in
  // `case 0` and `var f` in `case 1` clash. A static block behaves like a function body, where a
  // function and a `var` may meet.
  expect_cases({
      // Functions and vars at the top of a script or function share names.
      {"function f(){} var f; var g; function g(){} function h(){} function h(){}", kScript, {}},
      {"function f(){} function f(){}", kModule, {declared_twice("f", "f@9", "f@24")}},
      {"function f(){} var f;", kModule, {declared_twice("f", "f@9", "f@19")}},
      {"function f(){} { var f; }", kModule, {declared_twice("f", "f@9", "f@21")}},
      {"{ function f(){} var f; }", kScript, {declared_twice("f", "f@11", "f@21")}},
      {"{ L: function f(){} var f; }", kScript, {declared_twice("f", "f@14", "f@24")}},
      {"switch (x) { case 0: function f(){} case 1: var f; }",
       kScript,
       {declared_twice("f", "f@30", "f@48")}},
      {"{ var f; function f(){} }", kScript, {declared_twice("f", "f@6", "f@18")}},
      {"{ function f(){} function f(){} }", kScript, {}},
      {"'use strict'; { function f(){} function f(){} }",
       kScript,
       {declared_twice("f", "f@25", "f@40")}},
      {"{ async function f(){} function f(){} }", kScript, {declared_twice("f", "f@17", "f@32")}},
      {"{ function f(){} function* f(){} }", kScript, {declared_twice("f", "f@11", "f@27")}},
      {"if (x) function f(){} else function f(){}", kScript, {}},
      {"class f {} function f(){}", kScript, {declared_twice("f", "f@6", "f@20")}},
      {"function f(){} class f {}", kScript, {declared_twice("f", "f@9", "f@21")}},
      {"class C { static { function f(){} var f; } }", kScript, {}},
  });
}

// A `var` clashes with a function only where the function is lexical: in
// a block the `var` is hoisted through, or at the top of a module. At the top
// of a script or a function body the two are allowed to share a name.
TEST(EarlyErrors, VarAfterAFunctionDeclaredOutsideItsBlocks) {
  // In `{ { function f(){} } { var f; } }` the two sit in sibling blocks, and the `var` is hoisted
  // through the outer block but never through the one with the function. In the last row the
  // function stands in the outer block itself, on the path of the `var`, so they clash.
  expect_cases({
      {"function log(){} if (debug) { var log = console.log; }", kScript, {}},
      {"function f(){} for (var f in o);", kScript, {}},
      {"function f(){} switch (x) { case 0: var f; }", kScript, {}},
      {"'use strict'; function f(){} { var f; }", kScript, {}},
      {"function g() { function f(){} { var f; } }", kModule, {}},
      {"{ { function f(){} } { var f; } }", kScript, {}},
      {"{ function f(){} { var f; } }", kScript, {declared_twice("f", "f@11", "f@23")}},
  });
}

// An exported name may be declared later in the module, as in `export { a }; var a;`. With `from`,
// the name belongs to the other module and needs no local declaration. In `export { foo as bar }`
// the local name `foo` is looked up, not `bar`.
TEST(EarlyErrors, ModuleExportsAndImports) {
  expect_cases({
      {"export { foo };", kModule, {undefined_export_at("foo", "foo")}},
      {"let fooo; export { foo };", kModule, {undefined_export_at("foo", "foo@19", "fooo")}},
      {"function fo(){} export { foo as bar };",
       kModule,
       {undefined_export_at("foo", "foo", "fo")}},
      {"let foo; export { foo };", kModule, {}},
      {"export { a }; var a; export { b } from 'm';", kModule, {}},
      {"import a from 'm'; var a;", kModule, {declared_twice("a", "a@7", "a@23")}},
      {"import a from 'm'; let a;", kModule, {declared_twice("a", "a@7", "a@23")}},
      // Once, not again as a function redeclaring it.
      {"import a from 'm'; function a(){}", kModule, {declared_twice("a", "a@7", "a@28")}},
      {"import { a } from 'm'; import { a } from 'n';",
       kModule,
       {declared_twice("a", "a@9", "a@32")}},
      // TypeScript leaves these to the type checker.
      {"export { foo }; import a from 'm'; let a;", kTsModule, {}},
  });
}

// A signature without a body must be followed by an implementation of the same name. Exempt in
// these rows are optional methods, abstract members of an abstract class and members of a
// `declare` class.
TEST(EarlyErrors, TypeScriptClasses) {
  // In the parameter property row the errors fall on the overload signature: `private x` and
  // `readonly z` are reported there, and plain `y` is not. When several signatures stand in a row
  // without a body, the report is on the last of them, as with `[k]` and `[j]`.
  expect_cases({
      {"class A { abstract m(): void }",
       kTsScript,
       {with_label("Abstract methods can only appear within an abstract class. TS(1244)", "m")}},
      {"class A { abstract x: number; abstract accessor y: number }",
       kTsScript,
       {with_label("Abstract properties can only appear within an abstract class. TS(1253)", "x"),
        with_label("Abstract properties can only appear within an abstract class. TS(1253)", "y")}},
      {"abstract class A { abstract m(): void; abstract x: number; abstract get g(); }",
       kTsScript,
       {}},
      {"class A { m(): void; m(x): void; m() {} #p(): void; #p() {} }", kTsScript, {}},
      {"class A { m(): void; n() {} }", kTsScript, {implementation_missing("m")}},
      {"class A { m(): void; }", kTsScript, {implementation_missing("m")}},
      {"class A { constructor(); }",
       kTsScript,
       {with_label("Constructor implementation is missing. TS(2390)", "constructor")}},
      {"class A { m?(): void; }", kTsScript, {}},
      {"declare class A { m(): void; constructor(); get g(); }", kTsScript, {}},
      // Computed keys without a static name match each other; one alone is
      // let through.
      {"class A { [k](): void; x = 1 }", kTsScript, {}},
      {"class A { [k](): void; [j](): void; x = 1 }", kTsScript, {implementation_missing("j")}},
      {"class A { constructor(private x: number, y, readonly z); constructor(x, y, z) {} }",
       kTsScript,
       {with_label("A parameter property is only allowed in a constructor implementation. TS(2369)",
                   "private x: number"),
        with_label("A parameter property is only allowed in a constructor implementation. TS(2369)",
                   "readonly z")}},
      // An accessor has no overloads: a missing body is reported once.
      {"class A { get g(); set s(v); }",
       kTsScript,
       {with_label("Getters and setters must have an implementation.", "g@14"),
        with_label("Getters and setters must have an implementation.", "s@23")}},
  });
}

// Covers the placement of `infer`, of type predicates and of the `?` and `!` marks, then
// annotations in loop heads and duplicate parameter names in function types.
TEST(EarlyErrors, TypeScriptTypes) {
  const char kInfer[] =
      "'infer' declarations are only permitted in the 'extends' clause of a conditional type. "
      "TS(1338)";
  // `infer` may sit deep inside the `extends` clause, as in `(infer U)[]` or `Y<infer V>`, but not
  // in a branch of the conditional. A predicate is accepted as the return type of functions,
  // methods, function types and call signatures, and refused on getters and on `new` signatures.
  // For `?` the suggestion adds null and undefined; for `!` it simply drops the mark.
  expect_cases({
      {"type T<X> = X extends infer U ? U : never", kTsScript, {}},
      {"type T<X> = X extends (infer U)[] ? U : X extends Y<infer V> ? V : never", kTsScript, {}},
      {"type T = infer U", kTsScript, {with_label(kInfer, "infer U")}},
      {"type T = X extends Y ? infer U : never", kTsScript, {with_label(kInfer, "infer U")}},
      {"function f(x): x is string {} let g = (x): x is string => true;", kTsScript, {}},
      {"type F = (x) => x is string; interface I { (x): x is string; m(): this is I }",
       kTsScript,
       {}},
      {"let o = { m(): this is X { return true; } }", kTsScript, {}},
      {"class A { get g(): this is B {} }", kTsScript, {predicate_position("this is B")}},
      {"let o = { get m(): this is X { return true; } }",
       kTsScript,
       {predicate_position("this is X")}},
      {"interface I { get g(): this is I; new (x): x is string }",
       kTsScript,
       {predicate_position("this is I"), predicate_position("x is string")}},
      {"type C = new () => x is string", kTsScript, {predicate_position("x is string")}},
      {"let x: ?string;", kTsScript, {jsdoc("?", true, "?string", "string | null | undefined")}},
      {"let x: string?;", kTsScript, {jsdoc("?", false, "string?", "string | null | undefined")}},
      {"let x: !string;", kTsScript, {jsdoc("!", true, "!string", "string")}},
      {"function f(): string! {}", kTsScript, {jsdoc("!", false, "string!", "string")}},
      {"for (const x: number of y);",
       kTsScript,
       {with_label("The left-hand side of a 'for...of' statement cannot use a type annotation. "
                   "TS(2483)",
                   ": number") +
        " help: This iterator's type will be inferred from the iterable. You can safely remove "
        "the type annotation."}},
      {"for (let x: string in y);",
       kTsScript,
       {with_label("The left-hand side of a 'for...in' statement cannot use a type annotation. "
                   "TS(2404)",
                   ": string") +
        " help: This iterator's type will be inferred from the iterable. You can safely remove "
        "the type annotation."}},
      // A third binding is reported against the second.
      {"type F = (a: number, b: string, a: boolean, a) => void;",
       kTsScript,
       {declared_twice("a", "a@10", "a@32"), declared_twice("a", "a@32", "a@44")}},
  });
}

// Where a declaration stands, and whether the file is a script or a module, decides most of these
// rows. The same text `declare module 'a' { module 'b' {} }` passes in a script and fails in a
// module.
TEST(EarlyErrors, TypeScriptModulesAndNamespaces) {
  const char kNested[] =
      "Ambient modules cannot be nested in other modules or namespaces. TS(2435)";
  const char kNotTop[] =
      "An ambient module declaration is only allowed at the top level in a file. TS(1234)";
  const char kNamespace[] =
      "A namespace declaration is only allowed at the top level of a namespace or module. "
      "TS(1235)";
  // For `export =`, a real export or a second `export =` is a conflict, and every `export =` is
  // then reported, two in the `export *` row. An empty `export {}` and an `import y =
  // require('y')` do not conflict. The body of an ambient module is judged by its own exports,
  // even in a script.
  expect_cases({
      {"declare module 'm' {} export declare module 'n' {}", kTsModule, {}},
      {"namespace N { declare module 'm' {} }",
       kTsScript,
       {with_label(kNested, "declare module 'm' {}")}},
      {"declare module 'a' { module 'b' {} }", kTsScript, {}},
      {"declare module 'a' { module 'b' {} }", kTsModule, {with_label(kNested, "module 'b' {}")}},
      {"{ declare module 'm' {} }", kTsScript, {with_label(kNotTop, "declare module 'm' {}")}},
      {"function f() { namespace N {} }", kTsScript, {with_label(kNamespace, "namespace N {}")}},
      {"export namespace N { namespace M {} } namespace A.B {} declare global { namespace G {} }",
       kTsModule,
       {}},
      {"global {}",
       kTsModule,
       {with_label("Augmentations for the global scope should have 'declare' modifier unless they "
                   "appear in already ambient context. TS(2670)",
                   "global")}},
      {"declare namespace N { global {} }", kTsModule, {}},
      {"export = x; export const y = 1;", kTsModule, {export_assignment("export = x;")}},
      {"export * from 'm'; export = x; export = y;",
       kTsModule,
       {export_assignment("export = x;"), export_assignment("export = y;")}},
      {"export = x; export {}; export {} from 'm'; import y = require('y');", kTsModule, {}},
      {"declare module 'm' { export = x; export const y = 1; }",
       kTsScript,
       {export_assignment("export = x;")}},
  });
}

// A member without an initializer continues from the one before it, so that one must not be a
// string or a call. After `A = 'a'`, `B` is reported; with `C` following, `C` is reported as well,
// since `B` still has no value to count from.
TEST(EarlyErrors, TypeScriptEnums) {
  // In the last row `B` after `f()` fails, but `C = 1` restarts the counting and `D` is fine. The
  // long row shows the initializers that may be continued: signed, parenthesized and shifted
  // numbers, and also the member access `X.y`.
  expect_cases({
      {"enum E { A = 'a', B }", kTsScript, {enum_initializer("B")}},
      {"enum E { A = `x`, B, C }", kTsScript, {enum_initializer("B"), enum_initializer("C")}},
      {"enum E { A, B = 1, C, D = (2), E, F = -1, G, H = X.y, I, J = 1 << 2, K }", kTsScript, {}},
      {"enum E { A = f(), B, C = 1, D }", kTsScript, {enum_initializer("B")}},
  });
}

// With the switch off no check runs; what remains is the binder's own
// redeclaration report.
TEST(EarlyErrors, NothingIsCheckedWithTheSwitchOff) {
  // Packs in several statements that the checks would report, among them the octal number in
  // strict code, the stray `break`, the nameless class and the private name outside a class, so a
  // check that ignored the switch would add a line.
  const std::string_view source =
      "'use strict'; 010; break; class { } this.#x; with (a) {} let a; let a;";
  Allocator arena;
  parser::ParserReturn parsed = parser::parse_source(arena, source, kScript);
  // Uses `new_()` where `check` uses `new_with_checks()`; the parse and the rendering are the
  // same.
  SemanticBuilderReturn built = SemanticBuilder::new_().build(*parsed.program);
  std::vector<std::string> errors;
  for (const NuvDiagnostic& error : built.errors) errors.push_back(render(error, source));
  // The two `let a` stand in one scope, at offsets 61 and 68, and the clash is reported without
  // the checks.
  EXPECT_EQ(errors, std::vector<std::string>{declared_twice("a", "a@61", "a@68")});
}

TEST(Suggestions, TheClosestCandidateWithinTwoEditsFirstOnTies) {
  using check_detail::best_suggestion;
  using V = std::vector<std::string_view>;
  // `outer` is one insertion away from `outr`, so it wins although `inner` is listed first.
  EXPECT_EQ(best_suggestion("outr", V{"inner", "outer"}), "outer");
  // Each of the three candidates is one edit away, so the first in the list is chosen.
  EXPECT_EQ(best_suggestion("ab", V{"ax", "ay", "a"}), "ax");
  // `abcdef` needs three insertions and `xyz` three replacements, one more than allowed.
  EXPECT_EQ(best_suggestion("abc", V{"xyz", "abcdef"}), std::nullopt);
  // An exact match means the name exists: nothing to suggest.
  EXPECT_EQ(best_suggestion("foo", V{"fo", "foo"}), std::nullopt);
  // `sitten` differs in one letter. `sitting` needs three edits and is refused even when it is the
  // sole candidate, as the next line shows.
  EXPECT_EQ(best_suggestion("kitten", V{"sitten", "sitting"}), "sitten");
  EXPECT_EQ(best_suggestion("kitten", V{"sitting"}), std::nullopt);
  // Characters, not bytes, are edited.
  EXPECT_EQ(best_suggestion("caf\xC3\xA9", V{"cafe"}), "cafe");
  // Two characters of three bytes each become two letters: two edits when counted in characters,
  // which is just within the limit, but more when counted in bytes.
  EXPECT_EQ(best_suggestion("\xE2\x82\xAC\xE2\x82\xAC", V{"ab"}), "ab");
  // Long names cost linear time, and compare exactly.
  const std::string long_name(200000, 'a');
  // `near` differs from the long name in two places and is just within the limit; `far` adds a
  // third difference and is beyond it.
  std::string near = long_name;
  near[100] = 'b';
  near[150000] = 'c';
  std::string far = near;
  far[7] = 'd';
  // `far` is listed first, so the answer is `near` only if the differences are really counted
  // along the whole name.
  EXPECT_EQ(best_suggestion(long_name, V{far, near}), near);
  // A spent budget stops suggesting.
  size_t budget = 10;
  // The budget is passed by pointer and shared by both calls. The first leaves too little for the
  // second, which gives no suggestion although `abd` is still one edit away.
  EXPECT_EQ(best_suggestion("abc", V{"abd"}, &budget), "abd");
  EXPECT_EQ(best_suggestion("abc", V{"abd", "abe"}, &budget), std::nullopt);
}

}  // namespace
}  // namespace nuv::semantic
