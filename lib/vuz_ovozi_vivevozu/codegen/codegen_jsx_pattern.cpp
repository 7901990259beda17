// JSX, object literals with their methods, nested functions, and the
// binding and assignment patterns of stores and loop heads.
#include <string>
#include <utility>

#include "vuz_ovozi_vivevozu/codegen/codegen_context.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/build_reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_hoisted_contexts.h"

namespace nuv::vavuv {
namespace {

using ast::Expression;

// Smallest span holding both inputs. A span of 0 to 0 counts as "no position", so it yields the
// other input instead of pulling the start down: (0,0) and (12,20) give (12,20), not (0,20), while
// (5,9) and (12,20) give (5,20).
Span cover(Span a, Span b) {
  if (a.start == 0 && a.end == 0) return b;
  if (b.start == 0 && b.end == 0) return a;
  return Span(std::min(a.start, b.start), std::max(a.end, b.end));
}

// Picks the most preferred location that exists, so the argument order is the preference order.
// When a and b are absent the result is left to span_of, which also has to cope with an absent c,
// its default.
Span first_of(OptSpan a, OptSpan b, OptSpan c = std::nullopt) {
  if (a) return *a;
  if (b) return *b;
  return span_of(c);
}

ast::JSXIdentifier* jsx_identifier(CodegenContext& cx, std::string_view name, Span span) {
  auto* node = make<ast::JSXIdentifier>(cx, span);
  node->name = Atom(cx.allocator.alloc_str(name));
  return node;
}

// "a:b:c" -> a, b (further pieces are dropped).
ast::JSXNamespacedName* namespaced_name(CodegenContext& cx, std::string_view text, Span span) {
  // Both callers look for a ':' before coming here, and this needs one. Without it find gives
  // npos, colon + 1 wraps to 0, and both halves would become the whole text, turning "a" into a:a.
  const size_t colon = text.find(':');
  const std::string_view ns = text.substr(0, colon);
  std::string_view rest = text.substr(colon + 1);
  rest = rest.substr(0, rest.find(':'));
  auto* node = make<ast::JSXNamespacedName>(cx, span);
  node->namespace_ = *jsx_identifier(cx, ns, span);
  node->name = *jsx_identifier(cx, rest, span);
  return node;
}

// Tells whether an attribute's text has to be written as a string inside an expression container.
// A quoted JSX attribute has no backslash escapes, so a double quote, a backslash, a control
// character such as a newline, or any byte outside printable ASCII sends it there. Thus "a b" can
// stay a plain literal, but a text holding a tab or an accented letter can't.
bool needs_container(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return true;
  }
  return false;
}

// These characters have a meaning of their own in JSX text: they start an entity, or open or close
// a tag or an expression container. codegen_jsx_child uses the test to decide whether text can be
// emitted raw.
bool has_jsx_special(std::string_view text) {
  return text.find_first_of("&<>{}") != std::string_view::npos;
}

// Replaces in one pass over the input, so the ampersand of an entity just written is not escaped a
// second time. "{x}" becomes "&#123;x&#125;". codegen_jsx_element needs this for children that
// must remain text and can't move into a container.
std::string escape_jsx_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '{':
        out += "&#123;";
        break;
      case '}':
        out += "&#125;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

ast::JSXChild container_child(CodegenContext& cx, Expression e, Span span) {
  auto* node = make<ast::JSXExpressionContainer>(cx, span);
  node->expression = ast::JSXExpression::from_expression(e);
  return ast::JSXChild::from_expression_container(node);
}

Expression string_literal(CodegenContext& cx, std::string_view text, Span span) {
  auto* node = make<ast::StringLiteral>(cx, span);
  node->value = Atom(cx.allocator.alloc_str(text));
  return Expression::from_string_literal(node);
}

// Turns one child place into a JSX child. A generated value with `text` set is JSX text and is
// handled first; for the rest, the kind of expression decides whether it can stand among the
// children directly or needs braces.
CodegenStatus codegen_jsx_child(CodegenContext& cx, const Place& place, ast::JSXChild& out) {
  GeneratedValue value;
  CG_TRY(codegen_place(cx, place, value));
  if (value.text != nullptr) {
    const std::string_view text = value.text->value.as_str();
    // Text without special characters keeps its value as it is. Otherwise the same characters go
    // into a string literal in a container, where braces and angle brackets have no JSX meaning,
    // so no entity has to be written: the text a{b becomes {"a{b"}.
    if (!has_jsx_special(text)) {
      auto* node = make<ast::JSXText>(cx, value.text->span);
      node->value = value.text->value;
      out = ast::JSXChild::from_text(node);
    } else {
      out = container_child(cx, string_literal(cx, text, value.text->span), value.text->span);
    }
    return std::nullopt;
  }
  // Elements and fragments are valid children by themselves, so they nest without a container. Any
  // other expression is wrapped, since its source would otherwise be read as text.
  if (auto* e = value.expression.as_jsx_element()) {
    out = ast::JSXChild::from_element(e);
  } else if (auto* f = value.expression.as_jsx_fragment()) {
    out = ast::JSXChild::from_fragment(f);
  } else {
    out = container_child(cx, value.expression, value.expression.span());
  }
  return std::nullopt;
}

// Rebuilds a member expression as a JSX member name, from the outside in. For a.b.c the first call
// takes property c and recurses on a.b, which takes property b and ends at the identifier a. All
// nodes get the same span, that of the whole tag. `out` is set only on success.
CodegenStatus jsx_member(CodegenContext& cx, Expression e, Span span,
                         ast::JSXMemberExpression*& out) {
  // JSX has no bracket syntax in tag names, so a computed access can't be expressed at any depth.
  if (e.as_computed_member_expression() != nullptr) {
    return invariant_codegen_jsx_member_property(std::nullopt);
  }
  const auto* m = e.as_static_member_expression();
  if (m == nullptr) return invariant_codegen_jsx_member_object(std::nullopt);
  auto* node = make<ast::JSXMemberExpression>(cx, span);
  node->property = *jsx_identifier(cx, m->property.name.as_str(), span);
  if (const auto* id = m->object.as_identifier_reference()) {
    node->object = ast::JSXMemberExpressionObject::from_identifier_reference(
        identifier_reference(cx.allocator, id->name.as_str(), span));
  } else if (m->object.as_static_member_expression() != nullptr ||
             m->object.as_computed_member_expression() != nullptr) {
    // Computed objects are let into the recursion on purpose: the inner call rejects them at its
    // first test, so a[0].b reports the property invariant rather than the object one reported
    // for, say, a call.
    ast::JSXMemberExpression* inner = nullptr;
    CG_TRY(jsx_member(cx, m->object, span, inner));
    node->object = ast::JSXMemberExpressionObject::from_member_expression(inner);
  } else {
    return invariant_codegen_jsx_member_object(std::nullopt);
  }
  out = node;
  return std::nullopt;
}

// Chooses the JSX name form for a tag expression. codegen_jsx_element calls it twice with the same
// tag, for the opening and the closing element, so that both names agree while each has nodes and
// a span of its own.
CodegenStatus codegen_jsx_element_name(CodegenContext& cx, Expression tag, Span span,
                                       ast::JSXElementName& out) {
  if (const auto* s = tag.as_string_literal()) {
    const std::string_view text = s->value.as_str();
    // A built-in tag arrives as a string literal. A colon in it selects the namespaced form, since
    // a plain JSX identifier can't hold one.
    out = text.find(':') != std::string_view::npos
              ? ast::JSXElementName::from_namespaced_name(namespaced_name(cx, text, span))
              : ast::JSXElementName::from_identifier(jsx_identifier(cx, text, span));
    return std::nullopt;
  }
  if (const auto* id = tag.as_identifier_reference()) {
    const std::string_view name = id->name.as_str();
    // JSX reads a name's first letter as its kind: lower case is an intrinsic element, otherwise a
    // reference to a variable. Only ASCII a to z counts here, so Foo, _foo and $foo all become
    // references. The emptiness test has to come before name[0].
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
      out = ast::JSXElementName::from_identifier(jsx_identifier(cx, name, span));
    } else {
      out = ast::JSXElementName::from_identifier_reference(
          identifier_reference(cx.allocator, name, span));
    }
    return std::nullopt;
  }
  if (tag.as_static_member_expression() != nullptr) {
    ast::JSXMemberExpression* member = nullptr;
    CG_TRY(jsx_member(cx, tag, span, member));
    out = ast::JSXElementName::from_member_expression(member);
    return std::nullopt;
  }
  if (tag.as_computed_member_expression() != nullptr) {
    return invariant_codegen_jsx_member_property(std::nullopt);
  }
  return invariant_codegen_jsx_tag(std::nullopt);
}

