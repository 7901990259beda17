// Declarations in statement position (what surrounds them: comments,
// indentation, the no-side-effects marker, parentheses, the terminator), the
// export of a declaration, variable declarations, parameter lists and
// function bodies.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::Statement;
using ast::StatementKind;

// Writes declarations into the printer's output, as plain statements or behind `export`, together
// with the variable lists, parameter lists and function bodies they are built from. Both
// statement-level entry points follow one order: comments attached to the start position,
// indentation, the declaration's text, then a semicolon or a soft newline chosen by kind. The
// helpers below them write bare text and leave the terminator to their caller. Statement starts
// are kept in the Printer as output lengths, so a test against such a mark stops holding as soon
// as one more byte is written.
bool at_statement_or_export_start(const Printer& p) {
  return out_len(p) == p.start_of_statement || out_len(p) == p.start_of_default_export;
}

namespace {

// At the start of a statement or default export, a function expression would read back as a
// declaration, so it gets parentheses; `pife` asks for them at any position. Functions of a
// declaration type get none, even with `pife` set.
bool function_needs_parens(const Printer& p, const ast::Function& f) {
  const bool expression_type = f.type == ast::FunctionType::FunctionExpression ||
                               f.type == ast::FunctionType::TSEmptyBodyFunctionExpression;
  return expression_type && (at_statement_or_export_start(p) || f.pife);
}

// Same position rule as for functions, but with no flag that forces the parentheses elsewhere.
bool class_needs_parens(const Printer& p, const ast::Class& c) {
  return c.type == ast::ClassType::ClassExpression && at_statement_or_export_start(p);
}

void print_function_in_declaration_position(Printer& p, const ast::Function& f, ExprContext ctx) {
  // Decided once, before anything is written. With the mark and the output length both at 40,
  // writing `(` moves the length to 41, so asking again for the closing side would answer false
  // and drop the `)`.
  const bool wrap = function_needs_parens(p, f);
  if (wrap) print_byte(p, '(');
  // The no-call restriction belongs to the surrounding expression, where it forces parentheses
  // around chains and `import()`. It has no meaning inside the function's own delimiters, so it is
  // dropped here.
  print_function(p, f, ctx.without(ExprContext::kNoCall));
  if (wrap) print_byte(p, ')');
}

void print_class_in_declaration_position(Printer& p, const ast::Class& c, ExprContext ctx) {
  const bool wrap = class_needs_parens(p, c);
  if (wrap) print_byte(p, '(');
  print_class(p, c, ctx.without(ExprContext::kNoCall));
  if (wrap) print_byte(p, ')');
}

void print_variable_declarator(Printer& p, const ast::VariableDeclarator& node, ExprContext ctx) {
  print_binding_pattern(p, node.id, ctx);
  // The definite mark has to stand between the binding and its type, as in `let x!: T`.
  if (node.definite) print_byte(p, '!');
  print_type_annotation_suffix(p, node.type_annotation, ctx);
  if (node.init.is_some()) {
    print_soft_space(p);
    print_byte(p, '=');
    print_soft_space(p);
    // Level Comma makes a sequence keep its parentheses: `a = (b, c)` printed bare would turn `c`
    // into a second declarator. The context is passed on unchanged, so a no-`in` restriction from
    // a for-statement head still reaches the initializer.
    print_expression(p, node.init, Precedence::Comma, ctx);
  }
}

void print_modifier(Printer& p, std::string_view word) {
  // Keeps the word from fusing with one already written, as between `public` and `readonly`.
  print_space_before_identifier(p);
  print_str(p, word);
  print_soft_space(p);
}

// The order of the steps is the order TypeScript's grammar demands: decorators, accessibility,
// `override`, `readonly`, the pattern, `?`, the type, then the default value.
void print_formal_parameter(Printer& p, const ast::FormalParameter& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  print_decorators(p, node.decorators, ctx);
  if (node.accessibility.has_value()) print_modifier(p, ast::as_str(node.accessibility.value()));
  if (node.override) print_modifier(p, "override");
  if (node.readonly) print_modifier(p, "readonly");
  print_binding_pattern(p, node.pattern, ctx);
  if (node.optional) print_byte(p, '?');
  print_type_annotation_suffix(p, node.type_annotation, ctx);
  if (node.initializer != nullptr) {
    print_soft_space(p);
    print_byte(p, '=');
    print_soft_space(p);
    // Level Comma again: a default of `(a, b)` without its parentheses would end at `a` and make
    // `b` another parameter.
    print_expression(p, *node.initializer, Precedence::Comma, ctx);
  }
}

void print_rest_parameter(Printer& p, const ast::FormalParameterRest& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  print_decorators(p, node.decorators, ctx);
  // The decorators come before the dots, so the rest element needs a mapping of its own, added
  // once they are out.
  add_source_mapping(p, node.rest.span);
  print_str(p, "...");
  print_binding_pattern(p, node.rest.argument, ctx);
  print_type_annotation_suffix(p, node.type_annotation, ctx);
}

}  // namespace

