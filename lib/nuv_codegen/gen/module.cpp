// Module declarations: imports with their specifiers and attributes, the
// export forms other than `export <declaration>`, and the TypeScript module
// forms (`export =`, `export as namespace`, `import x = ...`).
//
// Names and specifiers print in tree order; nothing is sorted, merged or
// dropped here.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::ImportOrExportKind;
using ast::ModuleExportName;
using ast::Statement;
using ast::StatementKind;

namespace {

// Turns the module-level statements into text, with print_module_declaration picking the printer
// by statement kind. Plain export lists and TypeScript import assignments have entry points of
// their own at the end. Plain exports and re-exports share one specifier printer, and the strings
// in module positions go through the string printer with backticks turned off. Much of the care
// goes into spacing: a soft space may vanish when minifying, so a hard space or a spacing request
// stands where two words would otherwise join.
std::string_view module_export_name_text(const ModuleExportName& name) {
  switch (name.kind()) {
    case ast::ModuleExportNameKind::IdentifierName:
      return name.as_identifier_name()->name.as_str();
    case ast::ModuleExportNameKind::IdentifierReference:
      return name.as_identifier_reference()->name.as_str();
    case ast::ModuleExportNameKind::StringLiteral:
      return name.as_string_literal()->value.as_str();
  }
  NUV_UNREACHABLE();
}

// The three kinds differ in how they print: a plain name goes out as it is, a reference passes
// through the checks for reserved positions, and a string keeps its quotes.
void print_module_export_name(Printer& p, const ModuleExportName& name) {
  switch (name.kind()) {
    case ast::ModuleExportNameKind::IdentifierName: {
      const ast::IdentifierName& id = *name.as_identifier_name();
      print_name(p, id.span, id.name);
      return;
    }
    case ast::ModuleExportNameKind::IdentifierReference:
      print_identifier_reference(p, *name.as_identifier_reference());
      return;
    case ast::ModuleExportNameKind::StringLiteral:
      // The grammar takes a string literal here and no template literal, so backticks must stay
      // off even where they would save escapes.
      print_string_literal(p, *name.as_string_literal(), /*allow_backtick=*/false);
      return;
  }
  NUV_UNREACHABLE();
}

// A module source must also be a string literal, so the ban on backticks sits in this one place
// for imports, re-exports and require.
void print_module_source(Printer& p, const ast::StringLiteral& source) {
  print_string_literal(p, source, /*allow_backtick=*/false);
}

void print_import_attribute(Printer& p, const ast::ImportAttribute& attribute) {
  // The key is either a string or an identifier name. A null result from the string accessor
  // therefore leads to the identifier branch, which reads its pointer without a test.
  if (const ast::StringLiteral* key = attribute.key.as_string_literal()) {
    print_string_literal(p, *key, /*allow_backtick=*/false);
  } else {
    print_text(p, attribute.key.as_identifier_name()->name.as_str());
  }
  print_byte(p, ':');
  print_soft_space(p);
  print_string_literal(p, attribute.value, /*allow_backtick=*/false);
}

void print_with_clause(Printer& p, const ast::WithClause& clause) {
  add_source_mapping(p, clause.span);
  print_str(p, ast::as_str(clause.keyword));
  print_soft_space(p);
  // The keyword and the opening brace are both mapped to the start of the clause.
  add_source_mapping(p, clause.span);
  print_byte(p, '{');
  // An empty clause prints as a bare pair of braces, with no space inside.
  if (!clause.with_entries.is_empty()) {
    print_soft_space(p);
    bool first = true;
    for (const ast::ImportAttribute& attribute : clause.with_entries) {
      if (!first) {
        print_byte(p, ',');
        print_soft_space(p);
      }
      first = false;
      print_import_attribute(p, attribute);
    }
    print_soft_space(p);
  }
  print_byte(p, '}');
}

void print_import_specifier(Printer& p, const ast::ImportSpecifier& specifier) {
  if (specifier.import_kind == ImportOrExportKind::Type) print_str(p, "type ");
  const ast::BindingIdentifier& local = specifier.local;
  // `{ "a" as a }` cannot shrink to `{ "a" }`: a string name needs its
  // binding, so the binding alone stands for both.
  const ast::StringLiteral* string = specifier.imported.as_string_literal();
  // Handled before the general case, because the comparison of texts below would find the two
  // names equal and print just the string.
  if (string != nullptr && string->value.as_str() == local.name.as_str()) {
    print_binding_identifier(p, local);
    return;
  }
  print_module_export_name(p, specifier.imported);
  // Names are compared by text: a imported as a prints once, while a imported as b prints a as b.
  if (module_export_name_text(specifier.imported) != local.name.as_str()) {
    print_soft_space(p);
    // When the soft space writes nothing, this request keeps an identifier and the word after it
    // apart. A string name ends in a quote, which cannot run into the word.
    print_space_before_identifier(p);
    print_str(p, "as");
    print_soft_space(p);
    print_binding_identifier(p, local);
  }
}

// Walks the specifiers in order and tracks whether a brace group is open. A default a followed by
// named b and c gives a, { b, c } with the spaces around it. Each branch also takes care of the
// space before what it prints, because the caller has written just the import keyword and its
// modifiers.
void print_import_specifiers(Printer& p, const ArenaVec<ast::ImportDeclarationSpecifier>& list) {
  bool in_braces = false;
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    const ast::ImportDeclarationSpecifier& item = list[i];
    switch (item.kind()) {
      case ast::ImportDeclarationSpecifierKind::ImportSpecifier:
        if (in_braces) {
          print_byte(p, ',');
        } else {
          // A comma is needed when a default or namespace binding came first. At index 0 the brace
          // follows the keyword directly.
          if (i != 0) print_byte(p, ',');
          print_soft_space(p);
          print_byte(p, '{');
        }
        print_soft_space(p);
        print_import_specifier(p, *item.as_import_specifier());
        in_braces = true;
        break;
      case ast::ImportDeclarationSpecifierKind::ImportDefaultSpecifier:
        // A default binding cannot stand inside the braces, so an open group is closed first.
        if (in_braces) {
          print_soft_space(p);
          print_str(p, "},");
        } else if (i == 0) {
          // The binding follows a keyword, and without a real space the two words would become
          // one.
          print_hard_space(p);
        } else {
          print_byte(p, ',');
          print_soft_space(p);
        }
        print_binding_identifier(p, item.as_import_default_specifier()->local);
        // The last binding is followed by the word from, so it needs a real space. Earlier ones
        // are followed by a comma.
        if (i + 1 == n) print_hard_space(p);
        in_braces = false;
        break;
      case ast::ImportDeclarationSpecifierKind::ImportNamespaceSpecifier:
        if (in_braces) {
          print_soft_space(p);
          print_str(p, "},");
        } else if (i != 0) {
          print_byte(p, ',');
        }
        print_soft_space(p);
        // The star separates itself from the keyword before it, so a soft space was enough there.
        print_byte(p, '*');
        print_soft_space(p);
        print_str(p, "as ");
        print_binding_identifier(p, item.as_import_namespace_specifier()->local);
        print_hard_space(p);
        in_braces = false;
        break;
      default:
        NUV_UNREACHABLE();
    }
  }
  // Closes a group that ran to the end of the list. The brace cannot merge with the word from, so
  // the space after it may be dropped.
  if (in_braces) {
    print_soft_space(p);
    print_byte(p, '}');
    print_soft_space(p);
  }
}

