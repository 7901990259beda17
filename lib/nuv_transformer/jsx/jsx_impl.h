// JSX lowering: every element and fragment becomes a call of the automatic
// runtime (`jsx`, `jsxs`, `jsxDEV`, or `createElement` for a key after a
// spread) or of the classic factory, with the props object, the key, the
// normalised children and, in development, the `__self` and `__source`
// values. The runtime imports or `require` bindings are made on first use.
// With the lowering off, the same state adds `__self` and `__source` as
// attributes instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_span/source_type/source_type.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/transformer_options.h"
#include "nuv_transformer/jsx/jsx_pragma.h"
#include "nuv_transformer/jsx/source_positions.h"

namespace nuv::transformer {

class ObjectRestSpread;

// The classic runtime: the factory and the fragment, parsed from the
// options into the call's arena when first needed; nothing is imported.
struct JsxClassicBindings {
  std::optional<JsxPragma> pragma;
  std::optional<JsxPragma> pragma_frag;
};

// The automatic runtime in a file that is not a module: `require` bindings.
struct JsxAutomaticRequireBindings {
  // The runtime module; its first `import_source_len` bytes are the import
  // source.
  std::string importer;
  uint32_t import_source_len = 0;
  std::optional<BoundIdentifier> create_element_source;
  std::optional<BoundIdentifier> runtime;
  bool development = false;
};

// The automatic runtime in a module: named imports.
struct JsxAutomaticImportBindings {
  std::string importer;
  uint32_t import_source_len = 0;
  std::optional<BoundIdentifier> create_element;
  std::optional<BoundIdentifier> fragment;
  std::optional<BoundIdentifier> jsx;
  std::optional<BoundIdentifier> jsxs;
  bool development = false;
};

using JsxBindings =
    std::variant<JsxClassicBindings, JsxAutomaticRequireBindings, JsxAutomaticImportBindings>;

// Whether `this` may be passed at the walk's current position: not in the
// constructor of a class with a super class, nor in an arrow function
// inside one.
bool self_reference_allowed(const TraverseCtx& ctx);

class JsxImpl {
 public:
  // `development` forces the lowering and the self and source aids on.
  // `source_type` is the program's, its module kind settled.
  JsxImpl(const TransformerJsxOptions& options, SourceType source_type);

  const TransformerJsxOptions& options() const { return options_; }
  const JsxBindings& bindings() const { return bindings_; }

  // The exit hook for an expression that is a JSX element or fragment: the
  // slot receives the call. Any other expression is an internal error.
  void exit_expression(ast::Expression& expression, TraverseCtx& ctx);
  // The object-spread lowering the props object goes through; none when off.
  void set_object_spread(ObjectRestSpread* lowering) { object_spread_ = lowering; }

  // The attribute form (lowering off): `__self={this}` and
  // `__source={{...}}` after the existing attributes, unless present.
  void jsx_self_and_source_enter_element(ast::JSXOpeningElement& element, TraverseCtx& ctx);

  // Program exit with the lowering on: the `_jsxFileName` declaration, when
  // a position used it, on the program head (classic runtime or module) or
  // among the program's temporaries (after the `require` bindings).
  void jsx_declare_filename_var(TraverseCtx& ctx);
  // Program exit with the lowering off and the source aid on: the
  // declaration on the program head.
  void jsx_source_exit_program(TraverseCtx& ctx);

  std::optional<ast::Expression> convert_jsx_child(const ast::JSXChild& child, TraverseCtx& ctx);
  // A missing value gives `true`.
  ast::Expression convert_attribute_value(const ast::JSXAttributeValue& value, TraverseCtx& ctx);
  ast::Expression convert_member_name(const ast::JSXMemberExpression& name, TraverseCtx& ctx);

  // `{ fileName: _jsxFileName, lineNumber, columnNumber }`, both from 1.
  ast::Expression build_position_object(uint32_t line, uint32_t column, TraverseCtx& ctx);
  // The `var` declarator of `_jsxFileName`, or none when no position used it.
  std::optional<ast::VariableDeclarator> build_jsx_filename_declarator(TraverseCtx& ctx) const;

 private:
  ast::Expression convert_nested_element(ast::JSXElement& element, TraverseCtx& ctx);
  ast::Expression convert_nested_fragment(ast::JSXFragment& fragment, TraverseCtx& ctx);
  // The call for an element (`opening` set) or a fragment; the children are
  // moved out. Nested elements recurse within one nesting budget.
  ast::CallExpression* build_call(Span span, ast::JSXOpeningElement* opening,
                                  ArenaVec<ast::JSXChild>& children, TraverseCtx& ctx);
  ast::Expression element_type(const ast::JSXElementName& name, TraverseCtx& ctx);
  ast::Expression fragment_type(TraverseCtx& ctx);
  const JsxPragma& classic_pragma(std::optional<JsxPragma>& slot,
                                  const std::optional<std::string>& text,
                                  std::string_view default_text, TraverseCtx& ctx);
  ast::Expression callee(bool key_follows_spread, bool static_children, TraverseCtx& ctx);
  ast::Expression position_of(Span span, TraverseCtx& ctx);
  ast::Expression props_object(ArenaVec<ast::ObjectPropertyKind> properties, TraverseCtx& ctx);
  const BoundIdentifier& filename_binding(TraverseCtx& ctx);

  TransformerJsxOptions options_;
  JsxBindings bindings_;
  std::optional<BoundIdentifier> filename_binding_;
  std::optional<SourcePositions> positions_;
  NestingBudget* budget_ = nullptr;
  ObjectRestSpread* object_spread_ = nullptr;
};

}  // namespace nuv::transformer
