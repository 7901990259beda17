/*
 * Checks the conversion of error records into diagnostics through the public functions, comparing
 * exact messages, codes, labels and helps. Most tests build a record for one kind, convert it and
 * inspect the result; one sweep converts each kind in the table with a fully loaded record and
 * looks for placeholders left behind. The expected strings repeat the wording of the rows, so a
 * change of wording there has to be matched here. The remaining tests cover the ways around the
 * table, namely boxed diagnostics and kinds without a row, and the conversion of a whole list.
 */
#include "nuv_parser/error_handler/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "nuv_diagnostics/placeholder/placeholder.h"
#include "nuv_parser/error_handler/deferred_parse_error.h"

namespace nuv::parser {
namespace {

using E = DeferredErrorKind;

// One record holding every payload: the texts "one", "two", "three", the
// character U+2603, the modifier kinds `static` and `async`, the flag set, and
// both optional spans present.
DeferredParseError sample_record(DeferredErrorKind kind) {
  // The 40 passed here does not survive: and_value below overwrites it with 0x2603, the number
  // that code_point() reads back. A rule that looks at value() therefore sees a nonzero count.
  return DeferredParseError::with_modifier(kind, 40, uint8_t(ModifierKind::Static), Span(1, 2))
      .and_text(0, "one")
      .and_text(1, "two")
      .and_text(2, "three")
      .and_value(0x2603)
      .and_byte2(uint8_t(ModifierKind::Async))
      .and_flag(true)
      .and_span2(Span(3, 4))
      .and_span3(Span(5, 6));
}

TEST(DeferredErrorToDiagnosticTest, ArgumentsFillTheirPlaceholdersInOrder) {
  // Each case covers a different source of inserted values, and all of them convert the same
  // sample record, so the kind alone accounts for the differences.
  const struct {
    DeferredErrorKind kind;
    std::string_view message;
    std::string_view code;  // the TS number, "" for none
  } kCases[] = {
      // A row without arguments, with and without a code.
      {E::UnexpectedToken, "Unexpected token", ""},
      {E::AbstractModifierPlacement,
       "'abstract' modifier can only appear on a class, method, or property declaration.", "1242"},
      // The record's texts, in their order.
      {E::ExpectedSeparatorOrClosing, "Expected `one` or `two` but found `three`", ""},
      // The code point as UTF-8.
      {E::InvalidCharacter, "Invalid Character `\u2603`", ""},
      // A text and the code point; the braces around `{1}` are literal.
      {E::UnexpectedJsxCharacter, "Unexpected token. Did you mean `{'\u2603'}` or `&one;`?", ""},
      // The keywords of both modifier kinds.
      {E::ModifierMustPrecede, "'static' modifier must precede 'async' modifier.", "1029"},
      // The flag as a word.
      {E::MultipleForInOfDeclarations,
       "Only a single declaration is allowed in a `for...in` statement", ""},
      // A text shared with the semantic table.
      {E::Redeclaration, "Identifier `one` has already been declared", ""},
  };
  for (const auto& c : kCases) {
    const NuvDiagnostic d = deferred_error_to_diagnostic(sample_record(c.kind));
    EXPECT_EQ(d.message(), c.message) << int(c.kind);
    // A row without a code leaves the number unset, which value_or turns into the empty string
    // used in the table above.
    EXPECT_EQ(d.inner().code.number.value_or(""), c.code) << int(c.kind);
    if (!c.code.empty()) {
      // The scope is checked just for rows that have a number.
      EXPECT_EQ(d.inner().code.scope.value_or(""), "TS");
    }
  }
  // Labels fill from the same arguments as the message.
  const NuvDiagnostic redeclared = deferred_error_to_diagnostic(sample_record(E::Redeclaration));
  // The sample record has both optional spans, so a label that needs one of them is not dropped
  // here.
  ASSERT_EQ(redeclared.labels().size(), 2u);
  // The first text, "one", fills the label just as it fills the message.
  EXPECT_EQ(redeclared.labels()[0].label->as_str(), "`one` has already been declared here");
  // A code point that is no Unicode scalar value shows as U+FFFD.
  EXPECT_EQ(deferred_error_to_diagnostic(
                DeferredParseError::with_char(E::InvalidCharacter, char32_t(0xD800), Span(0, 1)))
                .message(),
            "Invalid Character `\uFFFD`");
  // The flag cleared gives the other word.
  EXPECT_EQ(
      deferred_error_to_diagnostic(DeferredParseError::at(E::MultipleForInOfDeclarations, Span()))
          .message(),
      "Only a single declaration is allowed in a `for...of` statement");
}

TEST(DeferredErrorToDiagnosticTest, InsertedTextsStayAsTheyAre) {
  // A text that looks like a placeholder is not filled again.
  const NuvDiagnostic d = deferred_error_to_diagnostic(
      DeferredParseError::with_texts(E::ExpectedToken, Span(0, 1), "{1}", "{0}"));
  // The first text is itself `{1}`. If filled output were scanned again, that `{1}` would be
  // replaced by the second text and the message would lose it.
  EXPECT_EQ(d.message(), "Expected `{1}` but found `{0}`");
  EXPECT_EQ(d.labels()[0].label->as_str(), "`{1}` expected");
  // A fixed text stays a view of the table; a filled one is owned.
  EXPECT_FALSE(
      deferred_error_to_diagnostic(sample_record(E::UnexpectedToken)).inner().message.is_owned());
  // Filling placeholders builds a new string, while a text without any can go on pointing at the
  // table.
  EXPECT_TRUE(d.inner().message.is_owned());
}

TEST(DeferredErrorToDiagnosticTest, EveryKindFillsEveryPlaceholder) {
  // Whatever a row inserts, nothing of the form `{n}` is left, and every
  // kind converts to an error.
  for (int kind = 0; kind < kDeferredErrorKindCount; ++kind) {
    // sample_record holds no boxed diagnostic, so there is nothing to take out for this kind.
    if (DeferredErrorKind(kind) == E::Diagnostic) continue;
    // Adds the kind number to any failure below, which would otherwise not tell which row is at
    // fault.
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    const NuvDiagnostic d = deferred_error_to_diagnostic(sample_record(DeferredErrorKind(kind)));
    EXPECT_EQ(d.severity(), Severity::Error);
    EXPECT_FALSE(d.message().empty());
    // placeholder_set is 0 when the text has no `{n}` in it; the message is printed to show what
    // was left.
    EXPECT_EQ(placeholder_set(d.message()), 0u) << d.message();
    // A missing help counts as an empty text and passes.
    EXPECT_EQ(placeholder_set(d.help().value_or("")), 0u);
    for (const LabeledSpan& label : d.labels()) {
      // A label may have no text at all, so the optional is tested before it is read.
      EXPECT_EQ(placeholder_set(label.label ? label.label->as_str() : ""), 0u);
    }
  }
}

TEST(DeferredErrorToDiagnosticTest, LabelsCarryTheirTextsAndPrimaryFlags) {
  // ExpectedSeparatorOrClosing: the current token (primary) and the opening token.
  const NuvDiagnostic list = deferred_error_to_diagnostic(
      DeferredParseError::with_texts(E::ExpectedSeparatorOrClosing, Span(8, 9), ",", ")",
                                     "Identifier")
          .and_span2(Span(1, 2)));
  // Texts 0 and 1 are the two acceptable tokens and text 2 is the one found.
  EXPECT_EQ(list.message(), "Expected `,` or `)` but found `Identifier`");
  ASSERT_EQ(list.labels().size(), 2u);
  EXPECT_EQ(list.labels()[0].label->as_str(), "`,` or `)` expected");
  EXPECT_TRUE(list.labels()[0].primary);
  EXPECT_EQ(list.labels()[0].span, Span(8, 9));
  EXPECT_EQ(list.labels()[1].label->as_str(), "Opened here");
  EXPECT_FALSE(list.labels()[1].primary);
  // The opening token lies before the current one in the source, yet its label comes second,
  // because labels keep the order of the row.
  EXPECT_EQ(list.labels()[1].span, Span(1, 2));

  // ExtendsAfterImplements lists the `implements` clause first.
  const NuvDiagnostic order = deferred_error_to_diagnostic(
      DeferredParseError::at(E::ExtendsAfterImplements, Span(20, 27)).and_span2(Span(5, 15)));
  // Here the second span, 5 to 15, is listed first and the record's main span, 20 to 27, second;
  // the primary mark stays with the main span.
  ASSERT_EQ(order.labels().size(), 2u);
  EXPECT_EQ(order.labels()[0].label->as_str(), "'implements' clause found here");
  EXPECT_EQ(order.labels()[0].span, Span(5, 15));
  EXPECT_TRUE(order.labels()[1].primary);
  EXPECT_EQ(order.help(), "Move the 'extends' clause before the 'implements' clause");
}

TEST(DeferredErrorToDiagnosticTest, ConflictMarkerHelpDependsOnTheMarkersFound) {
  const NuvDiagnostic lone =
      deferred_error_to_diagnostic(DeferredParseError::at(E::ConflictMarker, Span(0, 7)));
  // The record has neither optional span, so two of the row's three labels are left out and the
  // marker itself remains.
  ASSERT_EQ(lone.labels().size(), 1u);
  EXPECT_TRUE(lone.labels()[0].primary);
  EXPECT_EQ(lone.help(),
            "This conflict marker appears to be incomplete (missing `=======` or `>>>>>>>`).\n"
            "Check if the conflict markers were accidentally modified or partially deleted.");

  const NuvDiagnostic full =
      deferred_error_to_diagnostic(DeferredParseError::at(E::ConflictMarker, Span(0, 7))
                                       .and_span2(Span(20, 27))
                                       .and_span3(Span(40, 47)));
  // With both optional spans set, all three labels appear, and the second span also switches the
  // help to the complete-conflict text.
  ASSERT_EQ(full.labels().size(), 3u);
  EXPECT_TRUE(full.labels()[0].primary);
  EXPECT_FALSE(full.labels()[1].primary);
  EXPECT_FALSE(full.labels()[2].primary);
  EXPECT_EQ(full.labels()[1].label->as_str(),
            "between this marker and `>>>>>>>` is the incoming code");
  EXPECT_EQ(full.labels()[2].label->as_str(), "this marker concludes the conflict region");
  // A view into the help held by `full`, which must stay alive for the checks below.
  const std::string_view help = full.help().value_or("");
  // The long help is checked by its first 24 characters, its last 67 and its number of lines. Four
  // newlines make five lines.
  EXPECT_EQ(help.substr(0, 24), "Conflict markers indicat");
  // On a help shorter than 67 characters the subtraction wraps around and substr throws, so a
  // missing help fails the test too.
  EXPECT_EQ(help.substr(help.size() - 67),
            "If you have nested conflicts, resolve the outermost conflict first.");
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 4);
}

TEST(DeferredErrorToDiagnosticTest, DeclarationWordChoosesTheCode) {
  // The last case differs from "Interface" by its first letter alone and falls back to the default
  // code, 2414.
  const struct {
    std::string_view word;
    std::string_view code;
  } cases[] = {{"Class", "2414"},          {"Enum", "2431"},
               {"Interface", "2427"},      {"Type alias", "2457"},
               {"Type parameter", "2368"}, {"interface", "2414"}};  // exact text only
  for (const auto& c : cases) {
    const NuvDiagnostic d = deferred_error_to_diagnostic(
        DeferredParseError::with_texts(E::ReservedDeclarationName, Span(0, 3), "any", c.word));
    // The record's texts are inserted in reverse here: the word, text 1, opens the message and the
    // name, text 0, closes it.
    EXPECT_EQ(d.message(), std::string(c.word) + " name cannot be 'any'");
    EXPECT_EQ(d.inner().code.number.value_or(""), c.code) << c.word;
  }
}

TEST(DeferredErrorToDiagnosticTest, HelpsThatDependOnThePayload) {
  // IdentifierInGeneratorContext helps only with its flag.
  EXPECT_FALSE(deferred_error_to_diagnostic(
                   DeferredParseError::with_texts(E::IdentifierInGeneratorContext, Span(), "yield"))
                   .help());
  // Same record as above with the flag set; the flag decides whether there is a help, and the text
  // fills it.
  EXPECT_EQ(deferred_error_to_diagnostic(
                DeferredParseError::with_texts(E::IdentifierInGeneratorContext, Span(), "yield")
                    .and_flag(true))
                .help(),
            "Wrap this in parentheses if you want to use a `yield` expression here");
  // SetterParameterCount by the parameter count.
  EXPECT_EQ(
      deferred_error_to_diagnostic(DeferredParseError::at(E::SetterParameterCount, Span())).help(),
      "Add a parameter here");
  // A record made by `at` alone has value 0 and asked for a parameter above; with 3 the advice
  // turns into removing the extras.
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
  // Converts a ModifierNotAllowed record and returns its help, or nullopt if there is none. With
  // `present` false, `allowed` is ignored and the record keeps its presence bit clear.
  auto help = [](bool present, ModifierFlags allowed) -> std::optional<std::string> {
    DeferredParseError record = DeferredParseError::with_modifier(
        E::ModifierNotAllowed, 3, uint8_t(ModifierKind::Static), Span(3, 9));
    if (present) record = std::move(record).and_allowed(allowed);
    const NuvDiagnostic d = deferred_error_to_diagnostic(std::move(record));
    if (!d.help()) return std::nullopt;
    // Copied into a string because the diagnostic that holds the text ends with this lambda.
    return std::string(*d.help());
  };
  EXPECT_FALSE(help(false, 0));
  // An empty set that was recorded still gives a help, unlike the case before, where none was
  // recorded.
  EXPECT_EQ(help(true, 0), "No modifiers are allowed here.");
  // Exactly one bit selects the singular wording.
  EXPECT_EQ(help(true, modifier_bit(ModifierKind::Readonly)),
            "Only 'readonly' modifier is allowed here.");
  // The names follow kind order, not the order of the operands: Public is given first here but
  // listed last.
  EXPECT_EQ(help(true, modifier_bit(ModifierKind::Public) | modifier_bit(ModifierKind::Private) |
                           modifier_bit(ModifierKind::Protected)),
            "Allowed modifiers are: private, protected, public");
  // Async is given first, yet `declare` is listed before it.
  EXPECT_EQ(help(true, modifier_bit(ModifierKind::Async) | modifier_bit(ModifierKind::Declare)),
            "Allowed modifiers are: declare, async");
  // Without the flag nothing is added.
  EXPECT_FALSE(allowed_modifiers_help(NuvDiagnostic::error("m"), false, 0).help());
}

TEST(DeferredErrorToDiagnosticTest, BoxedDiagnosticPassesThroughUnchanged) {
  // Code and label are set on the inner diagnostic so that a rebuilt or altered result would show
  // up below.
  NuvDiagnostic inner = ts_error("1234", "from the pattern parser").with_label(Span(2, 5));
  const NuvDiagnostic d = deferred_error_to_diagnostic(DeferredParseError::boxed(std::move(inner)));
  EXPECT_EQ(d.message(), "from the pattern parser");
  EXPECT_EQ(d.inner().code.number.value_or(""), "1234");
  ASSERT_EQ(d.labels().size(), 1u);
  EXPECT_EQ(d.labels()[0].span, Span(2, 5));
  // Conversion returns the box before any help rule runs, so none is added.
  EXPECT_FALSE(d.help());
}

TEST(DeferredErrorToDiagnosticTest, KindWithoutARowIsTheBinaryFileDiagnostic) {
  // A default-constructed record has no row, so it takes the fallback to BinaryFile.
  const NuvDiagnostic d = deferred_error_to_diagnostic(DeferredParseError());
  EXPECT_EQ(d.message(), "File appears to be binary.");
  EXPECT_EQ(d.inner().code.number.value_or(""), "1490");
  // The fallback passes an empty span, and no label is made from it.
  EXPECT_TRUE(d.labels().empty());
}

TEST(DeferredErrorToDiagnosticTest, ExtendEmptiesTheListInOrder) {
  DeferredErrorList errors;
  errors.push_back(DeferredParseError::at(E::UnexpectedToken, Span(0, 1)));
  // The boxed record sits between two plain ones to show that both kinds of conversion keep their
  // place in the order.
  errors.push_back(DeferredParseError::boxed(NuvDiagnostic::error("boxed")));
  errors.push_back(DeferredParseError::at(E::UnterminatedString, Span(2, 3)));
  std::vector<NuvDiagnostic> out;
  // An entry already in the output must stay in front, so the three records bring the size to 4.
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