void print_import_declaration(Printer& p, const ast::ImportDeclaration& node) {
  print_statement_prelude(p, node.span);
  print_str(p, "import");
  if (node.import_kind == ImportOrExportKind::Type) print_str(p, " type");
  if (node.phase.has_value()) {
    print_hard_space(p);
    print_str(p, ast::as_str(node.phase.value()));
  }
  // A missing list and an empty one are different imports. The first prints the source alone, as
  // in import "x", and the second prints import {} from "x", so the two must not be folded
  // together.
  if (!node.specifiers.has_value()) {
    print_soft_space(p);
  } else if (node.specifiers->is_empty()) {
    print_soft_space(p);
    print_str(p, "{}");
    print_soft_space(p);
    print_str(p, "from");
    print_soft_space(p);
  } else {
    // The specifier printer has already written whatever space belongs before from, so none is
    // added here.
    print_import_specifiers(p, *node.specifiers);
    print_str(p, "from");
    print_soft_space(p);
  }
  print_module_source(p, node.source);
  if (node.with_clause != nullptr) {
    print_soft_space(p);
    print_with_clause(p, *node.with_clause);
  }
  print_semicolon_after_statement(p);
}

// Common start of the star form and the list forms. The type modifier brings its own leading
// space, so callers continue as if right after the keyword.
void print_export_keyword(Printer& p, Span span, ImportOrExportKind kind) {
  print_statement_prelude(p, span);
  print_str(p, "export");
  if (kind == ImportOrExportKind::Type) print_str(p, " type");
}

void print_export_all(Printer& p, const ast::ExportAllDeclaration& node) {
  print_export_keyword(p, node.span, node.export_kind);
  print_soft_space(p);
  print_byte(p, '*');
  // With a name, a hard space must follow, since the name and from could join. Without one the
  // star stands before from, and a soft space is enough.
  if (node.exported.is_some()) {
    print_soft_space(p);
    print_str(p, "as");
    print_soft_space(p);
    print_module_export_name(p, node.exported);
    print_hard_space(p);
  } else {
    print_soft_space(p);
  }
  print_str(p, "from");
  print_soft_space(p);
  print_module_source(p, node.source);
  if (node.with_clause != nullptr) {
    print_hard_space(p);
    print_with_clause(p, *node.with_clause);
  }
  print_semicolon_after_statement(p);
}

