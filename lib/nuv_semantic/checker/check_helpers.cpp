/*
 * Answers the questions that early-error checks ask about names, strictness and position, and
 * leaves the reporting to the caller. A misspelled name is decoded to characters and compared with
 * candidates under a small distance limit, within an optional budget that the caller carries from
 * search to search. The reason found by strict_mode_reason is what the two error functions turn
 * into a diagnostic kind. The position queries climb the node ancestors or the scope chain and
 * stop at the first node or scope that decides.
 */
#include "nuv_semantic/checker/check_helpers.h"

#include <string>

#include "nuv_allocator/text/utf8.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_span/edit_distance/edit_distance.h"

namespace nuv::semantic {

namespace check_detail {

namespace {

// Suggestions look no further than this distance.
constexpr size_t kMaxDistance = 2;
// One past the limit, so that any candidate within the limit beats the starting value of the
// search.
constexpr size_t kTooFar = kMaxDistance + 1;

std::u32string scalars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(utf8::decode(text, &i));
  return out;
}

}  // namespace

std::optional<std::string_view> best_suggestion(std::string_view name,
                                                const std::vector<std::string_view>& candidates,
                                                size_t* budget) {
  if (budget != nullptr) {
    const size_t cost = candidates.size() * (name.size() + 1);
    // A search that does not fit leaves the budget untouched, so a later, smaller one may still
    // run.
    if (*budget < cost) return std::nullopt;
    *budget -= cost;
  }
  const std::u32string wanted = scalars(name);
  std::optional<std::string_view> best;
  size_t best_distance = kTooFar;
  for (const std::string_view candidate : candidates) {
    // A character takes one to four bytes: lengths that cannot come within
    // the limit are skipped before decoding.
    if (candidate.size() + kMaxDistance < wanted.size() ||
        candidate.size() > 4 * (wanted.size() + kMaxDistance)) {
      continue;
    }
    const std::u32string text = scalars(candidate);
    const size_t distance = bounded_edit_distance(wanted, text, kMaxDistance);
    if (distance == 0) return std::nullopt;
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
  }
  return best;
}

StrictModeReason strict_mode_reason(const SemanticBuilder& builder) {
  // The class is asked first, so class code inside a module is explained by the class.
  if (builder.has_class_ancestor()) return StrictModeReason::Class;
  if (builder.source_type().is_module()) return StrictModeReason::Module;
  return StrictModeReason::StrictCode;
}

SemanticError reserved_keyword_error(StrictModeReason reason) {
  switch (reason) {
    case StrictModeReason::Class:
      return SemanticError::ReservedKeywordInClass;
    case StrictModeReason::Module:
      return SemanticError::ReservedKeywordInModule;
    default:
      return SemanticError::ReservedKeyword;
  }
}

SemanticError strict_assignment_error(StrictModeReason reason) {
  switch (reason) {
    case StrictModeReason::Class:
      return SemanticError::StrictAssignmentInClass;
    case StrictModeReason::Module:
      return SemanticError::StrictAssignmentInModule;
    default:
      return SemanticError::StrictAssignment;
  }
}

bool in_formal_parameters(const SemanticBuilder& builder) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    // The first hit decides: in `(a = () => b) => c`, `b` meets the inner arrow before the
    // parameter, so the answer is false.
    switch (at->kind) {
      case AstKind::FormalParameter:
      case AstKind::FormalParameterRest:
        return true;
      case AstKind::Function:
      case AstKind::ArrowFunctionExpression:
        return false;
      default:
        break;
    }
  }
  return false;
}

bool is_sloppy_if_body(const SemanticBuilder& builder) {
  return !builder.is_strict_mode() && builder.parent_kind().kind == AstKind::IfStatement;
}

bool nearest_function_or_static_block_is_static_block(const SemanticBuilder& builder) {
  const Scoping& scoping = builder.scoping();
  // Scopes with neither flag are passed over, and running out of scopes answers false.
  for (ScopeId scope = builder.current_scope_id(); scope.is_some();
       scope = scoping.scope_parent_id(scope)) {
    const ScopeFlags flags = scoping.scope_flags(scope);
    if (intersects(flags, ScopeFlags::StaticBlock)) return true;
    if (intersects(flags, ScopeFlags::Function)) return false;
  }
  return false;
}

std::string_view source_slice(const SemanticBuilder& builder, Span span) {
  const std::string_view text = builder.source_text();
  // Testing the order of the ends first keeps the subtraction below from wrapping.
  if (span.start > span.end || span.end > text.size()) return {};
  return text.substr(span.start, span.end - span.start);
}

Span prefix_span(Span span, uint32_t length) {
  // Comparing sizes before adding keeps the end within `span`: 10..12 with length 5 stays 10..12,
  // while 10..30 becomes 10..15.
  return Span(span.start, span.size() < length ? span.end : span.start + length);
}

}  // namespace check_detail

}  // namespace nuv::semantic