// Builds the key shared by object literals and destructuring patterns. `a` gives an identifier
// key, "a-b" a string key and [k] a computed one. `fallback` serves keys that carry no location; a
// computed key keeps the span of its own expression.
CodegenStatus codegen_object_property_key(CodegenContext& cx, const ObjectPropertyKey& key,
                                          Span fallback, ast::PropertyKey& out, bool& computed) {
  // Cleared before any branch, so the caller gets a defined value for the two static kinds as
  // well. Only the last branch sets it.
  computed = false;
  if (const auto* s = std::get_if<StringKey>(&key)) {
    auto* node = make<ast::StringLiteral>(cx, s->loc ? *s->loc : fallback);
    node->value = Atom(cx.allocator.alloc_str(s->name));
    out = ast::PropertyKey::from_string_literal(node);
    return std::nullopt;
  }
  if (const auto* i = std::get_if<IdentifierKey>(&key)) {
    auto* node = make<ast::IdentifierName>(cx, i->loc ? *i->loc : fallback);
    node->name = Ident::from_in(i->name, cx.allocator);
    out = ast::PropertyKey::from_static_identifier(node);
    return std::nullopt;
  }
  // What is left must be a ComputedKey; std::get would throw for another alternative, so a new
  // kind of key needs its own branch above. This is also the one kind whose generation can fail.
  Expression e;
  CG_TRY(codegen_place_expression(cx, std::get<ComputedKey>(key).place, e));
  out = ast::PropertyKey::from_expression(e);
  computed = true;
  return std::nullopt;
}

