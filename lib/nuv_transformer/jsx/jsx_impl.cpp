#include "nuv_transformer/jsx/jsx_impl.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/string_builder/string_builder.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_diagnostics/diagnostic/nesting_too_deep.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/es2018/object_rest_spread/object_rest_spread.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/jsx/diagnostics.h"
#include "nuv_transformer/jsx/jsx_text.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using semantic::Scoping;

// Selects the alternative of `PendingImport` that `runtime_binding` builds. Only `Named` uses the
// imported name.
enum class PendingImportKind : uint8_t { Default, Named };

// The runtime module for the import source; `len` receives the import
// source's length. An empty source (or one whose length a 32-bit count
// cannot hold) is the default one.
std::string runtime_importer(const std::optional<std::string>& import_source, bool development,
                             uint32_t* len) {
  // With "foo" in development the result is "foo/jsx-dev-runtime" and `len` is 3. The length is
  // kept so that `import_source_of` can cut the same string back to "foo", the module
  // `createElement` comes from.
  std::string_view source = kDefaultJsxImportSource;
  if (import_source.has_value() && !import_source->empty() && import_source->size() <= UINT32_MAX) {
    source = *import_source;
  }
  *len = uint32_t(source.size());
  std::string importer(source);
  importer += development ? "/jsx-dev-runtime" : "/jsx-runtime";
  return importer;
}

Expression string_expression(Span span, Atom value, const AstBuilder& ast) {
  return Expression::from_string_literal(ast.alloc_string_literal(span, value));
}

Expression boolean_expression(Span span, bool value, Allocator& allocator) {
  BooleanLiteral literal;
  literal.span = span;
  literal.value = value;
  return Expression::from_boolean_literal(alloc_node(allocator, literal));
}

Expression null_expression(Allocator& allocator) {
  return Expression::from_null_literal(alloc_node(allocator, NullLiteral{}));
}

Expression this_expression(Span span, Allocator& allocator) {
  ThisExpression self;
  self.span = span;
  return Expression::from_this_expression(alloc_node(allocator, self));
}

IdentifierName identifier_name(Span span, std::string_view name) {
  IdentifierName id;
  id.span = span;
  id.name = Ident(name);
  return id;
}

PropertyKey identifier_key(Span span, std::string_view name, Allocator& allocator) {
  return PropertyKey::from_static_identifier(alloc_node(allocator, identifier_name(span, name)));
}

ObjectPropertyKind init_property(Span span, PropertyKey key, Expression value,
                                 const AstBuilder& ast) {
  return ObjectPropertyKind::from_object_property(
      ast.alloc_object_property(span, PropertyKind::Init, key, value, false, false, false));
}

Expression object_expression(ArenaVec<ObjectPropertyKind> properties, Allocator& allocator) {
  ObjectExpression object;
  object.properties = properties;
  return Expression::from_object_expression(alloc_node(allocator, object));
}

SpreadElement* spread_element(Span span, Expression argument, Allocator& allocator) {
  SpreadElement spread;
  spread.span = span;
  spread.argument = argument;
  return alloc_node(allocator, spread);
}

Expression static_member(Expression object, std::string_view property, Allocator& allocator) {
  return build_static_member_expression(Span(), object, false, identifier_name(Span(), property),
                                        allocator);
}

// A namespaced name such as `a:key` has no plain identifier and so does not match "key".
bool is_plain_name(const JSXAttributeName& name, std::string_view text) {
  const JSXIdentifier* id = name.as_identifier();
  return id != nullptr && id->name == text;
}

// Matches a key with or without a value.
bool is_key_attribute(const JSXAttributeItem& item) {
  const JSXAttribute* attribute = item.as_attribute();
  return attribute != nullptr && is_plain_name(attribute->name, "key");
}

// `__proto__: p` in an object literal sets the prototype, and a spread of that literal copies own
// properties only. Moving such a property into the props would set the prototype of the props, so
// a literal that has one is not flattened.
bool has_proto_property(const ObjectExpression& object) {
  for (const ObjectPropertyKind& property : object.properties) {
    const auto name = static_key_name(property);
    if (name.has_value() && name->first == "__proto__") return true;
  }
  return false;
}

