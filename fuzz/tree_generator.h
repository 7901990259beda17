// Random expression trees for the printer's round trip: every operator
// level, the TypeScript wrappers, type arguments, JSX, `in`, `yield` and
// `await`, arrows, conditionals and sequences, in every operand position and
// inside for-statement heads. A tree is built in the parser's own forms (no
// parenthesized nodes, left-nested chains), so the print must parse back to
// exactly it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nuv_codegen/testing/test_tree.h"
#include "nuv_span/source_type/source_type.h"

namespace nuv::fuzz {

// Where the generator's decisions come from.
class Choices {
 public:
  // A seeded pseudo-random stream.
  static Choices seeded(uint64_t seed);
  // The bytes of a fuzz input, then zeros.
  static Choices from_bytes(const uint8_t* data, size_t size);

  // A value below `n` (n > 0).
  uint32_t below(uint32_t n);
  bool one_in(uint32_t n) { return below(n) == 0; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t at_ = 0;
  uint64_t state_ = 0;
  bool seeded_ = false;
};

// A program of a few statements over one random dialect (JavaScript,
// TypeScript, with or without JSX, script or module), with its source type.
ast::Program generate_program(codegen::testing::TreeBuilder& t, Choices& choices);

// Prints `program` in both layouts and parses each print back, with and
// without parenthesized nodes. Empty when the print reads back as the same
// tree and prints to the same text again; else what went wrong, with the
// printed text.
std::string check_round_trip(const ast::Program& program);

}  // namespace nuv::fuzz