// std::visit requires one return type for all alternatives, so each kind of key has to carry a
// `loc` of the same type.
OptSpan key_loc(const ObjectPropertyKey& key) {
  return std::visit([](const auto& k) { return k.loc; }, key);
}

ast::BindingIdentifier* binding_identifier(CodegenContext& cx, std::string_view name, Span span) {
  auto* node = make<ast::BindingIdentifier>(cx, span);
  node->name = Ident(name);
  return node;
}

}  // namespace

// Generates attributes, then the tag, then children, and stops at the first error, leaving `out`
// untouched. The finished parts are attached to the element at the end.
CodegenStatus codegen_jsx_element(CodegenContext& cx, const JsxExpression& value, Expression& out) {
  const JsxElementLocs& locs = jsx_locs(value);
  const Span element = span_of(locs.loc);
  // Missing locations fall back outwards: the opening tag to the element, the tag name to the
  // opening tag, the closing tag to the element and the closing name to the closing tag. A JSX
  // value with only `loc` set therefore gets that one span everywhere.
  const Span opening = locs.opening_loc ? *locs.opening_loc : element;
  const Span tag_span = locs.tag_loc ? *locs.tag_loc : opening;
  const Span closing = locs.closing_loc ? *locs.closing_loc : element;
  const Span closing_name = locs.closing_tag_loc ? *locs.closing_tag_loc : closing;

  auto attributes =
      ArenaVec<ast::JSXAttributeItem>::with_capacity_in(value.props.size(), cx.allocator);
  for (const JsxAttribute& attribute : value.props) {
    if (const auto* spread = std::get_if<JsxSpreadAttribute>(&attribute)) {
      auto* node = make<ast::JSXSpreadAttribute>(cx, first_of(spread->loc, spread->argument.loc));
      CG_TRY(codegen_place_expression(cx, spread->argument, node->argument));
      attributes.push(ast::JSXAttributeItem::from_spread_attribute(node));
      continue;
    }
    const auto& plain = std::get<JsxPlainAttribute>(attribute);
    // Name and value stand in for each other when one has no location, and the attribute's own
    // span then covers both: a name at 4 to 9 and a value at 10 to 15 give 4 to 15.
    const Span n = first_of(plain.name_loc, plain.place.loc);
    const Span v = plain.place.loc ? *plain.place.loc : n;
    auto* node = make<ast::JSXAttribute>(cx, cover(n, v));
    node->name =
        plain.name.find(':') != std::string_view::npos
            ? ast::JSXAttributeName::from_namespaced_name(namespaced_name(cx, plain.name, n))
            : ast::JSXAttributeName::from_identifier(jsx_identifier(cx, plain.name, n));
    GeneratedValue generated;
    CG_TRY(codegen_place(cx, plain.place, generated));
    // Two forms of generated value count as plain text here, JSX text and a string literal.
    // Reducing both to one view lets them share the quoting decision below.
    std::optional<std::string_view> text;
    if (generated.text != nullptr) text = generated.text->value.as_str();
    if (const auto* s = generated.expression.as_string_literal()) text = s->value.as_str();
    if (text) {
      // Identifiers of macros and their operands keep a plain string literal whatever characters
      // they hold, so that the text isn't moved into an expression container. The set is optional,
      // hence the null test before the lookup.
      const bool macro = cx.macro_operands != nullptr &&
                         cx.macro_operands->contains(plain.place.identifier.index());
      if (macro || !needs_container(*text)) {
        auto* literal = make<ast::StringLiteral>(cx, v);
        literal->value = Atom(cx.allocator.alloc_str(*text));
        node->value = ast::JSXAttributeValue::from_string_literal(literal);
      } else {
        auto* container = make<ast::JSXExpressionContainer>(cx, v);
        container->expression = ast::JSXExpression::from_expression(string_literal(cx, *text, v));
        node->value = ast::JSXAttributeValue::from_expression_container(container);
      }
    } else {
      // Everything that isn't text goes into a container, elements included: unlike among
      // children, an element used as an attribute value isn't placed directly.
      auto* container = make<ast::JSXExpressionContainer>(cx, v);
      container->expression = ast::JSXExpression::from_expression(generated.expression);
      node->value = ast::JSXAttributeValue::from_expression_container(container);
    }
    attributes.push(ast::JSXAttributeItem::from_attribute(node));
  }

  Expression tag;
  bool fbt_param = false;
  if (const auto* builtin = std::get_if<BuiltinTag>(&value.tag)) {
    // The built-in name is wrapped in a string literal only to pass through
    // codegen_jsx_element_name, whose string branch handles it. The literal itself doesn't end up
    // in the tree.
    tag = string_literal(cx, builtin->name, tag_span);
    // Children of these two tags are generated differently in the loop below. The names are
    // compared whole, namespace included, so another tag ending in "param" isn't affected.
    fbt_param = builtin->name == "fbt:param" || builtin->name == "fbs:param";
  } else {
    CG_TRY(codegen_place_expression(cx, std::get<Place>(value.tag), tag));
  }
  auto* open = make<ast::JSXOpeningElement>(cx, opening);
  CG_TRY(codegen_jsx_element_name(cx, tag, tag_span, open->name));
  open->attributes = attributes;

  auto children = value.children
                      ? ArenaVec<ast::JSXChild>::with_capacity_in(value.children->size(), cx.allocator)
                      : ArenaVec<ast::JSXChild>::new_in(cx.allocator);
  if (value.children) {
    for (const Place& child : *value.children) {
      ast::JSXChild generated_child;
      // Inside these tags text has to remain JSX text, so special characters are escaped in place
      // instead of moving the string into a container as codegen_jsx_child does. Fragments also
      // differ: only elements nest directly here, and a fragment is wrapped like any other
      // expression.
      if (fbt_param) {
        GeneratedValue generated;
        CG_TRY(codegen_place(cx, child, generated));
        if (generated.text != nullptr) {
          auto* text = make<ast::JSXText>(cx, generated.text->span);
          text->value =
              Atom(cx.allocator.alloc_str(escape_jsx_text(generated.text->value.as_str())));
          generated_child = ast::JSXChild::from_text(text);
        } else if (auto* e = generated.expression.as_jsx_element()) {
          generated_child = ast::JSXChild::from_element(e);
        } else {
          generated_child = container_child(cx, generated.expression, generated.expression.span());
        }
      } else {
        CG_TRY(codegen_jsx_child(cx, child, generated_child));
      }
      children.push(generated_child);
    }
  }
  auto* node = make<ast::JSXElement>(cx, element);
  node->opening_element = open;
  node->children = children;
  // Whether the children list exists decides this, not its length. An absent list gives a
  // self-closing element, while a present but empty list still gives an opening and a closing tag
  // with nothing between them.
  if (value.children) {
    auto* close = make<ast::JSXClosingElement>(cx, closing);
    CG_TRY(codegen_jsx_element_name(cx, tag, closing_name, close->name));
    node->closing_element = close;
  }
  out = Expression::from_jsx_element(node);
  return std::nullopt;
}

