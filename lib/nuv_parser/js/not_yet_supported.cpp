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

// Entries that the grammar of statements, classes, modules, TypeScript and
// JSX provides; each owner replaces its stub with the real production.

VariableDeclaration* ParserImpl::parse_variable_declaration_list(uint32_t, VariableDeclarationKind,
                                                                 bool, bool) {
  unexpected_token();
  return make<VariableDeclaration>();
}

Statement ParserImpl::parse_class_declaration(uint32_t, StatementContext, const Modifiers&,
                                              ArenaVec<Decorator>) {
  return parse_statement_not_yet_supported();
}

Class* ParserImpl::parse_class(uint32_t, ClassType, const Modifiers&, ArenaVec<Decorator>) {
  unexpected_token();
  return make<Class>();
}

Expression ParserImpl::parse_class_expression() { return parse_class_expression_not_yet_supported(); }

void ParserImpl::check_module_syntax_position(bool) {}

Statement ParserImpl::parse_import_declaration(uint32_t, bool) {
  return parse_statement_not_yet_supported();
}

Statement ParserImpl::parse_export_declaration(uint32_t, ArenaVec<Decorator>, bool) {
  return parse_statement_not_yet_supported();
}

Expression ParserImpl::parse_import_expression(uint32_t, ImportPhase) {
  return parse_import_call_not_yet_supported();
}

TSType ParserImpl::parse_ts_type() { return parse_ts_type_not_yet_supported(); }

TSTypeParameterDeclaration* ParserImpl::parse_type_parameter_list() {
  return parse_ts_type_parameters_not_yet_supported();
}

TSTypeName ParserImpl::parse_type_name() {
  unexpected_token();
  return dummy<TSTypeName>(allocator);
}

TSTypeParameterInstantiation* ParserImpl::parse_type_reference_arguments() { return nullptr; }

bool ParserImpl::is_index_signature_start() { return false; }

TSIndexSignature* ParserImpl::parse_index_signature(uint32_t, const Modifiers&) {
  unexpected_token();
  return make<TSIndexSignature>();
}

bool ParserImpl::is_start_of_declaration() { return false; }

Declaration ParserImpl::parse_declaration_with_modifiers(uint32_t, StatementContext) {
  unexpected_token();
  return dummy<Declaration>(allocator);
}

Declaration ParserImpl::parse_declaration(uint32_t, const Modifiers&, ArenaVec<Decorator>) {
  unexpected_token();
  return dummy<Declaration>(allocator);
}

Declaration ParserImpl::parse_enum_declaration(uint32_t, const Modifiers&) {
  unexpected_token();
  return dummy<Declaration>(allocator);
}

Expression ParserImpl::parse_jsx_element_or_fragment() {
  return parse_jsx_expression_not_yet_supported();
}

}  // namespace nuv::parser
