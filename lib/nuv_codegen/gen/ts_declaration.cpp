// TypeScript declarations built from types: type aliases, interfaces, enums
// and the module-like declarations (a module with a string name, a dotted
// namespace, `global`) with their blocks. What surrounds them (comments,
// indentation, the terminator) comes from the statement and export printers.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::TSType;
using K = ast::TSTypeKind;

namespace {

// `type A = intrinsic` with a reference named `intrinsic` would read back
// as the `intrinsic` keyword type; so would any alias whose text starts
// with that reference.
bool starts_with_intrinsic_reference(TSType type) {
  // Each turn moves to the part of the type that prints first, so the walk ends at the leftmost
  // leaf. For `intrinsic[] | B` it goes from the union to its first member, from the array to its
  // element, and finds the reference there.
  while (true) {
    switch (type.kind()) {
      case K::TSArrayType:
        type = type.as_ts_array_type()->element_type;
        continue;
      case K::TSConditionalType:
        type = type.as_ts_conditional_type()->check_type;
        continue;
      case K::TSIndexedAccessType:
        type = type.as_ts_indexed_access_type()->object_type;
        continue;
      case K::TSUnionType: {
        const ArenaVec<TSType>& types = type.as_ts_union_type()->types;
        // An empty list has no first member to follow and prints nothing that could be mistaken
        // for the keyword.
        if (types.is_empty()) return false;
        type = types[0];
        continue;
      }
      case K::TSIntersectionType: {
        const ArenaVec<TSType>& types = type.as_ts_intersection_type()->types;
        if (types.is_empty()) return false;
        type = types[0];
        continue;
      }
      case K::TSTypeReference: {
        const ast::TSTypeReference& reference = *type.as_ts_type_reference();
        const ast::IdentifierReference* id = reference.type_name.as_identifier_reference();
        // Only the bare name is ambiguous. `intrinsic.x` yields no identifier reference here, and
        // `intrinsic<T>` carries type arguments, so both stay without parentheses.
        return id != nullptr && reference.type_arguments == nullptr && id->name == "intrinsic";
      }
      // The real `intrinsic` keyword type also lands here. It must print bare, because parentheses
      // would turn it into a reference.
      default:
        return false;
    }
  }
}

// Prints the name and the optional initializer. The indentation, the comma and the line end belong
// to print_ts_enum_declaration, which knows whether another member follows.
void print_enum_member(Printer& p, const ast::TSEnumMember& member, ExprContext ctx) {
  const ast::TSEnumMemberName id = member.id;
  switch (id.kind()) {
    case ast::TSEnumMemberNameKind::Identifier: {
      const ast::IdentifierName& name = *id.as_identifier();
      print_name(p, name.span, name.name);
      break;
    }
    case ast::TSEnumMemberNameKind::String:
      // A name outside brackets has to be a quoted string; a template is grammatical only in the
      // bracketed form, which has its own case below.
      print_string_literal(p, *id.as_string(), /*allow_backtick=*/false);
      break;
    case ast::TSEnumMemberNameKind::ComputedString:
      print_byte(p, '[');
      print_string_literal(p, *id.as_computed_string(), /*allow_backtick=*/false);
      print_byte(p, ']');
      break;
    case ast::TSEnumMemberNameKind::TemplateString: {
      const ast::TemplateLiteral& t = *id.as_template_string();
      // Only the first quasi is printed, so this name form stands for a template without
      // substitutions. The check protects the index reads that follow.
      NUV_CHECK(!t.quasis.is_empty(), "template literal without quasis");
      add_source_mapping(p, t.quasis[0].span);
      print_str(p, "[`");
      print_template_quasi(p, t.quasis[0].raw.as_str(), /*keep_raw=*/false);
      print_str(p, "`]");
      break;
    }
    default:
      NUV_UNREACHABLE();
  }
  if (member.initializer.is_some()) {
    print_soft_space(p);
    print_byte(p, '=');
    print_soft_space(p);
    // The grammar reads an assignment expression: a sequence keeps its
    // parentheses, or its tail would read as the next member.
    print_expression(p, member.initializer, Precedence::Comma, ctx);
  }
}

// Shared by modules, namespaces and `global`. The caller writes the header and the space before
// the brace.
void print_ts_module_block(Printer& p, const ast::TSModuleBlock& block, ExprContext ctx) {
  add_source_mapping(p, block.span);
  print_byte(p, '{');
  // Both lists have to be empty for the short `{}` form; a block that holds nothing but directives
  // still goes through the statement list.
  if (block.directives.is_empty() && block.body.is_empty()) {
    print_byte(p, '}');
    p.needs_semicolon = false;
    return;
  }
  print_soft_newline(p);
  indent_in(p);
  print_statement_list(p, block.directives, block.body, block.span.end, ctx);
  indent_out(p);
  print_indent(p);
  add_closing_mapping(p, block.span);
  print_byte(p, '}');
  // The last inner statement can leave a semicolon owed, as `let b` does in the minified `{let
  // a;let b}`. The brace ends that statement, so the debt must not reach whatever follows the
  // block.
  p.needs_semicolon = false;
}

}  // namespace

void print_ts_type_alias_declaration(Printer& p, const ast::TSTypeAliasDeclaration& node,
                                     ExprContext ctx) {
  print_space_before_identifier(p);
  if (node.declare) print_str(p, "declare ");
  print_str(p, "type");
  // The keyword above is written without a trailing blank, and this guard separates it from the
  // name.
  print_space_before_identifier(p);
  print_binding_identifier(p, node.id);
  if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
  print_soft_space(p);
  print_byte(p, '=');
  print_soft_space(p);
  // The parentheses go around the whole type and not just the reference, giving `type A =
  // (intrinsic[] | B)`.
  if (starts_with_intrinsic_reference(node.type_annotation)) {
    print_byte(p, '(');
    print_ts_type(p, node.type_annotation, ctx);
    print_byte(p, ')');
  } else {
    print_ts_type(p, node.type_annotation, ctx);
  }
}

