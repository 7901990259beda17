// The code generator's entry: print a finished program back to JavaScript
// text, optionally with a source map.
//
// One printer serves one call: `Codegen::new_()`, `with_options(...)` once,
// then `build(program)`, which consumes it. Printing reports no problem of
// the input but one: a tree nested past the nesting budget gets "nesting too
// deep" (and is not printed whole); a broken tree invariant raises
// `InternalError`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nuv_ast/generated/nodes.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_sourcemap/sourcemap/source_map.h"

namespace nuv::codegen {

// Where legal comments (text opening with "!", or holding "@license" or
// "@preserve") go.
struct LegalComment {
  enum class Kind : uint8_t {
    None,      // dropped where they stand
    Inline,    // printed where they stand, like other comments
    Eof,       // gathered, deduplicated and printed after the code
    Linked,    // gathered and returned; the code ends with a link to `path`
    External,  // gathered and returned; nothing printed
  };

  Kind kind = Kind::Inline;
  std::string path;  // Linked only

  static LegalComment none() { return {Kind::None, {}}; }
  static LegalComment inline_() { return {Kind::Inline, {}}; }
  static LegalComment eof() { return {Kind::Eof, {}}; }
  static LegalComment linked(std::string path) { return {Kind::Linked, std::move(path)}; }
  static LegalComment external() { return {Kind::External, {}}; }
};

struct CommentOptions {
  LegalComment legal_comments;
  bool normal = true;      // ordinary comments
  bool jsdoc = true;       // block comments written "/**"
  bool annotation = true;  // annotation comments and the pure / no-side-effects markers
};

// The syntax the printed code is read as. The printer writes what the tree
// holds either way; the dialect says which misreadings it guards against.
struct OutputDialect {
  // TypeScript: `(a < b) > (c)` keeps its parentheses, as it would read back
  // as a call with type arguments.
  bool typescript = false;
  // JSX: a lone type parameter is written `<T,>`, as `<T>(x) => x` would
  // read back as an element.
  bool jsx = false;
  // An .mts or .cts file, which reserves `<T>(x) => x` too.
  bool module_extension = false;
};

struct CodegenOptions {
  // Present: a source map is built, with this path (any bytes; invalid UTF-8
  // becomes U+FFFD) as its only source.
  std::optional<std::string> source_map_path;
  // Plain JavaScript by default.
  OutputDialect dialect;
  CommentOptions comments;
  uint64_t indent_width = 1;  // indentation characters per level
  uint32_t initial_indent = 0;
  bool single_quote = false;   // default string quote is "'"
  bool minify = false;         // compact layout; each string picks its own quote
  bool ascii_only = false;     // every non-ASCII character is written as an escape
  uint8_t indent_char = '\t';  // tab or space
};

struct CodegenReturn {
  std::string code;
  // Filled by `LegalComment::Linked` and `LegalComment::External` only; the
  // spans point into the program's source text.
  std::vector<ast::Comment> legal_comments;
  // Present exactly when `source_map_path` was set. Its texts view the
  // program's source text, which must outlive it.
  std::optional<sourcemap::SourceMap> map;
  // "nesting too deep" at the first subtree past the nesting budget; the
  // code is then incomplete.
  std::vector<NuvDiagnostic> errors;
};

class Codegen {
 public:
  // Default options: tab indentation, double quotes, every comment kept.
  static Codegen new_() { return Codegen(); }

  Codegen with_options(CodegenOptions options) && {
    options_ = std::move(options);
    return std::move(*this);
  }

  // Prints `program` with the options in force; the printer is consumed.
  CodegenReturn build(const ast::Program& program) &&;

  const CodegenOptions& options() const { return options_; }

 private:
  CodegenOptions options_;
};

}  // namespace nuv::codegen