// Writes nothing unless the function is marked pure and annotations are enabled, so the export
// path can call it unconditionally for a function. Comments at `position` win; the function's own
// start is used only when it has some and `position` has none. For `export function f` with the
// export at 0 and the function at 7, a comment stored at 7 moves the lookup from 0 to 7.
void print_no_side_effects_line(Printer& p, const ast::Function& f, uint32_t position) {
  if (!f.pure || !p.annotation) return;
  // Written after `export` or `export default`, the comment is attached to
  // the function and moves in front of the statement.
  if (!p.annotation_comments.contains(position) && p.annotation_comments.contains(f.span.start)) {
    position = f.span.start;
  }
  print_annotation_marker(p, position, MarkerKind::NoSideEffects, /*newline_form=*/true);
}

void print_type_annotation_suffix(Printer& p, const ast::TSTypeAnnotation* annotation,
                                  ExprContext ctx) {
  // Null means the source had no annotation; callers pass the pointer on without testing it.
  if (annotation == nullptr) return;
  print_byte(p, ':');
  print_soft_space(p);
  print_ts_type(p, annotation->type_annotation, ctx);
}

// Accepts declaration kinds only; other statements land in the unreachable default. Variables,
// type aliases and import-equals end with a semicolon, the remaining kinds with a soft newline. A
// new kind needs a case here and in the export switch.
void print_declaration_statement(Printer& p, Statement statement, ExprContext ctx) {
  const uint32_t start = statement.span().start;
  switch (statement.kind()) {
    case StatementKind::VariableDeclaration:
      print_comments_at(p, start);
      print_indent(p);
      print_variable_declaration(p, *statement.as_variable_declaration(), ctx);
      print_semicolon_after_statement(p);
      return;
    case StatementKind::FunctionDeclaration: {
      const ast::Function& f = *statement.as_function_declaration();
      print_comments_at(p, start);
      // Repeats the test made inside print_no_side_effects_line so that no indentation is written
      // when no marker follows. The marker is asked for in its newline form, hence a second
      // indentation for the function itself.
      if (f.pure && p.annotation) {
        print_indent(p);
        print_no_side_effects_line(p, f, f.span.start);
      }
      print_indent(p);
      print_function_in_declaration_position(p, f, ctx);
      print_soft_newline(p);
      return;
    }
    case StatementKind::ClassDeclaration:
      print_comments_at(p, start);
      print_indent(p);
      print_class_in_declaration_position(p, *statement.as_class_declaration(), ctx);
      print_soft_newline(p);
      return;
    case StatementKind::TSTypeAliasDeclaration:
      print_comments_at(p, start);
      print_indent(p);
      print_ts_type_alias_declaration(p, *statement.as_ts_type_alias_declaration(), ctx);
      print_semicolon_after_statement(p);
      return;
    case StatementKind::TSInterfaceDeclaration:
      print_comments_at(p, start);
      print_indent(p);
      print_ts_interface_declaration(p, *statement.as_ts_interface_declaration(), ctx);
      print_soft_newline(p);
      return;
    case StatementKind::TSEnumDeclaration:
      print_comments_at(p, start);
      print_indent(p);
      print_ts_enum_declaration(p, *statement.as_ts_enum_declaration(), ctx);
      print_soft_newline(p);
      return;
    case StatementKind::TSModuleDeclaration:
      print_comments_at(p, start);
      print_indent(p);
      print_ts_module_declaration(p, *statement.as_ts_module_declaration(), ctx);
      print_soft_newline(p);
      return;
    case StatementKind::TSNamespaceDeclaration:
      print_comments_at(p, start);
      print_indent(p);
      print_ts_namespace_declaration(p, *statement.as_ts_namespace_declaration(), ctx);
      print_soft_newline(p);
      return;
    case StatementKind::TSGlobalDeclaration:
      print_comments_at(p, start);
      print_indent(p);
      print_ts_global_declaration(p, *statement.as_ts_global_declaration(), ctx);
      print_soft_newline(p);
      return;
    case StatementKind::TSImportEqualsDeclaration:
      print_comments_at(p, start);
      print_indent(p);
      print_ts_import_equals_declaration(p, *statement.as_ts_import_equals_declaration(), ctx);
      print_semicolon_after_statement(p);
      return;
    default:
      NUV_UNREACHABLE();
  }
}

