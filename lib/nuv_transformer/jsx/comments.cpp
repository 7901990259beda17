#include "nuv_transformer/jsx/comments.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace nuv::transformer {
namespace {

using ast::Comment;
using ast::CommentKind;

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The bytes that end a pragma's value.
bool ends_value(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

std::string_view comment_content(const Comment& comment, std::string_view source) {
  const uint32_t start = comment.span.start;
  const uint32_t end = comment.span.end;
  // Both tests must come before the subtraction, which is unsigned and would wrap.
  if (end > source.size() || start > end) return {};
  std::string_view text = source.substr(start, end - start);
  size_t opener = 2;
  size_t closer = 0;
  switch (comment.kind) {
    case CommentKind::Line:
      break;
    case CommentKind::SingleLineBlock:
    case CommentKind::MultiLineBlock:
      closer = 2;
      break;
    case CommentKind::HtmlClose:
      opener = 3;  // "-->"
      break;
    case CommentKind::HtmlOpen:
      opener = 4;  // "<!--"
      break;
  }
  // A text shorter than its delimiters gives an empty view; the length below would wrap otherwise.
  if (text.size() < opener + closer) return {};
  return text.substr(opener, text.size() - opener - closer);
}

void apply(std::string_view keyword, std::string_view value, TransformerJsxOptions& jsx,
           TypeScriptOptions& typescript) {
  const bool lowering = jsx.jsx_lowering || jsx.development;
  if (keyword.empty()) {
    if (lowering) jsx.pragma = std::string(value);
    typescript.jsx_pragma = std::string(value);
  } else if (keyword == "Frag") {
    if (lowering) jsx.pragma_frag = std::string(value);
    typescript.jsx_pragma_frag = std::string(value);
  } else if (keyword == "ImportSource") {
    jsx.import_source = std::string(value);
  } else if (value == "classic") {
    // `scan` lets four keywords through, so this one is "Runtime". A value other than these two
    // leaves the runtime as it was.
    jsx.runtime = JsxRuntime::Classic;
  } else if (value == "automatic") {
    jsx.runtime = JsxRuntime::Automatic;
  }
}

void scan(std::string_view content, TransformerJsxOptions& jsx, TypeScriptOptions& typescript) {
  size_t cursor = 0;
  for (;;) {
    const size_t at = content.find('@', cursor);
    if (at == std::string_view::npos) return;
    // An '@' at the cursor needs no check: it opens the content or follows a byte already passed.
    // Elsewhere a blank, a line break or a '*' must precede it, so `foo@jsx h` does not count.
    if (at != cursor) {
      const char before = content[at - 1];
      if (!is_space_or_tab(before) && before != '\n' && before != '\r' && before != '*') {
        cursor = at + 1;
        continue;
      }
    }
    // With fewer than 4 bytes left, no later '@' can begin "@jsx" either.
    if (content.size() - at < 4) return;
    if (content.substr(at, 4) != "@jsx") {
      cursor = at + 1;
      continue;
    }
    const size_t keyword_start = at + 4;
    if (keyword_start == content.size()) return;
    size_t keyword_end = keyword_start;
    while (keyword_end < content.size() && !is_space_or_tab(content[keyword_end])) ++keyword_end;
    // Without a space or tab after the keyword there is no room for a value.
    if (keyword_end == content.size()) return;
    const std::string_view keyword = content.substr(keyword_start, keyword_end - keyword_start);
    if (!keyword.empty() && keyword != "Frag" && keyword != "Runtime" &&
        keyword != "ImportSource") {
      cursor = keyword_end + 1;
      continue;
    }
    size_t value_start = keyword_end;
    while (value_start < content.size() && is_space_or_tab(content[value_start])) ++value_start;
    if (value_start == content.size()) return;
    const char first = content[value_start];
    if (first == '\n' || first == '\v' || first == '\f' || first == '\r') return;
    size_t value_end = value_start;
    while (value_end < content.size() && !ends_value(content[value_end])) ++value_end;
    apply(keyword, content.substr(value_start, value_end - value_start), jsx, typescript);
    if (value_end == content.size()) return;
    cursor = value_end + 1;
  }
}

}  // namespace

void update_options_with_comments(const ast::Program& program, TransformerJsxOptions& jsx,
                                  TypeScriptOptions& typescript) {
  if (!program.source_type.is_jsx() || program.body.empty() || program.comments.empty()) return;
  const uint32_t first_statement = program.body[0].span().start;
  const Comment* begin = program.comments.begin();
  // The binary search relies on the comments being sorted by start.
  const Comment* end = std::lower_bound(
      begin, program.comments.end(), first_statement,
      [](const Comment& comment, uint32_t start) { return comment.span.start < start; });
  const std::string_view source = program.source_text.as_str();
  for (const Comment* comment = begin; comment != end; ++comment) {
    scan(comment_content(*comment, source), jsx, typescript);
  }
}

}  // namespace nuv::transformer
