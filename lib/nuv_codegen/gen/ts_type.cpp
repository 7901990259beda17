// TypeScript types: every `TSType` variant with the positions that need
// parentheses, type names, type-parameter and type-argument lists, and the
// signatures of type literals and interfaces.
//
// Parentheses come only from the position table below; a
// `TSParenthesizedType` in the tree prints its own.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::TSType;
using K = ast::TSTypeKind;

namespace {

// Where a type stands inside another, for the parenthesis decision.
enum class TypeSlot : uint8_t {
  ArrayLike,     // element of an array, object of an indexed access, optional tuple element
  Union,         // member of a union
  Intersection,  // member of an intersection
  Operand,       // operand of a type operator
  // The most permissive slot: only conditional, function and constructor types are wrapped here.
  Check,         // check type of a conditional
};

// A list of one prints as its member alone, without an operator, so inside another list it cannot
// be split or regrouped.
bool has_two_or_more(const ArenaVec<TSType>& types) { return types.size() >= 2; }

// Decides from the kind of the inner type and its slot alone. print_ts_type never asks this
// question, so a caller that places a type in one of these slots has to do it, usually through
// print_type_in.
bool needs_parens(TSType type, TypeSlot slot) {
  switch (type.kind()) {
    // These forms end in a type that takes in whatever follows. `() => A | B` returns a union, so
    // a function that is itself a member has to print as `(() => A) | B`.
    case K::TSConditionalType:
    case K::TSConstructorType:
    case K::TSFunctionType:
      return true;
    // The constraint of `infer U extends X` would swallow a following `| Y` or `& Y`. After a type
    // operator or as a check type it stays bare.
    case K::TSInferType:
      return slot == TypeSlot::ArrayLike || slot == TypeSlot::Union ||
             slot == TypeSlot::Intersection;
    // `&` binds tighter than `|`, so a union member such as `A & B` needs nothing. Under an
    // operator it does, because `keyof A & B` applies `keyof` to `A` only.
    case K::TSIntersectionType:
      return slot == TypeSlot::ArrayLike || slot == TypeSlot::Operand ||
             (slot == TypeSlot::Intersection &&
              has_two_or_more(type.as_ts_intersection_type()->types));
    // Looser than `&`, so `(A | B) & C` needs its pair. The array and operand slots do not look at
    // the member count: a union of one still prints there as `(A)[]`.
    case K::TSUnionType:
      return slot == TypeSlot::ArrayLike || slot == TypeSlot::Operand ||
             ((slot == TypeSlot::Union || slot == TypeSlot::Intersection) &&
              has_two_or_more(type.as_ts_union_type()->types));
    // Postfix syntax binds tighter than the operator: `keyof A[]` is the keys of an array, while
    // `(keyof A)[]` is an array of keys.
    case K::TSTypeOperator:
      return slot == TypeSlot::ArrayLike;
    default:
      return false;
  }
}

// The usual way to print a type that has a slot. Code that needs different spacing around the
// parentheses calls needs_parens itself, as print_type_operator does.
void print_type_in(Printer& p, TSType type, TypeSlot slot, ExprContext ctx) {
  if (needs_parens(type, slot)) {
    print_byte(p, '(');
    print_ts_type(p, type, ctx);
    print_byte(p, ')');
  } else {
    print_ts_type(p, type, ctx);
  }
}

// After "extends" and a type-operator keyword: a word must not run into
// the keyword, punctuation may follow it directly.
void print_leading_word_space(Printer& p, TSType type) {
  // Minified, this gives `keyof A` but `keyof[A]`. The answer has to agree with what print_ts_type
  // writes first, so the two must change together.
  if (ts_type_starts_with_word(type)) {
    print_hard_space(p);
  } else {
    print_soft_space(p);
  }
}

void print_keyword_type(Printer& p, std::string_view text) {
  print_space_before_identifier(p);
  print_str(p, text);
}

void print_return_type(Printer& p, const ast::TSTypeAnnotation* annotation, ExprContext ctx) {
  print_type_annotation_suffix(p, annotation, ctx);
}

void print_type_list(Printer& p, const ArenaVec<TSType>& types, char separator, TypeSlot slot,
                     ExprContext ctx) {
  bool first = true;
  for (const TSType member : types) {
    // The separator goes only between members. A list of one therefore loses its operator, which
    // has_two_or_more and prints_as_postfix_nullable both rely on.
    if (!first) {
      print_soft_space(p);
      print_byte(p, separator);
      print_soft_space(p);
    }
    first = false;
    print_type_in(p, member, slot, ctx);
  }
}

void print_conditional_type(Printer& p, const ast::TSConditionalType& node, ExprContext ctx) {
  print_type_in(p, node.check_type, TypeSlot::Check, ctx);
  print_soft_space(p);
  // The check type may end in a word or in punctuation. In minified output this guard adds the
  // blank before `extends` only where it is needed.
  print_space_before_identifier(p);
  print_str(p, "extends");
  // A conditional in this position would put its own `?` before the outer one, so it is wrapped:
  // `A extends (B extends C ? D : E) ? F : G`. The opening parenthesis also separates it from the
  // keyword, so a soft space is enough.
  if (node.extends_type.kind() == K::TSConditionalType) {
    print_soft_space(p);
    print_byte(p, '(');
    print_ts_type(p, node.extends_type, ctx);
    print_byte(p, ')');
  } else {
    print_leading_word_space(p, node.extends_type);
    print_ts_type(p, node.extends_type, ctx);
  }
  // If the extends type ends in a postfix nullable such as `B?`, this space keeps it apart from
  // the conditional's `?` in readable output; minified output depends on the check below.
  print_soft_space(p);
  // "??" would be one token.
  if (p.minify && last_byte_or_zero(p) == '?') print_hard_space(p);
  print_byte(p, '?');
  const ast::JSDocNullableType* nullable = node.true_type.as_jsdoc_nullable_type();
  // A prefix nullable starts with its own `?`, so the blank after the conditional's `?` has to
  // survive minification: `A extends B? ?C:D`.
  if (nullable != nullptr && !nullable->postfix) {
    print_hard_space(p);
  } else {
    print_soft_space(p);
  }
  // Both branches print without a slot, so a conditional nested in either one stays bare and
  // chains naturally.
  print_ts_type(p, node.true_type, ctx);
  print_soft_space(p);
  print_byte(p, ':');
  print_soft_space(p);
  print_ts_type(p, node.false_type, ctx);
}

void print_import_type_qualifier(Printer& p, ast::TSImportTypeQualifier qualifier) {
  // The tree leans left: for `A.B.C` the outer node holds `A.B` on its left. The recursion reaches
  // `A` first and appends one name on the way back from each level.
  if (const ast::IdentifierName* id = qualifier.as_identifier()) {
    print_text(p, id->name.as_str());
    return;
  }
  const ast::TSImportTypeQualifiedName& qualified = *qualifier.as_qualified_name();
  nested(p, qualified.span, 0, [&] { print_import_type_qualifier(p, qualified.left); });
  print_byte(p, '.');
  print_text(p, qualified.right.name.as_str());
}

void print_import_type(Printer& p, const ast::TSImportType& node, ExprContext ctx) {
  // The guard runs before the mapping is added, so that the mapping belongs to the `import` word
  // and not to a blank in front of it.
  print_space_before_identifier(p);
  add_source_mapping(p, node.span);
  print_str(p, "import(");
  print_string_literal(p, node.argument, /*allow_backtick=*/false);
  if (node.options != nullptr) {
    // This separator is fixed text, so its blank stays in minified output as well.
    print_str(p, ", ");
    print_object_expression(p, *node.options);
  }
  print_byte(p, ')');
  // The order is fixed by the syntax: argument, qualifier, then type arguments, as in
  // `import("m").A.B<T>`.
  if (node.qualifier.is_some()) {
    print_byte(p, '.');
    print_import_type_qualifier(p, node.qualifier);
  }
  if (node.type_arguments != nullptr) print_ts_type_arguments(p, *node.type_arguments, ctx);
}

void print_mapped_modifier(Printer& p, ast::OptionalByte<ast::TSMappedTypeModifierOperator, 255> m,
                           std::string_view word) {
  // An absent modifier and the plain one are different states. Absent prints nothing, `True`
  // prints the word alone, and the other two put a sign in front, as in `+readonly` or `-?`.
  if (!m.has_value()) return;
  switch (m.value()) {
    case ast::TSMappedTypeModifierOperator::True:
      break;
    case ast::TSMappedTypeModifierOperator::Plus:
      print_byte(p, '+');
      break;
    case ast::TSMappedTypeModifierOperator::Minus:
      print_byte(p, '-');
      break;
  }
  print_str(p, word);
}

void print_mapped_type(Printer& p, const ast::TSMappedType& node, ExprContext ctx) {
  print_byte(p, '{');
  print_soft_space(p);
  if (node.readonly.has_value()) {
    print_mapped_modifier(p, node.readonly, "readonly");
    // Only a soft space is needed, since a bracket follows and `readonly[` cannot be misread.
    print_soft_space(p);
  }
  print_byte(p, '[');
  print_binding_identifier(p, node.key);
  // The blanks around `in`, and around `as` below, are part of the text and remain in minified
  // output.
  print_str(p, " in ");
  print_ts_type(p, node.constraint, ctx);
  if (node.name_type.is_some()) {
    print_str(p, " as ");
    print_ts_type(p, node.name_type, ctx);
  }
  print_byte(p, ']');
  print_mapped_modifier(p, node.optional, "?");
  // Without a value type the colon is left out too, and the member ends after the bracket and its
  // optional modifier.
  if (node.type_annotation.is_some()) {
    print_byte(p, ':');
    print_soft_space(p);
    print_ts_type(p, node.type_annotation, ctx);
  }
  print_soft_space(p);
  print_byte(p, '}');
}

void print_template_literal_type(Printer& p, const ast::TSTemplateLiteralType& node,
                                 ExprContext ctx) {
  print_byte(p, '`');
  const size_t count = node.quasis.size();
  for (size_t i = 0; i < count; ++i) {
    print_template_quasi(p, node.quasis[i].raw.as_str(), /*keep_raw=*/false);
    // The text pieces drive the loop, and there is normally one more of them than types. With the
    // pieces `a` and `b` and one type `T`, the result is `a${T}b`; the last piece finds no type
    // and opens no placeholder.
    if (i < node.types.size()) {
      print_str(p, "${");
      print_ts_type(p, node.types[i], ctx);
      print_byte(p, '}');
    }
  }
  print_byte(p, '`');
}

void print_type_operator(Printer& p, const ast::TSTypeOperator& node, ExprContext ctx) {
  print_space_before_identifier(p);
  print_str(p, ast::as_str(node.operator_));
  // print_type_in would do the wrapping but not the spacing. A wrapped operand can follow the
  // keyword directly, as in the minified `keyof(A|B)`, while a bare one needs a blank if it starts
  // with a word.
  if (needs_parens(node.type_annotation, TypeSlot::Operand)) {
    print_soft_space(p);
    print_byte(p, '(');
    print_ts_type(p, node.type_annotation, ctx);
    print_byte(p, ')');
  } else {
    print_leading_word_space(p, node.type_annotation);
    print_ts_type(p, node.type_annotation, ctx);
  }
}

void print_type_predicate(Printer& p, const ast::TSTypePredicate& node, ExprContext ctx) {
  print_space_before_identifier(p);
  if (node.asserts) print_str(p, "asserts ");
  if (const ast::IdentifierName* name = node.parameter_name.as_identifier()) {
    print_name(p, name->span, name->name);
  } else {
    // The parameter name is either an identifier or `this`, so the second form is dereferenced
    // without a test.
    const ast::TSThisType& this_type = *node.parameter_name.as_this();
    print_space_before_identifier(p);
    add_source_mapping(p, this_type.span);
    print_str(p, "this");
  }
  // `asserts x` is complete without a type. When there is one, it is taken out of its annotation
  // so that ` is ` is printed in place of the colon.
  if (node.type_annotation != nullptr) {
    print_str(p, " is ");
    print_ts_type(p, node.type_annotation->type_annotation, ctx);
  }
}

void print_type_query(Printer& p, const ast::TSTypeQuery& node, ExprContext ctx) {
  print_space_before_identifier(p);
  print_str(p, "typeof ");
  // An import type prints its own qualifier and type arguments. The arguments printed at the end
  // belong to the `typeof` query itself.
  if (const ast::TSImportType* import = node.expr_name.as_ts_import_type()) {
    print_import_type(p, *import, ctx);
  } else {
    print_ts_type_name(p, node.expr_name.to_ts_type_name());
  }
  if (node.type_arguments != nullptr) print_ts_type_arguments(p, *node.type_arguments, ctx);
}

void print_literal_type(Printer& p, const ast::TSLiteral& literal, ExprContext ctx) {
  switch (literal.kind()) {
    case ast::TSLiteralKind::BooleanLiteral:
      print_boolean_literal(p, *literal.as_boolean_literal());
      return;
    case ast::TSLiteralKind::NumericLiteral:
      // A literal type has no surrounding operator, so the lowest precedence is passed and a
      // number or bigint gets no parentheses on that account.
      print_numeric_literal(p, *literal.as_numeric_literal(), Precedence::Lowest, ctx);
      return;
    case ast::TSLiteralKind::BigIntLiteral:
      print_bigint_literal(p, *literal.as_bigint_literal(), Precedence::Lowest);
      return;
    case ast::TSLiteralKind::StringLiteral:
      // Backticks are allowed here, unlike in names and keys, because a template without
      // substitutions is a valid type that means the same string.
      print_string_literal(p, *literal.as_string_literal(), /*allow_backtick=*/true);
      return;
    case ast::TSLiteralKind::TemplateLiteral:
      print_template_literal(p, *literal.as_template_literal(), ctx);
      return;
    case ast::TSLiteralKind::UnaryExpression:
      // Negative numbers such as `-1` arrive as a unary expression, not as a numeric literal.
      print_unary_expression(p, *literal.as_unary_expression(), ctx);
      return;
  }
  NUV_UNREACHABLE();
}

// Whether `type` prints as `T?`, a postfix nullable type, once lists of one
// member (`&T?`, `|T?`) have lost their lone operator.
bool prints_as_postfix_nullable(ast::TSType type) {
  // Each turn removes one list of one member, so a union holding only an intersection holding only
  // `T?` takes two turns and answers true. The bound of 1048576 turns keeps the loop finite; a
  // list of any other size stops it at once.
  for (uint32_t guard = 0; guard < (1u << 20); ++guard) {
    const ast::TSIntersectionType* meet = type.as_ts_intersection_type();
    const ast::TSUnionType* join = type.as_ts_union_type();
    if (meet != nullptr && meet->types.size() == 1) {
      type = meet->types[0];
    } else if (join != nullptr && join->types.size() == 1) {
      type = join->types[0];
    } else {
      break;
    }
  }
  const ast::JSDocNullableType* nullable = type.as_jsdoc_nullable_type();
  return nullable != nullptr && nullable->postfix;
}

void print_tuple_element(Printer& p, ast::TSTupleElement element, ExprContext ctx) {
  if (const ast::TSOptionalType* optional = element.as_optional_type()) {
    // The `?` is postfix syntax like `[]`, so a union becomes `(A | B)?`.
    print_type_in(p, optional->type_annotation, TypeSlot::ArrayLike, ctx);
    print_byte(p, '?');
  } else if (const ast::TSRestType* rest = element.as_rest_type()) {
    // The dots are a prefix and the type runs up to the comma or bracket, so no slot applies.
    print_str(p, "...");
    print_ts_type(p, rest->type_annotation, ctx);
  } else {
    // An element, named or not, whose type prints as `T?` would read back
    // as optional; a lone `&` keeps it a type (parentheses would open a
    // function type).
    const ast::TSType type = element.to_ts_type();
    // If the tree already holds a one-member intersection, print_type_list has dropped its `&` and
    // this line writes it back, so `[&T?]` prints the same again.
    if (prints_as_postfix_nullable(type)) print_byte(p, '&');
    print_ts_type(p, type, ctx);
  }
}

void print_tuple_type(Printer& p, const ast::TSTupleType& node, ExprContext ctx) {
  print_byte(p, '[');
  bool first = true;
  for (const ast::TSTupleElement element : node.element_types) {
    if (!first) {
      print_byte(p, ',');
      print_soft_space(p);
    }
    first = false;
    print_tuple_element(p, element, ctx);
  }
  print_byte(p, ']');
}

void print_function_type(Printer& p, const ast::TSFunctionType& node, ExprContext ctx) {
  if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
  // A function type can declare a `this` parameter, which is handed over separately from the
  // others. The constructor type passes null in that place.
  print_parameter_list(p, node.this_param, *node.params, ctx);
  print_soft_space(p);
  print_str(p, "=>");
  print_soft_space(p);
  // The type is taken out of its annotation, since `=>` replaces the colon. The return type has to
  // be present: it is dereferenced without a test.
  print_ts_type(p, node.return_type->type_annotation, ctx);
}

void print_constructor_type(Printer& p, const ast::TSConstructorType& node, ExprContext ctx) {
  print_space_before_identifier(p);
  if (node.abstract) print_str(p, "abstract ");
  print_str(p, "new");
  // A parenthesis or angle bracket follows, so minified output can join them, as in `new(x)=>T`.
  print_soft_space(p);
  if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
  print_parameter_list(p, nullptr, *node.params, ctx);
  print_soft_space(p);
  print_str(p, "=>");
  print_soft_space(p);
  print_ts_type(p, node.return_type->type_annotation, ctx);
}

void print_type_literal(Printer& p, const ast::TSTypeLiteral& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  print_byte(p, '{');
  // An empty literal prints `{}` on one line. Otherwise each member ends its own line, and only
  // the closing brace still needs an indent.
  if (!node.members.is_empty()) {
    print_soft_newline(p);
    indent_in(p);
    print_ts_signature_members(p, node.members, ctx);
    indent_out(p);
    print_indent(p);
  }
  add_closing_mapping(p, node.span);
  print_byte(p, '}');
}

// Used for declared parameters and for `infer`, which is why both can carry a constraint. Neither
// the constraint nor the default has a slot, so they are not wrapped.
void print_type_parameter(Printer& p, const ast::TSTypeParameter& node, ExprContext ctx) {
  if (node.const_) print_str(p, "const ");
  if (node.in) print_str(p, "in ");
  if (node.out) print_str(p, "out ");
  print_binding_identifier(p, node.name);
  if (node.constraint.is_some()) {
    // The blank before the keyword is fixed, as it follows a name. The one after it depends on the
    // constraint: minified, `T extends{a:A}` but `T extends A`.
    print_str(p, " extends");
    print_leading_word_space(p, node.constraint);
    print_ts_type(p, node.constraint, ctx);
  }
  if (node.default_.is_some()) {
    print_soft_space(p);
    print_byte(p, '=');
    print_soft_space(p);
    print_ts_type(p, node.default_, ctx);
  }
}

// Called through print_ts_type, which has already marked the context as being inside a type. Every
// case returns, so reaching the end of the switch means the tag matched none of them.
void print_type_inner(Printer& p, TSType type, ExprContext ctx) {
  switch (type.kind()) {
    case K::TSAnyKeyword:
      print_keyword_type(p, "any");
      return;
    case K::TSBigIntKeyword:
      print_keyword_type(p, "bigint");
      return;
    case K::TSBooleanKeyword:
      print_keyword_type(p, "boolean");
      return;
    case K::TSIntrinsicKeyword:
      print_keyword_type(p, "intrinsic");
      return;
    case K::TSNeverKeyword:
      print_keyword_type(p, "never");
      return;
    case K::TSNullKeyword:
      print_keyword_type(p, "null");
      return;
    case K::TSNumberKeyword:
      print_keyword_type(p, "number");
      return;
    case K::TSObjectKeyword:
      print_keyword_type(p, "object");
      return;
    case K::TSStringKeyword:
      print_keyword_type(p, "string");
      return;
    case K::TSSymbolKeyword:
      print_keyword_type(p, "symbol");
      return;
    case K::TSThisType:
      print_keyword_type(p, "this");
      return;
    case K::TSUndefinedKeyword:
      print_keyword_type(p, "undefined");
      return;
    // The JSDoc unknown type has no spelling of its own in this output; it becomes the `unknown`
    // keyword and reads back as that.
    case K::TSUnknownKeyword:
    case K::JSDocUnknownType:
      print_keyword_type(p, "unknown");
      return;
    case K::TSVoidKeyword:
      print_keyword_type(p, "void");
      return;
    case K::TSArrayType:
      print_type_in(p, type.as_ts_array_type()->element_type, TypeSlot::ArrayLike, ctx);
      print_str(p, "[]");
      return;
    case K::TSConditionalType:
      print_conditional_type(p, *type.as_ts_conditional_type(), ctx);
      return;
    case K::TSConstructorType:
      print_constructor_type(p, *type.as_ts_constructor_type(), ctx);
      return;
    case K::TSFunctionType:
      print_function_type(p, *type.as_ts_function_type(), ctx);
      return;
    case K::TSImportType:
      print_import_type(p, *type.as_ts_import_type(), ctx);
      return;
    case K::TSIndexedAccessType: {
      const ast::TSIndexedAccessType& node = *type.as_ts_indexed_access_type();
      // Only the object needs a slot, as in `(A | B)["x"]`. The index is delimited by its brackets
      // and can hold any type as it is.
      print_type_in(p, node.object_type, TypeSlot::ArrayLike, ctx);
      print_byte(p, '[');
      print_ts_type(p, node.index_type, ctx);
      print_byte(p, ']');
      return;
    }
    case K::TSInferType:
      print_space_before_identifier(p);
      print_str(p, "infer ");
      print_type_parameter(p, *type.as_ts_infer_type()->type_parameter, ctx);
      return;
    case K::TSIntersectionType:
      print_type_list(p, type.as_ts_intersection_type()->types, '&', TypeSlot::Intersection, ctx);
      return;
    case K::TSLiteralType:
      print_literal_type(p, type.as_ts_literal_type()->literal, ctx);
      return;
    case K::TSMappedType:
      print_mapped_type(p, *type.as_ts_mapped_type(), ctx);
      return;
    case K::TSNamedTupleMember: {
      const ast::TSNamedTupleMember& node = *type.as_ts_named_tuple_member();
      print_name(p, node.label.span, node.label.name);
      // The label carries the optional mark, before the colon: `a?: T`.
      if (node.optional) print_byte(p, '?');
      print_byte(p, ':');
      print_soft_space(p);
      // Going through the tuple element printer gives a labelled element the same treatment as a
      // plain one, so a postfix nullable prints as `a: &T?`.
      print_tuple_element(p, node.element_type, ctx);
      return;
    }
    case K::TSTemplateLiteralType:
      print_template_literal_type(p, *type.as_ts_template_literal_type(), ctx);
      return;
    case K::TSTupleType:
      print_tuple_type(p, *type.as_ts_tuple_type(), ctx);
      return;
    case K::TSTypeLiteral:
      print_type_literal(p, *type.as_ts_type_literal(), ctx);
      return;
    case K::TSTypeOperator:
      print_type_operator(p, *type.as_ts_type_operator(), ctx);
      return;
    case K::TSTypePredicate:
      print_type_predicate(p, *type.as_ts_type_predicate(), ctx);
      return;
    case K::TSTypeQuery:
      print_type_query(p, *type.as_ts_type_query(), ctx);
      return;
    case K::TSTypeReference: {
      const ast::TSTypeReference& node = *type.as_ts_type_reference();
      print_ts_type_name(p, node.type_name);
      if (node.type_arguments != nullptr) print_ts_type_arguments(p, *node.type_arguments, ctx);
      return;
    }
    case K::TSUnionType:
      print_type_list(p, type.as_ts_union_type()->types, '|', TypeSlot::Union, ctx);
      return;
    // needs_parens answers false for this kind, so the pair written here is never doubled by the
    // slot rules.
    case K::TSParenthesizedType:
      print_byte(p, '(');
      print_ts_type(p, type.as_ts_parenthesized_type()->type_annotation, ctx);
      print_byte(p, ')');
      return;
    case K::JSDocNullableType: {
      const ast::JSDocNullableType& node = *type.as_jsdoc_nullable_type();
      if (node.postfix) {
        print_ts_type(p, node.type_annotation, ctx);
        print_byte(p, '?');
      } else {
        if (last_byte_or_zero(p) == '?') print_hard_space(p);
        print_byte(p, '?');
        print_ts_type(p, node.type_annotation, ctx);
      }
      return;
    }
    case K::JSDocNonNullableType: {
      const ast::JSDocNonNullableType& node = *type.as_jsdoc_non_nullable_type();
      if (node.postfix) {
        print_ts_type(p, node.type_annotation, ctx);
        print_byte(p, '!');
      } else {
        print_byte(p, '!');
        print_ts_type(p, node.type_annotation, ctx);
      }
      return;
    }
  }
  // The unused tag between TSNamedTupleMember and TSTemplateLiteralType,
  // none, or a corrupt tag.
  NUV_UNREACHABLE();
}

// A signature key; an expression key prints inside the type's context, so a
// number keeps its source text.
void print_signature_key(Printer& p, ast::PropertyKey key, bool computed, ExprContext ctx) {
  // The brackets depend only on the flag and not on the kind of key, so a computed string prints
  // as `["a"]`.
  if (computed) print_byte(p, '[');
  if (const ast::StringLiteral* s = key.as_string_literal()) {
    // A template is not a valid key without brackets, so the string keeps ordinary quotes in both
    // forms.
    print_string_literal(p, *s, /*allow_backtick=*/false);
  } else if (const ast::IdentifierName* name = key.as_static_identifier()) {
    print_name(p, name->span, name->name);
  } else if (const ast::PrivateIdentifier* private_name = key.as_private_identifier()) {
    print_private_identifier(p, *private_name);
  } else {
    // The earlier branches take strings, names and private names. What remains must be an
    // expression, and an empty key stops here before it is converted.
    NUV_CHECK(key.is_some(), kUnreachable);
    // Comma precedence makes a sequence print in parentheses, as it does for enum initializers.
    print_expression(p, key.to_expression(), Precedence::Comma, ctx);
  }
  if (computed) print_byte(p, ']');
}

}  // namespace