// A fragment has neither a name nor attributes, and its children list is not optional, so both
// ends are always set. Either end without a location takes the span of the whole fragment.
// Children follow the ordinary rules of codegen_jsx_child.
CodegenStatus codegen_jsx_fragment(CodegenContext& cx, const JsxFragment& value, Expression& out) {
  const Span span = span_of(value.loc);
  auto* node = make<ast::JSXFragment>(cx, span);
  node->opening_fragment.span = value.opening_loc ? *value.opening_loc : span;
  node->closing_fragment.span = value.closing_loc ? *value.closing_loc : span;
  node->children = ArenaVec<ast::JSXChild>::with_capacity_in(value.children.size(), cx.allocator);
  for (const Place& child : value.children) {
    ast::JSXChild generated;
    CG_TRY(codegen_jsx_child(cx, child, generated));
    node->children.push(generated);
  }
  out = Expression::from_jsx_fragment(node);
  return std::nullopt;
}

// Takes a nested function from HIR to generated syntax: it builds the reactive form, drops unused
// labels, clears unused lvalues, and then generates the body. The caller supplies `reactive`
// because it may still need it afterwards; codegen_function_value reads the function's id from it.
CodegenStatus codegen_nested_function(CodegenContext& cx, FunctionId lowered, bool is_method,
                                      ReactiveFunction& reactive, GeneratedBody& out) {
  HIRFunction& function = cx.env.tables.functions[lowered];
  auto built = build_reactive_function(function, cx.env);
  if (auto* d = std::get_if<NuvDiagnostic>(&built)) return std::move(*d);
  reactive = std::get<ReactiveFunction>(std::move(built));
  CG_TRY(prune_unused_labels(reactive, cx.env));
  // The clearing's walk counts the reads code generation needs: the
  // hoisted-context pruning after it drops only declarations, which read
  // nothing, and changes no name.
  PendingReads reads;
  clear_unused_lvalues_counting_reads(reactive, cx.env, reads);
  // Object methods skip this pass; function expressions and arrows run it. It has to finish before
  // the body is generated, because generation emits whatever declarations are still in `reactive`.
  if (!is_method) {
    CG_TRY(prune_hoisted_contexts(reactive, cx.env));
  }
  // `reads` lives in this frame, so the pointer may be used only until this call returns.
  return codegen_nested_body(cx, reactive, out, &reads);
}

