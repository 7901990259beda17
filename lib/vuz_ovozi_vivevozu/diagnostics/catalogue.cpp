/*
 * Turns rows of catalogue.def into compiler diagnostics, by expanding that list repeatedly under
 * different macros: into enumerators, text tables, constant rows and constructors. Constructors
 * generated from rows go through build_row, while the handwritten ones below chain make, describe,
 * detail and secondary themselves. A diagnostic is passed by value and moved from step to step, so
 * each step hands back the one to go on with. The first detail must be added before secondary
 * runs, because secondary compares its span with the first label present. Placeholder counts are
 * checked at build time, and the only shared state is constant tables.
 */
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_diagnostics/placeholder/placeholder.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace nuv::vavuv {
namespace {

// Enumerators and the entries of kTexts come from the same rows in the same order, so an
// enumerator's number is the index of its text. Both expansions must keep reading the same list,
// or texts would be swapped without a build error.
enum class Text : uint16_t {
#define VAVUV_TEXT(name, text) name,
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.def"
#undef VAVUV_TEXT
};

constexpr std::string_view kTexts[] = {
#define VAVUV_TEXT(name, text) text,
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.def"
#undef VAVUV_TEXT
};

// Paired by position with LongText, which the header expands from the same VAVUV_LONG_TEXT rows.
constexpr std::string_view kLongTexts[] = {
#define VAVUV_LONG_TEXT(name, text) text,
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.def"
#undef VAVUV_LONG_TEXT
};

// Overloaded for both enums so that the templates below, which take their text as an auto
// parameter, accept a Text or a LongText alike. The index is not range-checked; the argument must
// be a real enumerator.
constexpr std::string_view text(Text t) { return kTexts[size_t(t)]; }
constexpr std::string_view text(LongText t) { return kLongTexts[size_t(t)]; }

// The text `t` with its placeholders filled by `values`, which must be as
// many as the text takes.
template <auto t, typename... V>
std::string format(const V&... values) {
  // The text is a constant, so a wrong number of values stops the build. A text numbering two
  // placeholders, for example, accepts only format<t>(a, b).
  static_assert(placeholder_arity(text(t)) == int(sizeof...(V)),
                "a text is filled with exactly the values its placeholders number");
  // The views only need to live through this call, since the result is an owned string.
  // Temporaries such as num(n) can therefore be passed directly.
  return fill_placeholders(text(t), {std::string_view(values)...});
}

// Same as format, with the owned string wrapped for the diagnostic interfaces that take a CowStr.
template <auto t, typename... V>
CowStr fmt(const V&... values) {
  return CowStr(format<t>(values...));
}

// A text that inserts nothing, read as it is.
template <auto t>
constexpr std::string_view text() {
  static_assert(placeholder_arity(text(t)) == 0, "a text with placeholders is filled, not read");
  return text(t);
}

// The view points into the constant tables, which last as long as the program, so the message
// cannot dangle. The arity check in text<t>() keeps a text with unfilled placeholders from being
// shown.
template <auto t>
CowStr fixed() {
  return CowStr(text<t>());
}

// Takes the widest unsigned type so that the 32-bit numbers of blocks, scopes and the like convert
// without loss.
std::string num(uint64_t n) { return std::to_string(n); }

// Starting point of a diagnostic: category and message only, with no help, note or label yet.
NuvDiagnostic make(ErrorCategory category, CowStr message) {
  return CompilerDiagnostic::new_(category, std::move(message));
}

// What the constructors call the description is stored as the diagnostic's help. The argument is
// consumed, so callers must continue with the returned value.
NuvDiagnostic describe(NuvDiagnostic d, CowStr description) {
  return std::move(d).with_help(std::move(description));
}

// A primary detail with `label` at `loc` when it is known.
NuvDiagnostic detail(NuvDiagnostic d, std::optional<Span> loc, CowStr label) {
  // An unknown location is not an error: the diagnostic goes on unchanged, and a later secondary
  // may then find no label at all.
  if (!loc) return d;
  return std::move(d).and_label(LabeledSpan::primary_at(*loc, std::move(label)));
}

// A primary detail repeating the message at `loc` when it is known.
NuvDiagnostic repeat(NuvDiagnostic d, std::optional<Span> loc) {
  if (!loc) return d;
  // The message is copied into its own string before the diagnostic is moved on the next line.
  // Taking it afterwards would read from a moved-from object.
  CowStr label(std::string(d.message()));
  return detail(std::move(d), loc, std::move(label));
}

// Marks the place with an underline that carries no text, for messages that need no further words
// at the location.
NuvDiagnostic location_only(NuvDiagnostic d, std::optional<Span> loc) {
  if (!loc) return d;
  return std::move(d).and_label(LabeledSpan::underline(*loc));
}

// Spans are treated as half-open, so neighbours do not overlap: for 2..5 and 5..8 the test 5 < 5
// fails. Equality is tested separately because two identical empty spans, such as 3..3 twice,
// would fail the strict comparisons.
bool overlap(Span a, Span b) { return a == b || (a.start < b.end && b.start < a.end); }

// Says when secondary drops its detail. Always means the detail is always added, not always
// dropped; Coincides drops it at exactly the first label's span, and Overlaps drops it when the
// two spans share any part.
enum class Unless : uint8_t { Always, Coincides, Overlaps };

// A not-primary detail at `loc` when it is known, left out when the first
// detail meets it as `unless` says.
NuvDiagnostic secondary(NuvDiagnostic d, std::optional<Span> loc, CowStr label, Unless unless) {
  if (!loc) return d;
  // With no earlier label there is nothing to compare with, so the detail is added whatever
  // `unless` says. It stays not-primary even when it ends up as the only label.
  if (!d.labels().empty()) {
    // Only the front label is compared, which is the primary one as long as the caller ran detail
    // first. Labels added after it play no part in the decision.
    const Span first = d.labels().front().span;
    if (unless == Unless::Coincides && first == *loc) return d;
    if (unless == Unless::Overlaps && overlap(first, *loc)) return d;
  }
  return std::move(d).and_label(LabeledSpan::at(*loc, std::move(label)));
}

// Two-way choice: whatever is not ForIn reads as the for..of text.
std::string_view collection_text(CollectionKind kind) {
  return (kind == CollectionKind::ForIn ? text<Text::CollectionForIn>()
                                        : text<Text::CollectionForOf>());
}

std::string_view reference_kind_text(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Local:
      return text<Text::ReferenceKindLocal>();
    case ReferenceKind::Context:
      return text<Text::ReferenceKindContext>();
    case ReferenceKind::Destructure:
      return text<Text::ReferenceKindDestructure>();
  }
  // Reached only for a value outside the three enumerators; it falls back to the local wording so
  // that the function returns a text on every path.
  return text<Text::ReferenceKindLocal>();
}

// What a row's details add.
enum class Shape : uint8_t {
  // The constructor takes no location at all, and build_row receives an empty optional that it
  // does not read.
  NoDetails,
  LocationOnly,
  // An underline without text like LocationOnly, but primary and at a span that is always given.
  MarkedSpan,
  Repeat,
  // Built exactly like Repeat. The two differ in the constructor's signature: this one takes a
  // plain Span, so its detail is always present. Detail and DetailAt differ in the same way.
  RepeatAt,
  Detail,
  DetailAt,
  // Adds the same label as Detail; the note is stored in the row's own column and set before the
  // shape is looked at.
  DetailAndNote,
};

// The constant part of one row. It is initialised by position, with the last three members
// supplied together by a VAVUV_DETAILS_ macro, so reordering or inserting members means changing
// those macros and VAVUV_DIAGNOSTIC too.
struct Row {
  ErrorCategory category;
  uint8_t value_count;
  std::string_view message;
  std::string_view help;  // empty: none
  Shape shape;
  std::string_view detail;
  std::string_view note;  // empty: none
};

// Counts arguments without using them, and gives 0 for an empty list, which a row without inserted
// values needs.
template <typename... V>
constexpr uint8_t count_values(V...) {
  return uint8_t(sizeof...(V));
}

// The four texts are checked together, because they share one list of values: a value may appear
// in the help or the detail alone and still count as inserted.
constexpr bool fills_its_values(const Row& row) {
  return row_placeholders_match(row.value_count, {row.message, row.help, row.detail, row.note});
}

// Common body of the constructors generated from rows. Message, help, note and detail are filled
// from the same `values`, so `{0}` means the same value in each of them. Help and note are skipped
// when their column is empty, and the label comes last, as the shape asks.
NuvDiagnostic build_row(const Row& row, std::optional<Span> loc,
                        std::initializer_list<std::string_view> values) {
  // A view over the initializer list's array, which lives until the caller's full expression ends.
  // It is valid throughout this function and must not be kept beyond it.
  const std::span<const std::string_view> args(values.begin(), values.size());
  NuvDiagnostic d = make(row.category, fill_text(row.message, args));
  if (!row.help.empty()) d = describe(std::move(d), fill_text(row.help, args));
  if (!row.note.empty()) d = CompilerDiagnostic::set_note(std::move(d), fill_text(row.note, args));
  switch (row.shape) {
    case Shape::NoDetails:
      return d;
    case Shape::LocationOnly:
      return location_only(std::move(d), loc);
    case Shape::MarkedSpan:
      // The optional is read without a test. That holds because VAVUV_LOC_MARKED_SPAN wraps a
      // plain Span; a row shape passing a possibly unknown location here would be undefined
      // behaviour.
      return std::move(d).and_label(LabeledSpan::primary_underline(*loc));
    case Shape::Repeat:
    case Shape::RepeatAt:
      return repeat(std::move(d), loc);
    case Shape::Detail:
    case Shape::DetailAt:
    case Shape::DetailAndNote:
      return detail(std::move(d), loc, fill_text(row.detail, args));
  }
  // Reached only if the shape is none of the enumerators; the diagnostic is then returned without
  // a label.
  return d;
}

}  // namespace

