#include "fuzz/input_errors.h"

#include <string>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_semantic/builder/builder.h"

namespace nuv::fuzz {

namespace {

// The name between the first `open` and the next `close` of a message that
// starts with `prefix` and, after the name, goes on with `suffix`; empty for
// a message of another kind.
std::string_view reported_name(std::string_view message, std::string_view prefix,
                               std::string_view suffix) {
  if (message.size() < prefix.size() + suffix.size() ||
      message.substr(0, prefix.size()) != prefix ||
      message.substr(message.size() - suffix.size()) != suffix) {
    return {};
  }
  return message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
}

// A function declaration of `name` given twice with a body in one scope:
// overloads to the analysis, a duplicate implementation to a type checker.
bool implements_function_twice(const semantic::Semantic& analysed, std::string_view name) {
  const semantic::Scoping& scoping = analysed.scoping;
  for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
    const SymbolId symbol = SymbolId::from_usize(i);
    if (scoping.symbol_name(symbol).as_str() != name) continue;
    int implementations = 0;
    for (const semantic::Redeclaration& declaration : scoping.symbol_redeclarations(symbol)) {
      if (declaration.declaration.is_none()) continue;
      const ast::Function* function =
          analysed.nodes.get_ref(declaration.declaration).as<ast::Function>();
      if (function != nullptr && function->body != nullptr && ++implementations == 2) return true;
    }
  }
  return false;
}

// A local `export { name }` at the top level whose name nothing declares.
bool exports_undeclared_name(const ast::Program& program, const semantic::Scoping& scoping,
                             std::string_view name) {
  for (const ast::Statement statement : program.body) {
    const ast::ExportSpecifiersDeclaration* exports = statement.as_export_specifiers_declaration();
    if (exports == nullptr) continue;
    for (const ast::ExportSpecifier& specifier : exports->specifiers) {
      const ast::IdentifierReference* local = specifier.local.as_identifier_reference();
      if (local == nullptr || local->name.as_str() != name || local->reference_id.is_none()) {
        continue;
      }
      if (scoping.get_reference(local->reference_id).symbol_id.is_none()) return true;
    }
  }
  return false;
}

}  // namespace

bool is_typescript_input_error(std::string_view message, std::string_view source, SourceType type) {
  if (!type.is_typescript()) return false;
  const std::string_view redeclared =
      reported_name(message, "Identifier `", "` has already been declared");
  const std::string_view undeclared = reported_name(message, "Export '", "' is not defined");
  if (redeclared.empty() && undeclared.empty()) return false;
  Allocator arena;
  const parser::ParserReturn parsed =
      parser::parse_source(arena, source, type, pipeline::parse_options());
  if (parsed.panicked || !parsed.errors.empty()) return false;
  semantic::SemanticBuilderReturn analysed =
      pipeline::semantic_builder(/*node_tables=*/true, source.size()).build(*parsed.program);
  if (!analysed.errors.empty()) return false;
  if (!redeclared.empty()) return implements_function_twice(analysed.semantic, redeclared);
  return exports_undeclared_name(*parsed.program, analysed.semantic.scoping, undeclared);
}

}  // namespace nuv::fuzz
