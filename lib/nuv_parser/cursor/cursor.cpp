// The cursor: consuming tokens, demanding them, automatic semicolons,
// lookahead and checkpoints.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

void ParserImpl::report_escaped_keyword() {
  push_error(DeferredParseError::at(DeferredErrorKind::EscapedKeyword, token.span()));
}

void ParserImpl::report_expected_token(TokenKind kind) {
  record_fatal_error(DeferredParseError::with_texts(DeferredErrorKind::ExpectedToken, token.span(),
                                                    token_kind_text(kind),
                                                    token_kind_text(token.kind)));
}

void ParserImpl::expect_closing(TokenKind closing, Span opening) {
  if (token.kind != closing) [[unlikely]] {
    record_fatal_error(DeferredParseError::with_texts(DeferredErrorKind::ExpectedClosing,
                                                      token.span(), token_kind_text(closing),
                                                      token_kind_text(token.kind))
                           .and_span2(opening));
  }
  advance(closing);
}

void ParserImpl::report_expected_separator_or_closing(TokenKind closing, Span opening) {
  record_fatal_error(DeferredParseError::with_texts(DeferredErrorKind::ExpectedSeparatorOrClosing,
                                                    token.span(), ",", token_kind_text(closing),
                                                    token_kind_text(token.kind))
                         .and_span2(opening));
}

void ParserImpl::consume_semicolon() {
  if (token.kind == TokenKind::Semicolon) {
    bump();
    return;
  }
  if (token.kind == TokenKind::RCurly || token.kind == TokenKind::Eof || token.is_on_new_line) {
    return;
  }
  record_fatal_error(DeferredParseError::at(DeferredErrorKind::AutoSemicolonInsertion,
                                            Span::empty_at(prev_token_end)));
}

Token ParserImpl::peek_second_token() {
  const LexerCheckpoint saved = lexer.checkpoint();
  lexer.read_token();
  const Token second = lexer.read_token();
  lexer.rewind(saved);
  return second;
}

ParserCheckpoint ParserImpl::checkpoint() {
  ParserCheckpoint cp{lexer.checkpoint(), token, prev_token_end, uint32_t(errors.size()), {}};
  // The slot moves only when it holds something: an empty one is the
  // default state on both sides already.
  if (!fatal.is_empty()) [[unlikely]] {
    cp.fatal = std::move(fatal);
    ++stashed_fatal_count;
    fatal = FatalErrorSlot();
  }
  return cp;
}

ParserCheckpoint ParserImpl::checkpoint_with_error_copy() {
  ParserCheckpoint cp = checkpoint();
  cp.lexer = lexer.checkpoint_with_error_copy();
  return cp;
}

void ParserImpl::rewind(ParserCheckpoint&& cp) {
  const bool had_fatal = !fatal.is_empty();
  // A record the unexpected-token rule took from the lexer's list since the
  // checkpoint goes back first: the lexer's rewind only truncates its list,
  // and the record may predate the checkpoint.
  if (had_fatal && fatal.from_lexer) lexer.give_back_error(std::move(fatal.error));
  lexer.rewind(cp.lexer);
  token = cp.token;
  prev_token_end = cp.prev_token_end;
  if (errors.size() > cp.errors_len) errors.erase(errors.begin() + cp.errors_len, errors.end());
  if (!cp.fatal.is_empty()) {
    --stashed_fatal_count;
    fatal = std::move(cp.fatal);
  } else if (had_fatal) {
    fatal = FatalErrorSlot();
  }
}

void ParserImpl::discard(ParserCheckpoint&& cp) {
  if (cp.fatal.is_empty()) return;
  // The fatal error pending before the checkpoint is the first one; one
  // recorded since yields to it (and returns to the lexer's list if it came
  // from there).
  --stashed_fatal_count;
  if (!fatal.is_empty() && fatal.from_lexer) lexer.give_back_error(std::move(fatal.error));
  fatal = std::move(cp.fatal);
}

void ParserImpl::rescan_right_angle_slow() {
  // After a fatal error the lexer stays at the end; a re-read would move it
  // back into the source.
  if (has_fatal()) return;
  token = lexer.rescan_right_angle(token);
}

}  // namespace nuv::parser
