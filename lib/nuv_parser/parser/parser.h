// The parser's one entry: source text in, syntax tree and diagnostics out.
//
// Whatever the input, `parse_source` returns: problems are diagnostics, the
// tree is always well formed (emptied when a fatal error stopped the parse),
// and deep nesting ends in a diagnostic instead of exhausting the stack.
#pragma once

#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/generated/nodes.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_parser/module_record/module_record.h"
#include "nuv_span/source_type/source_type.h"
#include "nuv_span/span/span.h"

namespace nuv::parser {

// The defaults are the transform driver's choices.
struct ParseOptions {
  // Check each regular-expression literal with the pattern parser.
  bool parse_regular_expression = false;
  // Accept `return` at the top level.
  bool allow_return_outside_function = false;
  // Keep parenthesized expressions as their own nodes.
  bool preserve_parens = true;
  // Accept `%Name(...)` runtime calls.
  bool allow_v8_intrinsics = false;
  // Give every identifier and name its `ident_hash` (else the hash is 0).
  bool hash_identifiers = true;
};

struct ParserReturn {
  // The root, in the arena: span 0 to the text length (empty after a fatal
  // error, which also empties its hashbang, directives and statements).
  ast::Program* program = nullptr;
  ModuleRecord module_record;
  // Every syntax error: the lexer's, the parser's, then the module record's.
  std::vector<NuvDiagnostic> errors;
  // Irregular white space found by the lexer, in source order.
  std::vector<Span> irregular_whitespaces;
  // A fatal error stopped parsing, or the text was too long.
  bool panicked = false;
  // The Flow fallback replaced the errors.
  bool is_flow_language = false;
};

// Parses `source` into the arena of `allocator`. Sources of 0xFFFFFF00
// bytes or more are refused with "Source length exceeds 4 GiB limit".
ParserReturn parse_source(Allocator& allocator, std::string_view source, SourceType source_type,
                          ParseOptions options = {});

}  // namespace nuv::parser