// Comments attached inside a specifier stay on its line.
void print_specifier_comments(Printer& p, uint32_t position) {
  // Leaving early means a specifier without comments gets no extra space either.
  if (!has_comments_at(p, position)) return;
  print_comments_at(p, position);
  print_soft_space(p);
  // The soft space above already separates the comment from the name, so an indent still to be
  // written as a space is cancelled.
  p.print_next_indent_as_space = false;
}

void print_export_specifier(Printer& p, const ast::ExportSpecifier& specifier) {
  if (specifier.export_kind == ImportOrExportKind::Type) print_str(p, "type ");
  // Comments are looked up by the start offset of the name, so they come out directly before the
  // name they belong to.
  print_specifier_comments(p, specifier.local.span().start);
  print_module_export_name(p, specifier.local);
  // The comparison ignores whether a name is a string or an identifier, so a exported as "a" also
  // shrinks to a.
  if (module_export_name_text(specifier.exported) == module_export_name_text(specifier.local)) {
    return;
  }
  print_soft_space(p);
  print_space_before_identifier(p);
  print_str(p, "as");
  print_soft_space(p);
  print_specifier_comments(p, specifier.exported.span().start);
  print_module_export_name(p, specifier.exported);
}

// Stops right after the closing brace. A re-export continues with from and its source, so a
// semicolon written here would cut that statement in two.
void print_export_specifiers(Printer& p, Span span, ImportOrExportKind kind,
                             const ArenaVec<ast::ExportSpecifier>& specifiers) {
  print_export_keyword(p, span, kind);
  print_soft_space(p);
  print_byte(p, '{');
  if (!specifiers.is_empty()) {
    print_soft_space(p);
    bool first = true;
    for (const ast::ExportSpecifier& specifier : specifiers) {
      if (!first) {
        print_byte(p, ',');
        print_soft_space(p);
      }
      first = false;
      print_export_specifier(p, specifier);
    }
    print_soft_space(p);
  }
  print_byte(p, '}');
}

// The list printer has written everything up to the closing brace, including the type modifier.
// The rest matches the tail of a star export.
void print_reexport(Printer& p, const ast::ExportFromDeclaration& node) {
  print_export_specifiers(p, node.span, node.export_kind, node.specifiers);
  print_soft_space(p);
  print_str(p, "from");
  print_soft_space(p);
  print_module_source(p, node.source);
  if (node.with_clause != nullptr) {
    print_soft_space(p);
    print_with_clause(p, *node.with_clause);
  }
  print_semicolon_after_statement(p);
}

bool is_expression_function(const ast::Function& f) {
  return f.type == ast::FunctionType::FunctionExpression ||
         f.type == ast::FunctionType::TSEmptyBodyFunctionExpression;
}

void print_export_default(Printer& p, const ast::ExportDefaultDeclaration& node, ExprContext ctx) {
  // Leading comments and the no-side-effects line come before the indent and the keyword, as they
  // stand ahead of the statement.
  print_comments_at(p, node.span.start);
  const ast::ExportDefaultDeclarationKind declaration = node.declaration;
  // Null for the other kinds of declaration, which the branches below sort out.
  const ast::Function* function = declaration.as_function_declaration();
  if (function != nullptr) print_no_side_effects_line(p, *function, node.span.start);
  print_indent(p);
  add_source_mapping(p, node.span);
  print_str(p, "export default");
  print_soft_space(p);
  if (function != nullptr) {
    // A function expression printed bare after export default would read back as a declaration, so
    // it is wrapped. The pife mark on the node asks for parentheses as well, but just for
    // expressions, not for true declarations.
    const bool wrap =
        is_expression_function(*function) && (at_statement_or_export_start(p) || function->pife);
    if (wrap) print_byte(p, '(');
    // kNoCall is removed from the context, here and for classes, so a restriction from outside
    // does not reach into the body.
    print_function(p, *function, ctx.without(ExprContext::kNoCall));
    if (wrap) print_byte(p, ')');
    // A declaration ends with its own brace, so a line break follows and no semicolon.
    print_soft_newline(p);
  } else if (const ast::Class* c = declaration.as_class_declaration()) {
    // As with functions, a true class declaration stays bare and a class expression at this spot
    // is wrapped.
    const bool wrap = c->type == ast::ClassType::ClassExpression && at_statement_or_export_start(p);
    if (wrap) print_byte(p, '(');
    print_class(p, *c, ctx.without(ExprContext::kNoCall));
    if (wrap) print_byte(p, ')');
    print_soft_newline(p);
  } else if (const ast::TSInterfaceDeclaration* interface =
                 declaration.as_ts_interface_declaration()) {
    print_ts_interface_declaration(p, *interface, ctx);
    print_soft_newline(p);
  } else {
    // What would read back as a declaration at this position (a function
    // or class expression first) is parenthesized by the expression
    // printer; `Comma` keeps a sequence in parentheses.
    p.start_of_default_export = out_len(p);
    // The offset saved just above is what print_identifier_reference compares with the output
    // length to spot a leading interface. Nothing may be written between saving it and this call,
    // or the two would no longer match.
    print_expression(p, declaration.to_expression(), Precedence::Comma, ExprContext::empty());
    print_semicolon_after_statement(p);
  }
}

