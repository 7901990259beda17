/*
 * Turns a program tree into text with one `Printer` that holds the state of the whole run.
 * Comments are filed by position before the tree is printed, because printing takes them from
 * there. Legal comments are appended next, and the source map is finished against that complete
 * text.
 */
#include "nuv_codegen/codegen/codegen.h"

#include "nuv_codegen/gen/gen.h"
#include "nuv_diagnostics/diagnostic/nesting_too_deep.h"
#include "nuv_codegen/printer/printer.h"

namespace nuv::codegen {

CodegenReturn Codegen::build(const ast::Program& program) && {
  Printer p(options_);
  p.source_text = program.source_text.as_str();
  p.program = &program;
  p.indent = options_.initial_indent;
  p.code.reserve(p.source_text.size());

  const CommentOptions& comments = options_.comments;
  if (comments.normal || comments.jsdoc || comments.annotation ||
      comments.legal_comments.kind != LegalComment::Kind::None) {
    distribute_comments(p, program.comments);
  }
  if (options_.source_map_path.has_value()) {
    p.sourcemap_builder.emplace(*options_.source_map_path, p.source_text);
  }

  print_program(p, program, ExprContext::empty());

  CodegenReturn result;
  const LegalComment::Kind legal = comments.legal_comments.kind;
  // `None` and `Inline` need nothing here: `distribute_comments` has already dropped or filed
  // their legal comments.
  if (legal == LegalComment::Kind::Eof || legal == LegalComment::Kind::Linked ||
      legal == LegalComment::Kind::External) {
    result.legal_comments = print_legal_comments_after(p);
  }
  if (p.sourcemap_builder.has_value()) {
    result.map = std::move(*p.sourcemap_builder).into_sourcemap(p.code.as_str());
  }
  if (p.too_deep.has_value()) {
    result.errors.push_back(nesting_too_deep_error(*p.too_deep));
  }
  // Moves the buffer out, so it must follow `into_sourcemap`, which still reads `p.code`.
  result.code = std::move(p.code).into_string();
  return result;
}

}  // namespace nuv::codegen
