// The early-error diagnostics of semantic analysis: one constructor per
// message, so that each wording, code and label set is written once.
//
// Constructors only build the diagnostic; callers report it through
// `SemanticBuilder::report_error`. Unless noted, a diagnostic has one
// unlabelled label at its span. A `suggestion` is optional: without one the
// "Did you mean" help is left out.
#pragma once

#include <optional>
#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"

namespace nuv::semantic {

using Suggestion = std::optional<std::string_view>;

// --- General

NuvDiagnostic legacy_octal(Span span);
NuvDiagnostic leading_zero_decimal(Span span);
NuvDiagnostic invalid_escape_8_9(Span span);
NuvDiagnostic illegal_break(Span span);
NuvDiagnostic illegal_continue(Span span);
NuvDiagnostic jump_across_function(Span span);
NuvDiagnostic undefined_label(Suggestion suggestion, Span span);
// Labelled at the outer label and at the inner one.
NuvDiagnostic label_redeclaration(std::string_view name, Span first, Span second);
// Labelled at the label of the targeted statement and at the continue's.
NuvDiagnostic continue_to_non_iteration_label(Span target_label, Span continue_label);

// "Identifier `name` has already been declared", labelled at the first
// declaration and at the second.
NuvDiagnostic redeclaration(std::string_view name, Span first, Span second);

// Why code is strict, as the notes of the two strict-mode constructors
// tell it.
enum class StrictModeReason : uint8_t {
  StrictCode = 0,
  Class = 1,
  Module = 2,
  // `reserved_keyword` only: `await` in module code.
  AwaitInModule = 3,
};
NuvDiagnostic reserved_keyword(std::string_view name, Span span, StrictModeReason reason);
NuvDiagnostic strict_assignment_to_eval_or_arguments(std::string_view name, Span span,
                                                     StrictModeReason reason);

NuvDiagnostic with_statement(Span span);
NuvDiagnostic delete_unqualified_identifier(Span span);
NuvDiagnostic delete_private_field(Span span);
NuvDiagnostic illegal_use_strict(Span span);
NuvDiagnostic function_declaration_in_strict_statement(Span span);
NuvDiagnostic function_declaration_in_sloppy_statement(Span span);
// `keyword`: the declaration's keyword ("let", "const", "using", ...).
NuvDiagnostic let_as_lexical_name(std::string_view keyword, Span span);
// `loop_kind`: "for-in" or "for-of".
NuvDiagnostic for_loop_initializer(std::string_view loop_kind, Span span);
NuvDiagnostic using_at_script_top_level(Span span);
// `keyword`: "await" or "yield".
NuvDiagnostic expression_in_parameter(std::string_view keyword, Span span);
NuvDiagnostic undefined_export(std::string_view name, Suggestion suggestion, Span span);

// --- Classes and functions

NuvDiagnostic class_name_required(Span span);
NuvDiagnostic duplicate_constructor(Span first, Span second);
NuvDiagnostic accessor_without_body(Span span);
NuvDiagnostic super_outside_member(Span span);
// Labelled at the `super` and, with a text, at the class.
NuvDiagnostic super_without_extends(Span super_span, Span class_span);
// TS2337.
NuvDiagnostic super_call_outside_constructor(Span span);
NuvDiagnostic private_identifier_outside_class(std::string_view name, Span span);
// `name` and `suggestion` without their `#`.
NuvDiagnostic undeclared_private_field(std::string_view name, Suggestion suggestion, Span span);
// TS2804: a static and an instance element share the private name `#name`.
NuvDiagnostic private_name_static_instance_clash(std::string_view name, Span first, Span second);
// `place`: "class field initializer" or "static initialization block".
NuvDiagnostic arguments_not_allowed(std::string_view place, Span span);
NuvDiagnostic await_in_static_block(Span span);
NuvDiagnostic for_await_in_static_block(Span span);
NuvDiagnostic await_using_in_static_block(Span span);

// --- TypeScript

// `character` is "?" or "!"; TS17020 at the start of a type, TS17019 at its
// end. `suggestion` is the type to write instead.
NuvDiagnostic jsdoc_type_syntax(std::string_view character, bool at_start, Span span,
                                std::string_view suggestion);
// TS2404 for `for...in`, TS2483 for `for...of`.
NuvDiagnostic for_head_type_annotation(Span span, bool is_for_in);
// TS1253 for properties, TS1244 for methods.
NuvDiagnostic abstract_member_outside_abstract_class(bool is_property, Span span);
NuvDiagnostic function_implementation_missing(Span span);
NuvDiagnostic constructor_implementation_missing(Span span);
NuvDiagnostic parameter_property_outside_constructor(Span span);
NuvDiagnostic type_predicate_position(Span span);
NuvDiagnostic infer_outside_conditional_extends(Span span);
NuvDiagnostic enum_member_without_initializer(Span span);
NuvDiagnostic nested_ambient_module(Span span);
NuvDiagnostic ambient_module_not_top_level(Span span);
NuvDiagnostic namespace_not_top_level(Span span);
NuvDiagnostic global_augmentation_without_declare(Span span);
NuvDiagnostic export_assignment_with_other_exports(Span span);

// The walk's nesting budget is used up at `span`: the subtree there is not
// analysed, and the call cannot go on.
NuvDiagnostic nesting_too_deep(Span span);

}  // namespace nuv::semantic
