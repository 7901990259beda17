// Text whose characters may need escaping: string literals with their quote
// choice, template text, and the `\u` escapes of ascii-only output. Also the
// closing-script-tag guard that keeps the output safe inside an HTML script
// element.
//
// Plain bytes are never copied one by one: a 256-entry table says which
// bytes need a look, and the runs between them are copied in one block.
#include <array>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_codegen/gen/gen.h"
#include "nuv_codegen/printer/printer.h"

namespace nuv::codegen {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Handlers of the escape driver; 0 is "plain".
enum Handler : uint8_t {
  kPlain = 0,
  kNul,
  kBell,
  kBackspace,
  kLineFeed,
  kVerticalTab,
  kFormFeed,
  kCarriageReturn,
  kEscape,
  kDoubleQuote,
  kDollar,
  kSingleQuote,
  kLessThan,
  kBackslash,
  kBacktick,
  kLeadC2,
  kLeadE2,
  kLeadEF,
  kNonAscii,  // ascii-only table: any other lead byte 0xC0-0xFF
};

constexpr std::array<uint8_t, 256> make_table(bool ascii_only) {
  std::array<uint8_t, 256> t{};
  t[0x00] = kNul;
  t[0x07] = kBell;
  t[0x08] = kBackspace;
  t[0x0A] = kLineFeed;
  t[0x0B] = kVerticalTab;
  t[0x0C] = kFormFeed;
  t[0x0D] = kCarriageReturn;
  t[0x1B] = kEscape;
  t['"'] = kDoubleQuote;
  t['$'] = kDollar;
  t['\''] = kSingleQuote;
  t['<'] = kLessThan;
  t['\\'] = kBackslash;
  t['`'] = kBacktick;
  if (ascii_only) {
    for (int b = 0xC0; b <= 0xFF; ++b) t[size_t(b)] = kNonAscii;
  }
  t[0xC2] = kLeadC2;
  t[0xE2] = kLeadE2;
  t[0xEF] = kLeadEF;
  return t;
}

constexpr std::array<uint8_t, 256> kNormalTable = make_table(false);
constexpr std::array<uint8_t, 256> kAsciiOnlyTable = make_table(true);

bool is_script_close_at(std::string_view text, size_t i) {
  // "</script" in any letter case, starting at text[i] == '<'.
  if (text.size() - i < 8 || text[i + 1] != '/') return false;
  static constexpr char kWord[] = "script";
  for (size_t k = 0; k < 6; ++k) {
    if ((uint8_t(text[i + 2 + k]) | 0x20) != uint8_t(kWord[k])) return false;
  }
  return true;
}

void print_u_escape4(Printer& p, uint32_t unit) {
  char buf[6] = {'\\',
                 'u',
                 kHexUpper[(unit >> 12) & 15],
                 kHexUpper[(unit >> 8) & 15],
                 kHexUpper[(unit >> 4) & 15],
                 kHexUpper[unit & 15]};
  p.code.print_str({buf, 6});
}

// "\u" and four digits, or the braced form above U+FFFF.
void print_u_escape(Printer& p, char32_t c) {
  if (c <= 0xFFFF) {
    print_u_escape4(p, uint32_t(c));
  } else {
    print_code_point_braced(p, c);
  }
}

bool is_hex_digit(uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

struct EscapeState {
  std::string_view text;
  size_t pending_start = 0;
  uint8_t quote;
  bool lone_surrogates;
  bool allow_backtick;
};

// Picks the quote that needs the fewest escapes for text[from, end) and
// prints it as the opening quote.
void choose_quote(Printer& p, EscapeState& s, size_t from) {
  int64_t doubles = 0, singles = 0, backticks = 0;
  const std::string_view t = s.text;
  for (size_t i = from; i < t.size(); ++i) {
    switch (t[i]) {
      case '"':
        ++doubles;
        break;
      case '\'':
        ++singles;
        break;
      case '`':
        ++backticks;
        break;
      case '$':
        if (i + 1 < t.size() && t[i + 1] == '{') ++backticks;
        break;
      case '\n':
        --backticks;
        break;
      default:
        break;
    }
  }
  uint8_t q;
  if (s.allow_backtick) {
    if (doubles < backticks) {
      q = singles < doubles ? '\'' : '"';
    } else {
      q = singles < backticks ? '\'' : '`';
    }
  } else {
    q = doubles > singles ? '\'' : '"';
  }
  p.code.push_byte(q);
  s.quote = q;
}

inline void decide_quote(Printer& p, EscapeState& s, size_t at) {
  if (s.quote == kQuoteUndecided) choose_quote(p, s, at);
}

// Decides the quote, copies the pending run up to `at` and moves the
// pending start to `resume`.
inline void flush_to(Printer& p, EscapeState& s, size_t at, size_t resume) {
  decide_quote(p, s, at);
  p.code.print_str(s.text.substr(s.pending_start, at - s.pending_start));
  s.pending_start = resume;
}

void escape_simple(Printer& p, EscapeState& s, size_t at, std::string_view escape) {
  flush_to(p, s, at, at + 1);
  p.code.print_str(escape);
}

// Writes the `\u` escape of the character at `at` and returns its length.
size_t escape_non_ascii(Printer& p, EscapeState& s, size_t at) {
  size_t next = at;
  const char32_t c = utf8::decode(s.text, &next);
  flush_to(p, s, at, next);
  print_u_escape(p, c);
  return next - at;
}

}  // namespace

void print_code_point_braced(Printer& p, char32_t code_point) {
  char buf[12];
  size_t n = 0;
  buf[n++] = '\\';
  buf[n++] = 'u';
  buf[n++] = '{';
  int shift = 28;
  while (shift > 0 && ((code_point >> shift) & 15) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) buf[n++] = kHexUpper[(code_point >> shift) & 15];
  buf[n++] = '}';
  p.code.print_str({buf, n});
}

void print_quoted_text(Printer& p, std::string_view text, bool lone_surrogates, uint8_t quote,
                       bool allow_backtick) {
  EscapeState s{text, 0, quote, lone_surrogates, allow_backtick};
  const std::array<uint8_t, 256>& table = p.ascii_only ? kAsciiOnlyTable : kNormalTable;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const uint8_t b = uint8_t(text[i]);
    const uint8_t h = table[b];
    if (h == kPlain) {
      ++i;
      continue;
    }
    switch (h) {
      case kNul:
        escape_simple(p, s, i,
                      i + 1 < n && text[i + 1] >= '0' && text[i + 1] <= '9' ? "\\x00" : "\\0");
        ++i;
        break;
      case kBell:
        escape_simple(p, s, i, "\\x07");
        ++i;
        break;
      case kBackspace:
        escape_simple(p, s, i, "\\b");
        ++i;
        break;
      case kLineFeed:
        decide_quote(p, s, i);
        if (s.quote != '`') escape_simple(p, s, i, "\\n");
        ++i;
        break;
      case kVerticalTab:
        escape_simple(p, s, i, "\\v");
        ++i;
        break;
      case kFormFeed:
        escape_simple(p, s, i, "\\f");
        ++i;
        break;
      case kCarriageReturn:
        escape_simple(p, s, i, "\\r");
        ++i;
        break;
      case kEscape:
        escape_simple(p, s, i, "\\x1B");
        ++i;
        break;
      case kDoubleQuote:
        decide_quote(p, s, i);
        if (s.quote == '"') escape_simple(p, s, i, "\\\"");
        ++i;
        break;
      case kDollar:
        if (i + 1 < n && text[i + 1] == '{') {
          decide_quote(p, s, i);
          if (s.quote == '`') escape_simple(p, s, i, "\\$");
        }
        ++i;
        break;
      case kSingleQuote:
        decide_quote(p, s, i);
        if (s.quote == '\'') escape_simple(p, s, i, "\\'");
        ++i;
        break;
      case kLessThan:
        if (is_script_close_at(text, i)) {
          // "<" stays, a backslash goes before the "/".
          flush_to(p, s, i + 1, i + 1);
          p.code.push_byte('\\');
        }
        ++i;
        break;
      case kBackslash:
        escape_simple(p, s, i, "\\\\");
        ++i;
        break;
      case kBacktick:
        decide_quote(p, s, i);
        if (s.quote == '`') escape_simple(p, s, i, "\\`");
        ++i;
        break;
      case kLeadC2:
        if (p.ascii_only) {
          i += escape_non_ascii(p, s, i);
        } else if (i + 1 < n && uint8_t(text[i + 1]) == 0xA0) {
          flush_to(p, s, i, i + 2);
          p.code.print_str("\\xA0");
          i += 2;
        } else {
          i += utf8::valid_sequence_length(text, i);
        }
        break;
      case kLeadE2:
        if (p.ascii_only) {
          i += escape_non_ascii(p, s, i);
        } else if (i + 2 < n && uint8_t(text[i + 1]) == 0x80 &&
                   (uint8_t(text[i + 2]) == 0xA8 || uint8_t(text[i + 2]) == 0xA9)) {
          flush_to(p, s, i, i + 3);
          p.code.print_str(uint8_t(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
          i += 3;
        } else {
          i += utf8::valid_sequence_length(text, i);
        }
        break;
      case kLeadEF: {
        const bool is_fffd =
            i + 2 < n && uint8_t(text[i + 1]) == 0xBF && uint8_t(text[i + 2]) == 0xBD;
        if (s.lone_surrogates && is_fffd) {
          // The lone-surrogate marker: U+FFFD and four hexadecimal digits.
          NUV_CHECK(i + 7 <= n, "malformed lone surrogate marker");
          const std::string_view digits = text.substr(i + 3, 4);
          for (char d : digits)
            NUV_CHECK(is_hex_digit(uint8_t(d)), "malformed lone surrogate marker");
          if (digits == "fffd") {
            if (p.ascii_only) {
              flush_to(p, s, i, i + 7);
              p.code.print_str("\\uFFFD");
            } else {
              // The real character stays; its digits go.
              flush_to(p, s, i + 3, i + 7);
            }
          } else {
            flush_to(p, s, i, i + 7);
            p.code.print_str("\\u");
            p.code.print_str(digits);
          }
          i += 7;
        } else if (p.ascii_only) {
          i += escape_non_ascii(p, s, i);
        } else {
          i += utf8::valid_sequence_length(text, i);
        }
        break;
      }
      case kNonAscii:
        i += escape_non_ascii(p, s, i);
        break;
      default:
        ++i;
        break;
    }
  }
  decide_quote(p, s, n);
  if (s.pending_start < n) p.code.print_str(text.substr(s.pending_start));
  p.code.push_byte(s.quote);
}

void print_string_literal(Printer& p, const ast::StringLiteral& literal, bool allow_backtick) {
  print_key_comments(p, literal.span.start);
  add_source_mapping(p, literal.span);
  if (p.minify) {
    print_quoted_text(p, literal.value.as_str(), literal.lone_surrogates, kQuoteUndecided,
                      allow_backtick);
  } else {
    p.code.push_byte(p.quote);
    print_quoted_text(p, literal.value.as_str(), literal.lone_surrogates, p.quote, allow_backtick);
  }
}

void print_text_without_script_close(Printer& p, std::string_view text) {
  size_t start = 0;
  size_t from = 0;
  while (true) {
    const size_t lt = text.find('<', from);
    if (lt == std::string_view::npos) break;
    if (is_script_close_at(text, lt)) {
      p.code.print_str(text.substr(start, lt + 1 - start));
      p.code.push_byte('\\');
      start = lt + 1;
    }
    from = lt + 1;
  }
  p.code.print_str(text.substr(start));
}

void print_ascii_escaped(Printer& p, std::string_view text, EscapeMode mode) {
  const bool counts_backslashes = mode != EscapeMode::Name;
  size_t run = 0;
  size_t i = 0;
  // Runs keep the closing-script-tag guard in every mode (names never hold
  // a "<").
  auto copy_run = [&](size_t end) {
    print_text_without_script_close(p, text.substr(run, end - run));
  };
  while (i < text.size()) {
    if (uint8_t(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t next = i;
    const char32_t c = utf8::decode(text, &next);
    size_t backslashes = 0;
    if (counts_backslashes) {
      while (i - backslashes > run && text[i - backslashes - 1] == '\\') ++backslashes;
    }
    const bool escaped = backslashes % 2 == 1;
    // The character was escaped by that backslash; the `\u` escape replaces
    // the escape.
    copy_run(escaped ? i - 1 : i);
    run = next;
    if ((mode == EscapeMode::Template || mode == EscapeMode::Directive) && escaped &&
        (c == 0x2028 || c == 0x2029)) {
      // An escaped line separator continues the line; so does an escaped
      // line feed.
      p.code.print_str("\\\n");
    } else if (mode == EscapeMode::RegExp && c > 0xFFFF) {
      const uint32_t v = uint32_t(c) - 0x10000;
      print_u_escape4(p, 0xD800 + (v >> 10));
      print_u_escape4(p, 0xDC00 + (v & 0x3FF));
    } else {
      print_u_escape(p, c);
    }
    i = next;
  }
  copy_run(text.size());
}

namespace {

// Template text, escaped under `ascii_only` when it holds non-ASCII bytes.
void print_template_part(Printer& p, std::string_view part) {
  if (p.ascii_only && !is_ascii(part)) {
    print_ascii_escaped(p, part, EscapeMode::Template);
  } else {
    print_text_without_script_close(p, part);
  }
}

}  // namespace

void print_template_quasi(Printer& p, std::string_view raw, bool keep_raw) {
  if (!p.minify) {
    if (p.ascii_only && !keep_raw && !is_ascii(raw)) {
      print_ascii_escaped(p, raw, EscapeMode::Template);
    } else {
      print_text_without_script_close(p, raw);
    }
    return;
  }
  if (keep_raw) {
    print_text_without_script_close(p, raw);
    return;
  }
  // "\$" not followed by "{" needs no backslash. Every backslash reached
  // here starts an escape, since the escaped character is stepped over.
  size_t start = 0;
  size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] != '\\') {
      ++i;
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '$' && (i + 2 >= raw.size() || raw[i + 2] != '{')) {
      print_template_part(p, raw.substr(start, i - start));
      start = i + 1;
    }
    i += 2;
  }
  print_template_part(p, raw.substr(start));
}

}  // namespace nuv::codegen
