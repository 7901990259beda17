/*
 * Runs the pattern parser over a literal of the tree, rebuilding the flag letters and source
 * offsets it needs from the node.
 */
#include "nuv_ast/ast/regexp_services.h"

#include "nuv_ast/ast/ast.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_regexp/regexp.h"

namespace nuv::ast {

ParsedPattern parse_pattern(const RegExpLiteral& literal, Allocator& allocator) {
  const RegExpFlagsText letters = to_string(literal.regex.flags);
  const Atom pattern_text = literal.regex.pattern.text;
  const uint32_t start = literal.span.start;
  // For `/ab/g` at offset 10, the pattern starts at 11 and the flags at 10 + 2 + 2 = 14.
  regexp::RegExpParseResult result = regexp::parse_regexp(
      regexp::RegExpParseInput{allocator, pattern_text, Atom::from_in(letters.as_str(), allocator),
                               start + 1, uint32_t(start + pattern_text.size() + 2)});
  ParsedPattern out;
  if (result.pattern) {
    // Copied into the arena, so the pointer outlives `result`.
    out.pattern = allocator.alloc<regexp::Pattern>(*result.pattern);
  } else {
    out.error = std::move(result.error);
  }
  return out;
}

}  // namespace nuv::ast