// "namespace:name", in the arena.
Atom namespaced_text(const JSXNamespacedName& name, Allocator& allocator) {
  const std::string_view ns = name.namespace_.name.as_str();
  const std::string_view local = name.name.name.as_str();
  // The capacity is exact: `svg:path` takes 3 + 1 + 4 = 8 bytes.
  StringBuilder text = StringBuilder::with_capacity_in(ns.size() + 1 + local.size(), allocator);
  text.push_str(ns);
  text.push_byte(':');
  text.push_str(local);
  return Atom(text.into_str());
}

// The closing tag does not survive: the reference its name holds goes.
void delete_closing_name_reference(const JSXElement& element, TraverseCtx& ctx) {
  // A self-closing element has no second name. The opening name's reference is left alone, because
  // `element_type` reuses that node in the call.
  if (element.closing_element == nullptr) return;
  const JSXElementName& name = element.closing_element->name;
  if (const IdentifierReference* id = name.as_identifier_reference()) {
    ctx.scoping.delete_reference_for_identifier(*id);
    return;
  }
  // In `</a.b.c>` only the leftmost object `a` can be a reference, so the chain is followed down
  // to it. Names that become strings hold no reference.
  const JSXMemberExpression* member = name.as_member_expression();
  if (member == nullptr) return;
  while (const JSXMemberExpression* inner = member->object.as_member_expression()) member = inner;
  if (const IdentifierReference* id = member->object.as_identifier_reference()) {
    ctx.scoping.delete_reference_for_identifier(*id);
  }
}

// A binding of the root scope for a runtime value, registered with the
// module imports.
BoundIdentifier runtime_binding(std::string_view base, SymbolFlags flags, std::string_view source,
                                PendingImportKind kind, std::string_view imported, bool front,
                                TraverseCtx& ctx) {
  // The name is generated from `base` and may differ from it, so callers have to read the returned
  // binding instead of spelling the name themselves.
  const Ident name = ctx.generate_uid_name(base);
  const BoundIdentifier binding = ctx.generate_binding(name, Scoping::root_scope_id(), flags);
  PendingImport import = kind == PendingImportKind::Named
                             ? PendingImport(NamedImport{std::string(imported), binding})
                             : PendingImport(DefaultImport{binding});
  ctx.state->module_imports.add_import(source, std::move(import), front);
  return binding;
}

// The view points into `importer` and is valid only as long as that string is unchanged.
std::string_view import_source_of(std::string_view importer, uint32_t len) {
  return importer.substr(0, len);
}

// The binding is made on first use, so a file that never needs a function gets no import for it.
// `name` serves both as the base of the local name and as the name imported. The result refers to
// the slot itself.
const BoundIdentifier& named_import(std::optional<BoundIdentifier>& slot, std::string_view name,
                                    std::string_view source, TraverseCtx& ctx) {
  if (!slot.has_value()) {
    slot = runtime_binding(name, SymbolFlags::Import, source, PendingImportKind::Named, name, false,
                           ctx);
  }
  return *slot;
}

// The one binding for the whole runtime module, from which the functions and `Fragment` are read
// as members. Like `named_import`, it registers the module on first use only.
const BoundIdentifier& runtime_require(JsxAutomaticRequireBindings& bindings, TraverseCtx& ctx) {
  if (!bindings.runtime.has_value()) {
    bindings.runtime =
        runtime_binding(bindings.development ? "vavuvJsxDevRuntime" : "vavuvJsxRuntime",
                        SymbolFlags::FunctionScopedVariable, bindings.importer,
                        PendingImportKind::Default, {}, false, ctx);
  }
  return *bindings.runtime;
}

}  // namespace

JsxImpl::JsxImpl(const TransformerJsxOptions& options, SourceType source_type)
    : options_(options.clone()) {
  // Development implies lowering and both debug attributes. They are set here once, so that
  // `build_call` can test the single options.
  if (options_.development) {
    options_.jsx_lowering = true;
    options_.self_attribute = true;
    options_.source_attribute = true;
  }
  // Classic form needs no runtime module. Its slots start empty and are filled by `classic_pragma`
  // on first use.
  if (options_.runtime == JsxRuntime::Classic) {
    bindings_ = JsxClassicBindings{};
    return;
  }
  uint32_t len = 0;
  std::string importer = runtime_importer(options_.import_source, options_.development, &len);
  // A module reaches the runtime through named imports, one slot for each function; other sources
  // hold the module in a variable and read members from it.
  if (source_type.is_module()) {
    JsxAutomaticImportBindings bindings;
    bindings.importer = std::move(importer);
    bindings.import_source_len = len;
    bindings.development = options_.development;
    bindings_ = std::move(bindings);
  } else {
    JsxAutomaticRequireBindings bindings;
    bindings.importer = std::move(importer);
    bindings.import_source_len = len;
    bindings.development = options_.development;
    bindings_ = std::move(bindings);
  }
}

