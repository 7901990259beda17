// Suppression comments: the lint-rule disable comments and the Flow
// suppressions of a Vavuv rule, the functions each one covers, and the
// diagnostics that leave those functions uncompiled.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"

namespace nuv::vavuv {

enum class SuppressionSource : uint8_t { Eslint = 0, Flow = 1 };

struct SuppressionRange {
  std::optional<ast::Comment> enable{};
  ast::Comment disable{};
  SuppressionSource source = SuppressionSource::Eslint;
};

// The rules whose disable comments count when none are configured.
std::span<const std::string_view> default_suppression_rules();

std::vector<SuppressionRange> find_suppressions(std::span<const ast::Comment> comments,
                                                std::string_view source_text,
                                                std::span<const std::string> rules,
                                                bool flow_suppressions);
std::vector<SuppressionRange> find_suppressions_default_rules(
    std::span<const ast::Comment> comments, std::string_view source_text, bool flow_suppressions);

// "$Flow" directly followed by "FixMe" and word characters, "ExpectedError"
// or "Issue", then "[vavuv-rule".
bool is_flow_suppression(std::string_view text);

// The comment's content without its delimiters, trimmed of white space.
std::string_view comment_text(const ast::Comment& comment, std::string_view source_text);

// The ranges that affect a function spanning [start, end], in order.
std::vector<const SuppressionRange*> suppressions_affecting(
    std::span<const SuppressionRange> ranges, uint32_t start, uint32_t end);

// One diagnostic per range, at its disable comment. `ranges` is not empty.
std::vector<NuvDiagnostic> suppression_diagnostics(std::span<const SuppressionRange* const> ranges,
                                                   std::string_view source_text);

}  // namespace nuv::vavuv
