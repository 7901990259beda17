// Small queries that several early-error checks share: "Did you mean"
// suggestions, the strict-mode reason and the ancestry questions. Private
// to the checker.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "nuv_ast/generated/nodes.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic::check_detail {

// The candidate closest to `name`: candidates whose length differs from the
// name's by more than 2 are skipped, an exact match means nothing is
// suggested, otherwise the first candidate with the smallest distance of at
// most 2 wins.
//
// `budget`, when given, is the work a whole check may still spend (one unit
// per candidate and character of the name); a search that would exceed it
// suggests nothing, so that a file with thousands of misses against
// thousands of names stays fast.
std::optional<std::string_view> best_suggestion(std::string_view name,
                                                const std::vector<std::string_view>& candidates,
                                                size_t* budget = nullptr);

// The budget of `best_suggestion` for one check over a whole program.
inline constexpr size_t kSuggestionBudget = size_t(1) << 24;

// Why code is strict, as the notes of the reserved-word and the
// strict-assignment diagnostics tell it.
enum class StrictModeReason : uint8_t {
  StrictCode = 0,
  Class = 1,
  Module = 2,
};

// Why the current code is strict: a class around it, module code, or a
// directive.
StrictModeReason strict_mode_reason(const SemanticBuilder& builder);
// The reserved-word diagnostic with the note for `reason`.
SemanticError reserved_keyword_error(StrictModeReason reason);
// The diagnostic of an assignment to `eval` or `arguments` in strict code,
// with the note for `reason`.
SemanticError strict_assignment_error(StrictModeReason reason);

// Walking up from the current node, a parameter (or a rest parameter) comes
// before the nearest function or arrow function.
bool in_formal_parameters(const SemanticBuilder& builder);

// The current scope is not strict and the current node's parent is an `if`.
bool is_sloppy_if_body(const SemanticBuilder& builder);

// The nearest scope, from the current one outward, that is a function
// (arrows included) or a static block is a static block.
bool nearest_function_or_static_block_is_static_block(const SemanticBuilder& builder);

// The text of `span` in the source, or empty when the span lies outside it
// (trees built by hand).
std::string_view source_slice(const SemanticBuilder& builder, Span span);

// A span of `length` bytes at the start of `span`, clipped to it.
Span prefix_span(Span span, uint32_t length);

}  // namespace nuv::semantic::check_detail