// The props object, its spreads lowered when object spread is.
Expression JsxImpl::props_object(ArenaVec<ObjectPropertyKind> properties, TraverseCtx& ctx) {
  Expression object = object_expression(properties, ctx.ast.allocator());
  // A null `object_spread_` means that spreads stay in the output. Otherwise the transform
  // receives the finished literal, so all properties must be in place by now.
  if (object_spread_ != nullptr) object_spread_->transform_object_expression(object, ctx);
  return object;
}

// The nested conversions dereference `budget_`, so this and the other ways into them go through
// `with_nesting_budget` first. The node is read in full before `expression` is overwritten with
// the call.
void JsxImpl::exit_expression(Expression& expression, TraverseCtx& ctx) {
  if (JSXElement* element = expression.as_jsx_element()) {
    expression = with_nesting_budget(budget_, [&] { return convert_nested_element(*element, ctx); });
  } else if (JSXFragment* fragment = expression.as_jsx_fragment()) {
    expression = with_nesting_budget(budget_, [&] { return convert_nested_fragment(*fragment, ctx); });
  } else {
    // Callers must pass a JSX element or fragment.
    NUV_UNREACHABLE();
  }
}

// Converts one element under the nesting limit. Elements nested as children or attribute values
// come back here by recursion, which is why the depth and the stack are both checked.
Expression JsxImpl::convert_nested_element(JSXElement& element, TraverseCtx& ctx) {
  NestingLevel level(*budget_);
  if (level.refused()) {
    // Only the first refusal is reported. Each refused element still gives a placeholder, so that
    // the callers have an expression to put in place.
    if (level.first_refusal()) ctx.state->errors.push_back(nesting_too_deep_error(element.span));
    return dummy<Expression>(ctx.ast.allocator());
  }
  if (budget_->stack_low())
    return level.again([&] { return convert_nested_element(element, ctx); });
  // This has to follow the stack check: `again` runs the whole function anew, and an earlier
  // deletion would happen twice for the same reference.
  delete_closing_name_reference(element, ctx);
  return Expression::from_call_expression(
      build_call(element.span, element.opening_element, element.children, ctx));
}

// As for elements, but a fragment has no names, so no reference is dropped and `build_call` gets a
// null opening element.
Expression JsxImpl::convert_nested_fragment(JSXFragment& fragment, TraverseCtx& ctx) {
  NestingLevel level(*budget_);
  if (level.refused()) {
    if (level.first_refusal()) ctx.state->errors.push_back(nesting_too_deep_error(fragment.span));
    return dummy<Expression>(ctx.ast.allocator());
  }
  if (budget_->stack_low()) {
    return level.again([&] { return convert_nested_fragment(fragment, ctx); });
  }
  return Expression::from_call_expression(
      build_call(fragment.span, nullptr, fragment.children, ctx));
}

