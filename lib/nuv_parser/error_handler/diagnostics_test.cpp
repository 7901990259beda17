#include "nuv_parser/error_handler/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "nuv_parser/error_handler/deferred_parse_error.h"

namespace nuv::parser {
namespace {

using E = DeferredErrorKind;

struct KindCase {
  int kind;
  std::string_view message;  // with the sample payload below filled in
  std::string_view code;     // the TS number, "" for none
  size_t labels;
};

// Every kind of the message table, filled with one sample payload: the texts
// "one", "two", "three", the character U+2603, the modifier kinds `static`
// and `async`, the flag set, and both optional spans present.
constexpr KindCase kKinds[] = {
    {0, "Identifier `one` has already been declared", "", 2},
    {1, "Source length exceeds 4 GiB limit", "", 0},
    {2, "File appears to be binary.", "1490", 0},
    {3, "Flow is not supported", "", 1},
    {4, "Unexpected token", "", 1},
    {5, "'abstract' modifier can only appear on a class, method, or property declaration.", "1242",
     1},
    {6, "Private identifier '#one' is not allowed in property names", "", 1},
    {7, "HTML comments are not allowed in modules", "", 1},
    {8, "Encountered diff marker", "", 3},
    {9, "Unexpected JSX expression", "", 1},
    {10, "Expected `one` but found `two`", "", 1},
    {11, "Expected `one` but found `two`", "", 2},
    {12, "Expected `one` or `two` but found `three`", "", 2},
    {13, "Expected `:` but found `one`", "", 2},
    {14, "one may not have a trailing comma.", "", 1},
    {15, "Invalid escape sequence", "", 1},
    {16, "Invalid Unicode escape sequence", "", 1},
    {17, "Invalid Character `☃`", "", 1},
    {18, "Invalid characters after number", "", 1},
    {19, "Unterminated multiline comment", "", 1},
    {20, "Unterminated string", "", 1},
    {21, "Unexpected flag ☃ in regular expression literal", "", 1},
    {22, "Flag ☃ is mentioned twice in regular expression literal", "", 1},
    {23, "Unexpected end of file", "", 1},
    {24, "Unexpected token. Did you mean `{'☃'}` or `&one;`?", "", 1},
    {25, "Unterminated regular expression", "", 1},
    {26, "Invalid Number one", "", 1},
    {27, "Keywords cannot contain escape characters", "", 1},
    {28, "Expected a semicolon or an implicit semicolon after a statement, but found none", "", 1},
    {29, "Line terminator not permitted before arrow", "", 1},
    {30, "Missing initializer in destructuring declaration", "", 1},
    {31, "Missing initializer in const declaration", "", 1},
    {32, "Lexical declaration cannot appear in a single-statement context", "", 1},
    {33, "An export assignment cannot be used in a namespace.", "1063", 1},
    {34, "Import declarations in a namespace cannot reference a module.", "1147", 1},
    {35, "Export declarations are not permitted in a namespace.", "1194", 1},
    {36, "A default export can only be used in an ECMAScript-style module.", "1319", 1},
    {37, "Global module exports may only appear at top level.", "1316", 1},
    {38, "Statements are not allowed in ambient contexts.", "1036", 1},
    {39, "A 'declare' modifier cannot be used in an already ambient context.", "1038", 1},
    {40, "Only ambient modules can use quoted names.", "1035", 1},
    {41, "Declaration cannot appear in a single-statement context", "", 1},
    {42, "'const' modifier can only appear on a type parameter of a function, method or class",
     "1277", 1},
    {43, "Async functions can only be declared at the top level or inside a block", "", 1},
    {44, "Generators can only be declared at the top level or inside a block", "", 1},
    {45, "`await` is only allowed within async functions and at the top levels of modules", "", 1},
    {46,
     "`for await` loops are only allowed within async functions and at the top levels of modules",
     "", 1},
    {47, "A 'yield' expression is only allowed in a generator body.", "", 1},
    {48, "Invalid class declaration", "", 1},
    {49, "'extends' clause already seen", "1172", 1},
    {50, "'extends' clause must precede 'implements' clause", "1173", 2},
    {51, "Classes can only extend a single class.", "1174", 1},
    {52, "'implements' clause already seen", "1175", 2},
    {53, "A class member cannot have the 'const' keyword.", "1248", 1},
    {54, "A required element cannot follow an optional element.", "1257", 2},
    {55, "A type-only import can specify a default import or named bindings, but not both.", "1363",
     1},
    {56, "A rest element must be last in a destructuring pattern", "", 1},
    {57, "A rest parameter must be last in a parameter list", "", 1},
    {58, "Spread must be last element", "", 1},
    {59, "Invalid rest element target in destructuring pattern", "", 1},
    {60, "A rest parameter cannot be optional", "1047", 1},
    {61, "Cannot assign to this expression", "", 1},
    {62, "Invalid left-hand side in assignment", "", 1},
    {63, "The left-hand side of an assignment expression must be a variable or a property access.",
     "", 1},
    {64, "Optional chaining cannot appear in the callee of new expressions", "", 1},
    {65, "Invalid optional chain from new expression.", "", 1},
    {66, "Expression must be enclosed in parentheses to be used as a decorator.", "", 1},
    {67, "The left-hand side of a `for...of` statement may not be `async`", "", 1},
    {68, "The left-hand side of a `for...of` statement may not start with `let`", "", 1},
    {69, "await can only be used in conjunction with `for...of` statements", "", 1},
    {70, "Cannot use new with dynamic import", "", 1},
    {71, "'new super()' is not allowed", "", 1},
    {72, "Classes can't have an element named '#constructor'", "", 1},
    {73, "Classes may not have a static property named 'prototype'", "", 1},
    {74, "Constructor can't have get/set modifier", "", 1},
    {75, "Constructor can't be an async method", "", 1},
    {76, "An 'accessor' property cannot be declared optional.", "1276", 1},
    {77, "Classes may not have a field named 'constructor'", "", 1},
    {78, "A property cannot be both optional and definite.", "", 1},
    {79, "A definite assignment assertion '!' is not permitted in this context.", "1255", 1},
    {80, "Cannot use `one` as an identifier in an async context", "", 1},
    {81, "Cannot use `one` as an identifier in a generator context", "", 1},
    {82, "Identifier expected.", "", 1},
    {83, "Identifier expected. 'one' is a reserved word that cannot be used here.", "", 1},
    {84, "Constructor can't be a generator", "", 1},
    {85, "'declare' modifier cannot appear on a constructor declaration.", "1031", 1},
    {86, "Type annotation cannot appear on a constructor declaration.", "1093", 1},
    {87, "Classes can't have a field named 'constructor'", "", 1},
    {88, "An export name cannot include a unicode lone surrogate", "", 1},
    {89, "A string literal cannot be used as an exported binding without `from`", "", 1},
    {90, "A reserved word cannot be used as an exported binding without `from`", "", 1},
    {91, "Bad escape sequence in untagged template literal", "", 1},
    {92, "Empty parenthesized expression", "", 1},
    {93, "Illegal newline after one", "", 2},
    {94, "Tagged template expressions are not permitted in an optional chain", "", 1},
    {95, "A constructor cannot have a `this` parameter.", "2681", 1},
    {96, "Type parameters cannot appear on a constructor declaration", "1092", 1},
    {97, "An arrow function cannot have a `this` parameter.", "2730", 1},
    {98, "Type parameter list cannot be empty.", "1098", 1},
    {99, "Type argument list cannot be empty.", "1099", 1},
    {100, "An instantiation expression cannot be followed by a property access.", "1477", 1},
    {101, "String literal expected.", "1141", 1},
    {102, "'super' can only be used with function calls or in property accesses", "", 1},
    {103, "Private fields cannot be accessed on super", "", 1},
    {104, "Expected function name", "", 1},
    {105, "Missing catch or finally clause", "", 1},
    {106, "V8 runtime calls cannot have spread elements as arguments", "", 1},
    {107, "A 'set' accessor cannot have a return type annotation.", "1095", 1},
    {108, "An accessor cannot have type parameters.", "1094", 1},
    {109, "A 'return' statement can only be used within a function body.", "1108", 1},
    {110, "A 'return' statement cannot be used inside a class static block.", "18041", 1},
    {111, "Using declarations may not have binding patterns.", "", 1},
    {112, "The left-hand side of a for...in statement cannot be an await using declaration.", "",
     1},
    {113, "The left-hand side of a for...in statement cannot be an using declaration.", "", 1},
    {114, "Only a single declaration is allowed in a `for...in` statement", "", 1},
    {115, "for-in loop variable declaration may not have an initializer", "", 1},
    {116, "Using declarations must have an initializer.", "", 1},
    {117, "Using declarations cannot be exported directly.", "", 1},
    {118, "'using' declaration cannot appear in the bare case statement.", "", 1},
    {119, "'await using' declaration cannot appear in the bare case statement.", "", 1},
    {120, "'using' declarations are not allowed in ambient contexts.", "1545", 1},
    {121, "'await using' declarations are not allowed in ambient contexts.", "1546", 1},
    {122, "Expected corresponding JSX closing tag for 'one'.", "", 2},
    {123, "Expected corresponding closing tag for JSX fragment.", "", 2},
    {124, "Adjacent JSX elements must be wrapped in an enclosing tag.", "", 1},
    {125, "Invalid assignment in object literal", "", 1},
    {126,
     "The only valid property accesses on import are `import.meta`, `import.source()`, and "
     "`import.defer()`",
     "", 1},
    {127, "The only valid meta property for new is new.target", "", 1},
    {128, "Unexpected new.target expression", "", 1},
    {129, "A 'default' clause cannot appear more than once in a 'switch' statement.", "1113", 2},
    {130, "Unexpected import.meta expression", "", 1},
    {131, "Unexpected right-hand side of private-in expression", "", 1},
    {132, "Unexpected private identifier", "", 1},
    {133,
     "Dynamic imports can only accept a module specifier and an optional set of attributes as "
     "arguments",
     "", 1},
    {134, "Argument of dynamic import cannot be a spread element.", "1325", 1},
    {135, "A rest element cannot have a property name.", "2566", 1},
    {136, "A rest element cannot have an initializer.", "", 1},
    {137, "A rest parameter cannot have an initializer.", "", 1},
    {138, "'one' declaration can only be used at the top level of a module", "", 1},
    {139, "Cannot use one outside a module", "", 1},
    {140, "import() requires a specifier.", "", 1},
    {141, "A 'declare' modifier cannot be used with an import declaration.", "1079", 1},
    {142, "'static' modifier cannot be used here.", "", 1},
    {143, "'accessor' modifier can only appear on a property declaration.", "1275", 1},
    {144, "'static' modifier can only appear on a property declaration or index signature.", "1024",
     1},
    {145, "Accessibility modifier already seen.", "1028", 1},
    {146, "'static' modifier must precede 'async' modifier.", "1029", 1},
    {147, "'static' modifier cannot be used with 'async' modifier.", "1243", 1},
    {148, "'static' modifier cannot be used in an ambient context.", "1040", 1},
    {149, "'static' modifier already seen.", "1030", 1},
    {150, "'static' modifier cannot appear on class elements of this kind.", "1031", 1},
    {151, "'static' modifier cannot appear on a type member.", "1070", 1},
    {152, "'static' modifier cannot be used on a type parameter.", "1273", 1},
    {153, "A parameter cannot have a question mark and an initializer.", "1015", 1},
    {154,
     "'static' modifier can only appear on a type parameter of a class, interface or type alias.",
     "1274", 1},
    {155, "'static' modifier cannot appear on a parameter.", "1090", 1},
    {156, "A parameter property may not be declared using a binding pattern.", "1187", 1},
    {157, "'constructor' cannot be used as a parameter property name.", "2398", 1},
    {158, "'static' modifier cannot appear on an index signature.", "1071", 1},
    {159, "'accessor' modifier cannot be used with 'static' modifier.", "1243", 1},
    {160, "'readonly' type modifier is only permitted on array and tuple literal types.", "1354",
     1},
    {161, "An accessibility modifier cannot be used with a private identifier.", "18010", 1},
    {162,
     "The 'type' modifier cannot be used on a named import when 'import type' is used on its "
     "import statement.",
     "2206", 1},
    {163,
     "The 'type' modifier cannot be used on a named export when 'export type' is used on its "
     "export statement.",
     "2207", 1},
    {164, "Computed property names are not allowed in enums.", "1164", 1},
    {165, "An enum member cannot have a numeric name.", "2452", 1},
    {166, "An index signature must have exactly one parameter.", "1096", 1},
    {167,
     "An index signature parameter type must be 'string', 'number', 'symbol', or a template "
     "literal type.",
     "1268", 1},
    {168,
     "An index signature parameter type cannot be a literal type or generic type. Consider using a "
     "mapped object type instead.",
     "1337", 1},
    {169, "Logical expressions and coalesce expressions cannot be mixed", "", 1},
    {170,
     "A unary expression with the 'one' operator cannot be used as the left operand of an "
     "exponentiation expression",
     "", 1},
    {171, "A type assertion cannot be used as the left operand of an exponentiation expression", "",
     1},
    {172, "'import ... =' can only be used in TypeScript files.", "8002", 1},
    {173, "An index signature parameter cannot have a question mark.", "1019", 1},
    {174, "An index signature must have a type annotation.", "1021", 1},
    {175, "Method 'one' cannot have an implementation because it is marked abstract.", "1245", 1},
    {176, "Property 'one' cannot have an initializer because it is marked abstract.", "1267", 1},
    {177, "'abstract' modifier cannot be used with a private identifier.", "18019", 1},
    {178, "A required parameter cannot follow an optional parameter.", "1016", 1},
    {179, "JSX expressions may not use the comma operator", "18007", 1},
    {180, "An import alias cannot use 'import type'", "1392", 1},
    {181, "two name cannot be 'one'", "2414", 1},
    {182, "Accessor 'one' cannot have an implementation because it is marked abstract.", "1318", 1},
    {183, "Unexpected export.", "", 1},
    {184,
     "Decorators may not appear after 'export' or 'export default' if they also appear before "
     "'export'.",
     "", 1},
    {185, "Decorators are not valid here.", "", 1},
    {186, "A decorator can only decorate a method implementation, not an overload.", "1249", 1},
    {187, "Type arguments can only be used in TypeScript files.", "8011", 1},
    {188, "Type assertion expressions can only be used in TypeScript files.", "8016", 1},
    {189, "Type satisfaction expressions can only be used in TypeScript files.", "8037", 1},
    {190, "A tuple member cannot be both optional and rest.", "5085", 1},
    {191,
     "A labeled tuple element is declared as optional with a question mark after the name and "
     "before the colon, rather than after the type.",
     "5086", 1},
    {192,
     "A labeled tuple element is declared as rest with a '...' before the name, rather than before "
     "the type.",
     "5087", 1},
    {193, "The 'static' modifier can only be used in TypeScript files.", "8009", 1},
    {194, "Parameter modifiers can only be used in TypeScript files.", "8012", 1},
    {195, "'implements' clauses can only be used in TypeScript files.", "8005", 1},
    {196, "An implementation cannot be declared in ambient contexts.", "1183", 1},
    {197, "Generators are not allowed in an ambient context.", "1221", 1},
    {198, "An overload signature cannot be declared as a generator.", "1222", 1},
    {199, "Initializers are not allowed in ambient contexts.", "1039", 1},
    {200, "Interface declaration cannot have 'implements' clause.", "1176", 1},
    {201, "An interface can only extend an identifier/qualified-name with optional type arguments.",
     "2499", 1},
    {202, "'extends' list cannot be empty.", "1097", 1},
    {203, "Trailing comma not allowed.", "1009", 1},
    {204, "The 'u' and 'v' regular expression flags cannot be enabled at the same time", "1502", 1},
    {205, "A 'set' accessor must have exactly one parameter.", "1049", 1},
    {206, "A 'set' accessor cannot have rest parameter.", "", 1},
    {207, "A 'set' accessor cannot have an initializer.", "", 1},
    {208, "A 'get' accessor must not have any formal parameters.", "", 1},
    {209, "A 'set' accessor cannot have an optional parameter.", "1051", 1},
    {210, "'get' and 'set' accessors cannot declare 'this' parameters.", "2784", 1},
    {211, "Declarations with initializers cannot also have definite assignment assertions.", "1263",
     1},
    {212, "Declarations with definite assignment assertions must also have type annotations.",
     "1264", 1},
    {213, "Only '=' operator can be used for specifying default value.", "", 1},
    {214, "Invalid rest element target in destructuring assignment", "", 1},
    {215, "Modifiers cannot appear here.", "1184", 1},
    {216, "Expected function body", "", 1},
    {217, "Expected switch clause", "", 1},
    {218, "Optional declaration is not allowed here", "", 1},
    {219, "Identifier expected after '?.'", "", 1},
    {220, "Identifiers in JSX cannot contain hyphens", "", 1},
    {221, "JSX attributes must only be assigned a non-empty 'expression'.", "17000", 1},
    {222, "Only string literals are allowed as module attribute values.", "", 1},
    {223, "Default imports are not allowed in a deferred import.", "18058", 1},
    {224, "Named imports are not allowed in a deferred import.", "18059", 1},
    {225, "Only a single default import is allowed in a source phase import.", "", 1},
    {226, "Expected 'with' in import type options", "", 1},
    {227, "Import attributes keys must be identifier or string literal.", "", 1},
    {228, "Spread elements are not allowed in import type options.", "", 1},
    {229,
     "This syntax is reserved in files with the .mts or .cts extension. Use an `as` expression "
     "instead.",
     "7059", 1},
    {230,
     "This syntax is reserved in files with the .mts or .cts extension. Add a trailing comma or "
     "explicit constraint.",
     "7060", 1},
};

DeferredParseError sample_record(int kind) {
  return DeferredParseError::with_modifier(DeferredErrorKind(kind), 40,
                                           uint8_t(ModifierKind::Static), Span(1, 2))
      .and_text(0, "one")
      .and_text(1, "two")
      .and_text(2, "three")
      .and_value(0x2603)
      .and_byte2(uint8_t(ModifierKind::Async))
      .and_flag(true)
      .and_span2(Span(3, 4))
      .and_span3(Span(5, 6));
}

TEST(DeferredErrorToDiagnosticTest, EveryKindHasItsMessageCodeAndLabels) {
  // Every kind up to ArrowTypeParameterReserved; Diagnostic, after it, passes a
  // diagnostic through.
  ASSERT_EQ(std::size(kKinds), size_t(231));
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
    const NuvDiagnostic d = deferred_error_to_diagnostic(sample_record(c.kind));
    EXPECT_EQ(d.message(), c.message);
    EXPECT_EQ(d.severity(), Severity::Error);
    if (c.code.empty()) {
      EXPECT_FALSE(d.inner().code.is_some());
    } else {
      EXPECT_EQ(d.inner().code.scope.value_or(""), "TS");
      EXPECT_EQ(d.inner().code.number.value_or(""), c.code);
    }
    EXPECT_EQ(d.labels().size(), c.labels);
  }
}

TEST(DeferredErrorToDiagnosticTest, LabelsCarryTheirTextsAndPrimaryFlags) {
  // ExpectedSeparatorOrClosing: the current token (primary) and the opening token.
  const NuvDiagnostic list = deferred_error_to_diagnostic(
      DeferredParseError::with_texts(E::ExpectedSeparatorOrClosing, Span(8, 9), ",", ")",
                                     "Identifier")
          .and_span2(Span(1, 2)));
  EXPECT_EQ(list.message(), "Expected `,` or `)` but found `Identifier`");
  ASSERT_EQ(list.labels().size(), 2u);
  EXPECT_EQ(list.labels()[0].label->as_str(), "`,` or `)` expected");
  EXPECT_TRUE(list.labels()[0].primary);
  EXPECT_EQ(list.labels()[0].span, Span(8, 9));
  EXPECT_EQ(list.labels()[1].label->as_str(), "Opened here");
  EXPECT_FALSE(list.labels()[1].primary);
  EXPECT_EQ(list.labels()[1].span, Span(1, 2));

  // ExtendsAfterImplements lists the `implements` clause first.
  const NuvDiagnostic order = deferred_error_to_diagnostic(
      DeferredParseError::at(E::ExtendsAfterImplements, Span(20, 27)).and_span2(Span(5, 15)));
  ASSERT_EQ(order.labels().size(), 2u);
  EXPECT_EQ(order.labels()[0].label->as_str(), "'implements' clause found here");
  EXPECT_EQ(order.labels()[0].span, Span(5, 15));
  EXPECT_TRUE(order.labels()[1].primary);
  EXPECT_EQ(order.help(), "Move the 'extends' clause before the 'implements' clause");
}

TEST(DeferredErrorToDiagnosticTest, ConflictMarkerHelpDependsOnTheMarkersFound) {
  const NuvDiagnostic lone =
      deferred_error_to_diagnostic(DeferredParseError::at(E::ConflictMarker, Span(0, 7)));
  ASSERT_EQ(lone.labels().size(), 1u);
  EXPECT_TRUE(lone.labels()[0].primary);
  EXPECT_EQ(lone.help(),
            "This conflict marker appears to be incomplete (missing `=======` or `>>>>>>>`).\n"
            "Check if the conflict markers were accidentally modified or partially deleted.");

  const NuvDiagnostic full =
      deferred_error_to_diagnostic(DeferredParseError::at(E::ConflictMarker, Span(0, 7))
                                       .and_span2(Span(20, 27))
                                       .and_span3(Span(40, 47)));
  ASSERT_EQ(full.labels().size(), 3u);
  EXPECT_TRUE(full.labels()[0].primary);
  EXPECT_FALSE(full.labels()[1].primary);
  EXPECT_FALSE(full.labels()[2].primary);
  EXPECT_EQ(full.labels()[1].label->as_str(),
            "between this marker and `>>>>>>>` is the incoming code");
  EXPECT_EQ(full.labels()[2].label->as_str(), "this marker concludes the conflict region");
  const std::string_view help = full.help().value_or("");
  EXPECT_EQ(help.substr(0, 24), "Conflict markers indicat");
  EXPECT_EQ(help.substr(help.size() - 67),
            "If you have nested conflicts, resolve the outermost conflict first.");
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 4);
}