// Predicts whether the text of a type begins with a word, following the same leftmost path as the
// printers. A needless true costs one blank; a wrong false would fuse a keyword with a name, so
// unlisted kinds answer true.
bool ts_type_starts_with_word(TSType type) {
  while (true) {
    switch (type.kind()) {
      case K::TSArrayType: {
        const TSType element = type.as_ts_array_type()->element_type;
        // A wrapped element starts with `(`, whatever is inside: `(A | B)[]` answers false, while
        // `A[]` continues with `A` and answers true.
        if (needs_parens(element, TypeSlot::ArrayLike)) return false;
        type = element;
        continue;
      }
      // A function type opens with `(` or `<`. A constructor type opens with `new` or `abstract`
      // and falls to the default.
      case K::TSFunctionType:
        return false;
      case K::TSIntersectionType: {
        const ArenaVec<TSType>& types = type.as_ts_intersection_type()->types;
        // There is no first member to inspect, so the answer is the one that keeps a blank.
        if (types.is_empty()) return true;
        if (needs_parens(types[0], TypeSlot::Intersection)) return false;
        type = types[0];
        continue;
      }
      case K::TSUnionType: {
        const ArenaVec<TSType>& types = type.as_ts_union_type()->types;
        if (types.is_empty()) return true;
        if (needs_parens(types[0], TypeSlot::Union)) return false;
        type = types[0];
        continue;
      }
      case K::TSMappedType:
      case K::TSTemplateLiteralType:
      case K::TSTupleType:
      case K::TSTypeLiteral:
      case K::TSParenthesizedType:
        return false;
      case K::TSLiteralType: {
        const ast::TSLiteralKind kind = type.as_ts_literal_type()->literal.kind();
        // Strings and templates open with a quote. Numbers and booleans would merge with a
        // preceding keyword, so they count as words.
        return kind != ast::TSLiteralKind::StringLiteral &&
               kind != ast::TSLiteralKind::TemplateLiteral;
      }
      // Conditional and indexed access types end up here without a look at their left side, so
      // `{a:A}["a"]` gets a blank that it could do without.
      default:
        return true;
    }
  }
}