CodegenStatus codegen_object_expression(CodegenContext& cx, const ObjectExpression& value,
                                        Expression& out) {
  const Span span = span_of(value.loc);
  auto* node = make<ast::ObjectExpression>(cx, span);
  node->properties =
      ArenaVec<ast::ObjectPropertyKind>::with_capacity_in(value.properties.size(), cx.allocator);
  for (const ObjectExpressionProperty& item : value.properties) {
    if (const auto* spread = std::get_if<SpreadPattern>(&item)) {
      auto* element = make<ast::SpreadElement>(cx, span_of(spread->place.loc));
      CG_TRY(codegen_place_expression(cx, spread->place, element->argument));
      node->properties.push(ast::ObjectPropertyKind::from_spread_property(element));
      continue;
    }
    const auto& property = std::get<ObjectProperty>(item);
    ast::PropertyKey key;
    bool computed = false;
    // The best location for a key without one of its own: the value's, then that of the whole
    // object literal. The property node itself takes the value's location.
    const Span fallback = first_of(key_loc(property.key), property.place.loc, value.loc);
    CG_TRY(codegen_object_property_key(cx, property.key, fallback, key, computed));
    auto* out_property = make<ast::ObjectProperty>(cx, span_of(property.place.loc));
    out_property->kind = ast::PropertyKind::Init;
    out_property->key = key;
    out_property->computed = computed;
    // Kind 0 is an ordinary value; any other kind is treated as a method, whose place is not
    // generated as an expression but used as a lookup key.
    if (property.kind == 0) {
      CG_TRY(codegen_place_expression(cx, property.place, out_property->value));
      const auto* static_key = key.as_static_identifier();
      const auto* id = out_property->value.as_identifier_reference();
      // Shorthand needs an identifier key that isn't computed and a value that is a reference of
      // exactly the same name. {a: a} is marked shorthand, but {"a": a}, {[a]: a} and {a: b} are
      // not. The name is compared after generation, so a renamed variable correctly keeps its full
      // form.
      out_property->shorthand = !computed && static_key != nullptr && id != nullptr &&
                                static_key->name.as_str() == id->name.as_str();
    } else {
      // The method must have been entered in cx.object_methods under its place's identifier before
      // this object is generated. A missing entry and a null one are both reported as an invariant
      // error.
      const ObjectMethod* const* method =
          cx.object_methods.find(property.place.identifier.index());
      if (method == nullptr || *method == nullptr)
        return invariant_codegen_expected_object_method(std::nullopt);
      ReactiveFunction reactive;
      GeneratedBody body;
      CG_TRY(codegen_nested_function(cx, (*method)->lowered_func, true, reactive, body));
      // The function carries no name of its own and takes its span from the key; together with the
      // `method` flag below it forms method syntax, where the key gives the name.
      auto* fn = make<ast::Function>(cx, ast::get_span(key));
      fn->type = ast::FunctionType::FunctionExpression;
      fn->params = body.params;
      fn->body = body.body;
      fn->generator = body.generator;
      fn->async = body.async;
      out_property->value = Expression::from_function_expression(fn);
      out_property->method = true;
    }
    node->properties.push(ast::ObjectPropertyKind::from_object_property(out_property));
  }
  out = Expression::from_object_expression(node);
  return std::nullopt;
}