void print_export_named_declaration(Printer& p, const ast::ExportNamedDeclaration& node,
                                    ExprContext ctx) {
  print_comments_at(p, node.span.start);
  const ast::Declaration decl = node.declaration;
  if (const ast::Function* f = decl.as_function_declaration()) {
    // Has to run before `export` is written, since the marker goes in front of the whole
    // statement.
    print_no_side_effects_line(p, *f, node.span.start);
  }
  print_indent(p);
  add_source_mapping(p, node.span);
  print_str(p, "export");
  const ast::Class* c = decl.as_class_declaration();
  // A decorated class begins with `@`, which cannot merge with the keyword, so minified output may
  // read `export@d class A{}`. Other declarations begin with a word and need the space, as in
  // `export const`.
  if (!(p.minify && c != nullptr && !c->decorators.is_empty())) print_hard_space(p);
  // Set by the kinds that need a semicolon; it must agree with the terminators chosen in
  // print_declaration_statement.
  bool statement_end = false;
  switch (decl.kind()) {
    case ast::DeclarationKind::VariableDeclaration:
      print_variable_declaration(p, *decl.as_variable_declaration(), ctx);
      statement_end = true;
      break;
    case ast::DeclarationKind::FunctionDeclaration:
      print_function_in_declaration_position(p, *decl.as_function_declaration(), ctx);
      break;
    case ast::DeclarationKind::ClassDeclaration:
      print_class_in_declaration_position(p, *c, ctx);
      break;
    case ast::DeclarationKind::TSTypeAliasDeclaration:
      print_ts_type_alias_declaration(p, *decl.as_ts_type_alias_declaration(), ctx);
      statement_end = true;
      break;
    case ast::DeclarationKind::TSInterfaceDeclaration:
      print_ts_interface_declaration(p, *decl.as_ts_interface_declaration(), ctx);
      break;
    case ast::DeclarationKind::TSEnumDeclaration:
      print_ts_enum_declaration(p, *decl.as_ts_enum_declaration(), ctx);
      break;
    case ast::DeclarationKind::TSModuleDeclaration:
      print_ts_module_declaration(p, *decl.as_ts_module_declaration(), ctx);
      break;
    case ast::DeclarationKind::TSNamespaceDeclaration:
      print_ts_namespace_declaration(p, *decl.as_ts_namespace_declaration(), ctx);
      break;
    case ast::DeclarationKind::TSGlobalDeclaration:
      print_ts_global_declaration(p, *decl.as_ts_global_declaration(), ctx);
      break;
    case ast::DeclarationKind::TSImportEqualsDeclaration:
      print_ts_import_equals_declaration(p, *decl.as_ts_import_equals_declaration(), ctx);
      statement_end = true;
      break;
    default:
      NUV_UNREACHABLE();
  }
  if (statement_end) {
    print_semicolon_after_statement(p);
  } else {
    print_soft_newline(p);
    // Drops a semicolon still pending from inside the declaration, so that none is written ahead
    // of the next statement.
    p.needs_semicolon = false;
  }
}