void print_ts_interface_declaration(Printer& p, const ast::TSInterfaceDeclaration& node,
                                    ExprContext ctx) {
  print_space_before_identifier(p);
  if (node.declare) print_str(p, "declare ");
  print_str(p, "interface ");
  print_binding_identifier(p, node.id);
  if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
  if (!node.extends.is_empty()) {
    // The two calls cover both output modes. Minified, the soft space vanishes and the guard adds
    // a blank only after a word: `interface A<T>extends B` needs none, while `interface A extends
    // B` does.
    print_soft_space(p);
    print_space_before_identifier(p);
    print_str(p, "extends ");
    bool first = true;
    for (const ast::TSInterfaceHeritage& heritage : node.extends) {
      if (!first) {
        print_byte(p, ',');
        print_soft_space(p);
      }
      first = false;
      print_ts_type_name(p, heritage.expression);
      if (heritage.type_arguments != nullptr) {
        print_ts_type_arguments(p, *heritage.type_arguments, ctx);
      }
    }
  }
  print_soft_space(p);
  const ast::TSInterfaceBody& body = *node.body;
  add_source_mapping(p, body.span);
  print_byte(p, '{');
  // An empty body skips the line break and prints `{}`. Otherwise the member printer indents and
  // ends each line itself, so only the indent level and the closing brace are handled here.
  if (!body.body.is_empty()) {
    print_soft_newline(p);
    indent_in(p);
    print_ts_signature_members(p, body.body, ctx);
    indent_out(p);
    print_indent(p);
  }
  add_closing_mapping(p, body.span);
  print_byte(p, '}');
}

void print_ts_enum_declaration(Printer& p, const ast::TSEnumDeclaration& node, ExprContext ctx) {
  print_space_before_identifier(p);
  if (node.declare) print_str(p, "declare ");
  if (node.const_) print_str(p, "const ");
  print_str(p, "enum ");
  print_binding_identifier(p, node.id);
  print_soft_space(p);
  const ast::TSEnumBody& body = node.body;
  add_source_mapping(p, body.span);
  print_byte(p, '{');
  const size_t n = body.members.size();
  if (n != 0) {
    print_soft_newline(p);
    indent_in(p);
    for (size_t i = 0; i < n; ++i) {
      const ast::TSEnumMember& member = body.members[i];
      // Comments anchored at the member come out before its indentation, so that they precede the
      // member's own line.
      print_comments_at(p, member.span.start);
      print_indent(p);
      print_enum_member(p, member, ctx);
      // The comma separates members and does not trail: `A = 1,` is followed by a plain `B`. The
      // line break comes after the last member too, which puts the closing brace on its own line.
      if (i + 1 != n) print_byte(p, ',');
      print_soft_newline(p);
    }
    indent_out(p);
    print_indent(p);
  }
  add_closing_mapping(p, body.span);
  print_byte(p, '}');
}

void print_ts_module_declaration(Printer& p, const ast::TSModuleDeclaration& node,
                                 ExprContext ctx) {
  print_space_before_identifier(p);
  if (node.declare) print_str(p, "declare ");
  print_str(p, "module");
  print_space_before_identifier(p);
  print_string_literal(p, node.id, /*allow_backtick=*/false);
  if (node.body != nullptr) {
    print_soft_space(p);
    print_ts_module_block(p, *node.body, ctx);
  } else {
    // Without a body the declaration writes its own terminator, as in `declare module "m";`.
    // Clearing the flag below keeps a second semicolon from being added.
    print_byte(p, ';');
  }
  p.needs_semicolon = false;
}

void print_ts_namespace_declaration(Printer& p, const ast::TSNamespaceDeclaration& node,
                                    ExprContext ctx) {
  print_space_before_identifier(p);
  if (node.declare) print_str(p, "declare ");
  // Both keywords share this node type, and the kind preserves which one is printed.
  print_str(p, node.kind == ast::TSModuleDeclarationKind::Namespace ? "namespace" : "module");
  print_space_before_identifier(p);
  print_binding_identifier(p, node.id);
  // A dotted name is one chain of declarations; it prints as one header.
  ast::TSModuleDeclarationBody body = node.body;
  // For `A.B.C` the header has already printed `A`; the loop adds `.B` and `.C` and leaves `body`
  // at the innermost declaration's block. Only the outermost node decides about `declare` and the
  // keyword.
  while (const ast::TSNamespaceDeclaration* inner = body.as_ts_namespace_declaration()) {
    print_byte(p, '.');
    print_binding_identifier(p, inner->id);
    body = inner->body;
  }
  const ast::TSModuleBlock* block = body.as_ts_module_block();
  // The chain must end in a block, since the pointer is dereferenced right after.
  NUV_CHECK(block != nullptr, "namespace declaration without a body");
  print_soft_space(p);
  print_ts_module_block(p, *block, ctx);
  p.needs_semicolon = false;
}

void print_ts_global_declaration(Printer& p, const ast::TSGlobalDeclaration& node,
                                 ExprContext ctx) {
  print_space_before_identifier(p);
  if (node.declare) print_str(p, "declare ");
  print_str(p, "global");
  print_soft_space(p);
  print_ts_module_block(p, node.body, ctx);
  p.needs_semicolon = false;
}

}  // namespace nuv::codegen