void print_ts_export_assignment(Printer& p, const ast::TSExportAssignment& node, ExprContext ctx) {
  // The indent goes out before the comments here and in the namespace export below, unlike in a
  // default export, where the comments come first.
  print_indent(p);
  print_comments_at(p, node.span.start);
  // The spaces around the equals sign are part of the text, so they stay in minified output too.
  print_str(p, "export = ");
  // The grammar reads an assignment expression here: a sequence needs its
  // parentheses, or `export = a, b` would not parse.
  print_expression(p, node.expression, Precedence::Comma, ctx);
  print_semicolon_after_statement(p);
}

void print_ts_namespace_export(Printer& p, const ast::TSNamespaceExportDeclaration& node) {
  print_indent(p);
  print_comments_at(p, node.span.start);
  print_str(p, "export as namespace ");
  // The spaces in the fixed text above already part the keywords from the name, and print_name
  // adds the mapping for the identifier.
  print_name(p, node.id.span, node.id.name);
  print_semicolon_after_statement(p);
}

}  // namespace

// Accepts just the six statement kinds listed, so the caller must have sorted out the others
// before. The context is passed on to the default export and the export assignment, the two forms
// that take one.
void print_module_declaration(Printer& p, Statement statement, ExprContext ctx) {
  switch (statement.kind()) {
    case StatementKind::ImportDeclaration:
      print_import_declaration(p, *statement.as_import_declaration());
      return;
    case StatementKind::ExportAllDeclaration:
      print_export_all(p, *statement.as_export_all_declaration());
      return;
    case StatementKind::ExportDefaultDeclaration:
      print_export_default(p, *statement.as_export_default_declaration(), ctx);
      return;
    case StatementKind::ExportFromDeclaration:
      print_reexport(p, *statement.as_export_from_declaration());
      return;
    case StatementKind::TSExportAssignment:
      print_ts_export_assignment(p, *statement.as_ts_export_assignment(), ctx);
      return;
    case StatementKind::TSNamespaceExportDeclaration:
      print_ts_namespace_export(p, *statement.as_ts_namespace_export_declaration());
      return;
    default:
      NUV_UNREACHABLE();
  }
}

// Prints the list without from and without a semicolon, so ending the statement is left to the
// caller. The context is accepted but not used.
void print_export_list(Printer& p, const ast::ExportSpecifiersDeclaration& node, ExprContext) {
  print_export_specifiers(p, node.span, node.export_kind, node.specifiers);
}

// Unlike print_import_declaration, this writes neither the statement prelude nor the closing
// semicolon, which leaves both to the caller.
void print_ts_import_equals_declaration(Printer& p, const ast::TSImportEqualsDeclaration& node,
                                        ExprContext) {
  print_str(p, "import ");
  if (node.import_kind == ImportOrExportKind::Type) print_str(p, "type ");
  print_binding_identifier(p, node.id);
  print_soft_space(p);
  print_byte(p, '=');
  print_soft_space(p);
  const ast::TSModuleReference reference = node.module_reference;
  switch (reference.kind()) {
    case ast::TSModuleReferenceKind::ExternalModuleReference:
      // The external form reads as import x = require("y"), with the module name kept as a quoted
      // string.
      print_str(p, "require(");
      print_module_source(p, reference.as_external_module_reference()->expression);
      print_byte(p, ')');
      return;
    case ast::TSModuleReferenceKind::IdentifierReference:
      print_identifier_reference(p, *reference.as_identifier_reference());
      return;
    case ast::TSModuleReferenceKind::QualifiedName:
      // A dotted reference such as A.B has the same shape as a qualified type name, so it is
      // wrapped as one and the type name printer does the work.
      print_ts_type_name(p, ast::TSTypeName::from_qualified_name(reference.as_qualified_name()));
      return;
  }
  // Each case above returns, so this point is reached just when the kind holds a value outside the
  // enumeration.
  NUV_UNREACHABLE();
}

}  // namespace nuv::codegen