// The run-time lookup offered to other code, for a text chosen by a variable, such as the verbose
// choice in err_set_state_in_effect.
std::string_view long_text(LongText which) { return kLongTexts[size_t(which)]; }

// The debug forms return owned strings, so they can be inserted into a message within the same
// expression; with 3 this one gives "BlockId(3)".
std::string debug_block_id(uint32_t n) { return format<Text::DebugBlockId>(num(n)); }
std::string debug_scope_id(uint32_t n) { return format<Text::DebugScopeId>(num(n)); }
std::string debug_evaluation_order(uint32_t n) {
  return format<Text::DebugEvaluationOrder>(num(n));
}
std::string debug_discriminant(uint32_t n) { return format<Text::DebugDiscriminant>(num(n)); }

// The rows' columns as constant data, so that the build checks each row.
#define LONG(name) kLongTexts[size_t(LongText::name)]
// An empty view is what build_row reads as no help, so the diagnostic gets no help at all instead
// of an empty one.
#define NO_HELP std::string_view()
#define HELP(text) std::string_view(text)
// Each VAVUV_DETAILS_ macro yields the last three members of Row: shape, detail text and note. A
// row's details column is pasted onto this prefix, onto VAVUV_LOC_ below, and onto VAVUV_PARAMS_
// and VAVUV_SEPARATOR_ in the header, so a new shape needs a macro in all four families.
#define VAVUV_DETAILS_NO_DETAILS \
  Shape::NoDetails, {}, {}
