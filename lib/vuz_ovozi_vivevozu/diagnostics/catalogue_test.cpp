/*
 * Tests the catalogue's diagnostic constructors by calling them with known spans and values and
 * comparing the category, message, help, note and labels that come back. Constructors that choose
 * between texts or labels are listed by hand as cases, which one helper compares after the list is
 * built. The table rows are tested by including catalogue.def with its macros redefined, so that a
 * row expands both into its expected texts and into two calls of its constructor. The remaining
 * tests pin down value formatting, replaced notes, the long help text and inserted text that looks
 * like a placeholder.
 */
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_diagnostics/placeholder/placeholder.h"

namespace nuv::vavuv {
namespace {

// What one label of a diagnostic must look like. The labels of a case are compared by position, so
// their order in the list matters.
struct Label {
  // std::nullopt demands a label that has no text at all, which differs from a label with an empty
  // text.
  std::optional<std::string> text;
  Span span;
  bool primary;
};

// A message detail, a location-only detail, a not-primary detail with text.
Label md(std::string text, Span span) { return {std::move(text), span, true}; }
// Not primary, unlike the labels of MarkedSpan rows further down, which have no text either but
// are primary.
Label lo(Span span) { return {std::nullopt, span, false}; }
Label np(std::string text, Span span) { return {std::move(text), span, false}; }

// One constructed diagnostic together with everything expected of it. The diagnostic is built when
// the case is added and compared later by check.
struct Case {
  std::string name;
  NuvDiagnostic diagnostic;
  // A view, so the characters must outlive the case. The cases in this file pass string literals,
  // which do.
  std::string_view category;
  std::string message;
  // None: the category's help.
  std::optional<std::string> help;
  std::vector<Label> labels;
};

// Compares one case. The ASSERT lines leave only this function, so after a mismatch the caller
// still goes on to the next case, and the trace tells which case failed.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const NuvDiagnostic& d = c.diagnostic;
  EXPECT_EQ(d.inner().code.scope->as_str(), "vavuv-compiler");
  EXPECT_EQ(d.inner().code.number->as_str(), c.category);
  EXPECT_EQ(d.message(), c.message);
  // An expected help of std::nullopt switches the comparison off; it does not demand that the help
  // is missing.
  if (c.help) {
    EXPECT_EQ(d.help(), *c.help);
  }
  // Must stop here on a mismatch, because the loop indexes both lists with the same counter.
  ASSERT_EQ(d.labels().size(), c.labels.size());
  for (size_t i = 0; i < c.labels.size(); ++i) {
    SCOPED_TRACE("label " + std::to_string(i));
    const LabeledSpan& got = d.labels()[i];
    EXPECT_EQ(got.span, c.labels[i].span);
    EXPECT_EQ(got.primary, c.labels[i].primary);
    // Both sides must agree on having a text before either is dereferenced below.
    ASSERT_EQ(got.label.has_value(), c.labels[i].text.has_value());
    if (got.label) {
      EXPECT_EQ(got.label->as_str(), *c.labels[i].text);
    }
  }
}

// Three spans that neither touch nor overlap. Several constructors drop or move a label when spans
// coincide or overlap, so cases about that build their own spans or pass A twice.
const Span A(1, 4);
const Span B(10, 20);
const Span C(30, 31);

// The expansion of a row: values fill their numbered placeholders in the
// message, help and detail, each as often as it appears and in the row's
// order; numbers print plain or in their debug form; a text without values
// stays a view of the table.
TEST(CatalogueTest, RowsFillTheirValues) {
  // Two different numbers, so swapped values would show: 3 and 1 each appear twice in the help, in
  // the order 3, 1, 1, 3.
  const NuvDiagnostic order = invariant_predecessor_not_successor(3, 1);
  EXPECT_EQ(order.help(),
            "Block bb3 has bb1 as a predecessor, but bb1's successors do not include bb3");
  EXPECT_EQ(order.inner().code.number->as_str(), "Invariant");
  EXPECT_TRUE(order.labels().empty());

  EXPECT_EQ(invariant_no_visited_predecessor(7).message(),
            "At least one predecessor must have been visited for block BlockId(7)");
  EXPECT_EQ(invariant_optional_unexpected_terminal(12).message(),
            "Unexpected terminal kind in optional: Discriminant(12)");
  EXPECT_EQ(invariant_instruction_after_scope_completed(4, 2).help(),
            "Instruction [EvaluationOrder(4)] is part of scope @ScopeId(2), but that scope has "
            "already completed");
  // The last value is the largest 32-bit unsigned number, so printing it through a signed type
  // would show as a wrong text.
  EXPECT_EQ(invariant_invalid_scope_mutable_range(1, 2, 30, 4294967295u).message(),
            "Invalid mutable range for scope: Scope @1 has range [2:30] but the valid range is "
            "[1:4294967295]");

  // A text value fills the message, the help and the detail alike.
  const NuvDiagnostic reserved = err_reserved_identifier("enum", A);
  EXPECT_EQ(reserved.help(),
            "`enum` is a reserved word in JavaScript and cannot be used as an identifier name");
  ASSERT_EQ(reserved.labels().size(), 1u);
  EXPECT_EQ(reserved.labels()[0].label->as_str(), "`enum` is reserved");
  // Two values in the order of the parameters; a shared text as the message.
  const NuvDiagnostic kinds = invariant_destructure_kind_mismatch_c("Let", "x", A);
  EXPECT_EQ(kinds.message(), "Expected consistent kind for destructuring");
  EXPECT_EQ(kinds.help(), "other places were `Let` but 'x' is const");

  // Values of every kind, in the row's order; the detail uses the third.
  const NuvDiagnostic references = invariant_inconsistent_context_references(
      "x", ReferenceKind::Context, ReferenceKind::Local, A);
  EXPECT_EQ(references.help(),
            "Identifier x is referenced as a context variable, but was previously referenced as a "
            "local variable");
  ASSERT_EQ(references.labels().size(), 1u);
  EXPECT_EQ(references.labels()[0].label->as_str(), "this is local");
  // The collection kind prints as the source-like form `for..in`, while the number beside it
  // prints in its debug form.
  EXPECT_EQ(invariant_expected_store_local_or_destructure(CollectionKind::ForIn, 5).message(),
            "Expected a StoreLocal or Destructure in for..in collection, found Discriminant(5)");
  EXPECT_EQ(invariant_unexpected_error_category(ErrorCategory::EffectSetState).message(),
            "Unexpected error category: EffectSetState");

  // "?\?" in a row is two question marks.
  EXPECT_EQ(todo_lower_logical_assignment(A).message(),
            "Logical assignment operators (||=, &&=, ?"
            "?=) are not yet supported");

  // Fixed texts are borrowed; filled ones are owned.
  EXPECT_FALSE(invariant_codegen_jsx_tag(A).inner().message.is_owned());
  EXPECT_TRUE(invariant_block_already_emitted(3).inner().message.is_owned());
  EXPECT_EQ(invariant_block_already_emitted(3).message(), "Block bb3 was already emitted");
}

// Gathers the cases first and compares them at the end. Cases next to each other often call the
// same constructor with one argument changed, to show which input picks which text or label.
TEST(CatalogueTest, HandWrittenConstructorsPickAndPlaceTheirDetails) {
  std::vector<Case> cases;
  // Takes its arguments by value and moves them into the case, so a literal, a temporary list or a
  // fresh diagnostic can be passed directly.
  auto add = [&](std::string name, NuvDiagnostic d, std::string_view category, std::string message,
                 std::optional<std::string> help, std::vector<Label> labels) {
    cases.push_back({std::move(name), std::move(d), category, std::move(message), std::move(help),
                     std::move(labels)});
  };

  // Constructors that pick a text, or place more than one detail.
  add("fbt tags", todo_lower_duplicate_fbt_tags("fbt", "param", std::vector<Span>{A, B}), "Todo",
      "Support duplicate fbt tags", "Support `<fbt>` tags with multiple `<fbt:param>` values",
      {np("Multiple `<fbt:param>` tags found", A), np("Multiple `<fbt:param>` tags found", B)});
  // The known declaration span adds a second label that is not primary. The next case passes
  // std::nullopt instead and keeps just the first label.
  add("const reassignment with declaration", err_lower_const_reassignment("x", A, B), "Syntax",
      "Cannot reassign a `const` variable", "`x` is declared as const",
      {md("Cannot reassign `x`", A), np("`x` is declared here", B)});
  add("const reassignment without declaration", err_lower_const_reassignment("x", A, std::nullopt),
      "Syntax", "Cannot reassign a `const` variable", "`x` is declared as const",
      {md("Cannot reassign `x`", A)});
  // Both spans are A, so the `finally` label is left out and one location is not marked twice.
  add("try/finally, coinciding", todo_lower_try_finally_without_catch(A, A), "Todo",
      "`try`/`finally` without `catch` is not supported by Vavuv Compiler", std::nullopt,
      {md("Unsupported `try` starts here", A)});
  // With no `try` span the `finally` label is the sole one, and it stays not primary: this
  // diagnostic has no primary label.
  add("try/finally, only finally known", todo_lower_try_finally_without_catch(std::nullopt, A),
      "Todo", "`try`/`finally` without `catch` is not supported by Vavuv Compiler", std::nullopt,
      {np("This `finally` clause requires unsupported control flow", A)});
  // The order of the array is kept in the result. The help joins the directives with a comma and a
  // space, the first one gets the primary label and the later ones are marked as additional.
  const GatingDirective directives[] = {
      {"use memo if(a)", A}, {"use memo if(b)", B}, {"use memo if(c)", C}};
  add("gating directives", err_multiple_dynamic_gating_directives(directives), "Gating",
      "Multiple dynamic gating directives found",
      "Expected a single directive but found [use memo if(a), use memo if(b), use memo if(c)]",
      {md("First gating directive", A), np("Additional gating directive", B),
       np("Additional gating directive", C)});
  // The flag `true` selects the wording that expects a hook; the module name goes into both the
  // help and the label.
  add("module type for", err_invalid_module_type_config_for("lib", true, A), "Config",
      "Invalid type configuration for module",
      "Expected type for `import ... from 'lib'` to be a hook based on the module name",
      {md("Invalid type configuration for `lib`", A)});
  // The flag, not the name, decides between the callback and the memoization wording. This case
  // and the next cover both values.
  add("useCallback", err_memo_callback_expected("useCallback", true, A), "UseMemo",
      "Expected a callback function to be passed to useCallback",
      "The first argument to useCallback() must be a function to cache",
      {md("Expected a callback function", A)});
  // The message repeats the name as passed, `Vavuv.useMemo`, while the help says plain
  // `useMemo()`.
  add("useMemo", err_memo_callback_expected("Vavuv.useMemo", false, A), "UseMemo",
      "Expected a callback function to be passed to Vavuv.useMemo",
      "The first argument to useMemo() must be a function that calculates a result to cache",
      {md("Expected a memoization function", A)});
  // Without a name the help is the general sentence. The next case gives a name, which puts
  // "`Date.now` is an impure function." in front of that same sentence.
  add("impure without name", err_impure_function_call(std::nullopt, A), "Purity",
      "Cannot call impure function during render",
      "Calling an impure function can produce unstable results that update unpredictably when "
      "the component re-renders",
      {md("Cannot call impure function", A)});
  // The missing span leaves the label list empty, but the name still reaches the help.
  add("impure with name", err_impure_function_call("Date.now", std::nullopt), "Purity",
      "Cannot call impure function during render",
      "`Date.now` is an impure function. Calling an impure function can produce unstable results "
      "that update unpredictably when the component re-renders",
      {});
  // An unnamed variable reads as "variable" in the labels and "This variable" in the help, so the
  // sentence still works without a name.
  add("own initialization, unnamed", err_read_during_own_initialization(std::nullopt, A, B),
      "Immutability", "Cannot access variable while it is being initialized",
      "This variable is read while its declaration is still being initialized. Move the access "
      "after initialization. For a recursive callback, use a named function expression or "
      "restructure the callback so it does not capture itself during initialization",
      {md("variable is read during its own initialization", A),
       np("variable is initialized here", B)});
  // The name and the declaration span are independent: the name replaces the word in the first
  // label, and the missing span removes the second label.
  add("own initialization, named", err_read_during_own_initialization("cb", A, std::nullopt),
      "Immutability", "Cannot access variable while it is being initialized", std::nullopt,
      {md("cb is read during its own initialization", A)});
  add("unknown effect, none", invariant_unexpected_unknown_effect(std::nullopt), "Invariant",
      "Unexpected unknown effect at None", std::nullopt, {});
  // The span is printed into the message, start 2 and end 9, and does not become a label. A
  // missing span prints as None in the case above.
  add("unknown effect, some", invariant_unexpected_unknown_effect(Span(2, 9)), "Invariant",
      "Unexpected unknown effect at Some(Span { start: 2, end: 9 })", std::nullopt, {});
  // Equal spans change two things: the origin label is dropped, and the help becomes advice to
  // call a statically known Hook.
  add("hooks dynamic, coinciding", err_hooks_dynamic(A, A), "Hooks",
      "Hooks must be the same function on every render, but this value may change over time",
      "Call a statically known Hook instead of selecting a Hook dynamically",
      {md("This Hook may change between renders", A)});
  add("hooks dynamic, apart", err_hooks_dynamic(A, B), "Hooks",
      "Hooks must be the same function on every render, but this value may change over time",
      std::nullopt,
      {md("This Hook may change between renders", A),
       np("This dynamic Hook value originates here", B)});
  // The test is for equality, not overlap: (1, 10) contains (1, 4), yet both labels remain.
  // Memoization further down treats overlap differently.
  add("hooks dynamic, overlapping but not coinciding", err_hooks_dynamic(Span(1, 10), Span(1, 4)),
      "Hooks",
      "Hooks must be the same function on every render, but this value may change over time",
      std::nullopt,
      {md("This Hook may change between renders", Span(1, 10)),
       np("This dynamic Hook value originates here", Span(1, 4))});
  // The ref sits at the start of the update, so the primary label is cut to begin where the ref
  // ends: (0, 15) with a ref at (0, 3) gives (3, 15), and the two labels do not overlap.
  add("ref update narrowed", err_ref_update_during_render(Span(0, 15), Span(0, 3)), "Refs",
      "Cannot access refs during render", std::nullopt,
      {md("Cannot update ref value during render", Span(3, 15)),
       np("This value is a ref", Span(0, 3))});
  // The ref at (5, 8) lies inside the update but not at its start. Cutting there is not possible
  // without losing the front, so the update keeps its full span and the ref label is dropped.
  add("ref update, overlapping ref", err_ref_update_during_render(Span(0, 15), Span(5, 8)), "Refs",
      "Cannot access refs during render", std::nullopt,
      {md("Cannot update ref value during render", Span(0, 15))});
  // With several values the first carries the plural text and the others are marked by location
  // alone, so the same sentence is not repeated. One update and three values give four labels.
  add("derived state, three",
      err_derived_state_in_effect(CowStr("desc"), A, std::vector<Span>{B, C, Span(40, 41)}),
      "EffectDerivationsOfState",
      "Values derived from props and state should be calculated during render, not in an effect",
      "desc",
      {md("This state update stores a value that can be calculated during render", A),
       np("These reactive values contribute to the derived state", B), lo(C), lo(Span(40, 41))});
  // A single value switches the text to the singular "This reactive value contributes".
  add("derived state, one", err_derived_state_in_effect(CowStr("desc"), A, std::vector<Span>{B}),
      "EffectDerivationsOfState",
      "Values derived from props and state should be calculated during render, not in an effect",
      "desc",
      {md("This state update stores a value that can be calculated during render", A),
       np("This reactive value contributes to the derived state", B)});
  // The modification at (5, 6) lies within the function at (0, 10), so the function gets no label
  // of its own.
  add("frozen, modification inside function",
      err_mutable_function_frozen("x", Span(5, 6), Span(0, 10)), "Immutability",
      "Cannot modify local variables after render completes", std::nullopt,
      {md("This modifies x", Span(5, 6))});
  add("frozen, modification outside", err_mutable_function_frozen("x", Span(20, 21), Span(0, 10)),
      "Immutability", "Cannot modify local variables after render completes", std::nullopt,
      {md("This modifies x", Span(20, 21)),
       np("This function may (indirectly) reassign or modify x after render", Span(0, 10))});
  // With no modification to point at, the function's label moves up to primary and keeps its text.
  add("frozen, no modification", err_mutable_function_frozen("x", std::nullopt, Span(0, 10)),
      "Immutability", "Cannot modify local variables after render completes", std::nullopt,
      {md("This function may (indirectly) reassign or modify x after render", Span(0, 10))});
  // Overlap is enough to drop the second label here; the spans need not be equal.
  add("memoization, overlapping", err_memoization_not_preserved(Span(0, 10), Span(5, 6)),
      "PreserveManualMemo", "Existing memoization could not be preserved", std::nullopt,
      {md("Manual memoization is not preserved here", Span(0, 10))});
  // The first span ends at 10 and the second starts at 10. The end is exclusive, so touching spans
  // count as apart and both labels stay.
  add("memoization, apart", err_memoization_not_preserved(Span(0, 10), Span(10, 12)),
      "PreserveManualMemo", "Existing memoization could not be preserved", std::nullopt,
      {md("Manual memoization is not preserved here", Span(0, 10)),
       np("Manual memoization callback starts here", Span(10, 12))});
  // The spans are tried in order: dependency list, inferred dependency, fallback. With a list and
  // an inferred span both are marked and the fallback C goes unused.
  add("deps mismatch, list", err_memo_dependencies_mismatch(CowStr("d"), A, B, C),
      "PreserveManualMemo", "Existing memoization could not be preserved", "d",
      {md("This dependency list does not match the dependencies inferred from the callback", A),
       np("This dependency is inferred here", B)});
  // Without a list there is nothing to compare against, so the text turns general and the inferred
  // span becomes primary.
  add("deps mismatch, inferred only",
      err_memo_dependencies_mismatch(CowStr("d"), std::nullopt, B, C), "PreserveManualMemo",
      "Existing memoization could not be preserved", "d",
      {md("Could not preserve existing manual memoization", B)});
  // The last span stands in when the other two are missing, so the diagnostic still has a
  // location.
  add("deps mismatch, fallback",
      err_memo_dependencies_mismatch(CowStr("d"), std::nullopt, std::nullopt, C),
      "PreserveManualMemo", "Existing memoization could not be preserved", "d",
      {md("Could not preserve existing manual memoization", C)});
  // Unlike the dynamic Hook case, equal spans are not merged here: A is marked twice, with
  // different texts.
  add("component in render, coinciding still shown", err_component_created_in_render(A, A),
      "StaticComponents", "Cannot create components during render", std::nullopt,
      {md("This component is created during render", A),
       np("The component is created during render here", A)});
  add("use memo reassigns", err_use_memo_reassigns_outer(A, B), "UseMemo",
      "useMemo() callbacks may not reassign variables declared outside of the callback",
      "useMemo() callbacks must be pure functions and cannot reassign variables defined outside "
      "of the callback function",
      {md("Cannot reassign variable", A),
       np("This variable is captured from outside the callback", B)});

  for (const Case& c : cases) check(c);
}

// Every row against its shape: details with and without a location, their
// primary flag and text, the message and the description, each with the
// row's values filled in (a text value is its parameter's name, a number 7,
// printed plain or in its debug form).
TEST(CatalogueTest, RowsFollowTheirShape) {
  // The forms a row's label can take. LocationOnly, Repeat, Detail and DetailAndNote accept a
  // missing location; MarkedSpan and the two forms ending in At require one. Repeat uses the
  // message itself as the label text, and DetailAndNote also sets a note.
  enum class Shape {
    NoDetails,
    LocationOnly,
    MarkedSpan,
    Repeat,
    RepeatAt,
    Detail,
    DetailAt,
    DetailAndNote
  };
  // One table row after expansion. The texts have their values filled in already, so the loop
  // below compares finished strings. The member order matters, because SAMPLE_ROW fills the struct
  // by position.
  struct Row {
    const char* name;
    Shape shape;
    std::string message;
    std::optional<std::string> description;
    std::optional<std::string> detail;
    std::optional<std::string> note;
    NuvDiagnostic with_location;
    // Built with std::nullopt where the constructor accepts that. Forms that require a span get A
    // here too, and NoDetails passes no location to either call.
    NuvDiagnostic without_location;
  };
  std::vector<Row> rows;
// The table writes its help through LONG, NO_HELP and HELP, so these must be defined before
// catalogue.def is included. They are undefined again right after it.
#define LONG(name) long_text(LongText::name)
#define NO_HELP std::nullopt
#define HELP(text) std::optional<std::string_view>(text)
// Two macro families work in step: SAMPLE_ARG_ gives the argument passed for a kind of value,
// SAMPLE_TEXT_ the text it must print as. A new kind needs an entry in both. For a text value
// called `name` both give "name"; for a block they give 7u and its debug form.
#define SAMPLE_ARG_TEXT(x) #x
#define SAMPLE_ARG_NUM(x) 7u
#define SAMPLE_ARG_BLOCK(x) 7u
#define SAMPLE_ARG_SCOPE(x) 7u
#define SAMPLE_ARG_EVALUATION_ORDER(x) 7u
#define SAMPLE_ARG_DISCRIMINANT(x) 7u
#define SAMPLE_ARG_CATEGORY(x) ErrorCategory::Hooks
#define SAMPLE_ARG_REFERENCE_KIND(x) ReferenceKind::Context
#define SAMPLE_ARG_COLLECTION(x) CollectionKind::ForOf
#define SAMPLE_TEXT_TEXT(x) #x
#define SAMPLE_TEXT_NUM(x) "7"
#define SAMPLE_TEXT_BLOCK(x) debug_block_id(7)
#define SAMPLE_TEXT_SCOPE(x) debug_scope_id(7)
#define SAMPLE_TEXT_EVALUATION_ORDER(x) debug_evaluation_order(7)
#define SAMPLE_TEXT_DISCRIMINANT(x) debug_discriminant(7)
#define SAMPLE_TEXT_CATEGORY(x) "Hooks"
#define SAMPLE_TEXT_REFERENCE_KIND(x) "context"
#define SAMPLE_TEXT_COLLECTION(x) "for..of"
// The values arrive as one parenthesised list. The extra macro level removes the parentheses
// before the list is split at its commas.
#define SAMPLE_TEXTS(values) SAMPLE_TEXTS_(NUV_ROW_UNPAREN values)
#define SAMPLE_TEXTS_(...) NUV_ROW_EACH(SAMPLE_TEXT_, __VA_ARGS__)
#define SAMPLE_SEPARATOR_NoDetails
// The comma between a row's values and its location. NoDetails defines it as empty, since no
// location follows and a trailing comma would not compile.
#define SAMPLE_SEPARATOR_LocationOnly ,
#define SAMPLE_SEPARATOR_MarkedSpan ,
#define SAMPLE_SEPARATOR_Repeat ,
#define SAMPLE_SEPARATOR_RepeatAt ,
#define SAMPLE_SEPARATOR_Detail ,
#define SAMPLE_SEPARATOR_DetailAt ,
#define SAMPLE_SEPARATOR_DetailAndNote ,
// Wraps the location in parentheses so that it passes through the next levels as one argument,
// even when it is empty.
#define SAMPLE_CALL(f, shape, values, ...) \
  SAMPLE_CALL_(f, shape, (__VA_ARGS__), NUV_ROW_UNPAREN values)
#define SAMPLE_CALL_(f, shape, tail, ...) SAMPLE_CALL__(f, shape, tail, __VA_ARGS__)
// __VA_OPT__ emits the separator only when the row has values. One number and a location give
// f(7u, A), no values give f(A), and a NoDetails row without values gives f().
#define SAMPLE_CALL__(f, shape, tail, ...)                                      \
  f(NUV_ROW_EACH(SAMPLE_ARG_, __VA_ARGS__) __VA_OPT__(SAMPLE_SEPARATOR_##shape) \
        NUV_ROW_UNPAREN tail)
// Each CALL_ macro expands to two constructor calls with a comma between them, which fill
// with_location and without_location in that order.
#define CALL_NoDetails(f, v) SAMPLE_CALL(f, NoDetails, v), SAMPLE_CALL(f, NoDetails, v)
#define CALL_LocationOnly(f, v) \
  SAMPLE_CALL(f, LocationOnly, v, A), SAMPLE_CALL(f, LocationOnly, v, std::nullopt)
#define CALL_MarkedSpan(f, v) SAMPLE_CALL(f, MarkedSpan, v, A), SAMPLE_CALL(f, MarkedSpan, v, A)
#define CALL_Repeat(f, v) SAMPLE_CALL(f, Repeat, v, A), SAMPLE_CALL(f, Repeat, v, std::nullopt)
#define CALL_RepeatAt(f, v) SAMPLE_CALL(f, RepeatAt, v, A), SAMPLE_CALL(f, RepeatAt, v, A)
#define CALL_Detail(f, v) SAMPLE_CALL(f, Detail, v, A), SAMPLE_CALL(f, Detail, v, std::nullopt)
#define CALL_DetailAt(f, v) SAMPLE_CALL(f, DetailAt, v, A), SAMPLE_CALL(f, DetailAt, v, A)
#define CALL_DetailAndNote(f, v) \
  SAMPLE_CALL(f, DetailAndNote, v, A), SAMPLE_CALL(f, DetailAndNote, v, std::nullopt)
// The details of a row: their shape, their text, the calls they take.
#define SHAPE_NO_DETAILS NoDetails, std::nullopt, std::nullopt
// Each SHAPE_ macro stands for three arguments: the form, the label text and the note. The first
// must stay a bare word, because SAMPLE_ROW pastes it into a CALL_ name.
#define SHAPE_LOCATION_ONLY LocationOnly, std::nullopt, std::nullopt
#define SHAPE_MARKED_SPAN MarkedSpan, std::nullopt, std::nullopt
#define SHAPE_REPEAT Repeat, std::nullopt, std::nullopt
#define SHAPE_REPEAT_AT RepeatAt, std::nullopt, std::nullopt
#define SHAPE_DETAIL(text) Detail, std::optional<std::string_view>(text), std::nullopt
#define SHAPE_DETAIL_AT(text) DetailAt, std::optional<std::string_view>(text), std::nullopt
#define SHAPE_DETAIL_AND_NOTE(text, note) \
  DetailAndNote, std::optional<std::string_view>(text), std::optional<std::string_view>(note)
// The message is dereferenced because a row always passes one, so fill returns a value for it.
// Help, detail and note may be absent and stay optional.
#define SAMPLE_ROW(name, values, message, help, shape, detail, note)                           \
  rows.push_back(Row{#name, Shape::shape, *fill(message, {SAMPLE_TEXTS(values)}),              \
                     fill(help, {SAMPLE_TEXTS(values)}), fill(detail, {SAMPLE_TEXTS(values)}), \
                     fill(note, {SAMPLE_TEXTS(values)}), CALL_##shape(name, values)});
// Needed so that SHAPE_ expands into its three arguments before SAMPLE_ROW counts and binds them.
#define SAMPLE_ROW_(...) SAMPLE_ROW(__VA_ARGS__)
  // Used by name inside SAMPLE_ROW, so it must be in scope where catalogue.def is included. An
  // absent text stays absent rather than turning into an empty string.
  auto fill = [](std::optional<std::string_view> text,
                 std::initializer_list<std::string_view> values) -> std::optional<std::string> {
    if (!text) return std::nullopt;
    return fill_placeholders(*text, values);
  };
// Pasting SHAPE_ onto the details turns DETAIL("...") into a call of SHAPE_DETAIL. The category is
// not used in this expansion.
#define VAVUV_DIAGNOSTIC(name, category, values, message, help, details) \
  SAMPLE_ROW_(name, values, message, help, SHAPE_##details)
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.def"
#undef VAVUV_DIAGNOSTIC
#undef NO_HELP
#undef HELP
#undef LONG
  // An empty table would let the loop pass without comparing anything.
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The message, help and note must not depend on whether a location was given, so both
    // diagnostics are held to the same texts.
    for (const NuvDiagnostic* d : {&row.with_location, &row.without_location}) {
      EXPECT_EQ(d->message(), row.message);
      if (row.description) {
        EXPECT_EQ(d->help(), *row.description);
      }
      // Without a note of its own a row keeps its category's.
      if (row.note) {
        EXPECT_EQ(d->note(), *row.note);
      }
    }
    // These forms were built with A both times, so even without_location carries one label. The
    // other forms must drop the label, text included, when the location is missing.
    const bool always = row.shape == Shape::MarkedSpan || row.shape == Shape::RepeatAt ||
                        row.shape == Shape::DetailAt;
    // Has to leave before the checks below, which demand exactly one label.
    if (row.shape == Shape::NoDetails) {
      EXPECT_TRUE(row.with_location.labels().empty());
      EXPECT_TRUE(row.without_location.labels().empty());
      continue;
    }
    EXPECT_EQ(row.without_location.labels().size(), always ? 1u : 0u);
    // Guards the index on the next line. An ASSERT here ends the whole test, not just the current
    // row.
    ASSERT_EQ(row.with_location.labels().size(), 1u);
    const LabeledSpan& label = row.with_location.labels()[0];
    EXPECT_EQ(label.span, A);
    // LocationOnly is the one form whose label is not primary; a MarkedSpan label is primary
    // although it has no text.
    EXPECT_EQ(label.primary, row.shape != Shape::LocationOnly);
    switch (row.shape) {
      case Shape::LocationOnly:
      case Shape::MarkedSpan:
        EXPECT_FALSE(label.label.has_value());
        break;
      case Shape::Repeat:
      case Shape::RepeatAt:
        ASSERT_TRUE(label.label.has_value());
        // The label repeats the message after its values were filled in, not the raw text of the
        // table.
        EXPECT_EQ(label.label->as_str(), row.message);
        break;
      case Shape::Detail:
      case Shape::DetailAt:
      case Shape::DetailAndNote:
        ASSERT_TRUE(label.label.has_value());
        ASSERT_TRUE(row.detail.has_value());
        EXPECT_EQ(label.label->as_str(), *row.detail);
        break;
      // Not reached, since the loop has already moved on for this form; it keeps the switch
      // complete.
      case Shape::NoDetails:
        break;
    }
  }
}

// Covers constructors that set a note of their own in place of the category's.
TEST(CatalogueTest, NotesReplacedByAFewMessages) {
  // The flag `false` selects the ESLint wording and `true` the Flow wording. The suppression text
  // is put in backticks at the end of the note.
  NuvDiagnostic eslint = err_rule_suppression(false, "eslint-disable vavuv-hooks/rules", A);
  EXPECT_EQ(eslint.note(),
            "Vavuv Compiler has skipped optimizing this component because one or more Vavuv ESLint "
            "rules were disabled. Vavuv Compiler only works when your components follow all the "
            "rules of Vavuv, disabling them may result in unexpected or incorrect behavior. Found "
            "suppression `eslint-disable vavuv-hooks/rules`");
  EXPECT_EQ(eslint.help(), "Remove the suppression and address the reported Vavuv rule violation");
  EXPECT_EQ(eslint.severity(), Severity::Error);
  NuvDiagnostic flow = err_rule_suppression(true, "$FlowFixMe", A);
  EXPECT_TRUE(flow.note()->starts_with(
      "Vavuv Compiler has skipped optimizing this component because one or more Vavuv rule "
      "violations were reported by Flow. "));

  // The missing location removes the label but not the note.
  NuvDiagnostic pipeline = invariant_unexpected_pipeline_error(std::nullopt);
  EXPECT_EQ(pipeline.note(),
            "The compiler pipeline stopped before this component or hook could be optimized");
  EXPECT_TRUE(pipeline.labels().empty());

  NuvDiagnostic capitalized = err_capitalized_call("Foo", std::nullopt);
  EXPECT_EQ(capitalized.note(),
            "`Foo` is treated as a component because it begins with an uppercase letter; Vavuv "
            "Compiler skipped optimizing this component or hook");
}

TEST(CatalogueTest, SetStateDescriptions) {
  // `false` asks for the short help, which must be a single line. A and B differ, so the
  // containing effect gets a second label; the last check of this test passes A twice and expects
  // one.
  NuvDiagnostic short_form = err_set_state_in_effect(false, A, B);
  EXPECT_EQ(short_form.severity(), Severity::Error);
  EXPECT_TRUE(short_form.help()->starts_with("Effects should synchronize Vavuv with external"));
  EXPECT_EQ(short_form.help()->find('\n'), std::string_view::npos);
  ASSERT_EQ(short_form.labels().size(), 2u);
  EXPECT_EQ(*short_form.labels()[1].label, "This is the containing effect");

  // Five paragraphs joined by one empty line, no other line breaks.
  const std::string_view long_help = *err_set_state_in_effect(true, A, A).help();
  // Counts pairs of line breaks, not single ones. Four pairs separate five paragraphs.
  size_t breaks = 0;
  for (size_t i = 0; i < long_help.size(); ++i) {
    if (long_help[i] != '\n') continue;
    ++breaks;
    // A line break as the last character would have no partner, so the test stops before reading
    // past the end.
    ASSERT_LT(i + 1, long_help.size());
    EXPECT_EQ(long_help[i + 1], '\n');
    // Steps over the second break of the pair. In "a\n\nb" the break at index 1 is counted, index
    // 2 is skipped and the scan goes on at 3.
    ++i;
  }
  EXPECT_EQ(breaks, 4u);
  EXPECT_TRUE(long_help.starts_with("Effects are intended to synchronize state"));
  EXPECT_TRUE(long_help.ends_with("to properly subscribe to external state changes."));
  EXPECT_EQ(err_set_state_in_effect(true, A, A).labels().size(), 1u);
}

// The expected texts of the row test are built with these same functions, so their output is fixed
// here against plain literals, including zero and the largest 32-bit value.
TEST(CatalogueTest, DebugForms) {
  EXPECT_EQ(debug_block_id(3), "BlockId(3)");
  EXPECT_EQ(debug_scope_id(0), "ScopeId(0)");
  EXPECT_EQ(debug_evaluation_order(4294967295u), "EvaluationOrder(4294967295)");
  EXPECT_EQ(debug_discriminant(42), "Discriminant(42)");
}

// One value consists of nothing but the marker and the other has it between letters, so both cases
// are covered in a single text.
TEST(CatalogueTest, InsertedTextsAreNotScannedForMarkers) {
  // A name that itself holds "{}" must come out as written, and must not
  // swallow the next value.
  NuvDiagnostic d = invariant_destructure_kind_mismatch_b("{}", "a{}b", std::nullopt);
  EXPECT_EQ(d.help(), "Other places were `{}` but 'a{}b' is reassigned");
}

}  // namespace
}  // namespace nuv::vavuv
