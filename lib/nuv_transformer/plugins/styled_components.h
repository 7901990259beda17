// Prepares code written against the styled-components library: styled
// components get a readable `displayName` and a stable `componentId`
// through `.withConfig({...})`, the CSS text of recognised templates is
// minified, templates may become plain calls, and library calls in variable
// initialisers may be marked pure. Only tags bound by an import of the
// library are touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

// The library export a name classifies: 0 "createGlobalStyle", 1 "css",
// 2 "keyframes", 3 "useTheme", 4 "withTheme"; 255 for any other name.
uint8_t styled_components_helper_from_name(std::string_view name);

// The hash behind componentIds: an absolute path hashes by its components,
// anything else hashes the source text.
uint64_t styled_components_file_hash(std::string_view source_path, std::string_view source_text);
// The base-36 digits of a hash value (reduced to six digits), least
// significant first; none for 0.
std::string styled_components_hash_digits(uint64_t hash);

// The minifier over one template's quasis (raw texts only; an expression
// inside a comment is dropped with it).
void minify_styled_template(ast::TemplateLiteral& quasi, Allocator& allocator);

class StyledComponents {
 public:
  explicit StyledComponents(const StyledComponentsOptions& options) : options_(options) {}

  // The import scan.
  void enter_program(ast::Program& program, TraverseCtx& ctx);
  // The pure mark of library calls in initialisers.
  void enter_variable_declarator(ast::VariableDeclarator& declarator, TraverseCtx& ctx);
  // Before a call's children: the configuration of an outermost call.
  void enter_call_expression(ast::CallExpression& call, TraverseCtx& ctx);
  // A tagged template slot: configuration, minification, template to call.
  void enter_expression(ast::Expression& slot, TraverseCtx& ctx);

  bool is_styled_tag(const ast::Expression& tag, const TraverseCtx& ctx) const;
  // Wraps a styled tag in `.withConfig(...)` or completes an existing one;
  // whether the tag was recognised.
  bool add_with_config(ast::Expression& tag, TraverseCtx& ctx);

 private:
  bool adds_config() const { return options_.add_display_name || options_.add_component_id; }
  bool resolves_to(const ast::IdentifierReference& id, int slot, const TraverseCtx& ctx) const;
  bool is_library_tag(const ast::Expression& tag, const TraverseCtx& ctx) const;
  void config_properties(ArenaVec<ast::ObjectPropertyKind>& properties, TraverseCtx& ctx);
  std::optional<std::string_view> component_name(const TraverseCtx& ctx) const;
  std::optional<std::string_view> file_part(TraverseCtx& ctx);

  StyledComponentsOptions options_;
  std::optional<std::string> component_id_prefix_;
  SymbolId import_symbols_[8];
  uint64_t component_count_ = 0;
  bool display_file_name_done_ = false;
  std::optional<std::string_view> display_file_name_;
};

}  // namespace nuv::transformer
