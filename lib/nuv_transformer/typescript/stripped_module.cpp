#include "nuv_transformer/typescript/stripped_module.h"

#include <cstddef>
#include <string_view>

#include "nuv_parser/error_handler/deferred_parse_error.h"
#include "nuv_parser/error_handler/diagnostics.h"
#include "nuv_parser/module_record/module_record.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node types throughout

namespace {

// The source text of a span, or nothing for a built node or a span that the
// text does not hold.
std::string_view text_of(std::string_view source, Span span) {
  if (span.is_empty() || span.end > source.size()) return {};
  return source.substr(span.start, span.end - span.start);
}

// The leading keyword of a module statement, where the statement starts with
// it (decorators may come first); else the whole statement.
Span keyword_span(std::string_view source, Span statement, std::string_view keyword) {
  if (text_of(source, statement).substr(0, keyword.size()) == keyword) {
    return Span(statement.start, statement.start + uint32_t(keyword.size()));
  }
  return statement;
}

// Past the spaces and comments at `at`.
size_t skip_trivia(std::string_view text, size_t at) {
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++at;
    } else if (text.substr(at, 2) == "//") {
      at = text.find('\n', at);
    } else if (text.substr(at, 2) == "/*") {
      at = text.find("*/", at + 2);
      if (at != std::string_view::npos) at += 2;
    } else {
      break;
    }
  }
  return at;
}

// The `default` of `export default`, where `export` starts the statement
// and only spaces and comments come between; else the whole statement.
Span default_keyword_span(std::string_view source, const ExportDefaultDeclaration& node) {
  const uint32_t declaration_start = node.declaration.span().start;
  if (declaration_start <= node.span.start) return node.span;
  const std::string_view head = text_of(source, Span(node.span.start, declaration_start));
  if (head.substr(0, 6) != "export") return node.span;
  const size_t at = skip_trivia(head, 6);
  if (at == std::string_view::npos || head.substr(at, 7) != "default") return node.span;
  const uint32_t start = node.span.start + uint32_t(at);
  return Span(start, start + 7);
}

void report_outside_module(const Program& program, TransformCtx& state) {
  for (const Statement statement : program.body) {
    if (!statement.is_module_declaration()) continue;
    // `export =` is CommonJS's own form, lowered before this point.
    if (statement.kind() == StatementKind::TSExportAssignment) continue;
    const bool is_import = statement.kind() == StatementKind::ImportDeclaration;
    const std::string_view keyword = is_import ? "import" : "export";
    state.errors.push_back(
        parser::deferred_error_to_diagnostic(parser::DeferredParseError::with_texts(
            parser::DeferredErrorKind::ModuleSyntaxOutsideModule,
            keyword_span(state.source_text, statement.span(), keyword),
            is_import ? "import statement" : "export statement")));
  }
}

void report_repeated_exports(const Program& program, TraverseCtx& ctx) {
  TransformCtx& state = *ctx.state;
  SourceType javascript = state.source_type;
  javascript.language = Language::JavaScript;
  parser::ModuleRecordBuilder builder(ctx.ast.allocator(), javascript);
  for (const Statement statement : program.body) {
    if (const ImportDeclaration* node = statement.as_import_declaration()) {
      builder.record_import_declaration(*node);
    } else if (const ExportAllDeclaration* node = statement.as_export_all_declaration()) {
      builder.record_export_all(*node);
    } else if (const ExportFromDeclaration* node = statement.as_export_from_declaration()) {
      builder.record_export_from(*node);
    } else if (const ExportSpecifiersDeclaration* node =
                   statement.as_export_specifiers_declaration()) {
      builder.record_export_specifiers(*node);
    } else if (const ExportNamedDeclaration* node = statement.as_export_named_declaration()) {
      builder.record_export_declaration(*node);
    } else if (const ExportDefaultDeclaration* node = statement.as_export_default_declaration()) {
      builder.record_export_default(*node, default_keyword_span(state.source_text, *node));
    }
  }
  for (NuvDiagnostic& diagnostic : builder.finish().diagnostics) {
    state.errors.push_back(std::move(diagnostic));
  }
}

}  // namespace

void check_stripped_module_syntax(const Program& program, TraverseCtx& ctx) {
  TransformCtx& state = *ctx.state;
  if (state.source_type.is_script() || state.source_type.is_commonjs()) {
    report_outside_module(program, state);
  } else {
    report_repeated_exports(program, ctx);
  }
}

}  // namespace nuv::transformer