// Builds the call for an element, or for a fragment when `opening` is null. The arguments after
// the type are collected first, then the type is put in front and the callee is chosen. The callee
// comes last because it depends on `static_children`, known only once the children are converted.
CallExpression* JsxImpl::build_call(Span span, JSXOpeningElement* opening,
                                    ArenaVec<JSXChild>& children, TraverseCtx& ctx) {
  const AstBuilder& ast = ctx.ast;
  Allocator& allocator = ast.allocator();

  // 1. The form.
  bool key_follows_spread = false;
  // Finds a key written after a spread, as in `<a {...p} key="k" />`. In `<a key="k" {...p} />`
  // the key comes first and the automatic form can still take it out of the props.
  if (opening != nullptr) {
    bool spread_seen = false;
    for (const JSXAttributeItem& item : opening->attributes) {
      if (item.as_spread_attribute() != nullptr) {
        spread_seen = true;
      } else if (spread_seen && is_key_attribute(item)) {
        key_follows_spread = true;
        break;
      }
    }
  }
  // A key after a spread forces the classic argument layout even under the automatic runtime, so
  // that the key stays in the props behind the spread. `callee` then picks `createElement` to
  // match.
  const bool classic = std::holds_alternative<JsxClassicBindings>(bindings_) || key_follows_spread;
  // The automatic form has at most six arguments: type, props, key, static flag, source and self.
  // The classic form needs one for each child besides the type and the props.
  auto arguments =
      ArenaVec<Argument>::with_capacity_in(classic ? size_t(children.len()) + 3 : 6, allocator);

  // 2. The attributes.
  auto properties = ArenaVec<ObjectPropertyKind>::new_in(allocator);
  // Set only when a lone spread is passed on as the whole props argument; `properties` gets
  // nothing from the attributes in that case.
  Expression props_argument;
  // The key is set aside unconverted, because in automatic form it follows the props, and those
  // are complete only after the children. With two keys the last one wins.
  JSXAttributeValue key_value;
  bool has_key = false;
  if (opening != nullptr) {
    const bool lone_attribute = opening->attributes.len() == 1;
    for (const JSXAttributeItem& item : opening->attributes) {
      if (const JSXSpreadAttribute* spread = item.as_spread_attribute()) {
        const Expression argument = spread->argument;
        const ObjectExpression* object = argument.as_object_expression();
        const bool flattens = object != nullptr && !has_proto_property(*object);
        // In classic form `<a {...p} />` passes `p` itself instead of building `{...p}`. A
        // `__self` or `__source` property needs an object literal to go into, so either option
        // rules this out.
        if (classic && lone_attribute && !options_.self_attribute && !options_.source_attribute &&
            (object == nullptr || flattens)) {
          props_argument = argument;
        } else if (flattens) {
          // `{...{x: 1, y: 2}}` becomes the properties `x` and `y` in the same place, so
          // attributes written later still override them.
          for (const ObjectPropertyKind& property : object->properties) properties.push(property);
        } else {
          properties.push(ObjectPropertyKind::from_spread_property(
              spread_element(spread->span, argument, allocator)));
        }
        continue;
      }
      const JSXAttribute& attribute = *item.as_attribute();
      if (is_plain_name(attribute.name, "key")) {
        // A bare `key` is reported and then falls through to the ordinary path, where it stays in
        // the props as `key: true`.
        if (attribute.value.is_none()) {
          ctx.state->errors.push_back(
              jsx_warning(JsxDiagnostic::ValuelessKey, attribute.name.span()));
        } else if (!classic) {
          key_value = attribute.value;
          has_key = true;
          continue;
        }
      }
      PropertyKey key;
      if (const JSXNamespacedName* namespaced = attribute.name.as_namespaced_name()) {
        key = PropertyKey::from_string_literal(
            ast.alloc_string_literal(namespaced->span, namespaced_text(*namespaced, allocator)));
      } else {
        const JSXIdentifier& name = *attribute.name.as_identifier();
        // A name such as `data-id` is no valid identifier, so its key has to be a string literal.
        // The same holds for a namespaced name with its colon.
        if (name.name.as_str().find('-') != std::string_view::npos) {
          key = PropertyKey::from_string_literal(ast.alloc_string_literal(name.span, name.name));
        } else {
          key = identifier_key(name.span, name.name.as_str(), allocator);
        }
      }
      // Attributes are added in source order, which decides what overrides what between them and
      // the spreads.
      properties.push(
          init_property(attribute.span, key, convert_attribute_value(attribute.value, ctx), ast));
    }
  }

  bool static_children = false;
  if (classic) {
    // 3. Classic form: props (or null), then every child as an argument.
    if (opening != nullptr) {
      // Fragments get neither `__self` nor `__source`. For elements both come after the written
      // attributes, inside the props, unlike in the automatic form below.
      if (options_.self_attribute && self_reference_allowed(ctx)) {
        properties.push(init_property(Span(), identifier_key(Span(), "__self", allocator),
                                      this_expression(Span(), allocator), ast));
      }
      if (options_.source_attribute) {
        properties.push(init_property(Span(), identifier_key(Span(), "__source", allocator),
                                      position_of(span, ctx), ast));
      }
    }
    // At most one of the first two cases applies. The null keeps the props position filled, so
    // that the first child is not taken for the props: `<a>x</a>` gives the type, null and "x".
    if (!properties.empty()) {
      arguments.push(Argument::from_expression(props_object(properties, ctx)));
    } else if (props_argument.is_some()) {
      arguments.push(Argument::from_expression(props_argument));
    } else {
      arguments.push(Argument::from_expression(null_expression(allocator)));
    }
    // Children that convert to nothing are left out and take up no argument. A spread child
    // becomes a spread argument.
    for (const JSXChild& child : children) {
      if (const JSXSpreadChild* spread = child.as_spread()) {
        arguments.push(Argument::from_spread_element(
            spread_element(spread->span, spread->expression, allocator)));
      } else if (std::optional<Expression> converted = convert_jsx_child(child, ctx)) {
        arguments.push(Argument::from_expression(*converted));
      }
    }
  } else {
    // 4. Automatic form: children inside the props, then key, static flag,
    // source and self.
    auto elements = ArenaVec<ArrayExpressionElement>::with_capacity_in(children.len(), allocator);
    // The last child if it was not a spread. It is read only when there is exactly one element, to
    // tell a plain child from a spread one.
    Expression single;
    for (const JSXChild& child : children) {
      if (const JSXSpreadChild* spread = child.as_spread()) {
        elements.push(ArrayExpressionElement::from_spread_element(
            spread_element(spread->span, spread->expression, allocator)));
        // A spread must not leave an earlier child here, as `single` stands for the last element
        // only.
        single = Expression();
      } else if (std::optional<Expression> converted = convert_jsx_child(child, ctx)) {
        elements.push(ArrayExpressionElement::from_expression(*converted));
        single = *converted;
      }
    }
    if (!elements.empty()) {
      // Counts the children that are left after conversion, not those in the source. A lone spread
      // child counts as one, so it does not set the flag even though its value is an array.
      static_children = elements.len() > 1;
      // One plain child is passed bare: `<a>x</a>` gives `children: "x"`. Two children, or one
      // spread child, give an array, as in `children: [...xs]`.
      Expression value =
          elements.len() == 1 && single.is_some()
              ? single
              : Expression::from_array_expression(ast.alloc_array_expression(Span(), elements));
      // `children` goes in last, so it overrides a `children` attribute or one that comes from a
      // spread.
      properties.push(
          init_property(Span(), identifier_key(Span(), "children", allocator), value, ast));
    }
    // The props are always an object here, `{}` when nothing was collected, where the classic form
    // would pass null.
    arguments.push(Argument::from_expression(props_object(properties, ctx)));
    if (has_key) {
      arguments.push(Argument::from_expression(convert_attribute_value(key_value, ctx)));
    } else if (options_.development) {
      // The arguments are positional: without a key, `void 0` holds its place, so that the static
      // flag stays the fourth argument once the type is in front.
      arguments.push(Argument::from_expression(build_void_zero(ast)));
    }
    if (options_.development) {
      arguments.push(
          Argument::from_expression(boolean_expression(Span(), static_children, allocator)));
    }
    if (options_.source_attribute)
      arguments.push(Argument::from_expression(position_of(span, ctx)));
    // Self is the last argument, so leaving it out where `this` may not be used shifts no other.
    if (options_.self_attribute && self_reference_allowed(ctx)) {
      arguments.push(Argument::from_expression(this_expression(Span(), allocator)));
    }
  }

  // 5. The element type first.
  const Expression type =
      opening != nullptr ? element_type(opening->name, ctx) : fragment_type(ctx);
  // The type is worked out after the children but belongs first. For a fragment this step can
  // create a binding, so nested conversions make theirs before it, and `callee` makes its own
  // after it.
  arguments.insert(0, Argument::from_expression(type));

  // 6, 7. The callee and the call.
  CallExpression call;
  call.span = span;
  // `callee` must get the same `key_follows_spread` that chose the layout above; otherwise the
  // function and its arguments would not fit together.
  call.callee = callee(key_follows_spread, static_children, ctx);
  call.arguments = arguments;
  call.pure = options_.pure;
  return alloc_node(allocator, call);
}

