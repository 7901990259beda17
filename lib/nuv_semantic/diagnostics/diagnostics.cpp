#include "nuv_semantic/diagnostics/diagnostics.h"

#include <string>

namespace nuv::semantic {

namespace {

// `text` with its first "{}" replaced by `value`.
std::string replace_braces(std::string_view text, std::string_view value) {
  const size_t at = text.find("{}");
  std::string out;
  out.reserve(text.size() + value.size());
  out.append(text.substr(0, at));
  out.append(value);
  out.append(text.substr(at + 2));
  return out;
}

// `text` with its two "{}" replaced by `first` and `second`, in order.
std::string replace_braces(std::string_view text, std::string_view first, std::string_view second) {
  const size_t at = text.find("{}");
  std::string out = std::string(text.substr(0, at)) + std::string(first);
  out.append(replace_braces(text.substr(at + 2), second));
  return out;
}

NuvDiagnostic error_at(CowStr message, Span span) {
  return NuvDiagnostic::error(std::move(message)).with_label(span);
}

NuvDiagnostic ts_error_at(CowStr number, CowStr message, Span span) {
  return ts_error(std::move(number), std::move(message)).with_label(span);
}

NuvDiagnostic with_suggestion(NuvDiagnostic diagnostic, std::string_view help,
                              Suggestion suggestion) {
  if (!suggestion) return diagnostic;
  return std::move(diagnostic).with_help(replace_braces(help, *suggestion));
}

// The labels of "already declared" pairs: the first declaration named, the
// second one refused.
NuvDiagnostic with_declared_twice_labels(NuvDiagnostic diagnostic, std::string_view declared_here,
                                         std::string_view name, Span first, Span second) {
  return std::move(diagnostic)
      .with_labels(LabeledSpan::at(first, replace_braces(declared_here, name)),
                   LabeledSpan::at(second, "It can not be redeclared here"));
}

}  // namespace

// --- General

NuvDiagnostic legacy_octal(Span span) {
  return error_at("'0'-prefixed octal literals and octal escape sequences are deprecated", span)
      .with_help("for octal literals use the '0o' prefix instead");
}

NuvDiagnostic leading_zero_decimal(Span span) {
  return error_at("Decimals with leading zeros are not allowed in strict mode", span)
      .with_help("remove the leading zero");
}

NuvDiagnostic invalid_escape_8_9(Span span) {
  return error_at("Invalid escape sequence", span)
      .with_help("\\8 and \\9 are not allowed in strict mode");
}

NuvDiagnostic illegal_break(Span span) {
  return error_at("Illegal break statement", span)
      .with_help(
          "A `break` statement can only be used within an enclosing iteration or switch "
          "statement.");
}

NuvDiagnostic illegal_continue(Span span) {
  return error_at("Illegal continue statement: no surrounding iteration statement", span)
      .with_help(
          "A `continue` statement can only be used within an enclosing `for`, `while` or `do "
          "while` statement.");
}

NuvDiagnostic jump_across_function(Span span) {
  return error_at("Jump target cannot cross function boundary.", span);
}

NuvDiagnostic undefined_label(Suggestion suggestion, Span span) {
  return with_suggestion(error_at("Use of undefined label", span), "Did you mean '{}'?",
                         suggestion);
}

NuvDiagnostic label_redeclaration(std::string_view name, Span first, Span second) {
  return with_declared_twice_labels(
      NuvDiagnostic::error(replace_braces("Label `{}` has already been declared", name)),
      "`{}` has already been declared here", name, first, second);
}

NuvDiagnostic continue_to_non_iteration_label(Span target_label, Span continue_label) {
  return NuvDiagnostic::error(
             replace_braces("A `{}` statement can only jump to a label of an enclosing `for`, "
                            "`while` or `do while` statement.",
                            "continue"))
      .with_labels(LabeledSpan::at(target_label, "This is an non-iteration statement"),
                   LabeledSpan::at(continue_label, "for this label"));
}

NuvDiagnostic redeclaration(std::string_view name, Span first, Span second) {
  return with_declared_twice_labels(
      NuvDiagnostic::error(replace_braces("Identifier `{}` has already been declared", name)),
      "`{}` has already been declared here", name, first, second);
}

NuvDiagnostic reserved_keyword(std::string_view name, Span span, StrictModeReason reason) {
  std::string_view note;
  switch (reason) {
    case StrictModeReason::StrictCode:
      note = "This identifier is reserved in strict mode code";
      break;
    case StrictModeReason::Class:
      note = "Classes are always strict mode code";
      break;
    case StrictModeReason::Module:
      note = "Modules are always strict mode code";
      break;
    default:
      note = "The identifier `await` is reserved in module code";
      break;
  }
  return error_at(replace_braces("The keyword '{}' is reserved", name), span).with_note(note);
}

NuvDiagnostic strict_assignment_to_eval_or_arguments(std::string_view name, Span span,
                                                     StrictModeReason reason) {
  std::string_view note;
  switch (reason) {
    case StrictModeReason::StrictCode:
      note = "This is strict mode code";
      break;
    case StrictModeReason::Class:
      note = "Classes are always strict mode code";
      break;
    default:
      note = "Modules are always strict mode code";
      break;
  }
  return error_at(replace_braces("Cannot assign to '{}' in strict mode", name), span)
      .with_note(note);
}

NuvDiagnostic with_statement(Span span) {
  return error_at("'with' statements are not allowed", span);
}

NuvDiagnostic delete_unqualified_identifier(Span span) {
  return error_at("Delete of an unqualified identifier in strict mode.", span);
}

NuvDiagnostic delete_private_field(Span span) {
  return error_at("The operand of a 'delete' operator cannot be a private identifier.", span);
}

NuvDiagnostic illegal_use_strict(Span span) {
  return error_at("Illegal 'use strict' directive in function with non-simple parameter list", span)
      .with_help(
          "Wrap this function with an IIFE with a 'use strict' directive that returns this "
          "function");
}

NuvDiagnostic function_declaration_in_strict_statement(Span span) {
  return error_at("Invalid function declaration", span)
      .with_help(
          "In strict mode code, functions can only be declared at top level or inside a block");
}

NuvDiagnostic function_declaration_in_sloppy_statement(Span span) {
  return error_at("Invalid function declaration", span)
      .with_help(
          "In non-strict mode code, functions can only be declared at top level, inside a block, "
          "or as the body of an if statement");
}

NuvDiagnostic let_as_lexical_name(std::string_view keyword, Span span) {
  return error_at(
      replace_braces("`let` cannot be declared as a variable name inside of a `{}` declaration",
                     keyword),
      span);
}

NuvDiagnostic for_loop_initializer(std::string_view loop_kind, Span span) {
  return error_at(
      replace_braces("{} loop variable declaration may not have an initializer", loop_kind), span);
}

NuvDiagnostic using_at_script_top_level(Span span) {
  return error_at("'using' declarations are not allowed at the top level of a script", span)
      .with_help("Wrap this code in a block or use a module");
}

NuvDiagnostic expression_in_parameter(std::string_view keyword, Span span) {
  std::string message = replace_braces("{} expression not allowed in formal parameter", keyword);
  std::string label = message;
  return NuvDiagnostic::error(std::move(message))
      .with_label(LabeledSpan::at(span, std::move(label)));
}

NuvDiagnostic undefined_export(std::string_view name, Suggestion suggestion, Span span) {
  return with_suggestion(error_at(replace_braces("Export '{}' is not defined", name), span),
                         "Did you mean '{}'?", suggestion);
}

// --- Classes and functions

NuvDiagnostic class_name_required(Span span) { return error_at("A class name is required.", span); }

NuvDiagnostic duplicate_constructor(Span first, Span second) {
  return NuvDiagnostic::error("Multiple constructor implementations are not allowed.")
      .with_labels(LabeledSpan::at(first, "constructor has already been declared here"),
                   LabeledSpan::at(second, "it cannot be redeclared here"));
}

NuvDiagnostic accessor_without_body(Span span) {
  return error_at("Getters and setters must have an implementation.", span);
}

NuvDiagnostic super_outside_member(Span span) {
  return error_at(
      "'super' can only be referenced in members of derived classes or object literal "
      "expressions.",
      span);
}

NuvDiagnostic super_without_extends(Span super_span, Span class_span) {
  return NuvDiagnostic::error("'super' can only be referenced in a derived class.")
      .with_labels(LabeledSpan::underline(super_span),
                   LabeledSpan::at(class_span, "class does not have `extends`"))
      .with_help("either remove this super, or extend the class");
}

NuvDiagnostic super_call_outside_constructor(Span span) {
  return ts_error_at(
      "2337",
      "Super calls are not permitted outside constructors or in nested functions inside "
      "constructors.",
      span);
}

NuvDiagnostic private_identifier_outside_class(std::string_view name, Span span) {
  return error_at(
      replace_braces("Private identifier '#{}' is not allowed outside class bodies", name), span);
}

NuvDiagnostic undeclared_private_field(std::string_view name, Suggestion suggestion, Span span) {
  return with_suggestion(
      error_at(replace_braces("Private field '#{}' must be declared in an enclosing class", name),
               span),
      "Did you mean '#{}'?", suggestion);
}

NuvDiagnostic private_name_static_instance_clash(std::string_view name, Span first, Span second) {
  return with_declared_twice_labels(
      ts_error("2804", replace_braces("Duplicate identifier `#{}`. Static and instance elements "
                                      "cannot share the same private name.",
                                      name)),
      "`#{}` has already been declared here", name, first, second);
}

NuvDiagnostic arguments_not_allowed(std::string_view place, Span span) {
  return error_at(replace_braces("'arguments' is not allowed in {}", place), span)
      .with_help("Assign the 'arguments' variable to a temporary variable outside");
}

NuvDiagnostic await_in_static_block(Span span) {
  return error_at("Cannot use await in class static initialization block", span);
}

NuvDiagnostic for_await_in_static_block(Span span) {
  return error_at("Cannot use 'for await' in class static initialization block", span);
}

NuvDiagnostic await_using_in_static_block(Span span) {
  return error_at("Cannot use 'await using' in class static initialization block", span);
}

// --- TypeScript

NuvDiagnostic jsdoc_type_syntax(std::string_view character, bool at_start, Span span,
                                std::string_view suggestion) {
  return ts_error_at(at_start ? "17020" : "17019",
                     replace_braces("'{}' at the {} of a type is not valid TypeScript syntax.",
                                    character, at_start ? "start" : "end"),
                     span)
      .with_help(replace_braces("Did you mean to write '{}'?", suggestion));
}

NuvDiagnostic for_head_type_annotation(Span span, bool is_for_in) {
  return ts_error_at(is_for_in ? "2404" : "2483",
                     replace_braces("The left-hand side of a '{}' statement cannot use a type "
                                    "annotation.",
                                    is_for_in ? "for...in" : "for...of"),
                     span)
      .with_help(
          "This iterator's type will be inferred from the iterable. You can safely remove the "
          "type annotation.");
}

NuvDiagnostic abstract_member_outside_abstract_class(bool is_property, Span span) {
  return ts_error_at(is_property ? "1253" : "1244",
                     replace_braces("Abstract {} can only appear within an abstract class.",
                                    is_property ? "properties" : "methods"),
                     span);
}

NuvDiagnostic function_implementation_missing(Span span) {
  return ts_error_at(
      "2391", "Function implementation is missing or not immediately following the declaration.",
      span);
}

NuvDiagnostic constructor_implementation_missing(Span span) {
  return ts_error_at("2390", "Constructor implementation is missing.", span);
}

NuvDiagnostic parameter_property_outside_constructor(Span span) {
  return ts_error_at("2369",
                     "A parameter property is only allowed in a constructor implementation.", span);
}

NuvDiagnostic type_predicate_position(Span span) {
  return ts_error_at(
      "1228", "A type predicate is only allowed in return type position for functions and methods.",
      span);
}

NuvDiagnostic infer_outside_conditional_extends(Span span) {
  return ts_error_at(
      "1338",
      "'infer' declarations are only permitted in the 'extends' clause of a conditional type.",
      span);
}

NuvDiagnostic enum_member_without_initializer(Span span) {
  return error_at("Enum member must have initializer.", span);
}

NuvDiagnostic nested_ambient_module(Span span) {
  return ts_error_at("2435", "Ambient modules cannot be nested in other modules or namespaces.",
                     span);
}

NuvDiagnostic ambient_module_not_top_level(Span span) {
  return ts_error_at(
      "1234", "An ambient module declaration is only allowed at the top level in a file.", span);
}

NuvDiagnostic namespace_not_top_level(Span span) {
  return ts_error_at(
      "1235", "A namespace declaration is only allowed at the top level of a namespace or module.",
      span);
}

NuvDiagnostic global_augmentation_without_declare(Span span) {
  return ts_error_at("2670",
                     "Augmentations for the global scope should have 'declare' modifier unless "
                     "they appear in already ambient context.",
                     span);
}

NuvDiagnostic export_assignment_with_other_exports(Span span) {
  return ts_error_at("2309",
                     "An export assignment cannot be used in a module with other exported elements",
                     span)
      .with_help(
          "If you want to use `export =`, remove other `export`s and put all of them to the right "
          "hand value of `export =`. If you want to use `export`s, remove `export =` statement.");
}

NuvDiagnostic nesting_too_deep(Span span) {
  return NuvDiagnostic::error("nesting too deep").with_label(span);
}

}  // namespace nuv::semantic