TEST(DeferredErrorToDiagnosticTest, DeclarationWordChoosesTheCode) {
  const struct {
    std::string_view word;
    std::string_view code;
  } cases[] = {{"Class", "2414"},          {"Enum", "2431"},
               {"Interface", "2427"},      {"Type alias", "2457"},
               {"Type parameter", "2368"}, {"interface", "2414"}};  // exact text only
  for (const auto& c : cases) {
    const NuvDiagnostic d = deferred_error_to_diagnostic(
        DeferredParseError::with_texts(E::ReservedDeclarationName, Span(0, 3), "any", c.word));
    EXPECT_EQ(d.message(), std::string(c.word) + " name cannot be 'any'");
    EXPECT_EQ(d.inner().code.number.value_or(""), c.code) << c.word;
  }
}

TEST(DeferredErrorToDiagnosticTest, HelpsThatDependOnThePayload) {
  // IdentifierInGeneratorContext helps only with its flag.
  EXPECT_FALSE(deferred_error_to_diagnostic(
                   DeferredParseError::with_texts(E::IdentifierInGeneratorContext, Span(), "yield"))
                   .help());
  EXPECT_EQ(deferred_error_to_diagnostic(
                DeferredParseError::with_texts(E::IdentifierInGeneratorContext, Span(), "yield")
                    .and_flag(true))
                .help(),
            "Wrap this in parentheses if you want to use a `yield` expression here");
  // SetterParameterCount by the parameter count.
  EXPECT_EQ(
      deferred_error_to_diagnostic(DeferredParseError::at(E::SetterParameterCount, Span())).help(),
      "Add a parameter here");
  EXPECT_EQ(deferred_error_to_diagnostic(
                DeferredParseError::at(E::SetterParameterCount, Span()).and_value(3))
                .help(),
            "Remove parameters except the first one here");
  // MultipleForInOfDeclarations names the loop by its flag.
  EXPECT_EQ(
      deferred_error_to_diagnostic(DeferredParseError::at(E::MultipleForInOfDeclarations, Span()))
          .message(),
      "Only a single declaration is allowed in a `for...of` statement");
  // RegExpUnexpectedFlag lists the flags.
  EXPECT_EQ(deferred_error_to_diagnostic(
                DeferredParseError::with_char(E::RegExpUnexpectedFlag, U'x', Span(3, 4)))
                .help(),
            "The allowed flags are `gimsuydv`");
}

