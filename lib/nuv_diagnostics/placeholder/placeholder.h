// The one placeholder syntax of every message table, and the one shape of
// their rows.
//
// Placeholders: `{0}` .. `{9}` stand for the argument of that number, so a
// text may use an argument twice or in any order, and the message, help and
// labels of one diagnostic fill from the same argument list. Every other
// brace is a literal character (`{n,m}`, `{'{0}'}` and `\u{...}` need no
// escape); an inserted text is not scanned again.
//
// Rows: every component keeps its own table, and every table writes its rows
// in the same order:
//
//   <TABLE>_DIAGNOSTIC(id, kind, (args), message, help, details...)
//       id       the enumerator or constructor the row defines
//       kind     what the diagnostic is: the table's severity, category or
//                error code
//       (args)   the values the row inserts, `()` or `(TEXT(a), NUM(b) ..)`,
//                in placeholder order: the first fills `{0}`, and so on. A
//                row whose constructor is expanded from it takes them as
//                its parameters, in this order
//       message  the text, with placeholders
//       help     NO_HELP or HELP(text), or a rule of the table that picks one
//       details  the table's labels and notes, in order; they take the same
//                placeholders
//   <TABLE>_TEXT(id, text)
//       a text that a hand-written constructor puts together with others;
//       its arguments are its placeholders, `{0}` first.
//
// `TEXT(a)` is a text and `NUM(n)` a number printed in decimal in every
// table; a table may add its own kinds of value. Each table checks at build
// time that the placeholders of a row are exactly its arguments
// (`row_placeholders_match`), and a hand-written constructor fills a text
// through a call that checks the number of its arguments
// (`placeholder_arity`).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "nuv_str/cow_str/cow_str.h"

namespace nuv {

// `pattern` with each `{n}` replaced by `args[n]`. A `{n}` without an
// argument, and every other brace, stays as written.
std::string fill_placeholders(std::string_view pattern, std::span<const std::string_view> args);
inline std::string fill_placeholders(std::string_view pattern,
                                     std::initializer_list<std::string_view> args) {
  return fill_placeholders(pattern, std::span<const std::string_view>(args.begin(), args.size()));
}

// The same as a text of a table: a view of `pattern` itself when it has no
// placeholder, so that fixed texts are never copied (`pattern` must then
// outlive the result, as the tables' texts do).
CowStr fill_text(std::string_view pattern, std::span<const std::string_view> args);
inline CowStr fill_text(std::string_view pattern, std::initializer_list<std::string_view> args) {
  return fill_text(pattern, std::span<const std::string_view>(args.begin(), args.size()));
}

// The placeholder at `i` of `text`, 0 to 9, or -1 when none starts there.
constexpr int placeholder_at(std::string_view text, size_t i) {
  if (i + 2 >= text.size()) return -1;
  if (text[i] != '{' || text[i + 2] != '}') return -1;
  if (text[i + 1] < '0' || text[i + 1] > '9') return -1;
  return text[i + 1] - '0';
}

// The set of placeholders `text` uses, bit n for `{n}`.
constexpr unsigned placeholder_set(std::string_view text) {
  unsigned set = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int n = placeholder_at(text, i);
    if (n >= 0) set |= 1u << n;
  }
  return set;
}

// How many arguments a text takes: one past its highest placeholder, or -1
// when it skips a number (a `{1}` without a `{0}`), which no table allows.
constexpr int placeholder_arity(std::string_view text) {
  const unsigned set = placeholder_set(text);
  int arity = 0;
  while (set >> arity) ++arity;
  return set == (1u << arity) - 1 ? arity : -1;
}

// Whether the texts of one row use exactly the arguments 0 .. arg_count - 1:
// none without its argument, and no argument that no text inserts.
constexpr bool row_placeholders_match(size_t arg_count,
                                      std::initializer_list<std::string_view> texts) {
  unsigned set = 0;
  for (std::string_view text : texts) set |= placeholder_set(text);
  return arg_count <= 10 && set == (1u << arg_count) - 1;
}

}  // namespace nuv
