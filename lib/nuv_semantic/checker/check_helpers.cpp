#include "nuv_semantic/checker/check_helpers.h"

#include <algorithm>
#include <array>
#include <string>

#include "nuv_allocator/text/utf8.h"
#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic {

namespace check_detail {

namespace {

// Suggestions look no further than this distance.
constexpr size_t kMaxDistance = 2;
constexpr size_t kTooFar = kMaxDistance + 1;

std::u32string scalars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(utf8::decode(text, &i));
  return out;
}

// The edit distance of `a` and `b` when it is at most `kMaxDistance`, else
// `kTooFar`. Only the diagonal band that can stay within the limit is
// computed, so long names cost linear time.
size_t bounded_distance(std::u32string_view a, std::u32string_view b) {
  constexpr size_t kBand = 2 * kMaxDistance + 1;
  const size_t n = a.size();
  const size_t m = b.size();
  if ((n > m ? n - m : m - n) > kMaxDistance) return kTooFar;
  // Row i keeps the columns j = i - kMaxDistance + o for o in [0, kBand).
  std::array<size_t, kBand> previous;
  std::array<size_t, kBand> current;
  for (size_t o = 0; o < kBand; ++o) {
    const ptrdiff_t j = ptrdiff_t(o) - ptrdiff_t(kMaxDistance);
    previous[o] = j < 0 || size_t(j) > m ? kTooFar : std::min(size_t(j), kTooFar);
  }
  for (size_t i = 1; i <= n; ++i) {
    size_t row_min = kTooFar;
    for (size_t o = 0; o < kBand; ++o) {
      const ptrdiff_t j = ptrdiff_t(i) - ptrdiff_t(kMaxDistance) + ptrdiff_t(o);
      size_t value = kTooFar;
      if (j == 0) {
        value = std::min(i, kTooFar);
      } else if (j > 0 && size_t(j) <= m) {
        value = previous[o] + (a[i - 1] != b[size_t(j) - 1] ? 1 : 0);
        if (o + 1 < kBand) value = std::min(value, previous[o + 1] + 1);
        if (o > 0) value = std::min(value, current[o - 1] + 1);
        value = std::min(value, kTooFar);
      }
      current[o] = value;
      row_min = std::min(row_min, value);
    }
    if (row_min >= kTooFar) return kTooFar;
    previous = current;
  }
  // Column m of row n sits at o = m - n + kMaxDistance.
  return previous[m + kMaxDistance - n];
}

}  // namespace

std::optional<std::string_view> best_suggestion(std::string_view name,
                                                const std::vector<std::string_view>& candidates,
                                                size_t* budget) {
  if (budget != nullptr) {
    const size_t cost = candidates.size() * (name.size() + 1);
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
    const size_t distance = bounded_distance(wanted, text);
    if (distance == 0) return std::nullopt;
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
  }
  return best;
}

StrictModeReason strict_mode_reason(const SemanticBuilder& builder) {
  if (builder.has_class_ancestor()) return StrictModeReason::Class;
  if (builder.source_type().is_module()) return StrictModeReason::Module;
  return StrictModeReason::StrictCode;
}

bool in_formal_parameters(const SemanticBuilder& builder) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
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
  for (ScopeId scope = builder.current_scope_id(); scope.is_some();
       scope = scoping.scope_parent_id(scope)) {
    const ScopeFlags flags = scoping.scope_flags(scope);
    if (intersects(flags, ScopeFlags::StaticBlock)) return true;
    if (intersects(flags, ScopeFlags::Function)) return false;
  }
  return false;
}

ast::Expression without_wrappers(ast::Expression expression) {
  for (;;) {
    if (const ast::ParenthesizedExpression* inner = expression.as_parenthesized_expression()) {
      expression = inner->expression;
    } else if (const ast::TSAsExpression* as = expression.as_ts_as_expression()) {
      expression = as->expression;
    } else if (const ast::TSSatisfiesExpression* satisfies =
                   expression.as_ts_satisfies_expression()) {
      expression = satisfies->expression;
    } else if (const ast::TSTypeAssertion* assertion = expression.as_ts_type_assertion()) {
      expression = assertion->expression;
    } else if (const ast::TSNonNullExpression* non_null = expression.as_ts_non_null_expression()) {
      expression = non_null->expression;
    } else if (const ast::TSInstantiationExpression* instantiation =
                   expression.as_ts_instantiation_expression()) {
      expression = instantiation->expression;
    } else {
      return expression;
    }
  }
}

std::string_view source_slice(const SemanticBuilder& builder, Span span) {
  const std::string_view text = builder.source_text();
  if (span.start > span.end || span.end > text.size()) return {};
  return text.substr(span.start, span.end - span.start);
}

Span prefix_span(Span span, uint32_t length) {
  return Span(span.start, span.size() < length ? span.end : span.start + length);
}

}  // namespace check_detail

}  // namespace nuv::semantic