TEST(DeferredErrorToDiagnosticTest, AllowedModifiersHelp) {
  auto help = [](bool present, ModifierFlags allowed) -> std::optional<std::string> {
    DeferredParseError record = DeferredParseError::with_modifier(
        E::ModifierNotAllowed, 3, uint8_t(ModifierKind::Static), Span(3, 9));
    if (present) record = std::move(record).and_allowed(allowed);
    const NuvDiagnostic d = deferred_error_to_diagnostic(std::move(record));
    if (!d.help()) return std::nullopt;
    return std::string(*d.help());
  };
  EXPECT_FALSE(help(false, 0));
  EXPECT_EQ(help(true, 0), "No modifiers are allowed here.");
  EXPECT_EQ(help(true, modifier_bit(ModifierKind::Readonly)),
            "Only 'readonly' modifier is allowed here.");
  EXPECT_EQ(help(true, modifier_bit(ModifierKind::Public) | modifier_bit(ModifierKind::Private) |
                           modifier_bit(ModifierKind::Protected)),
            "Allowed modifiers are: private, protected, public");
  EXPECT_EQ(help(true, modifier_bit(ModifierKind::Async) | modifier_bit(ModifierKind::Declare)),
            "Allowed modifiers are: declare, async");
  // Without the flag nothing is added.
  EXPECT_FALSE(allowed_modifiers_help(NuvDiagnostic::error("m"), false, 0).help());
}