void print_variable_declaration(Printer& p, const ast::VariableDeclaration& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  print_space_before_identifier(p);
  if (node.declare) print_str(p, "declare ");
  print_str(p, ast::as_str(node.kind));
  // An empty list leaves just the keyword, with no space after it.
  if (node.declarations.is_empty()) return;
  print_soft_space(p);
  bool first = true;
  for (const ast::VariableDeclarator& declarator : node.declarations) {
    if (!first) {
      print_byte(p, ',');
      print_soft_space(p);
    }
    first = false;
    print_variable_declarator(p, declarator, ctx);
  }
}

void print_function_body(Printer& p, const ast::FunctionBody& body, ExprContext ctx) {
  const uint32_t end = body.span.end;
  // Comments before the closing brace are rare; they are set aside here.
  std::vector<ast::Comment> closing;
  // `end - 1` is the position of the closing brace, because the span's end is exclusive. The zero
  // test comes first: the offset is unsigned, and 0 - 1 would wrap to 4294967295.
  if (end != 0 && may_have_comments_at(p, end - 1)) {
    auto it = p.comments.find(end - 1);
    if (it != p.comments.end()) {
      // Copied before the erase, which destroys the stored list. Once the entry is gone, printing
      // the statements cannot emit these comments a second time.
      closing.assign(it->second.begin(), it->second.end());
      p.comments.erase(it);
    }
  }
  bool single_line = body.directives.is_empty() && body.statements.is_empty() &&
                     !has_pending_statement_comments(p, end);
  for (const ast::Comment& c : closing) {
    // An empty body holding one comment with a newline count of 0 stays on the brace's line; any
    // other count opens the body over several lines.
    if (c.newlines != 0) single_line = false;
  }
  add_source_mapping(p, body.span);
  print_byte(p, '{');
  if (single_line) {
    print_statement_list(p, body.directives, body.statements, end, ctx);
    print_comments(p, closing.data(), closing.size());
    p.print_next_indent_as_space = false;
  } else {
    print_soft_newline(p);
    indent_in(p);
    print_statement_list(p, body.directives, body.statements, end, ctx);
    print_comments(p, closing.data(), closing.size());
    // Must precede the print_indent below: if the comments left this flag set, the brace would get
    // a space in place of its indentation.
    p.print_next_indent_as_space = false;
    indent_out(p);
    print_indent(p);
  }
  add_closing_mapping(p, body.span);
  print_byte(p, '}');
  // The last statement may have left a semicolon pending; the brace ends that statement, so it is
  // dropped.
  p.needs_semicolon = false;
}

void print_formal_parameters(Printer& p, const ast::FormalParameters& params, ExprContext ctx) {
  bool first = true;
  for (const ast::FormalParameter& param : params.items) {
    if (!first) {
      print_byte(p, ',');
      print_soft_space(p);
    }
    first = false;
    print_formal_parameter(p, param, ctx);
  }
  if (params.rest != nullptr) {
    // `first` carries over from the loop: `(a, ...b)` gets its comma, while `(...b)` alone gets
    // none.
    if (!first) {
      print_byte(p, ',');
      print_soft_space(p);
    }
    print_rest_parameter(p, *params.rest, ctx);
  }
}

void print_parameter_list(Printer& p, const ast::TSThisParameter* this_param,
                          const ast::FormalParameters& params, ExprContext ctx) {
  print_byte(p, '(');
  if (this_param != nullptr) {
    add_source_mapping(p, this_param->span);
    print_str(p, "this");
    print_type_annotation_suffix(p, this_param->type_annotation, ctx);
    // print_formal_parameters writes no leading comma, so the one after `this` is added here, and
    // only if something follows: `(this: T, a)` but `(this: T)`.
    if (!params.items.is_empty() || params.rest != nullptr) {
      print_byte(p, ',');
      print_soft_space(p);
    }
  }
  print_formal_parameters(p, params, ctx);
  print_byte(p, ')');
}

}  // namespace nuv::codegen
