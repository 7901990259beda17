// Base names from expressions: a temporary holding `foo.bar` reads best as
// `_foo$bar`. The pieces of an expression are joined with "$" into a text of
// at most 20 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "nuv_ast/ast/ast.h"

namespace nuv::traverse {

// At most `kCapacity` bytes of UTF-8; pieces beyond that are ignored.
class GatherBuffer {
 public:
  static constexpr size_t kCapacity = 20;

  // Appends one piece: leading "_" dropped while the buffer is empty, a "$"
  // before every later piece, and the longest prefix that fits and ends on
  // a character boundary.
  void push(std::string_view piece);

  bool full() const { return len_ == kCapacity; }
  bool empty() const { return len_ == 0; }
  std::string_view as_str() const { return {bytes_, len_}; }

 private:
  char bytes_[kCapacity] = {};
  size_t len_ = 0;
};

// Appends the name pieces of `expression`. Chains of members, calls and the
// like are followed with an explicit stack, so any depth is safe.
void gather_node_parts(ast::Expression expression, GatherBuffer& buffer);
// An identifier or private name key gives its name; other keys are
// expressions.
void gather_node_parts_of_property_key(ast::PropertyKey key, GatherBuffer& buffer);

// Appends `text` with its first character in upper case (full Unicode
// mapping, possibly several characters).
void push_capitalized(std::string_view text, std::string& out);

}  // namespace nuv::traverse
