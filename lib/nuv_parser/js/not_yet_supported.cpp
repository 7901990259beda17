// The entries where the grammar hands over to parts of the parser that are
// not built yet: statements other than blocks, expression statements and
// function declarations, classes, dynamic import, JSX and TypeScript types.
// Each reports the unexpected-token error at the current token and returns
// a placeholder, so that such input fails cleanly instead of being misread.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

Statement ParserImpl::parse_statement_not_yet_supported() {
  unexpected_token();
  return dummy_statement();
}

Expression ParserImpl::parse_class_expression_not_yet_supported() {
  unexpected_token();
  return dummy_expression();
}

Expression ParserImpl::parse_import_call_not_yet_supported() {
  unexpected_token();
  return dummy_expression();
}

Expression ParserImpl::parse_jsx_expression_not_yet_supported() {
  unexpected_token();
  return dummy_expression();
}

TSType ParserImpl::parse_ts_type_not_yet_supported() {
  unexpected_token();
  return dummy<TSType>(allocator);
}

TSTypeParameterDeclaration* ParserImpl::parse_ts_type_parameters_not_yet_supported() {
  unexpected_token();
  return nullptr;
}

TSTypeAnnotation* ParserImpl::parse_ts_type_annotation() {
  const uint32_t start = token.start;
  expect(TokenKind::Colon);
  TSTypeAnnotation annotation;
  annotation.type_annotation = parse_ts_type_not_yet_supported();
  annotation.span = span_from(start);
  return alloc(annotation);
}

}  // namespace nuv::parser