// Generates a nested function as an expression. The body comes first because its flags, parameters
// and statements feed both the function and the arrow form. Whatever the kind, a value that isn't
// an arrow becomes a function expression.
CodegenStatus codegen_function_value(CodegenContext& cx, const FunctionExpression& value,
                                     Expression& out) {
  ReactiveFunction reactive;
  GeneratedBody body;
  CG_TRY(codegen_nested_function(cx, value.lowered_func, false, reactive, body));
  const Span span = span_of(value.loc);
  Expression fn_expression;
  if (value.kind != FunctionExpressionKind::Arrow) {
    auto* fn = make<ast::Function>(cx, span);
    fn->type = ast::FunctionType::FunctionExpression;
    std::optional<std::string_view> name;
    // The id left in the reactive function wins over the name stored on the value, and it must
    // resolve to a name or generation fails. With neither, the function stays anonymous. The span
    // is taken from name_loc in both cases.
    if (reactive.id) {
      std::string_view own;
      CG_TRY(identifier_name_required(cx, reactive.id->identifier, own));
      name = own;
    } else if (value.name) {
      name = *value.name;
    }
    if (name) {
      ast::BindingIdentifier id;
      id.span = value.name_loc ? *value.name_loc : span;
      id.name = Ident(*name);
      fn->id = id;
    }
    fn->params = body.params;
    fn->body = body.body;
    fn->generator = body.generator;
    fn->async = body.async;
    fn_expression = Expression::from_function_expression(fn);
  } else {
    auto* arrow = make<ast::ArrowFunctionExpression>(cx, span);
    arrow->params = body.params;
    // The parameters were generated without knowing the form they would serve, so their kind is
    // corrected here. The generator flag isn't passed on, as JavaScript has no generator arrows.
    arrow->params->kind = ast::FormalParameterKind::ArrowFormalParameters;
    arrow->async = body.async;
    const auto& statements = body.body->statements;
    const ast::ReturnStatement* only =
        statements.size() == 1 ? statements[0].as_return_statement() : nullptr;
    // A body that is just one return with a value shrinks to an expression: () => { return x; }
    // becomes () => x. A bare return has no expression to offer, and a directive such as "use
    // strict" needs a block to stand in, so both keep the braces.
    if (only != nullptr && only->argument.is_some() && body.body->directives.empty()) {
      arrow->body = ast::ArrowFunctionBody::from_expression(only->argument);
    } else {
      arrow->body = ast::ArrowFunctionBody::from_function_body(body.body);
    }
    fn_expression = Expression::from_arrow_function_expression(arrow);
  }
  // A hint is used only when the option is on and the value has no name. JavaScript names an
  // anonymous function after the property it is assigned to in an object literal, and reading that
  // property back yields the same function. A string key is used so the hint need not be a valid
  // identifier. The wrapper's nodes get empty spans since no source corresponds to them.
  if (cx.env.config.enable_name_anonymous_functions && !value.name && value.name_hint) {
    // ({"hint": f})["hint"]: the function takes the hint as its name.
    auto* property = make<ast::ObjectProperty>(cx, Span());
    property->kind = ast::PropertyKind::Init;
    auto* key = make<ast::StringLiteral>(cx, Span());
    key->value = Atom(cx.allocator.alloc_str(*value.name_hint));
    property->key = ast::PropertyKey::from_string_literal(key);
    property->value = fn_expression;
    auto* object = make<ast::ObjectExpression>(cx, Span());
    object->properties = ArenaVec<ast::ObjectPropertyKind>::with_capacity_in(1, cx.allocator);
    object->properties.push(ast::ObjectPropertyKind::from_object_property(property));
    auto* member = make<ast::ComputedMemberExpression>(cx, Span());
    member->object = Expression::from_object_expression(object);
    // Has to be the same text as the key above; otherwise the lookup would give undefined instead
    // of the function.
    member->expression = string_literal(cx, *value.name_hint, Span());
    fn_expression = Expression::from_computed_member_expression(member);
  }
  out = fn_expression;
  return std::nullopt;
}

// Generates a single variable as a binding. `place_first` only changes which location is
// preferred: the place's own, or that of the identifier; the other sources still serve as
// fallbacks.
CodegenStatus codegen_lvalue_place(CodegenContext& cx, const Place& place, bool place_first,
                                   OptSpan fallback, ast::BindingPatternKind& out) {
  const Identifier& identifier = cx.env.tables.identifiers[place.identifier];
  // A binding has to be written under some name, so a temporary that was never given one stops
  // generation here.
  if (!identifier.name) return invariant_codegen_unpromoted_temporary(std::nullopt);
  const Span span = place_first ? first_of(place.loc, fallback, identifier.loc)
                                : first_of(identifier.loc, place.loc, fallback);
  out = ast::BindingPatternKind::from_binding_identifier(
      binding_identifier(cx, identifier.name->value, span));
  return std::nullopt;
}

