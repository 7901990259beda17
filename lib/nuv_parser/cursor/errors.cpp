// Recording errors: the script-only list, the first-fatal-error slot, the
// unexpected-token rule with its merge-conflict scan, and the nesting budget.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

void ParserImpl::error_at(DeferredErrorKind kind, Span span) {
  errors.push_back(DeferredParseError::at(kind, span));
}

void ParserImpl::error_at(DeferredErrorKind kind, Span span, std::string_view text) {
  errors.push_back(DeferredParseError::with_texts(kind, span, text));
}

void ParserImpl::fatal_at(DeferredErrorKind kind, Span span) {
  record_fatal_error(DeferredParseError::at(kind, span));
}

void ParserImpl::fatal_at(DeferredErrorKind kind, Span span, std::string_view text) {
  record_fatal_error(DeferredParseError::with_texts(kind, span, text));
}

void ParserImpl::record_script_only_error(DeferredParseError error) {
  if (source_type.is_unambiguous()) {
    script_only_errors.push_back(std::move(error));
  } else {
    errors.push_back(std::move(error));
  }
}

void ParserImpl::record_fatal_error(DeferredParseError error, bool from_lexer) {
  if (!fatal.is_empty()) return;  // only the first one counts
  fatal.error = std::move(error);
  fatal.errors_len = uint32_t(errors.size());
  // Remembered because the slot's own effect makes every later token `Eof`:
  // the entry drops a generic error raised at the end of a broken input,
  // where the lexer's errors already explain it.
  fatal.at_eof = token.kind == TokenKind::Eof || token.kind == TokenKind::Undetermined;
  fatal.from_lexer = from_lexer;
  lexer.move_to_end();
}

std::optional<Span> ParserImpl::find_conflict_marker() const {
  if (token.start != 0 && !token.is_on_new_line) return std::nullopt;
  if (source.size() - token.start < 7) return std::nullopt;
  const std::string_view marker = source.substr(token.start, 7);
  const char c = marker[0];
  if (c != '<' && c != '=' && c != '>' && c != '|') return std::nullopt;
  for (char m : marker) {
    if (m != c) return std::nullopt;
  }
  return Span(token.start, token.start + 7);
}

void ParserImpl::unexpected_token() {
  if (!fatal.is_empty()) return;
  if ((token.kind == TokenKind::Eof || token.kind == TokenKind::Undetermined) &&
      !lexer.errors().empty()) {
    // The lexer's own explanation (an unterminated string, an invalid
    // character ...) replaces the generic message.
    record_fatal_error(lexer.take_last_error(), /*from_lexer=*/true);
    return;
  }
  if (const std::optional<Span> start = find_conflict_marker()) {
    std::optional<Span> middle;
    std::optional<Span> end;
    ParserCheckpoint cp = checkpoint();
    for (;;) {
      bump();
      if (token.kind == TokenKind::Eof) break;
      const std::optional<Span> marker = find_conflict_marker();
      if (!marker) continue;
      const std::string_view text = source.substr(marker->start, 7);
      if (!middle && text == "=======") {
        middle = marker;
      } else if (text == ">>>>>>>") {
        end = marker;
        break;
      }
    }
    rewind(std::move(cp));
    DeferredParseError error = DeferredParseError::at(DeferredErrorKind::ConflictMarker, *start);
    if (middle) error = std::move(error).and_span2(*middle);
    if (end) error = std::move(error).and_span3(*end);
    record_fatal_error(std::move(error));
    return;
  }
  record_fatal_error(DeferredParseError::at(DeferredErrorKind::UnexpectedToken, token.span()));
}

void ParserImpl::report_nesting_too_deep() {
  record_fatal_error(DeferredParseError::at(DeferredErrorKind::NestingTooDeep, token.span()));
}

}  // namespace nuv::parser