TEST(DeferredErrorToDiagnosticTest, BoxedDiagnosticPassesThroughUnchanged) {
  NuvDiagnostic inner = ts_error("1234", "from the pattern parser").with_label(Span(2, 5));
  const NuvDiagnostic d = deferred_error_to_diagnostic(DeferredParseError::boxed(std::move(inner)));
  EXPECT_EQ(d.message(), "from the pattern parser");
  EXPECT_EQ(d.inner().code.number.value_or(""), "1234");
  ASSERT_EQ(d.labels().size(), 1u);
  EXPECT_EQ(d.labels()[0].span, Span(2, 5));
  EXPECT_FALSE(d.help());
}

TEST(DeferredErrorToDiagnosticTest, KindWithoutARowIsTheBinaryFileDiagnostic) {
  const NuvDiagnostic d = deferred_error_to_diagnostic(DeferredParseError());
  EXPECT_EQ(d.message(), "File appears to be binary.");
  EXPECT_EQ(d.inner().code.number.value_or(""), "1490");
  EXPECT_TRUE(d.labels().empty());
}

TEST(DeferredErrorToDiagnosticTest, ExtendEmptiesTheListInOrder) {
  DeferredErrorList errors;
  errors.push_back(DeferredParseError::at(E::UnexpectedToken, Span(0, 1)));
  errors.push_back(DeferredParseError::boxed(NuvDiagnostic::error("boxed")));
  errors.push_back(DeferredParseError::at(E::UnterminatedString, Span(2, 3)));
  std::vector<NuvDiagnostic> out;
  out.push_back(NuvDiagnostic::error("earlier"));
  extend_diagnostics_from_errors(errors, out);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].message(), "earlier");
  EXPECT_EQ(out[1].message(), "Unexpected token");
  EXPECT_EQ(out[2].message(), "boxed");
  EXPECT_EQ(out[3].message(), "Unterminated string");
}

}  // namespace
}  // namespace nuv::parser