void print_ts_type(Printer& p, const TSType& type, ExprContext ctx) {
  // The flag is added at this single entry point, so each type nested at any depth, along with the
  // expressions inside it, prints with it set.
  const ExprContext in_type = ctx.with(ExprContext::kInType);
  nested(p, type.span(), 1, [&] { print_type_inner(p, type, in_type); });
}

void print_ts_type_name(Printer& p, const ast::TSTypeName& name) {
  switch (name.kind()) {
    case ast::TSTypeNameKind::IdentifierReference:
      print_identifier_reference(p, *name.as_identifier_reference());
      return;
    case ast::TSTypeNameKind::QualifiedName: {
      const ast::TSQualifiedName& qualified = *name.as_qualified_name();
      // The left side prints first and may itself be qualified, so `A.B.C` comes out in source
      // order with one dot per level.
      nested(p, qualified.span, 0, [&] { print_ts_type_name(p, qualified.left); });
      print_byte(p, '.');
      print_name(p, qualified.right.span, qualified.right.name);
      return;
    }
    // `this` can be the root of a name, as in `typeof this.x`.
    case ast::TSTypeNameKind::ThisExpression:
      print_space_before_identifier(p);
      add_source_mapping(p, name.span());
      print_str(p, "this");
      return;
  }
  NUV_UNREACHABLE();
}