#define VAVUV_DETAILS_LOCATION_ONLY \
  Shape::LocationOnly, {}, {}
#define VAVUV_DETAILS_MARKED_SPAN \
  Shape::MarkedSpan, {}, {}
#define VAVUV_DETAILS_REPEAT \
  Shape::Repeat, {}, {}
#define VAVUV_DETAILS_REPEAT_AT \
  Shape::RepeatAt, {}, {}
#define VAVUV_DETAILS_DETAIL(text) \
  Shape::Detail, text, {}
#define VAVUV_DETAILS_DETAIL_AT(text) \
  Shape::DetailAt, text, {}
#define VAVUV_DETAILS_DETAIL_AND_NOTE(text, note) Shape::DetailAndNote, text, note
// These turn the constructor's location parameter into the optional that build_row takes. The
// names `loc` and `span` must match those declared by the VAVUV_PARAMS_ macros, and a shape
// without a parameter passes nullopt.
#define VAVUV_LOC_NO_DETAILS std::nullopt
#define VAVUV_LOC_LOCATION_ONLY loc
#define VAVUV_LOC_MARKED_SPAN std::optional<Span>(span)
#define VAVUV_LOC_REPEAT loc
#define VAVUV_LOC_REPEAT_AT std::optional<Span>(span)
#define VAVUV_LOC_DETAIL(text) loc
#define VAVUV_LOC_DETAIL_AT(text) std::optional<Span>(span)
#define VAVUV_LOC_DETAIL_AND_NOTE(text, note) loc
// These turn a typed parameter into something viewable as text, in the order of the row's values.
// Some produce temporary strings; they survive because the generated constructor uses them inside
// its single return expression.
#define VAVUV_VALUE_ARG_TEXT(x) x
#define VAVUV_VALUE_ARG_NUM(x) num(x)
#define VAVUV_VALUE_ARG_BLOCK(x) debug_block_id(x)
#define VAVUV_VALUE_ARG_SCOPE(x) debug_scope_id(x)
#define VAVUV_VALUE_ARG_EVALUATION_ORDER(x) debug_evaluation_order(x)
#define VAVUV_VALUE_ARG_DISCRIMINANT(x) debug_discriminant(x)
#define VAVUV_VALUE_ARG_CATEGORY(x) error_category_name(x)
#define VAVUV_VALUE_ARG_REFERENCE_KIND(x) reference_kind_text(x)
#define VAVUV_VALUE_ARG_COLLECTION(x) collection_text(x)
#define VAVUV_VALUES(values) NUV_ROW_EACH_OF(VAVUV_VALUE_ARG_, values)
// Each value becomes a plain 0 that serves only to be counted. The row constant stands outside the
// constructor, where the parameter names do not exist, so a value's name must not appear in the
// expansion. TEXT(a) and NUM(b) become count_values(0, 0), which is 2.
#define VAVUV_VALUE_COUNT_TEXT(x) 0
#define VAVUV_VALUE_COUNT_NUM(x) 0
#define VAVUV_VALUE_COUNT_BLOCK(x) 0
#define VAVUV_VALUE_COUNT_SCOPE(x) 0
#define VAVUV_VALUE_COUNT_EVALUATION_ORDER(x) 0
#define VAVUV_VALUE_COUNT_DISCRIMINANT(x) 0
#define VAVUV_VALUE_COUNT_CATEGORY(x) 0
#define VAVUV_VALUE_COUNT_REFERENCE_KIND(x) 0
#define VAVUV_VALUE_COUNT_COLLECTION(x) 0
#define VAVUV_COUNT(values) count_values(NUV_ROW_EACH_OF(VAVUV_VALUE_COUNT_, values))
// A row's constant data (internal, as every namespace-scope constant), the
// check of its placeholders, and its constructor.
#define VAVUV_DIAGNOSTIC(name, category, values, message, help, details)              \
  constexpr Row k_##name{ErrorCategory::category, VAVUV_COUNT(values), message, help, \
                         VAVUV_DETAILS_##details};                                    \
  static_assert(fills_its_values(k_##name), "the placeholders of " #name              \
                                            " must be its values, `{0}` first, each " \
                                            "inserted somewhere");                    \
  NuvDiagnostic name VAVUV_SIGNATURE(details, values) {                               \
    return build_row(k_##name, VAVUV_LOC_##details, {VAVUV_VALUES(values)});          \
  }
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.def"
#undef VAVUV_DIAGNOSTIC
#undef HELP
#undef LONG

// --- Lowering

NuvDiagnostic todo_lower_duplicate_fbt_tags(std::string_view tag, std::string_view sub_tag,
                                            std::span<const Span> sub_tag_locations) {
  // Has no primary detail. Each location gets its own label with the same words, formatted anew
  // because the label takes ownership of its text; an empty list gives a diagnostic without
  // labels.
  NuvDiagnostic d = describe(make(ErrorCategory::Todo, fixed<Text::DuplicateFbtTags>()),
                             fmt<Text::DuplicateFbtTagsDescription>(tag, sub_tag));
  for (Span location : sub_tag_locations) {
    d = std::move(d).and_label(
        LabeledSpan::at(location, fmt<Text::DuplicateFbtTagsDetail>(tag, sub_tag)));
  }
  return d;
}

NuvDiagnostic todo_lower_try_finally_without_catch(std::optional<Span> try_statement,
                                                   std::optional<Span> finally_block) {
  NuvDiagnostic d = describe(make(ErrorCategory::Todo, fixed<Text::TryFinallyWithoutCatch>()),
                             CowStr(long_text(LongText::Finally)));
  // The try detail goes first so that the finally block is compared with it and left out when both
  // have the same span. If the try location is unknown, the finally label stands alone.
  d = detail(std::move(d), try_statement, fixed<Text::TryFinallyWithoutCatchTry>());
  return secondary(std::move(d), finally_block, fixed<Text::TryFinallyWithoutCatchFinally>(),
                   Unless::Coincides);
}

NuvDiagnostic err_lower_const_reassignment(std::string_view name, Span span,
                                           std::optional<Span> declaration) {
  NuvDiagnostic d = describe(make(ErrorCategory::Syntax, fixed<Text::ConstReassignment>()),
                             fmt<Text::ConstReassignmentDescription>(name));
  // The span is a plain Span and converts to a filled optional, so this primary detail is always
  // present. The declaration is then added whenever it is known, even at the same span.
  d = detail(std::move(d), span, fmt<Text::ConstReassignmentDetail>(name));
  return secondary(std::move(d), declaration, fmt<Text::ConstReassignmentDeclared>(name),
                   Unless::Always);
}

// --- Program entry, environment and HIR checks

NuvDiagnostic err_multiple_dynamic_gating_directives(std::span<const GatingDirective> directives) {
  std::string joined;
  for (size_t i = 0; i < directives.size(); ++i) {
    // The separator goes before each directive but the first, so a single directive is listed
    // without one.
    if (i) joined.append(text<Text::MultipleDynamicGatingSeparator>());
    joined.append(directives[i].text);
  }
  NuvDiagnostic d = describe(make(ErrorCategory::Gating, fixed<Text::MultipleDynamicGating>()),
                             fmt<Text::MultipleDynamicGatingDescription>(joined));
  // The order of the input decides the roles: the first directive gets the primary label, and the
  // later ones get the additional wording as not-primary labels.
  for (size_t i = 0; i < directives.size(); ++i) {
    d = std::move(d).and_label(
        i == 0
            ? LabeledSpan::primary_at(directives[i].span, fixed<Text::MultipleDynamicGatingFirst>())
            : LabeledSpan::at(directives[i].span, fixed<Text::MultipleDynamicGatingAdditional>()));
  }
  return d;
}

NuvDiagnostic err_rule_suppression(bool flow, std::string_view comment, Span span) {
  NuvDiagnostic d = describe(make(ErrorCategory::Suppression, fixed<Text::RuleSuppression>()),
                             fixed<Text::RuleSuppressionHelp>());
  // The note is filled in two steps: the comment goes into the "found" phrase, and that phrase
  // then becomes the second value of the note, after the words for the kind of suppression.
  const std::string found = format<Text::RuleSuppressionFound>(comment);
  d = CompilerDiagnostic::set_note(
      std::move(d),
      fmt<Text::RuleSuppressionNote>(
          (flow ? text<Text::RuleSuppressionFlow>() : text<Text::RuleSuppressionEslint>()), found));
  return detail(std::move(d), span, fixed<Text::RuleSuppressionDetail>());
}

NuvDiagnostic err_invalid_module_type_config_for(std::string_view module, bool expected_hook,
                                                 std::optional<Span> loc) {
  // The expectation is a ready phrase inserted into the description, so a single description text
  // serves both the hook and the not-a-hook case.
  const std::string_view expectation =
      (expected_hook ? text<Text::InvalidModuleTypeConfigToBeHook>()
                     : text<Text::InvalidModuleTypeConfigNotToBeHook>());
  NuvDiagnostic d =
      describe(make(ErrorCategory::Config, CowStr(long_text(LongText::InvalidModuleTypeConfig))),
               fmt<Text::InvalidModuleTypeConfigForDescription>(module, expectation));
  return detail(std::move(d), loc, fmt<Text::InvalidModuleTypeConfigForDetail>(module));
}

// --- SSA and HIR optimisations

NuvDiagnostic err_memo_callback_expected(std::string_view hook, bool is_use_callback,
                                         std::optional<Span> loc) {
  // The hook's name goes into the message as written, while the description and the detail are
  // picked by the flag alone. The caller has to keep the two arguments consistent.
  NuvDiagnostic d =
      describe(make(ErrorCategory::UseMemo, fmt<Text::MemoCallbackExpected>(hook)),
               (is_use_callback ? fixed<Text::MemoCallbackExpectedCallbackDescription>()
                                : fixed<Text::MemoCallbackExpectedMemoDescription>()));
  return detail(std::move(d), loc,
                (is_use_callback ? fixed<Text::MemoCallbackExpectedCallbackDetail>()
                                 : fixed<Text::MemoCallbackExpectedMemoDetail>()));
}

// --- Mutation, aliasing and reactive-scope inference

NuvDiagnostic err_value_cannot_be_modified(CowStr description, std::string_view value_name,
                                           std::optional<Span> mutation,
                                           std::optional<Span> origin) {
  // The description is the caller's and is moved in unchanged; `value_name` appears only in the
  // two labels. The origin is dropped when it is exactly the place of the mutation.
  NuvDiagnostic d =
      describe(make(ErrorCategory::Immutability, fixed<Text::ValueCannotBeModified>()),
               std::move(description));
  d = detail(std::move(d), mutation, fmt<Text::ValueCannotBeModifiedDetail>(value_name));
  return secondary(std::move(d), origin, fmt<Text::ValueCannotBeModifiedOrigin>(value_name),
                   Unless::Coincides);
}

NuvDiagnostic err_impure_function_call(std::optional<std::string_view> function_name,
                                       std::optional<Span> loc) {
  // Without a name the prefix is empty and the placeholder is filled with nothing, so one
  // description text covers both named and unnamed functions.
  const std::string prefix =
      function_name ? format<Text::ImpureFunctionCallName>(*function_name) : std::string();
  NuvDiagnostic d = describe(make(ErrorCategory::Purity, fixed<Text::ImpureFunctionCall>()),
                             fmt<Text::ImpureFunctionCallDescription>(prefix));
  return detail(std::move(d), loc, fixed<Text::ImpureFunctionCallDetail>());
}

NuvDiagnostic err_read_during_own_initialization(std::optional<std::string_view> name,
                                                 std::optional<Span> read,
                                                 std::optional<Span> initialization) {
  const std::string_view subject = name ? *name : text<Text::ReadDuringOwnInitializationUnnamed>();
  const std::string_view in_detail =
      name ? *name : text<Text::ReadDuringOwnInitializationUnnamedDetail>();
  NuvDiagnostic d =
      describe(make(ErrorCategory::Immutability, fixed<Text::ReadDuringOwnInitialization>()),
               CowStr(format<LongText::OwnInit>(subject)));
  d = detail(std::move(d), read, fmt<Text::ReadDuringOwnInitializationRead>(in_detail));
  return secondary(std::move(d), initialization,
                   fmt<Text::ReadDuringOwnInitializationInit>(in_detail), Unless::Always);
}

NuvDiagnostic invariant_unexpected_unknown_effect(std::optional<Span> location) {
  // The location becomes part of the message itself, in debug form, and no label is attached. An
  // unknown location is therefore still visible in the text as None.
  const std::string shown = location ? format<Text::DebugSome>(debug_text(*location))
                                     : std::string(text<Text::DebugNone>());
  return make(ErrorCategory::Invariant, fmt<Text::UnexpectedUnknownEffect>(shown));
}

// --- Validation passes

NuvDiagnostic err_ref_update_during_render(std::optional<Span> update,
                                           std::optional<Span> ref_value) {
  std::optional<Span> at = update;
  // `ref.current = x` starts where the ref does: point at the part after it.
  if (update && ref_value && update->start == ref_value->start && ref_value->end < update->end) {
    // For `ref.current = x` at 10..25 with the ref at 10..13, the primary detail moves to 13..25.
    // This also keeps the second label: 10..13 and 13..25 do not overlap, whereas the untrimmed
    // span would overlap the ref and secondary would drop it.
    at = Span(ref_value->end, update->end);
  }
  NuvDiagnostic d = err_ref_access_during_render(fixed<Text::RefUpdateDuringRenderDetail>(), at);
  return secondary(std::move(d), ref_value, fixed<Text::RefUpdateDuringRenderRef>(),
                   Unless::Overlaps);
}

NuvDiagnostic err_function_accesses_ref(std::optional<Span> function, std::optional<Span> access) {
  NuvDiagnostic d =
      err_ref_access_during_render(fixed<Text::FunctionAccessesRefDetail>(), function);
  // Only an identical span drops the access label. An access lying inside the function is still
  // shown, which the Overlaps rule would prevent.
  return secondary(std::move(d), access, fixed<Text::FunctionAccessesRefAccess>(),
                   Unless::Coincides);
}

NuvDiagnostic err_hooks_dynamic(std::optional<Span> call, std::optional<Span> origin) {
  NuvDiagnostic d = describe(make(ErrorCategory::Hooks, fixed<Text::HooksDynamic>()),
                             fixed<Text::HooksDynamicDescription>());
  // The call is the primary place; the origin is added only when it lies at a different span, so
  // one expression is not labelled twice.
  d = detail(std::move(d), call, fixed<Text::HooksDynamicDetail>());
  return secondary(std::move(d), origin, fixed<Text::HooksDynamicOrigin>(), Unless::Coincides);
}

NuvDiagnostic err_hooks_in_nested_function(CowStr description, std::optional<Span> call,
                                           std::optional<Span> function) {
  NuvDiagnostic d = describe(make(ErrorCategory::Hooks, fixed<Text::HooksInNestedFunction>()),
                             std::move(description));
  d = detail(std::move(d), call, fixed<Text::HooksInNestedFunctionDetail>());
  return secondary(std::move(d), function, fixed<Text::HooksInNestedFunctionFunction>(),
                   Unless::Coincides);
}

NuvDiagnostic err_named_hook_in_nested_function(std::optional<std::string_view> hook,
                                                std::optional<Span> call,
                                                std::optional<Span> function) {
  // A missing name means a custom hook, which gets a generic word in the description. The
  // diagnostic itself is left to err_hooks_in_nested_function, so both entries share their message
  // and labels.
  const std::string_view name = hook ? *hook : text<Text::HookKindCustomName>();
  return err_hooks_in_nested_function(fmt<Text::HooksInNestedFunctionDescription>(name), call,
                                      function);
}

NuvDiagnostic err_use_memo_reassigns_outer(std::optional<Span> reassignment,
                                           std::optional<Span> variable) {
  // The message, description and first detail are handed over in one call instead of through make,
  // describe and detail. The variable's label still has to come after it, since it is compared
  // with the first label.
  NuvDiagnostic d = CompilerDiagnostic::new_with_detail(
      ErrorCategory::UseMemo, text<Text::UseMemoReassignsOuter>(),
      text<Text::UseMemoReassignsOuterDescription>(), reassignment,
      text<Text::UseMemoReassignsOuterDetail>());
  return secondary(std::move(d), variable, fixed<Text::UseMemoReassignsOuterVariable>(),
                   Unless::Coincides);
}

NuvDiagnostic err_set_state_in_effect(bool verbose, std::optional<Span> set_state_call,
                                      std::optional<Span> effect) {
  // Only the description depends on `verbose`; the message and the labels are the same in both
  // forms.
  NuvDiagnostic d = CompilerDiagnostic::new_with_detail(
      ErrorCategory::EffectSetState, text<Text::SetStateInEffect>(),
      long_text(verbose ? LongText::SetStateLong : LongText::SetStateShort), set_state_call,
      text<Text::SetStateInEffectDetail>());
  return secondary(std::move(d), effect, fixed<Text::SetStateInEffectEffect>(), Unless::Coincides);
}

NuvDiagnostic err_derived_state_in_effect(CowStr description, std::optional<Span> state_update,
                                          std::span<const Span> contributing) {
  NuvDiagnostic d =
      describe(make(ErrorCategory::EffectDerivationsOfState, fixed<Text::DerivedStateInEffect>()),
               std::move(description));
  d = detail(std::move(d), state_update, fixed<Text::DerivedStateInEffectDetail>());
  // Only the first contributing span carries words, in the singular or plural form; the rest are
  // bare underlines. With three spans, the first gets the plural text and the other two no text.
  // None of them is compared with the state update's span.
  for (size_t i = 0; i < contributing.size(); ++i) {
    if (i == 0) {
      d = std::move(d).and_label(LabeledSpan::at(
          contributing[0], contributing.size() == 1 ? fixed<Text::DerivedStateInEffectOne>()
                                                    : fixed<Text::DerivedStateInEffectMany>()));
    } else {
      d = std::move(d).and_label(LabeledSpan::underline(contributing[i]));
    }
  }
  return d;
}

NuvDiagnostic err_mutable_function_frozen(std::string_view name, std::optional<Span> modification,
                                          std::optional<Span> function) {
  NuvDiagnostic d =
      describe(make(ErrorCategory::Immutability, fixed<Text::MutableFunctionFrozen>()),
               CowStr(format<LongText::FrozenFn>(name)));
  d = detail(std::move(d), modification, fmt<Text::MutableFunctionFrozenDetail>(name));
  if (!function) return d;
  CowStr label = fmt<Text::MutableFunctionFrozenFunction>(name);
  // Unlike in secondary, the function's label becomes primary when the modification's location is
  // unknown, so the diagnostic still has a main place to point at.
  if (d.labels().empty())
    return std::move(d).and_label(LabeledSpan::primary_at(*function, std::move(label)));
  const Span first = d.labels().front().span;
  // The function is left out when it encloses the first label: a modification at 20..25 within a
  // function at 10..40 is shown alone. Equal spans count as enclosed, while a partial overlap
  // still adds the label.
  if (first.start >= function->start && first.end <= function->end) return d;
  return std::move(d).and_label(LabeledSpan::at(*function, std::move(label)));
}

NuvDiagnostic err_reassign_after_render(std::string_view name, std::optional<Span> reassignment,
                                        std::optional<Span> declaration) {
  NuvDiagnostic d = describe(make(ErrorCategory::Immutability, fixed<Text::ReassignAfterRender>()),
                             fmt<Text::ReassignAfterRenderDescription>(name));
  d = detail(std::move(d), reassignment, fmt<Text::ReassignAfterRenderDetail>(name));
  // The words for the declaration are shared with err_reassign_in_async_function, so changing that
  // text affects both diagnostics.
  return secondary(std::move(d), declaration, fmt<Text::ReassignDeclaredHere>(name),
                   Unless::Coincides);
}

NuvDiagnostic err_reassign_in_async_function(std::string_view name,
                                             std::optional<Span> reassignment,
                                             std::optional<Span> declaration) {
  // The description here inserts nothing; the variable is named only in the labels.
  NuvDiagnostic d =
      describe(make(ErrorCategory::Immutability, fixed<Text::ReassignInAsyncFunction>()),
               fixed<Text::ReassignInAsyncFunctionDescription>());
  d = detail(std::move(d), reassignment, fmt<Text::ReassignInAsyncFunctionDetail>(name));
  return secondary(std::move(d), declaration, fmt<Text::ReassignDeclaredHere>(name),
                   Unless::Coincides);
}

NuvDiagnostic err_memoization_not_preserved(std::optional<Span> loc,
                                            std::optional<Span> callback_start) {
  NuvDiagnostic d =
      describe(make(ErrorCategory::PreserveManualMemo, fixed<Text::MemoizationNotPreserved>()),
               CowStr(long_text(LongText::MemoNotPreserved)));
  d = detail(std::move(d), loc, fixed<Text::MemoizationNotPreservedDetail>());
  // Any overlap drops the callback's label, so a start lying inside the reported location adds
  // nothing.
  return secondary(std::move(d), callback_start, fixed<Text::MemoizationNotPreservedCallback>(),
                   Unless::Overlaps);
}

NuvDiagnostic err_memo_dependencies_mismatch(CowStr description,
                                             std::optional<Span> dependency_list,
                                             std::optional<Span> inferred_dependency,
                                             std::optional<Span> fallback) {
  NuvDiagnostic d =
      describe(make(ErrorCategory::PreserveManualMemo, fixed<Text::MemoizationNotPreserved>()),
               std::move(description));
  // The primary place is chosen in the order dependency list, inferred dependency, fallback. The
  // last two share one wording, which differs from that for the list.
  if (dependency_list) {
    d = detail(std::move(d), dependency_list, fixed<Text::MemoDependenciesMismatchList>());
  } else {
    d = detail(std::move(d), inferred_dependency ? inferred_dependency : fallback,
               fixed<Text::MemoDependenciesMismatchFallback>());
  }
  // When the inferred dependency already served as the primary place, both spans are equal and
  // this label is dropped. With a dependency list present it is added, unless it lies at exactly
  // the list's span.
  return secondary(std::move(d), inferred_dependency,
                   fixed<Text::MemoDependenciesMismatchInferred>(), Unless::Coincides);
}

NuvDiagnostic err_component_created_in_render(std::optional<Span> use,
                                              std::optional<Span> creation) {
  NuvDiagnostic d =
      describe(make(ErrorCategory::StaticComponents, fixed<Text::ComponentCreatedInRender>()),
               CowStr(long_text(LongText::StaticComponents)));
  d = detail(std::move(d), use, fixed<Text::ComponentCreatedInRenderDetail>());
  // The creation is shown whenever its location is known, even where it coincides with the use.
  return secondary(std::move(d), creation, fixed<Text::ComponentCreatedInRenderCreation>(),
                   Unless::Always);
}

NuvDiagnostic err_dependency_report(ErrorCategory category, bool missing, bool extra,
                                    std::optional<Span> missing_list,
                                    std::span<const DependencyLabel> labels) {
  // Every category other than MemoDependencies gets the wording for effects.
  const bool memo = category == ErrorCategory::MemoDependencies;
  // With both flags set, the word is the missing one, a slash and the extra one; with a single
  // flag it is that flag's word alone.
  std::string word(
      (missing ? text<Text::DependencyWordMissing>() : text<Text::DependencyWordExtra>()));
  if (missing && extra) word += "/" + std::string(text<Text::DependencyWordExtra>());
  NuvDiagnostic d = make(category, memo ? fmt<Text::DependencyReportMemo>(word)
                                        : fmt<Text::DependencyReportEffect>(word));
  std::string help;
  if (missing)
    help = (memo ? text<Text::DependencyMemoMissing>() : text<Text::DependencyEffectMissing>());
  if (extra) {
    // The period and space are added only between two parts, so a report with extra dependencies
    // alone starts directly with its own sentence.
    if (!help.empty()) help += ". ";
    help += (memo ? text<Text::DependencyMemoExtra>() : text<Text::DependencyEffectExtra>());
  }
  d = describe(std::move(d), CowStr(std::move(help)));
  // The only primary label, and it has to come before the loop for the list to stand first.
  // Without a list, the report carries just the not-primary labels below.
  if (missing_list) d = detail(std::move(d), missing_list, fixed<Text::DependencyListMissing>());
  for (const DependencyLabel& label : labels) {
    CowStr message;
    switch (label.kind) {
      case DependencyLabelKind::Missing:
        // The text takes two values, the second being the hint about stable values. An empty hint
        // satisfies the arity check and inserts nothing.
        message = fmt<Text::DependencyMissing>(label.dependency, "");
        break;
      case DependencyLabelKind::MissingStable:
        message =
            fmt<Text::DependencyMissing>(label.dependency, text<Text::DependencyStableHint>());
        break;
      case DependencyLabelKind::UnnecessaryGlobal:
        message = fmt<Text::DependencyUnnecessaryGlobal>(label.dependency);
        break;
      case DependencyLabelKind::Unnecessary:
        message = fmt<Text::DependencyUnnecessary>(label.dependency);
        break;
      case DependencyLabelKind::EffectEvent:
        message = fmt<Text::DependencyEffectEvent>(label.dependency);
        break;
      case DependencyLabelKind::OverlyPrecise:
        // The only kind that reads `instead`; in the other kinds that field has no effect.
        message = fmt<Text::DependencyOverlyPrecise>(label.dependency, label.instead);
        break;
    }
    d = std::move(d).and_label(LabeledSpan::at(label.span, std::move(message)));
  }
  return d;
}

std::string memo_dependencies_mismatch_description(const std::optional<std::string>& inferred,
                                                   std::string_view written,
                                                   MemoDependencyComparison comparison) {
  std::string out(text<Text::MemoDependenciesMismatchDescription>());
  // Without a printable inferred dependency the lead stands alone, and `written` and `comparison`
  // are ignored.
  if (!inferred) return out;
  // Set before the switch so that NotInSource needs no assignment of its own and the reason is
  // never empty-handed for an unlisted value.
  std::string_view reason = text<Text::MemoDependencyNotInSource>();
  switch (comparison) {
    case MemoDependencyComparison::NotInSource:
      break;
    case MemoDependencyComparison::Different:
      reason = text<Text::MemoDependencyDifferent>();
      break;
    case MemoDependencyComparison::LessSpecific:
      reason = text<Text::MemoDependencyLessSpecific>();
      break;
    case MemoDependencyComparison::RefAccess:
      reason = text<Text::MemoDependencyRefAccess>();
      break;
  }
  return out + format<Text::MemoDependenciesMismatchExplanation>(*inferred, written, reason);
}

std::string derived_state_description(std::span<const std::string_view> names) {
  std::string subject;
  if (names.empty()) {
    subject = text<Text::DerivedStateNoNames>();
  } else {
    // The choice is known only at run time, so this uses the plain lookup, which does not check
    // for placeholders; both texts must stay free of them.
    subject = text(names.size() == 1 ? Text::DerivedStateValue : Text::DerivedStateValues);
    subject += " `";
    for (size_t i = 0; i < names.size(); ++i) {
      // Closes one quoted name and opens the next. With names a and b, the subject is the plural
      // word followed by `a`, `b`, each in its own backquotes.
      if (i > 0) subject += "`, `";
      subject += names[i];
    }
    subject += "`";
  }
  return format<Text::DerivedStateInEffectDescription>(subject);
}

std::string derived_computation_description(std::span<const std::string_view> props,
                                            std::span<const std::string_view> state,
                                            std::string_view trees) {
  // Joins names with a comma and a space, without quotes; a single name comes out unchanged.
  const auto joined = [](std::span<const std::string_view> names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      out += names[i];
    }
    return out;
  };
  std::string sources;
  if (!props.empty()) sources = format<Text::DerivedComputationProps>(joined(props));
  if (!state.empty()) {
    // The line break is added only when a props line precedes. Props a and b with state c give one
    // line listing "a, b" and a second listing "c"; with both lists empty, the sources are
    // inserted as an empty text.
    if (!sources.empty()) sources += "\n";
    sources += format<Text::DerivedComputationState>(joined(state));
  }
  return format<Text::DerivedComputationDescription>(sources, trees);
}

// Only 1 and 2 are tested; 3 and any other number read as both props and state.
std::string_view derived_origin_kind(uint8_t origin) {
  if (origin == 1) return text<Text::DerivedComputationProp>();
  if (origin == 2) return text<Text::DerivedComputationStateKind>();
  return text<Text::DerivedComputationPropAndState>();
}

// --- Reactive functions and code generation

}  // namespace nuv::vavuv
