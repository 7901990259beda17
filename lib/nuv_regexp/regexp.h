// Entry of the regular-expression subsystem: a pattern text and its flags
// become a tree in the arena or exactly one diagnostic. No matching is done.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_regexp/ast/ast.h"
#include "nuv_str/atom/atom.h"

namespace nuv::regexp {

struct RegExpParseInput {
  Allocator& allocator;            // the tree and decoded names
  Atom pattern_text;               // between the slashes
  std::optional<Atom> flags_text;  // the letters after the closing slash
  uint32_t pattern_offset = 0;     // source offset of the first pattern character
  uint32_t flags_offset = 0;       // source offset of the first flag letter
};

// A tree, or the one diagnostic; never both, never a partial tree.
struct RegExpParseResult {
  std::optional<Pattern> pattern;
  std::optional<NuvDiagnostic> error;
  bool ok() const { return pattern.has_value(); }
};

RegExpParseResult parse_regexp(const RegExpParseInput& input);

struct PatternModes {
  bool unicode_mode = false;       // u or v
  bool unicode_sets_mode = false;  // v
};

struct FlagsResult {
  PatternModes modes;
  std::optional<NuvDiagnostic> error;
};

// The flags text read one code point at a time; spans start at `flags_offset`.
FlagsResult parse_regexp_flags(std::string_view flags_text, uint32_t flags_offset);

// A deep copy into `allocator`, every vector with capacity equal to its length.
Pattern clone_regexp_pattern(const Pattern& pattern, Allocator& allocator);

// The copy that the syntax tree's deep copy calls for a parsed literal.
Pattern* clone_in_with_mask(const Pattern& pattern, uint32_t mask, Allocator& allocator);

}  // namespace nuv::regexp