void print_ts_type_parameters(Printer& p, const ast::TSTypeParameterDeclaration& params,
                              ExprContext ctx) {
  print_byte(p, '<');
  const size_t n = params.params.size();
  // Two or more parameters get a line each in readable output, with the comma ending the line
  // before. A single parameter, and every minified list, stays on one line.
  if (n >= 2 && !p.minify) {
    indent_in(p);
    for (size_t i = 0; i < n; ++i) {
      if (i != 0) print_byte(p, ',');
      print_soft_newline(p);
      print_indent(p);
      print_type_parameter(p, params.params[i], ctx);
    }
    print_soft_newline(p);
    indent_out(p);
    print_indent(p);
  } else {
    // No blank follows the comma, since several parameters reach this branch only when minified.
    // The extra comma after a lone parameter looks at the dialect and not at the owner, so there
    // an interface prints `A<T,>` too; two parameters already contain a comma.
    for (size_t i = 0; i < n; ++i) {
      if (i != 0) print_byte(p, ',');
      print_type_parameter(p, params.params[i], ctx);
    }
    // `<T>(x) => x` would read as an element in JSX, and is reserved in
    // .mts and .cts files.
    if (n == 1 && (p.dialect.jsx || p.dialect.module_extension)) print_byte(p, ',');
  }
  print_byte(p, '>');
}