// Gives the child's expression, or nothing when the child leaves no trace in the output. Callers
// must handle spread children first, since these need a spread node and not a plain expression.
std::optional<Expression> JsxImpl::convert_jsx_child(const JSXChild& child, TraverseCtx& ctx) {
  return with_nesting_budget(budget_, [&]() -> std::optional<Expression> {
    switch (child.kind()) {
      case JSXChildKind::Text: {
        const JSXText& text = *child.as_text();
        const std::optional<Atom> fixed = fixup_jsx_text(text.value.as_str(), ctx.ast.allocator());
        // No text is left after the fixup, so the child is dropped and does not count towards the
        // static children.
        if (!fixed.has_value()) return std::nullopt;
        return string_expression(text.span, *fixed, ctx.ast);
      }
      case JSXChildKind::Element:
        return convert_nested_element(*child.as_element(), ctx);
      case JSXChildKind::Fragment:
        return convert_nested_fragment(*child.as_fragment(), ctx);
      case JSXChildKind::ExpressionContainer: {
        const JSXExpression& expression = child.as_expression_container()->expression;
        if (expression.as_empty_expression() != nullptr) return std::nullopt;
        return expression.to_expression();
      }
      default:
        // Spread children are the caller's.
        NUV_UNREACHABLE();
    }
  });
}