// Converts a destructuring pattern to a binding pattern. The leaves are single places, so this
// function creates neither nested patterns nor defaults. codegen_assignment_target can turn the
// result into an assignment when the variables already exist.
CodegenStatus codegen_lvalue_pattern(CodegenContext& cx, const Pattern& pattern, OptSpan fallback,
                                     ast::BindingPatternKind& out) {
  auto single = [&](const Place& place, ast::BindingPatternKind& binding) {
    return codegen_lvalue_place(cx, place, false, fallback, binding);
  };
  // A rest element is kept in the node's own `rest` field, not among the properties or elements.
  // That is why the loops below don't push anything for a spread item.
  auto rest_of = [&](const Place& place, ast::BindingRestElement*& rest) -> CodegenStatus {
    ast::BindingPatternKind argument;
    CG_TRY(single(place, argument));
    rest = make<ast::BindingRestElement>(cx, span_of(place.loc));
    rest->argument = argument;
    return std::nullopt;
  };
  if (const auto* object = std::get_if<ObjectPattern>(&pattern)) {
    auto* node = make<ast::ObjectPattern>(cx, first_of(object->loc, fallback));
    node->properties =
        ArenaVec<ast::BindingProperty>::with_capacity_in(object->properties.size(), cx.allocator);
    for (const ObjectPatternProperty& item : object->properties) {
      if (const auto* spread = std::get_if<SpreadPattern>(&item)) {
        CG_TRY(rest_of(spread->place, node->rest));
        continue;
      }
      const auto& property = std::get<PatternProperty>(item);
      ast::BindingProperty binding;
      binding.span = span_of(property.place.loc);
      const Span key_fallback = first_of(key_loc(property.key), property.place.loc, object->loc);
      CG_TRY(codegen_object_property_key(cx, property.key, key_fallback, binding.key,
                                         binding.computed));
      CG_TRY(single(property.place, binding.value));
      const auto* static_key = binding.key.as_static_identifier();
      // Reading the value as a binding identifier needs no null test, because `single` produces
      // nothing else when it succeeds. {a: a} becomes shorthand; {a: b} and {"a": a} keep key and
      // value.
      binding.shorthand =
          !binding.computed && static_key != nullptr &&
          static_key->name.as_str() == binding.value.as_binding_identifier()->name.as_str();
      node->properties.push(binding);
    }
    out = ast::BindingPatternKind::from_object_pattern(node);
    return std::nullopt;
  }
  const auto& array = std::get<ArrayPattern>(pattern);
  auto* node = make<ast::ArrayPattern>(cx, first_of(array.loc, fallback));
  node->elements =
      ArenaVec<ast::BindingPatternKind>::with_capacity_in(array.items.size(), cx.allocator);
  for (const ArrayPatternItem& item : array.items) {
    if (const Place* place = std::get_if<Place>(&item)) {
      ast::BindingPatternKind element;
      CG_TRY(single(*place, element));
      node->elements.push(element);
    } else if (const auto* spread = std::get_if<SpreadPattern>(&item)) {
      CG_TRY(rest_of(spread->place, node->rest));
    } else {
      // A hole becomes an empty pattern so the later elements keep their positions. In [a, , b]
      // the variable b takes index 2; leaving the hole out would make it read index 1.
      // codegen_assignment_target recognizes this empty value by is_none().
      node->elements.push(ast::BindingPatternKind());
    }
  }
  out = ast::BindingPatternKind::from_array_pattern(node);
  return std::nullopt;
}

namespace {

// Handles a position where a default is allowed. In [a = 1] the left side is converted as a target
// of its own and the default expression is reused as it is. It and codegen_assignment_target call
// each other, which is how nested patterns are walked.
CodegenStatus assignment_target_maybe_default(CodegenContext& cx, ast::BindingPatternKind pattern,
                                              ast::AssignmentTargetMaybeDefault& out) {
  if (const auto* with_default = pattern.as_assignment_pattern()) {
    auto* node = make<ast::AssignmentTargetWithDefault>(cx, with_default->span);
    CG_TRY(codegen_assignment_target(cx, with_default->left, node->binding));
    node->init = with_default->right;
    out = ast::AssignmentTargetMaybeDefault::from_assignment_target_with_default(node);
    return std::nullopt;
  }
  ast::AssignmentTarget target;
  CG_TRY(codegen_assignment_target(cx, pattern, target));
  out = ast::AssignmentTargetMaybeDefault::from_assignment_target(target);
  return std::nullopt;
}

CodegenStatus assignment_rest(CodegenContext& cx, const ast::BindingRestElement* rest,
                              ast::AssignmentTargetRest*& out) {
  // No rest element is a success, and `out` then keeps the value the caller's node was created
  // with.
  if (rest == nullptr) return std::nullopt;
  out = make<ast::AssignmentTargetRest>(cx, rest->span);
  return codegen_assignment_target(cx, rest->argument, out->target);
}

}  // namespace

