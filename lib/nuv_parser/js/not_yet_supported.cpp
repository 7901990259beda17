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

// Entries that the grammar of statements, classes, modules, TypeScript and
// JSX provides; each owner replaces its stub with the real production.

}  // namespace nuv::parser