// A missing value means true, so `<a b />` gives `b: true`. Used for ordinary attributes and for
// the key that `build_call` set aside.
Expression JsxImpl::convert_attribute_value(const JSXAttributeValue& value, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  if (value.is_none()) return boolean_expression(Span(), true, allocator);
  if (const StringLiteral* text = value.as_string_literal()) {
    // Entities are decoded here because the string literal in the output is plain JavaScript,
    // where `&amp;` would stand for its five characters.
    return string_expression(text->span, decode_entities(text->value.as_str(), allocator), ctx.ast);
  }
  if (const JSXExpressionContainer* container = value.as_expression_container()) {
    const JSXExpression& expression = container->expression;
    // An empty container as a value counts as true, whereas an empty container among the children
    // is dropped.
    if (const JSXEmptyExpression* empty = expression.as_empty_expression()) {
      return boolean_expression(empty->span, true, allocator);
    }
    return expression.to_expression();
  }
  // What remains is an element or a fragment used directly as a value, as in `<a b=<c /> />`. It
  // goes through the same depth check as a nested child.
  return with_nesting_budget(budget_, [&] {
    if (JSXElement* element = value.as_element()) return convert_nested_element(*element, ctx);
    return convert_nested_fragment(*value.as_fragment(), ctx);
  });
}

// Turns a dotted tag name into a member expression. For `<a.b.c>` the chain holds `a.b.c` and then
// `a.b`, and its last entry leads to the innermost object `a`.
Expression JsxImpl::convert_member_name(const JSXMemberExpression& name, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // Innermost first, without recursion: member chains have no length limit.
  std::vector<const JSXMemberExpression*> chain;
  for (const JSXMemberExpression* member = &name; member != nullptr;
       member = member->object.as_member_expression()) {
    chain.push_back(member);
  }
  const JSXMemberExpressionObject& innermost = chain.back()->object;
  Expression object;
  // The reference node itself is reused, so its entry in the scoping stays in use. The other
  // possible object is `this`.
  if (IdentifierReference* id = innermost.as_identifier_reference()) {
    object = Expression::from_identifier_reference(id);
  } else {
    object = this_expression(innermost.span(), allocator);
  }
  // Runs from the end of the chain, so that each step wraps the object built before it: `a`, then
  // `a.b`, then `a.b.c`. Each member keeps the span of its own part of the name.
  for (size_t i = chain.size(); i-- > 0;) {
    const JSXIdentifier& property = chain[i]->property;
    object = build_static_member_expression(chain[i]->span, object, false,
                                            identifier_name(property.span, property.name.as_str()),
                                            allocator);
  }
  return object;
}

// The first argument of the call for an element. Plain and namespaced names become strings, while
// references, member chains and `this` become expressions evaluated at run time.
Expression JsxImpl::element_type(const JSXElementName& name, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  switch (name.kind()) {
    case JSXElementNameKind::Identifier: {
      const JSXIdentifier& id = *name.as_identifier();
      return string_expression(id.span, id.name, ctx.ast);
    }
    case JSXElementNameKind::IdentifierReference:
      return Expression::from_identifier_reference(name.as_identifier_reference());
    case JSXElementNameKind::NamespacedName: {
      const JSXNamespacedName& namespaced = *name.as_namespaced_name();
      // The warning does not stop the conversion: the tag still becomes a string such as
      // "svg:path".
      if (options_.throw_if_namespace) {
        ctx.state->errors.push_back(jsx_warning(JsxDiagnostic::NamespaceTag, namespaced.span));
      }
      return string_expression(namespaced.span, namespaced_text(namespaced, allocator), ctx.ast);
    }
    case JSXElementNameKind::MemberExpression:
      return convert_member_name(*name.as_member_expression(), ctx);
    case JSXElementNameKind::ThisExpression:
      return this_expression(name.span(), allocator);
    default:
      NUV_UNREACHABLE();
  }
}

