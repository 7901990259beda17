/*
 * Turns the text and flags of a regular expression into a syntax tree or a single diagnostic. The
 * flags are read first, because the modes they yield decide how the pattern is split into units
 * and which grammar applies. A bad flag returns before the pattern is looked at. Otherwise the
 * pattern parser runs, and either its tree or its error is handed on.
 */
#include "nuv_regexp/regexp.h"

#include "nuv_regexp/diagnostics/diagnostics.h"
#include "nuv_regexp/parser/pattern_parser.h"
#include "nuv_regexp/parser/reader.h"

namespace nuv::regexp {
namespace {

// Flag letters while the flags are read, in alphabetical bits. Only used to
// find repeated letters; the syntax tree's own flag set never meets it.
struct PatternFlags {
  static uint8_t bit(uint32_t letter) {
    switch (letter) {
      case 'd':
        return 1;
      case 'g':
        return 2;
      case 'i':
        return 4;
      case 'm':
        return 8;
      case 's':
        return 16;
      case 'u':
        return 32;
      case 'v':
        return 64;
      case 'y':
        return 128;
      default:
        return 0;
    }
  }
  uint8_t bits = 0;
};

}  // namespace

FlagsResult parse_regexp_flags(std::string_view flags_text, uint32_t flags_offset) {
  FlagsResult result;
  const Reader reader(flags_text, true);
  PatternFlags seen;
  uint32_t previous_end = 0;
  for (const ReaderUnit& unit : reader.units()) {
    // With flags "gx" at offset 3, the span for `x` is 4 to 5.
    const Span where(previous_end + flags_offset, unit.end + flags_offset);
    const std::string_view letter = flags_text.substr(unit.start, unit.end - unit.start);
    previous_end = unit.end;
    const uint8_t bit = PatternFlags::bit(unit.cp);
    if (bit == 0) {
      result.error.emplace(diagnostics::unknown_flag(where, letter));
      return result;
    }
    // Tested before the u and v conflict, so "uu" is reported as a duplicate.
    if (seen.bits & bit) {
      result.error.emplace(diagnostics::duplicated_flag(where, letter));
      return result;
    }
    // For any letter but u and v this is 0, which makes the conflict test below false.
    const uint8_t other = unit.cp == 'u'   ? PatternFlags::bit('v')
                          : unit.cp == 'v' ? PatternFlags::bit('u')
                                           : 0;
    if (seen.bits & other) {
      result.error.emplace(diagnostics::invalid_unicode_flags(where));
      return result;
    }
    seen.bits |= bit;
  }
  // v implies unicode mode, so "v" sets both modes while "u" sets only the second.
  result.modes.unicode_sets_mode = (seen.bits & PatternFlags::bit('v')) != 0;
  result.modes.unicode_mode =
      result.modes.unicode_sets_mode || (seen.bits & PatternFlags::bit('u')) != 0;
  return result;
}

RegExpParseResult parse_regexp(const RegExpParseInput& input) {
  RegExpParseResult result;
  PatternModes modes;
  if (input.flags_text) {
    FlagsResult flags = parse_regexp_flags(input.flags_text->as_str(), input.flags_offset);
    if (flags.error) {
      result.error = std::move(flags.error);
      return result;
    }
    modes = flags.modes;
  }
  // An empty pattern is an empty non-capturing group.
  const std::string_view text =
      input.pattern_text.empty() ? std::string_view("(?:)") : input.pattern_text.as_str();
  // Without flags text both modes keep their default of false.
  PatternParser parser(input.allocator, text, modes.unicode_mode, modes.unicode_sets_mode,
                       input.pattern_offset);
  std::optional<Pattern> pattern = parser.parse();
  if (pattern) {
    result.pattern = *pattern;
  } else {
    result.error = std::move(parser.error());
  }
  return result;
}

}  // namespace nuv::regexp
