// The printer's round trip over one source: parse, print, re-parse, compare
// the trees, print again and compare the texts, in the normal and in the
// minified layout.
#pragma once

#include <string>
#include <string_view>

#include "nuv_span/source_type/source_type.h"

namespace nuv::conformance {

enum class RoundTripStatus : uint8_t {
  Held,       // both layouts re-parse to the same tree and print the same text again
  NotParsed,  // the source itself has a parse error: nothing to round-trip
  Failed,     // see the detail
};

struct RoundTripResult {
  RoundTripStatus status = RoundTripStatus::Held;
  // Failed: the short reason ("printed code does not parse: <message>",
  // "trees differ", "print not idempotent (normal)", with " (minified)" after
  // the first two for the minified layout). NotParsed: the first error.
  std::string detail;
  // Failed only: where the two sides part (the first differing statement or
  // line of each), for a person reading the failure; may be long.
  std::string explanation;
};

// Parses `text` as `source_type` and round-trips it, with the transform
// driver's parse and print options (nuv_pipeline/stage_options); then the
// same for the print of the tree parsed without parenthesized nodes (reasons
// then end in " (without parentheses)"). A broken invariant in any stage
// raises `InternalError`.
//
// Trees are compared without what the printer writes by its own rules rather
// than from the tree: parentheses (both sides are parsed without
// parenthesized nodes) and, when the trees still differ, the forms listed at
// `normalize_in_place` in round_trip.cpp (a string written as a template,
// the flag of a function written in parentheses, shorthand properties,
// right-nested chains of one logical operator, nested sequences, braces
// around an `if` consequent that could capture an `else`, infinite numbers
// written as Infinity).
RoundTripResult round_trip(std::string_view text, SourceType source_type);

// The tree half of one layout's round trip, for a given printed text: Held
// when `printed` parses with no error to the same program as `text` (compared
// as above), else Failed with the reason the round trip would give; NotParsed
// when `text` itself does not parse.
RoundTripResult judge_printed(std::string_view text, std::string_view printed,
                              SourceType source_type, bool minify);

}  // namespace nuv::conformance