// Rewrites a binding pattern, which declares variables, as an assignment target, which writes to
// existing ones. Spans, keys, holes and rest elements carry over, and nested patterns are
// converted by recursion.
CodegenStatus codegen_assignment_target(CodegenContext& cx, ast::BindingPatternKind pattern,
                                        ast::AssignmentTarget& out) {
  if (const auto* id = pattern.as_binding_identifier()) {
    out = ast::AssignmentTarget::from_assignment_target_identifier(
        identifier_reference(cx.allocator, id->name.as_str(), id->span));
    return std::nullopt;
  }
  if (const auto* object = pattern.as_object_pattern()) {
    auto* node = make<ast::ObjectAssignmentTarget>(cx, object->span);
    node->properties = ArenaVec<ast::AssignmentTargetProperty>::with_capacity_in(
        object->properties.size(), cx.allocator);
    for (const ast::BindingProperty& property : object->properties) {
      if (property.shorthand) {
        const ast::BindingIdentifier* id = property.value.as_binding_identifier();
        Expression init;
        // A shorthand property may carry a default, as in {a = 1}. Its value is then an assignment
        // pattern, with the name on the left and the default on the right. For plain {a} `init`
        // stays empty.
        if (id == nullptr) {
          if (const auto* d = property.value.as_assignment_pattern()) {
            id = d->left.as_binding_identifier();
            init = d->right;
          }
        }
        // Shorthand means one name serves as both key and variable, so a value that still gives no
        // identifier, such as a nested pattern, contradicts the flag.
        if (id == nullptr) return invariant_codegen_shorthand_property(std::nullopt);
        auto* target = make<ast::AssignmentTargetPropertyIdentifier>(cx, property.span);
        target->binding = *identifier_reference(cx.allocator, id->name.as_str(), id->span);
        target->init = init;
        node->properties.push(
            ast::AssignmentTargetProperty::from_assignment_target_property_identifier(target));
        continue;
      }
      auto* target = make<ast::AssignmentTargetPropertyProperty>(cx, property.span);
      target->name = property.key;
      target->computed = property.computed;
      CG_TRY(assignment_target_maybe_default(cx, property.value, target->binding));
      node->properties.push(
          ast::AssignmentTargetProperty::from_assignment_target_property_property(target));
    }
    CG_TRY(assignment_rest(cx, object->rest, node->rest));
    out = ast::AssignmentTarget::from_object_assignment_target(node);
    return std::nullopt;
  }
  if (const auto* array = pattern.as_array_pattern()) {
    auto* node = make<ast::ArrayAssignmentTarget>(cx, array->span);
    node->elements = ArenaVec<ast::AssignmentTargetMaybeDefault>::with_capacity_in(
        array->elements.size(), cx.allocator);
    for (const ast::BindingPatternKind& element : array->elements) {
      // Tested before converting: an empty pattern matches none of the kinds
      // codegen_assignment_target accepts and would end in its final error instead of remaining a
      // hole.
      if (element.is_none()) {
        node->elements.push(ast::AssignmentTargetMaybeDefault());
        continue;
      }
      ast::AssignmentTargetMaybeDefault target;
      CG_TRY(assignment_target_maybe_default(cx, element, target));
      node->elements.push(target);
    }
    CG_TRY(assignment_rest(cx, array->rest, node->rest));
    out = ast::AssignmentTarget::from_array_assignment_target(node);
    return std::nullopt;
  }
  // A default reaching this point stands where none is allowed, such as at the top of the pattern
  // or on a rest argument. Defaults on elements and properties were taken off earlier by
  // assignment_target_maybe_default or the shorthand branch.
  return invariant_codegen_destructuring_default(std::nullopt);
}

// Produces the declaration at the left of a for-in or for-of loop from the instruction that stores
// each item. `pattern` and `kind` are meaningful only when the call succeeds, since the pattern is
// written before the instruction kind is checked.
CodegenStatus codegen_for_in_of_left(CodegenContext& cx, ReactiveValue& init, bool for_of,
                                     OptSpan loc, ast::BindingPatternKind& pattern,
                                     ast::VariableDeclarationKind& kind) {
  const CollectionKind collection = for_of ? CollectionKind::ForOf : CollectionKind::ForIn;
  // The caller must pass a value that holds an instruction, as the pointer is dereferenced
  // unchecked.
  InstructionValue& value = *init.instruction();
  // Has no initial value: the store and destructuring branches set it, and the other two return
  // before it is read.
  InstructionKind instruction_kind;
  if (const auto* store = std::get_if<StoreLocal>(&value)) {
    CG_TRY(codegen_lvalue_place(cx, store->lvalue.place, false, loc, pattern));
    instruction_kind = store->lvalue.kind;
  } else if (const auto* d = std::get_if<Destructure>(&value)) {
    CG_TRY(codegen_lvalue_pattern(cx, d->lvalue.pattern, loc, pattern));
    instruction_kind = d->lvalue.kind;
  } else if (std::holds_alternative<StoreContext>(value)) {
    // A context variable as loop variable is recorded as an error in the environment. If
    // record_error hands back a status, generation ends at once; otherwise it continues with the
    // placeholder `let _`, so the loop still has a well-formed left side.
    if (CodegenStatus fatal =
            record_error(cx.env.errors, todo_codegen_non_trivial_initializer(collection, loc))) {
      return fatal;
    }
    pattern = ast::BindingPatternKind::from_binding_identifier(binding_identifier(cx, "_", Span()));
    kind = ast::VariableDeclarationKind::Let;
    return std::nullopt;
  } else {
    return invariant_expected_store_local_or_destructure(collection, uint32_t(value_kind(value)));
  }
  // Only const and let may declare the loop variable. Other kinds, a reassignment for example, are
  // rejected with the kind's text and the type of loop in the error.
  if (instruction_kind == InstructionKind::Const) {
    kind = ast::VariableDeclarationKind::Const;
  } else if (instruction_kind == InstructionKind::Let) {
    kind = ast::VariableDeclarationKind::Let;
  } else {
    return invariant_unexpected_variable_in_collection(instruction_kind_text(instruction_kind),
                                                       collection);
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