const JsxPragma& JsxImpl::classic_pragma(std::optional<JsxPragma>& slot,
                                         const std::optional<std::string>& text,
                                         std::string_view default_text, TraverseCtx& ctx) {
  if (!slot.has_value()) {
    slot = JsxPragma::parse(text, default_text, ctx.ast.allocator());
    // Parsed once per file, so reported once.
    if (slot->kind == JsxPragma::Kind::ImportMetaPath) reject_import_meta_outside_module(*ctx.state);
  }
  return *slot;
}

Expression JsxImpl::fragment_type(TraverseCtx& ctx) {
  if (auto* classic = std::get_if<JsxClassicBindings>(&bindings_)) {
    return classic_pragma(classic->pragma_frag, options_.pragma_frag, kDefaultJsxPragmaFrag, ctx)
        .build_expression(ctx);
  }
  if (auto* require = std::get_if<JsxAutomaticRequireBindings>(&bindings_)) {
    return static_member(
        runtime_require(*require, ctx).create_read_expression(ctx.scoping, ctx.ast), "Fragment",
        ctx.ast.allocator());
  }
  auto& imports = std::get<JsxAutomaticImportBindings>(bindings_);
  return named_import(imports.fragment, "Fragment", imports.importer, ctx)
      .create_read_expression(ctx.scoping, ctx.ast);
}

Expression JsxImpl::callee(bool key_follows_spread, bool static_children, TraverseCtx& ctx) {
  if (auto* classic = std::get_if<JsxClassicBindings>(&bindings_)) {
    return classic_pragma(classic->pragma, options_.pragma, kDefaultJsxPragma, ctx)
        .build_expression(ctx);
  }
  Allocator& allocator = ctx.ast.allocator();
  if (auto* require = std::get_if<JsxAutomaticRequireBindings>(&bindings_)) {
    if (key_follows_spread) {
      // This variable holds the import source, for instance "foo", and is separate from the one
      // for "foo/jsx-runtime". It is the only binding registered with `front` set.
      if (!require->create_element_source.has_value()) {
        require->create_element_source =
            runtime_binding("vavuv", SymbolFlags::FunctionScopedVariable,
                            import_source_of(require->importer, require->import_source_len),
                            PendingImportKind::Default, {}, true, ctx);
      }
      return static_member(
          require->create_element_source->create_read_expression(ctx.scoping, ctx.ast),
          "createElement", allocator);
    }
    // Development has one function for both cases, since the static flag is then passed as an
    // argument; otherwise the choice between `jsxs` and `jsx` carries that information.
    const std::string_view name = require->development ? "jsxDEV"
                                  : static_children    ? "jsxs"
                                                       : "jsx";
    return static_member(
        runtime_require(*require, ctx).create_read_expression(ctx.scoping, ctx.ast), name,
        allocator);
  }
  auto& imports = std::get<JsxAutomaticImportBindings>(bindings_);
  if (key_follows_spread) {
    return named_import(imports.create_element, "createElement",
                        import_source_of(imports.importer, imports.import_source_len), ctx)
        .create_read_expression(ctx.scoping, ctx.ast);
  }
  // `slot` is a reference into `bindings_`, so it sees the assignments made in the development
  // branch below.
  std::optional<BoundIdentifier>& slot = static_children ? imports.jsxs : imports.jsx;
  if (imports.development && !slot.has_value()) {
    // One `jsxDEV` import serves both.
    named_import(imports.jsx, "jsxDEV", imports.importer, ctx);
    // Filling both slots together means that the call below finds its slot taken in development
    // and does not import `jsx` or `jsxs` under those names.
    imports.jsxs = imports.jsx;
  }
  return named_import(slot, static_children ? "jsxs" : "jsx", imports.importer, ctx)
      .create_read_expression(ctx.scoping, ctx.ast);
}

}  // namespace nuv::transformer