// Arguments stay on one line in both modes and never get a trailing comma. The commas and angle
// brackets delimit each type, so no slot is involved.
void print_ts_type_arguments(Printer& p, const ast::TSTypeParameterInstantiation& args,
                             ExprContext ctx) {
  print_byte(p, '<');
  bool first = true;
  for (const TSType type : args.params) {
    if (!first) {
      print_byte(p, ',');
      print_soft_space(p);
    }
    first = false;
    print_ts_type(p, type, ctx);
  }
  print_byte(p, '>');
}

// Prints one signature without a terminator. The semicolon, the indentation and the line end come
// from print_ts_signature_members.
void print_ts_signature(Printer& p, ast::TSSignature signature, ExprContext ctx) {
  switch (signature.kind()) {
    case ast::TSSignatureKind::IndexSignature:
      print_ts_index_signature(p, *signature.as_index_signature(), ctx);
      return;
    case ast::TSSignatureKind::PropertySignature: {
      const ast::TSPropertySignature& node = *signature.as_property_signature();
      add_source_mapping(p, node.span);
      if (node.readonly) print_str(p, "readonly ");
      print_signature_key(p, node.key, node.computed, ctx);
      if (node.optional) print_byte(p, '?');
      print_type_annotation_suffix(p, node.type_annotation, ctx);
      return;
    }
    case ast::TSSignatureKind::CallSignatureDeclaration: {
      const ast::TSCallSignatureDeclaration& node = *signature.as_call_signature_declaration();
      add_source_mapping(p, node.span);
      if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
      print_parameter_list(p, node.this_param, *node.params, ctx);
      print_return_type(p, node.return_type, ctx);
      return;
    }
    case ast::TSSignatureKind::ConstructSignatureDeclaration: {
      const ast::TSConstructSignatureDeclaration& node =
          *signature.as_construct_signature_declaration();
      add_source_mapping(p, node.span);
      // The blank is fixed text here, so a construct signature keeps it when minified, unlike the
      // constructor type.
      print_str(p, "new ");
      if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
      print_parameter_list(p, nullptr, *node.params, ctx);
      print_return_type(p, node.return_type, ctx);
      return;
    }
    case ast::TSSignatureKind::MethodSignature: {
      const ast::TSMethodSignature& node = *signature.as_method_signature();
      add_source_mapping(p, node.span);
      // An ordinary method matches neither test and starts directly with its key.
      if (node.kind == ast::TSMethodSignatureKind::Get) print_str(p, "get ");
      if (node.kind == ast::TSMethodSignatureKind::Set) print_str(p, "set ");
      print_signature_key(p, node.key, node.computed, ctx);
      // The optional mark follows the key and precedes the type parameters, as in `m?<T>(x): T`.
      if (node.optional) print_byte(p, '?');
      if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
      print_parameter_list(p, node.this_param, *node.params, ctx);
      print_return_type(p, node.return_type, ctx);
      return;
    }
  }
  NUV_UNREACHABLE();
}

void print_ts_signature_members(Printer& p, const ArenaVec<ast::TSSignature>& members,
                                ExprContext ctx) {
  // Every member ends in a semicolon, the last included, so `{a:A;}` is the minified form. The
  // caller has to raise the indent level first and lower it again before the closing brace.
  for (const ast::TSSignature member : members) {
    print_comments_at(p, member.span().start);
    print_indent(p);
    print_ts_signature(p, member, ctx);
    print_byte(p, ';');
    print_soft_newline(p);
  }
}

}  // namespace nuv::codegen
