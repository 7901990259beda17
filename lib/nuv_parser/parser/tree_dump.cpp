/*
 * Renders expressions, types, statements and whole programs as S-expression text that a test can
 * compare with a string. The entry points for a single node each start a printer with an empty
 * output, walk the node depth first and return the text; the one for a program joins the texts of
 * its directives and statements with "; ". Inside the printer a form is picked by node kind, and
 * kinds without a hand-written form go to the generated visitor. Blanks are placed by one small
 * primitive that looks at the last character written, and direct appends are used where text must
 * touch what stands before it. A form that is opened has to be closed on the same path, or the
 * parentheses no longer balance.
 */
#include "nuv_parser/parser/tree_dump.h"

#include <string_view>

#include "nuv_ast/generated/kind_names.h"
#include "nuv_ast/generated/visitor.h"

namespace nuv::parser::testing {
namespace {

using namespace ast;  // NOLINT: a dump names every node type

// The forms below are written by hand; a node without one (a node type
// added to the tree) prints as (TypeName CHILDREN...) through the generated
// visitor, which also reaches its children's forms.
class Dumper : public GeneratedVisitor<Dumper, false> {
 public:
  // The text so far, shared by all methods. Its last character is state too: `word` reads it to
  // decide whether a blank is due, so a direct append changes what the next `word` does.
  std::string out;

  // Hook of the generated visitor: prints the head and leaves the parenthesis open for the
  // children. A type without `kTypeName` gets no head; `leave_node` tests the same condition,
  // which keeps the parentheses balanced, so the two must change together.
  template <typename T>
  void enter_node(const T&) {
    if constexpr (requires { T::kTypeName; }) open(T::kTypeName);
  }
  template <typename T>
  void leave_node(const T&) {
    if constexpr (requires { T::kTypeName; }) close();
  }

  // Puts one blank before `text`, except at the start of the output and right after '(' or a
  // blank. Opening `+` and then adding the words a and b gives (+ a b once closed with ')'. An
  // empty `text` still adds its blank, and the following word then adds no second one.
  void word(std::string_view text) {
    if (!out.empty() && out.back() != '(' && out.back() != ' ') out += ' ';
    out += text;
  }
  // The head is appended directly so that it touches the parenthesis. An empty head is allowed:
  // the output then ends in '(' and the first child touches it, which is how pairs such as (a b)
  // are made.
  void open(std::string_view head) {
    word("(");
    out += head;
  }
  void close() { out += ')'; }

  // Prints a literal by its raw text rather than its value, so 0x10 stays 0x10 and a string keeps
  // its quotes. The fallback keeps a literal without raw text visible in the dump.
  void atom(std::optional<Atom> raw, std::string_view fallback) {
    word(raw ? raw->as_str() : fallback);
  }

  // Prints one expression, children included. Each case returns after closing what it opened, so
  // the caller can go on with the next sibling at once.
  void visit_expression(const Expression& e) {
    // Lets a caller pass an absent part without testing it, as the loop forms do for the test and
    // update of `for (;;)`. Callers that want an absent part to leave no trace, such as `yield`
    // and `return`, test `is_some` first.
    if (e.is_none()) {
      word("none");
      return;
    }
    switch (e.kind()) {
      case ExpressionKind::BooleanLiteral:
        word(e.as_boolean_literal()->value ? "true" : "false");
        return;
      case ExpressionKind::NullLiteral:
        word("null");
        return;
      case ExpressionKind::NumericLiteral:
        atom(e.as_numeric_literal()->raw, "<number>");
        return;
      case ExpressionKind::BigIntLiteral:
        atom(e.as_bigint_literal()->raw, "<bigint>");
        return;
      case ExpressionKind::StringLiteral:
        atom(e.as_string_literal()->raw, "<string>");
        return;
      case ExpressionKind::RegExpLiteral:
        atom(e.as_regexp_literal()->raw, "<regexp>");
        return;
      case ExpressionKind::TemplateLiteral:
        template_literal(*e.as_template_literal());
        return;
      case ExpressionKind::IdentifierReference:
        word(e.as_identifier_reference()->name.as_str());
        return;
      case ExpressionKind::Super:
        word("super");
        return;
      case ExpressionKind::ThisExpression:
        word("this");
        return;
      case ExpressionKind::ImportMeta:
        word("import.meta");
        return;
      case ExpressionKind::NewTarget:
        word("new.target");
        return;
      case ExpressionKind::ArrayExpression: {
        open("array");
        for (const ArrayExpressionElement& element : e.as_array_expression()->elements) {
          // Holes and spreads are picked out before the remaining kinds are converted to an
          // expression: `[a, , ...b]` gives (array a hole (... b)).
          if (element.kind() == ArrayExpressionElementKind::Elision) {
            word("hole");
          } else if (const SpreadElement* spread = element.as_spread_element()) {
            spread_element(*spread);
          } else {
            visit_expression(element.to_expression());
          }
        }
        close();
        return;
      }
      case ExpressionKind::ObjectExpression: {
        open("object");
        for (const ObjectPropertyKind& property : e.as_object_expression()->properties) {
          if (const SpreadElement* spread = property.as_spread_property()) {
            spread_element(*spread);
            continue;
          }
          const ObjectProperty& p = *property.as_object_property();
          // The order of these tests decides the head when more than one could apply: shorthand
          // first, then the accessor kinds, then `method`, with `prop` for the rest. For example
          // `{a, get b() {}, c: 1}` gives (object (shorthand a) (get b (function (params) (body)))
          // (prop c 1)).
          if (p.shorthand) {
            open("shorthand");
          } else if (p.kind == PropertyKind::Get) {
            open("get");
          } else if (p.kind == PropertyKind::Set) {
            open("set");
          } else if (p.method) {
            open("method");
          } else {
            open("prop");
          }
          property_key(p.key, p.computed);
          // A shorthand property shows its key alone, so the dump tells nothing about its value
          // node. A test that cares about that node has to look at the tree itself.
          if (!p.shorthand) visit_expression(p.value);
          close();
        }
        close();
        return;
      }
      case ExpressionKind::ArrowFunctionExpression: {
        const ArrowFunctionExpression& arrow = *e.as_arrow_function_expression();
        open(arrow.async ? "async=>" : "=>");
        flags(arrow.pure, arrow.pife);
        formal_parameters(*arrow.params);
        // Braces make the difference visible: `a => {}` gives (=> (params a) (body)), while `a =>
        // b` gives (=> (params a) b).
        if (const FunctionBody* body = arrow.body.as_function_body()) {
          function_body(*body);
        } else {
          visit_expression(arrow.body.to_expression());
        }
        close();
        return;
      }
      case ExpressionKind::FunctionExpression:
        function(*e.as_function_expression());
        return;
      case ExpressionKind::AssignmentExpression: {
        const AssignmentExpression& assignment = *e.as_assignment_expression();
        // The operator is the head, so `a += 1` gives (+= a 1). The left side is a target and not
        // an expression, hence `assignment_target`, which also prints destructuring.
        open(as_str(assignment.operator_));
        assignment_target(assignment.left);
        visit_expression(assignment.right);
        close();
        return;
      }
      case ExpressionKind::AwaitExpression:
        open("await");
        visit_expression(e.as_await_expression()->argument);
        close();
        return;
      case ExpressionKind::YieldExpression: {
        const YieldExpression& y = *e.as_yield_expression();
        open(y.delegate ? "yield*" : "yield");
        // A bare `yield` gives (yield); without the test it would print as (yield none).
        if (y.argument.is_some()) visit_expression(y.argument);
        close();
        return;
      }
      case ExpressionKind::BinaryExpression: {
        const BinaryExpression& binary = *e.as_binary_expression();
        // With the operator in front and the operands nested, precedence and associativity can be
        // read off the text: `a + b * c` gives (+ a (* b c)) and `a - b - c` gives (- (- a b) c).
        open(as_str(binary.operator_));
        visit_expression(binary.left);
        visit_expression(binary.right);
        close();
        return;
      }
      case ExpressionKind::LogicalExpression: {
        const LogicalExpression& logical = *e.as_logical_expression();
        open(as_str(logical.operator_));
        visit_expression(logical.left);
        visit_expression(logical.right);
        close();
        return;
      }
      case ExpressionKind::PrivateInExpression: {
        const PrivateInExpression& in = *e.as_private_in_expression();
        open("in");
        // The sign goes through `word` to get its blank, and the name is then appended directly,
        // since a second `word` would split them. `#x in o` gives (in #x o); an ordinary `x in o`
        // gives (in x o).
        word("#");
        out += in.left.name.as_str();
        visit_expression(in.right);
        close();
        return;
      }
      case ExpressionKind::UnaryExpression: {
        const UnaryExpression& unary = *e.as_unary_expression();
        // Some heads are shared with binary operators, and the number of children tells them
        // apart: `-a` gives (- a) and `a - b` gives (- a b).
        open(as_str(unary.operator_));
        visit_expression(unary.argument);
        close();
        return;
      }
      case ExpressionKind::UpdateExpression: {
        const UpdateExpression& update = *e.as_update_expression();
        // Both forms have the same operator, so the position is spelled into the head: `++i` gives
        // (pre++ i) and `i++` gives (post++ i).
        const std::string head =
            std::string(update.prefix ? "pre" : "post") + std::string(as_str(update.operator_));
        open(head);
        visit_expression(update.argument.to_expression());
        close();
        return;
      }
      case ExpressionKind::ConditionalExpression: {
        const ConditionalExpression& c = *e.as_conditional_expression();
        open("?");
        visit_expression(c.test);
        visit_expression(c.consequent);
        visit_expression(c.alternate);
        close();
        return;
      }
      case ExpressionKind::SequenceExpression:
        open(",");
        for (const Expression& item : e.as_sequence_expression()->expressions) visit_expression(item);
        close();
        return;
      case ExpressionKind::ParenthesizedExpression:
        // These nodes exist when the parse keeps parentheses (`preserve_parens`). With that option
        // off, `(a)` prints as plain a, so an expected tree depends on the options of the parse.
        open("paren");
        visit_expression(e.as_parenthesized_expression()->expression);
        close();
        return;
      case ExpressionKind::CallExpression: {
        const CallExpression& call = *e.as_call_expression();
        // Two independent flags build the head: `?.` is added for an optional call and `pure-` is
        // put before either form, up to pure-call?. when both are set. An empty argument list adds
        // nothing, so `f()` is (call f).
        std::string head = call.optional ? "call?." : "call";
        if (call.pure) head = "pure-" + head;
        open(head);
        visit_expression(call.callee);
        type_arguments(call.type_arguments);
        arguments(call.arguments);
        close();
        return;
      }
      case ExpressionKind::NewExpression: {
        const NewExpression& n = *e.as_new_expression();
        open(n.pure ? "pure-new" : "new");
        visit_expression(n.callee);
        type_arguments(n.type_arguments);
        arguments(n.arguments);
        close();
        return;
      }
      case ExpressionKind::ChainExpression:
        open("chain");
        // The wrapper shows how far an optional chain reaches: `a?.b.c` gives (chain (. (?. a b)
        // c)), with the plain member access inside the chain.
        visit_expression(e.as_chain_expression()->expression.to_expression());
        close();
        return;
      case ExpressionKind::TaggedTemplateExpression: {
        const TaggedTemplateExpression& tagged = *e.as_tagged_template_expression();
        open("tagged");
        visit_expression(tagged.tag);
        type_arguments(tagged.type_arguments);
        template_literal(tagged.quasi);
        close();
        return;
      }
      case ExpressionKind::V8IntrinsicExpression: {
        const V8IntrinsicExpression& call = *e.as_v8_intrinsic_expression();
        open("%");
        // Appended directly so that the name touches the sign: `%Foo(a)` gives (%Foo a).
        out += call.name.name.as_str();
        arguments(call.arguments);
        close();
        return;
      }
      case ExpressionKind::StaticMemberExpression: {
        const StaticMemberExpression& m = *e.as_static_member_expression();
        open(m.optional ? "?." : ".");
        visit_expression(m.object);
        word(m.property.name.as_str());
        close();
        return;
      }
      case ExpressionKind::ComputedMemberExpression: {
        const ComputedMemberExpression& m = *e.as_computed_member_expression();
        // Here the head has two children, object and index: `a[b]` gives ([] a b). `property_key`
        // uses the same head with one child for a computed key.
        open(m.optional ? "?.[]" : "[]");
        visit_expression(m.object);
        visit_expression(m.expression);
        close();
        return;
      }
      case ExpressionKind::PrivateFieldExpression: {
        const PrivateFieldExpression& m = *e.as_private_field_expression();
        // The sign is part of the head, so the field name follows without one: `a.#x` gives (.# a
        // x).
        open(m.optional ? "?.#" : ".#");
        visit_expression(m.object);
        word(m.field.name.as_str());
        close();
        return;
      }
      case ExpressionKind::ClassExpression:
        class_node(*e.as_class_expression());
        return;
      case ExpressionKind::ImportExpression: {
        const ImportExpression& call = *e.as_import_expression();
        open("import-call");
        // The phase is a bare word ahead of the source expression: `import.source("m")` gives
        // (import-call source "m").
        if (call.phase) word(as_str(call.phase.value()));
        visit_expression(call.source);
        if (call.options.is_some()) visit_expression(call.options);
        close();
        return;
      }
      case ExpressionKind::TSAsExpression:
        open("as");
        visit_expression(e.as_ts_as_expression()->expression);
        visit_ts_type(e.as_ts_as_expression()->type_annotation);
        close();
        return;
      case ExpressionKind::TSSatisfiesExpression:
        open("satisfies");
        visit_expression(e.as_ts_satisfies_expression()->expression);
        visit_ts_type(e.as_ts_satisfies_expression()->type_annotation);
        close();
        return;
      case ExpressionKind::TSTypeAssertion:
        open("<>");
        // Type before expression, in the order of the source: `<T>x` gives (<> T x), where `x as
        // T` gives (as x T). `type_arguments` uses this head too, but with types alone as its
        // children.
        visit_ts_type(e.as_ts_type_assertion()->type_annotation);
        visit_expression(e.as_ts_type_assertion()->expression);
        close();
        return;
      case ExpressionKind::TSInstantiationExpression:
        open("instantiate");
        visit_expression(e.as_ts_instantiation_expression()->expression);
        type_arguments(e.as_ts_instantiation_expression()->type_arguments);
        close();
        return;
      case ExpressionKind::TSNonNullExpression:
        open("!");
        visit_expression(e.as_ts_non_null_expression()->expression);
        close();
        return;
      case ExpressionKind::JSXElement:
        jsx_element(*e.as_jsx_element());
        return;
      case ExpressionKind::JSXFragment:
        jsx_fragment(*e.as_jsx_fragment());
        return;
      default:
        // The qualified name selects the base class's method. An unqualified call would come
        // straight back to this switch with the same node and recurse without end.
        GeneratedVisitor::visit_expression(e);
        return;
    }
  }

  // JSX: (element NAME ATTRIBUTES... CHILDREN... [(close NAME)]), names as
  // div, (ref Foo), this, (. (ref a) b) and (: svg path).
  void jsx_identifier(const JSXIdentifier& id) { word(id.name.as_str()); }
  void jsx_element_name(const JSXElementName& name) {
    if (const JSXIdentifier* id = name.as_identifier()) {
      jsx_identifier(*id);
    } else if (const IdentifierReference* ref = name.as_identifier_reference()) {
      open("ref");
      word(ref->name.as_str());
      close();
    } else if (const JSXNamespacedName* ns = name.as_namespaced_name()) {
      jsx_namespaced_name(*ns);
    } else if (const JSXMemberExpression* member = name.as_member_expression()) {
      jsx_member(*member);
    } else {
      word("this");
    }
  }
  void jsx_namespaced_name(const JSXNamespacedName& ns) {
    open(":");
    jsx_identifier(ns.namespace_);
    jsx_identifier(ns.name);
    close();
  }
  // A dotted name nests to the left: for a.b.c the object a.b is printed first by a recursive
  // call, giving (. (. (ref a) b) c).
  void jsx_member(const JSXMemberExpression& member) {
    open(".");
    if (const IdentifierReference* ref = member.object.as_identifier_reference()) {
      open("ref");
      word(ref->name.as_str());
      close();
    } else if (const JSXMemberExpression* inner = member.object.as_member_expression()) {
      jsx_member(*inner);
    } else {
      word("this");
    }
    jsx_identifier(member.property);
    close();
  }
  void jsx_container(const JSXExpressionContainer& container) {
    open("expr");
    // Empty braces hold no expression to convert, so they are tested first: `{}` gives (expr
    // empty) and `{a}` gives (expr a).
    if (container.expression.as_empty_expression()) {
      word("empty");
    } else {
      visit_expression(container.expression.to_expression());
    }
    close();
  }
  void jsx_fragment(const JSXFragment& fragment) {
    open("fragment");
    jsx_children(fragment.children);
    close();
  }
  void jsx_children(const ArenaVec<JSXChild>& children) {
    for (const JSXChild& child : children) {
      if (const JSXText* text = child.as_text()) {
        open("text");
        // The quotes make white space at the ends of the text visible, and the direct append keeps
        // `word` from adding a blank inside them. Nothing is escaped: a quote or a line break in
        // the text goes to the output unchanged.
        word("\"");
        out += text->value.as_str();
        out += '"';
        close();
      } else if (const JSXElement* element = child.as_element()) {
        jsx_element(*element);
      } else if (const JSXFragment* fragment = child.as_fragment()) {
        jsx_fragment(*fragment);
      } else if (const JSXExpressionContainer* container = child.as_expression_container()) {
        jsx_container(*container);
      } else if (const JSXSpreadChild* spread = child.as_spread()) {
        open("spread-child");
        visit_expression(spread->expression);
        close();
      }
    }
  }
  void jsx_element(const JSXElement& element) {
    open("element");
    jsx_element_name(element.opening_element->name);
    for (const JSXAttributeItem& item : element.opening_element->attributes) {
      // Spreads are dealt with before the named attributes below, which dereference `as_attribute`
      // without a test.
      if (const JSXSpreadAttribute* spread = item.as_spread_attribute()) {
        open("...");
        visit_expression(spread->argument);
        close();
        continue;
      }
      const JSXAttribute& attribute = *item.as_attribute();
      open("attr");
      if (const JSXIdentifier* id = attribute.name.as_identifier()) {
        jsx_identifier(*id);
      } else {
        jsx_namespaced_name(*attribute.name.as_namespaced_name());
      }
      // A string value prints with its own quotes and `b={1}` as (attr b (expr 1)). An attribute
      // without a value matches none of these branches and prints its name alone, as (attr b).
      if (const StringLiteral* string = attribute.value.as_string_literal()) {
        atom(string->raw, "<string>");
      } else if (const JSXExpressionContainer* c = attribute.value.as_expression_container()) {
        jsx_container(*c);
      } else if (const JSXElement* e = attribute.value.as_element()) {
        jsx_element(*e);
      } else if (const JSXFragment* f = attribute.value.as_fragment()) {
        jsx_fragment(*f);
      }
      close();
    }
    jsx_children(element.children);
    // A self-closing element has no closing name. That keeps the two spellings apart: the
    // self-closing one gives (element a), the one with an empty body gives (element a (close a)).
    if (element.closing_element) {
      open("close");
      jsx_element_name(element.closing_element->name);
      close();
    }
    close();
  }

  // TypeScript types: a keyword as its word, a reference as its name or
  // (NAME ARGUMENTS...), (| ...), (& ...), (array T), (index T K),
  // (conditional C E T F), (fn [TYPE-PARAMETERS] (params ...) RETURN),
  // (new ...), (abstract-new ...), (keyof T), (infer U), (tuple ...),
  // (type-literal MEMBERS...), (mapped ...), (typeof NAME ARGS...),
  // (import "m" ...), (is x T), (asserts x [T]), (paren T), (T?) forms as
  // (postfix? T), (prefix? T), (postfix! T), (prefix! T).
  void type_arguments(const TSTypeParameterInstantiation* args) {
    // Null stands for no type arguments, so callers pass their pointer without testing it: `f()`
    // gives (call f) and `f<T>()` gives (call f (<> T)).
    if (!args) return;
    open("<>");
    for (const TSType& t : args->params) visit_ts_type(t);
    close();
  }
  void type_parameters(const TSTypeParameterDeclaration* params) {
    if (!params) return;
    open("<>");
    for (const TSTypeParameter& p : params->params) type_parameter(p);
    close();
  }
  void type_parameter(const TSTypeParameter& p) {
    // A parameter with nothing but its name prints as that name. This test must name each part
    // printed below, or a parameter whose one extra is the unlisted part would lose it in the
    // dump.
    if (!p.in && !p.out && !p.const_ && p.constraint.is_none() && p.default_.is_none()) {
      word(p.name.name.as_str());
      return;
    }
    // `word` instead of `open` because there is no fixed head: whichever modifier or name comes
    // first touches the parenthesis. `const T extends U = V` gives (const T extends U = V).
    word("(");
    if (p.const_) word("const");
    if (p.in) word("in");
    if (p.out) word("out");
    word(p.name.name.as_str());
    if (p.constraint.is_some()) {
      word("extends");
      visit_ts_type(p.constraint);
    }
    if (p.default_.is_some()) {
      word("=");
      visit_ts_type(p.default_);
    }
    close();
  }
  void type_name(const TSTypeName& name) {
    if (const IdentifierReference* id = name.as_identifier_reference()) {
      word(id->name.as_str());
    } else if (const TSQualifiedName* q = name.as_qualified_name()) {
      // The left part recurses down to the first name, then each right part is appended without a
      // blank, so `A.B.C` prints as the single word A.B.C. `implements_name` prints the same kind
      // of name as nested forms instead.
      type_name(q->left);
      out += '.';
      out += q->right.name.as_str();
    } else {
      word("this");
    }
  }
  void type_annotation(const TSTypeAnnotation* annotation) {
    // A null annotation prints nothing, which lets the callers pass optional annotations on
    // without a test.
    if (annotation) visit_ts_type(annotation->type_annotation);
  }
  // A parameter list with its types: NAME, (: NAME T), (?: NAME [T]),
  // (default ...), (rest ...), (this [T]).
  void signature_parameters(const TSThisParameter* this_param, const FormalParameters& params) {
    open("params");
    if (this_param) {
      open("this");
      type_annotation(this_param->type_annotation);
      close();
    }
    for (const FormalParameter& param : params.items) {
      // Opened before the annotated form so that it encloses it: `(a: T = 1)` gives (params
      // (default (: a T) 1)). The same test further down adds the value and closes it.
      if (param.initializer) open("default");
      // An optional parameter gets its form even without a type, or the question mark would be
      // lost: `a?` gives (?: a) and `a?: T` gives (?: a T).
      if (param.optional || param.type_annotation) {
        open(param.optional ? "?:" : ":");
        binding_pattern(param.pattern);
        type_annotation(param.type_annotation);
        close();
      } else {
        binding_pattern(param.pattern);
      }
      if (param.initializer) {
        visit_expression(*param.initializer);
        close();
      }
    }
    if (params.rest) {
      open("rest");
      binding_pattern(params.rest->rest.argument);
      // The type of a rest parameter stands beside the pattern with no colon form around it:
      // `...a: T[]` gives (rest a (array T)).
      type_annotation(params.rest->type_annotation);
      close();
    }
    close();
  }
  void signature(const TSSignature& member) {
    if (const TSPropertySignature* p = member.as_property_signature()) {
      // Readonly goes before the word and optional after it: `readonly a?: T` gives
      // (readonly-prop? a T).
      std::string head = p->readonly ? "readonly-prop" : "prop";
      if (p->optional) head += "?";
      open(head);
      property_key(p->key, p->computed);
      type_annotation(p->type_annotation);
      close();
    } else if (const TSMethodSignature* m = member.as_method_signature()) {
      std::string head = m->kind == TSMethodSignatureKind::Get   ? "get"
                         : m->kind == TSMethodSignatureKind::Set ? "set"
                                                                 : "method";
      // The mark is added to whichever head the kind chose, so `m?(): T` gives (method? m (params)
      // T).
      if (m->optional) head += "?";
      open(head);
      property_key(m->key, m->computed);
      type_parameters(m->type_parameters);
      signature_parameters(m->this_param, *m->params);
      type_annotation(m->return_type);
      close();
    } else if (const TSCallSignatureDeclaration* c = member.as_call_signature_declaration()) {
      open("call-signature");
      type_parameters(c->type_parameters);
      signature_parameters(c->this_param, *c->params);
      type_annotation(c->return_type);
      close();
    } else if (const auto* n = member.as_construct_signature_declaration()) {
      open("construct-signature");
      type_parameters(n->type_parameters);
      // Null for the `this` parameter, so the list has no (this ...) form, unlike those of call
      // and method signatures.
      signature_parameters(nullptr, *n->params);
      type_annotation(n->return_type);
      close();
    } else if (const TSIndexSignature* i = member.as_index_signature()) {
      open("index-signature");
      if (i->static_) word("static");
      if (i->readonly) word("readonly");
      // The name is followed by two types, the key's and then the value's: `[k: string]: T` gives
      // (index-signature k string T).
      word(i->parameter.name.as_str());
      type_annotation(i->parameter.type_annotation);
      type_annotation(i->type_annotation);
      close();
    }
  }
  void tuple_element(const TSTupleElement& element) {
    // Optional and rest exist as wrappers inside a tuple, so they are tested before the element is
    // converted to a plain type: `[A, B?, ...C[]]` gives (tuple A (? B) (... (array C))).
    if (const TSOptionalType* o = element.as_optional_type()) {
      open("?");
      visit_ts_type(o->type_annotation);
      close();
    } else if (const TSRestType* r = element.as_rest_type()) {
      open("...");
      visit_ts_type(r->type_annotation);
      close();
    } else {
      visit_ts_type(element.to_ts_type());
    }
  }
  // Gives the sign to put before `readonly` or `?`. Callers check that the modifier is present
  // before they ask. `True` is the unsigned modifier and has an empty sign, so it prints as plain
  // readonly next to +readonly and -readonly.
  static std::string_view mapped_modifier(OptionalByte<TSMappedTypeModifierOperator, 255> m) {
    switch (m.value()) {
      case TSMappedTypeModifierOperator::True:
        return "";
      case TSMappedTypeModifierOperator::Plus:
        return "+";
      case TSMappedTypeModifierOperator::Minus:
        return "-";
    }
    // Reached when the value matches no case above; it keeps the function from ending without a
    // result.
    return "";
  }
  void import_qualifier(const TSImportTypeQualifier& qualifier) {
    if (const IdentifierName* id = qualifier.as_identifier()) {
      word(id->name.as_str());
    } else if (const TSImportTypeQualifiedName* q = qualifier.as_qualified_name()) {
      // Same scheme as `type_name`: recurse to the left, then append the dot and the right name,
      // so that the whole qualifier is one word.
      import_qualifier(q->left);
      out += '.';
      out += q->right.name.as_str();
    }
  }
  void import_type(const TSImportType& node) {
    open("import");
    atom(node.argument.raw, "\"\"");
    // The options are held as an object expression; wrapping the pointer as an `Expression` reuses
    // the (object ...) form. With a qualifier and arguments, `import("m").A.B<T>` gives (import
    // "m" A.B (<> T)).
    if (node.options) visit_expression(Expression::from_object_expression(node.options));
    if (node.qualifier.is_some()) import_qualifier(node.qualifier);
    type_arguments(node.type_arguments);
    close();
  }
  void type_list(std::string_view head, const ArenaVec<TSType>& types) {
    open(head);
    for (const TSType& t : types) visit_ts_type(t);
    close();
  }
  void visit_ts_type(const TSType& t) {
    if (t.is_none()) {
      word("none");
      return;
    }
    switch (t.kind()) {
      case TSTypeKind::TSAnyKeyword:
        word("any");
        return;
      case TSTypeKind::TSBigIntKeyword:
        word("bigint");
        return;
      case TSTypeKind::TSBooleanKeyword:
        word("boolean");
        return;
      case TSTypeKind::TSIntrinsicKeyword:
        word("intrinsic");
        return;
      case TSTypeKind::TSNeverKeyword:
        word("never");
        return;
      case TSTypeKind::TSNullKeyword:
        word("null");
        return;
      case TSTypeKind::TSNumberKeyword:
        word("number");
        return;
      case TSTypeKind::TSObjectKeyword:
        word("object");
        return;
      case TSTypeKind::TSStringKeyword:
        word("string");
        return;
      case TSTypeKind::TSSymbolKeyword:
        word("symbol");
        return;
      case TSTypeKind::TSThisType:
        word("this");
        return;
      case TSTypeKind::TSUndefinedKeyword:
        word("undefined");
        return;
      case TSTypeKind::TSUnknownKeyword:
        word("unknown");
        return;
      case TSTypeKind::TSVoidKeyword:
        word("void");
        return;
      case TSTypeKind::TSArrayType:
        open("array");
        visit_ts_type(t.as_ts_array_type()->element_type);
        close();
        return;
      case TSTypeKind::TSIndexedAccessType:
        open("index");
        visit_ts_type(t.as_ts_indexed_access_type()->object_type);
        visit_ts_type(t.as_ts_indexed_access_type()->index_type);
        close();
        return;
      case TSTypeKind::TSConditionalType: {
        const TSConditionalType& c = *t.as_ts_conditional_type();
        open("conditional");
        // The four parts follow the source: `A extends B ? C : D` gives (conditional A B C D).
        visit_ts_type(c.check_type);
        visit_ts_type(c.extends_type);
        visit_ts_type(c.true_type);
        visit_ts_type(c.false_type);
        close();
        return;
      }
      case TSTypeKind::TSFunctionType: {
        const TSFunctionType& f = *t.as_ts_function_type();
        open("fn");
        type_parameters(f.type_parameters);
        signature_parameters(f.this_param, *f.params);
        type_annotation(f.return_type);
        close();
        return;
      }
      case TSTypeKind::TSConstructorType: {
        const TSConstructorType& f = *t.as_ts_constructor_type();
        open(f.abstract ? "abstract-new" : "new");
        type_parameters(f.type_parameters);
        signature_parameters(nullptr, *f.params);
        type_annotation(f.return_type);
        close();
        return;
      }
      case TSTypeKind::TSUnionType:
        // The members are one flat list, unlike the nested pairs of a binary expression: `A | B |
        // C` gives (| A B C).
        type_list("|", t.as_ts_union_type()->types);
        return;
      case TSTypeKind::TSIntersectionType:
        type_list("&", t.as_ts_intersection_type()->types);
        return;
      case TSTypeKind::TSTypeOperator:
        // The operator's own spelling is the head, and the operand nests inside it: `keyof T[]`
        // gives (keyof (array T)).
        open(as_str(t.as_ts_type_operator()->operator_));
        visit_ts_type(t.as_ts_type_operator()->type_annotation);
        close();
        return;
      case TSTypeKind::TSInferType:
        open("infer");
        type_parameter(*t.as_ts_infer_type()->type_parameter);
        close();
        return;
      case TSTypeKind::TSLiteralType: {
        const TSLiteral& literal = t.as_ts_literal_type()->literal;
        if (const BooleanLiteral* b = literal.as_boolean_literal()) {
          word(b->value ? "true" : "false");
        } else if (const NumericLiteral* n = literal.as_numeric_literal()) {
          atom(n->raw, "<number>");
        } else if (const BigIntLiteral* n = literal.as_bigint_literal()) {
          atom(n->raw, "<bigint>");
        } else if (const StringLiteral* str = literal.as_string_literal()) {
          atom(str->raw, "<string>");
        } else if (const TemplateLiteral* tl = literal.as_template_literal()) {
          template_literal(*tl);
        } else if (UnaryExpression* u = literal.as_unary_expression()) {
          // A negative number as a type is held as a unary expression, so it is wrapped and
          // printed by the expression form: the type `-1` gives (- 1).
          visit_expression(Expression::from_unary_expression(u));
        }
        return;
      }
      case TSTypeKind::TSTemplateLiteralType: {
        const TSTemplateLiteralType& tl = *t.as_ts_template_literal_type();
        open("template-type");
        // Text and types alternate, type i after text i: a template type with the texts a and b
        // around the type T has two quasis and one type, and gives (template-type "a" T "b"). An
        // empty text still prints its pair of quotes.
        for (uint32_t i = 0; i < tl.quasis.len(); ++i) {
          word("\"");
          out += tl.quasis[i].raw.as_str();
          out += '"';
          if (i < tl.types.len()) visit_ts_type(tl.types[i]);
        }
        // Prints the types that found no text at their index. With one more text than types this
        // starts past the end and does nothing; with one text and three types, the loop above
        // prints type 0 and this one types 1 and 2.
        for (uint32_t i = tl.quasis.len(); i < tl.types.len(); ++i) visit_ts_type(tl.types[i]);
        close();
        return;
      }
      case TSTypeKind::TSTupleType:
        open("tuple");
        for (const TSTupleElement& element : t.as_ts_tuple_type()->element_types) {
          tuple_element(element);
        }
        close();
        return;
      case TSTypeKind::TSNamedTupleMember: {
        const TSNamedTupleMember& m = *t.as_ts_named_tuple_member();
        // The label with its colon becomes the head, so `[a?: T]` gives (tuple (a?: T)).
        std::string head(m.label.name.as_str());
        head += m.optional ? "?:" : ":";
        open(head);
        tuple_element(m.element_type);
        close();
        return;
      }
      case TSTypeKind::TSTypeLiteral:
        open("type-literal");
        for (const TSSignature& member : t.as_ts_type_literal()->members) signature(member);
        close();
        return;
      case TSTypeKind::TSMappedType: {
        const TSMappedType& m = *t.as_ts_mapped_type();
        open("mapped");
        // Modifiers stand where the source has them, around the key: `{ -readonly [K in T]?: V }`
        // gives (mapped -readonly K T ? V).
        if (m.readonly) word(std::string(mapped_modifier(m.readonly)) + "readonly");
        word(m.key.name.as_str());
        visit_ts_type(m.constraint);
        if (m.name_type.is_some()) {
          word("as");
          visit_ts_type(m.name_type);
        }
        if (m.optional) word(std::string(mapped_modifier(m.optional)) + "?");
        if (m.type_annotation.is_some()) visit_ts_type(m.type_annotation);
        close();
        return;
      }
      case TSTypeKind::TSTypeQuery: {
        const TSTypeQuery& q = *t.as_ts_type_query();
        open("typeof");
        // The operand is an import type or a name: `typeof import("m")` gives (typeof (import
        // "m")) and `typeof a.b` gives (typeof a.b).
        if (const TSImportType* import = q.expr_name.as_ts_import_type()) {
          import_type(*import);
        } else {
          type_name(q.expr_name.to_ts_type_name());
        }
        type_arguments(q.type_arguments);
        close();
        return;
      }
      case TSTypeKind::TSImportType:
        import_type(*t.as_ts_import_type());
        return;
      case TSTypeKind::TSTypeReference: {
        const TSTypeReference& r = *t.as_ts_type_reference();
        // Without arguments a reference is one word. With them the name becomes the head and the
        // arguments follow it directly, with no (<> ...) around them: `A.B<T>` gives (A.B T).
        if (!r.type_arguments) {
          type_name(r.type_name);
          return;
        }
        word("(");
        type_name(r.type_name);
        for (const TSType& arg : r.type_arguments->params) visit_ts_type(arg);
        close();
        return;
      }
      case TSTypeKind::TSTypePredicate: {
        const TSTypePredicate& p = *t.as_ts_type_predicate();
        open(p.asserts ? "asserts" : "is");
        if (const IdentifierName* id = p.parameter_name.as_identifier()) {
          word(id->name.as_str());
        } else {
          word("this");
        }
        // An assertion may have no type, and then ends after the name: `asserts x` gives (asserts
        // x).
        type_annotation(p.type_annotation);
        close();
        return;
      }
      case TSTypeKind::TSParenthesizedType:
        open("paren");
        visit_ts_type(t.as_ts_parenthesized_type()->type_annotation);
        close();
        return;
      case TSTypeKind::JSDocNullableType:
        open(t.as_jsdoc_nullable_type()->postfix ? "postfix?" : "prefix?");
        visit_ts_type(t.as_jsdoc_nullable_type()->type_annotation);
        close();
        return;
      case TSTypeKind::JSDocNonNullableType:
        open(t.as_jsdoc_non_nullable_type()->postfix ? "postfix!" : "prefix!");
        visit_ts_type(t.as_jsdoc_non_nullable_type()->type_annotation);
        close();
        return;
      case TSTypeKind::JSDocUnknownType:
        word("?");
        return;
      default:
        GeneratedVisitor::visit_ts_type(t);
        return;
    }
  }

  // The words come right after the head, before any name or parameters, in this fixed order.
  void flags(bool pure, bool pife) {
    if (pure) word("pure");
    if (pife) word("pife");
  }

  void spread_element(const SpreadElement& spread) {
    open("...");
    visit_expression(spread.argument);
    close();
  }

  // Arguments go straight into the form the caller has open, with no parentheses around the list:
  // `f(a, ...b)` gives (call f a (... b)).
  void arguments(const ArenaVec<Argument>& args) {
    for (const Argument& argument : args) {
      if (const SpreadElement* spread = argument.as_spread_element()) {
        spread_element(*spread);
      } else {
        visit_expression(argument.to_expression());
      }
    }
  }

  void template_literal(const TemplateLiteral& literal) {
    open("template");
    // Expression i follows text i, and a template without substitutions is one text and no
    // expression. Texts a and b around the expression x give (template "a" x "b").
    for (uint32_t i = 0; i < literal.quasis.len(); ++i) {
      const TemplateElement& quasi = literal.quasis[i];
      word("\"");
      // A direct append, so that an empty text gives "" and a leading blank inside the quotes
      // comes from the source.
      out += quasi.raw.as_str();
      out += '"';
      // The mark touches the closing quote. It shows a text without a cooked value, which a tagged
      // template may have for an invalid escape.
      if (!quasi.cooked) out += "!nocooked";
      if (i < literal.expressions.len()) visit_expression(literal.expressions[i]);
    }
    close();
  }

  // The private form joins '#' and the name into one word. For an expression key `computed` alone
  // decides the brackets: `['a']` gives ([] 'a') and `'a'` gives 'a'. A static identifier prints
  // bare before the flag is looked at.
  void property_key(const PropertyKey& key, bool computed) {
    if (const IdentifierName* name = key.as_static_identifier()) {
      word(name->name.as_str());
    } else if (const PrivateIdentifier* name = key.as_private_identifier()) {
      word("#");
      out += name->name.as_str();
    } else if (computed) {
      open("[]");
      visit_expression(key.to_expression());
      close();
    } else {
      visit_expression(key.to_expression());
    }
  }

  void binding_pattern(const BindingPatternKind& pattern) {
    // An array pattern passes its skipped places on as they are, and they end here: `[a, , b]`
    // gives (array-pattern a hole b).
    if (pattern.is_none()) {
      word("hole");
      return;
    }
    if (const BindingIdentifier* id = pattern.as_binding_identifier()) {
      word(id->name.as_str());
    } else if (const ArrayPattern* array = pattern.as_array_pattern()) {
      open("array-pattern");
      for (const BindingPatternKind& element : array->elements) binding_pattern(element);
      if (array->rest) binding_rest(*array->rest);
      close();
    } else if (const ObjectPattern* object = pattern.as_object_pattern()) {
      open("object-pattern");
      for (const BindingProperty& property : object->properties) {
        // In a shorthand the key repeats the name already in the value, so the value alone is
        // printed. `{a: b, c = 1}` gives (object-pattern (: a b) (default c 1)).
        if (property.shorthand) {
          binding_pattern(property.value);
          continue;
        }
        open(":");
        property_key(property.key, property.computed);
        binding_pattern(property.value);
        close();
      }
      if (object->rest) binding_rest(*object->rest);
      close();
    } else if (const AssignmentPattern* with_default = pattern.as_assignment_pattern()) {
      open("default");
      binding_pattern(with_default->left);
      visit_expression(with_default->right);
      close();
    }
  }

  void binding_rest(const BindingRestElement& rest) {
    open("rest");
    binding_pattern(rest.argument);
    close();
  }

  // The parameter list of functions, arrows and class methods. It prints patterns, defaults and
  // the rest element, but neither types nor question marks, so `(a?: T)` and `(a)` look alike
  // here; `signature_parameters` is the variant that shows them.
  void formal_parameters(const FormalParameters& params) {
    open("params");
    for (const FormalParameter& param : params.items) {
      if (param.initializer) {
        open("default");
        binding_pattern(param.pattern);
        visit_expression(*param.initializer);
        close();
      } else {
        binding_pattern(param.pattern);
      }
    }
    if (params.rest) binding_rest(params.rest->rest);
    close();
  }

  void function_body(const FunctionBody& body) {
    open("body");
    // Directives come before the statements, as (directive "use strict") with the quotes of the
    // source. One without raw text leaves a blank after the head.
    for (const Directive& directive : body.directives) {
      open("directive");
      word(directive.expression.raw ? directive.expression.raw->as_str() : "");
      close();
    }
    for (const Statement& s : body.statements) visit_statement(s);
    close();
  }

  // Classes: (class NAME FLAGS (@ DECORATOR) (extends E) (implements N) (body ELEMENTS)), an
  // element as (KIND FLAGS (@ DECORATOR) KEY MARKS VALUE), KIND one of method, method*,
  // async-method, constructor, get, set, field, accessor, static-block, index-signature; MARKS
  // `?` (optional), `!` (definite) and `:type` (a type annotation).
  void class_decorators(const ArenaVec<Decorator>& list) {
    for (const Decorator& decorator : list) {
      // The decorator's expression uses its normal form: `@a.b` gives (@ (. a b)).
      open("@");
      visit_expression(decorator.expression);
      close();
    }
  }
  void class_member_flags(OptionalByte<TSAccessibility, 255> accessibility, bool is_static,
                    bool is_abstract, bool is_override) {
    // The words come out in this fixed order whatever the order in the source, so the dump cannot
    // show how the modifiers were arranged.
    if (accessibility) word(as_str(accessibility.value()));
    if (is_static) word("static");
    if (is_abstract) word("abstract");
    if (is_override) word("override");
  }
  void class_element(const ClassElement& element) {
    if (const StaticBlock* block = element.as_static_block()) {
      open("static-block");
      for (const Statement& s : block->body) visit_statement(s);
      close();
    } else if (const MethodDefinition* m = element.as_method_definition()) {
      std::string head;
      // No case is the default, so the head stays empty for a kind that is not listed. Within
      // plain methods the two function flags combine: `async *m() {}` gets the head async-method*.
      switch (m->kind) {
        case MethodDefinitionKind::Constructor:
          head = "constructor";
          break;
        case MethodDefinitionKind::Get:
          head = "get";
          break;
        case MethodDefinitionKind::Set:
          head = "set";
          break;
        case MethodDefinitionKind::Method:
          head = m->value->async ? "async-method" : "method";
          if (m->value->generator) head += "*";
          break;
      }
      open(head);
      // Whether a member is abstract is told by its node type and not by a flag; fields and
      // accessors below derive it in the same way.
      class_member_flags(m->accessibility, m->static_,
                   m->type == MethodDefinitionType::TSAbstractMethodDefinition, m->override);
      class_decorators(m->decorators);
      property_key(m->key, m->computed);
      if (m->optional) word("?");
      formal_parameters(*m->value->params);
      // A method without a body ends after its parameters, which sets it apart from one with an
      // empty body: `abstract m(): void` gives (method abstract m (params)), and `m() {}` gives
      // (method m (params) (body)).
      if (m->value->body) function_body(*m->value->body);
      close();
    } else if (const PropertyDefinition* p = element.as_property_definition()) {
      open("field");
      class_member_flags(p->accessibility, p->static_,
                   p->type == PropertyDefinitionType::TSAbstractPropertyDefinition, p->override);
      // `declare` and `readonly` are printed here because accessors, which share
      // `class_member_flags`, do not have them. `private static readonly x: T = 1` gives (field
      // private static readonly x :type 1).
      if (p->declare) word("declare");
      if (p->readonly) word("readonly");
      class_decorators(p->decorators);
      property_key(p->key, p->computed);
      if (p->optional) word("?");
      if (p->definite) word("!");
      // Says that there is an annotation, not which one: fields typed `string` and `number` print
      // alike.
      if (p->type_annotation) word(":type");
      if (p->value.is_some()) visit_expression(p->value);
      close();
    } else if (const AccessorProperty* a = element.as_accessor_property()) {
      open("accessor");
      class_member_flags(a->accessibility, a->static_,
                   a->type == AccessorPropertyType::TSAbstractAccessorProperty, a->override);
      class_decorators(a->decorators);
      property_key(a->key, a->computed);
      if (a->definite) word("!");
      if (a->type_annotation) word(":type");
      if (a->value.is_some()) visit_expression(a->value);
      close();
    } else if (const TSIndexSignature* index = element.as_ts_index_signature()) {
      // Shows the modifiers alone. The form that `signature` prints under the same head, for
      // members of a type literal, adds the key name and both types.
      open("index-signature");
      if (index->static_) word("static");
      if (index->readonly) word("readonly");
      close();
    }
  }
  void class_node(const Class& c) {
    open("class");
    if (c.id) word(c.id->name.as_str());
    if (c.abstract) word("abstract");
    if (c.declare) word("declare");
    class_decorators(c.decorators);
    // Type parameters and type arguments of a class appear as bare markers, so the dump shows that
    // they are there but not what they are.
    if (c.type_parameters) word("<type-parameters>");
    if (c.super_class) {
      open("extends");
      visit_expression(c.super_class->expression);
      if (c.super_class->type_arguments) word("<type-arguments>");
      close();
    }
    if (!c.implements.empty()) {
      open("implements");
      for (const TSClassImplements& item : c.implements) {
        implements_name(item.expression);
        if (item.type_arguments) word("<type-arguments>");
      }
      close();
    }
    // The body form is printed even when it is empty, and an anonymous class has no name word:
    // `class A extends B {}` gives (class A (extends B) (body)), and an empty class expression
    // gives (class (body)).
    open("body");
    for (const ClassElement& element : c.body->body) class_element(element);
    close();
    close();
  }
  void implements_name(const TSTypeName& name) {
    if (const IdentifierReference* reference = name.as_identifier_reference()) {
      word(reference->name.as_str());
    } else if (const TSQualifiedName* qualified = name.as_qualified_name()) {
      // Nested forms here, where `type_name` would write one dotted word: `A.B.C` gives (. (. A B)
      // C).
      open(".");
      implements_name(qualified->left);
      word(qualified->right.name.as_str());
      close();
    } else {
      word("this");
    }
  }

  // TypeScript declarations: (type A TYPE-KIND), (interface I [(extends
  // NAME...)] (body N)), (enum E MEMBER...) with a member as NAME or (NAME
  // INIT) and a computed name as ([] 'a'), (namespace A BODY) or (module A
  // BODY) for a dotted or plain name, (module "m" [BODY]), (global BODY), a
  // body as (block STATEMENTS...), and (import= x REFERENCE) with
  // (require "m") or a name. `declare-`, `const-` and `type-` prefix heads.
  void ts_module_block(const TSModuleBlock& block) {
    open("block");
    for (const Statement& inner : block.body) visit_statement(inner);
    close();
  }
  void ts_namespace(const TSNamespaceDeclaration& node) {
    // The head is built from two parts, so `declare namespace A {}` gives (declare-namespace A
    // (block)).
    std::string head = node.declare ? "declare-" : "";
    head += node.kind == TSModuleDeclarationKind::Module ? "module" : "namespace";
    open(head);
    word(node.id.name.as_str());
    // A dotted name is a chain of nodes, each being the body of the one before: `namespace A.B {}`
    // gives (namespace A (namespace B (block))). A declaration without a body ends after its name.
    if (const TSNamespaceDeclaration* inner = node.body.as_ts_namespace_declaration()) {
      ts_namespace(*inner);
    } else if (const TSModuleBlock* block = node.body.as_ts_module_block()) {
      ts_module_block(*block);
    }
    close();
  }
  void ts_declaration(const Statement& s) {
    if (const TSTypeAliasDeclaration* alias = s.as_ts_type_alias_declaration()) {
      open(alias->declare ? "declare-type" : "type");
      word(alias->id.name.as_str());
      if (alias->type_parameters) word("<type-parameters>");
      // The name of the node kind stands for the aliased type, whose content is not printed. To
      // check the type itself, a test can call the `dump` overload for types.
      word(kind_name(alias->type_annotation.kind()));
      close();
    } else if (const TSInterfaceDeclaration* node = s.as_ts_interface_declaration()) {
      open(node->declare ? "declare-interface" : "interface");
      word(node->id.name.as_str());
      if (node->type_parameters) word("<type-parameters>");
      if (!node->extends.empty()) {
        open("extends");
        for (const TSInterfaceHeritage& heritage : node->extends) {
          implements_name(heritage.expression);
          if (heritage.type_arguments) word("<type-arguments>");
        }
        close();
      }
      open("body");
      // The number of members, not the members: an interface with two of them ends in (body 2).
      word(std::to_string(node->body->body.len()));
      close();
      close();
    } else if (const TSEnumDeclaration* e = s.as_ts_enum_declaration()) {
      std::string head = e->declare ? "declare-" : "";
      if (e->const_) head += "const-";
      open(head + "enum");
      word(e->id.name.as_str());
      for (const TSEnumMember& member : e->body.members) {
        // A member with a value needs parentheses around the pair, and the empty head lets its
        // name touch the first one: `enum E {A, B = 1}` gives (enum E A (B 1)). The same test
        // after the name closes the pair.
        if (member.initializer.is_some()) open("");
        if (const IdentifierName* id = member.id.as_identifier()) {
          word(id->name.as_str());
        } else if (const StringLiteral* string = member.id.as_string()) {
          atom(string->raw, "<string>");
        } else if (const StringLiteral* computed = member.id.as_computed_string()) {
          open("[]");
          atom(computed->raw, "<string>");
          close();
        } else if (const TemplateLiteral* tpl = member.id.as_template_string()) {
          open("[]");
          template_literal(*tpl);
          close();
        }
        if (member.initializer.is_some()) {
          visit_expression(member.initializer);
          close();
        }
      }
      close();
    } else if (const TSNamespaceDeclaration* ns = s.as_ts_namespace_declaration()) {
      ts_namespace(*ns);
    } else if (const TSModuleDeclaration* module = s.as_ts_module_declaration()) {
      open(module->declare ? "declare-module" : "module");
      atom(module->id.raw, "<string>");
      // An ambient module may have no body, and `declare module "m";` then gives (declare-module
      // "m").
      if (module->body) ts_module_block(*module->body);
      close();
    } else if (const TSGlobalDeclaration* global = s.as_ts_global_declaration()) {
      open(global->declare ? "declare-global" : "global");
      ts_module_block(global->body);
      close();
    } else if (const TSImportEqualsDeclaration* alias = s.as_ts_import_equals_declaration()) {
      open(alias->import_kind == ImportOrExportKind::Type ? "import-type=" : "import=");
      word(alias->id.name.as_str());
      const TSModuleReference& reference = alias->module_reference;
      if (const TSExternalModuleReference* external = reference.as_external_module_reference()) {
        open("require");
        atom(external->expression.raw, "<string>");
        close();
      } else if (const IdentifierReference* id = reference.as_identifier_reference()) {
        word(id->name.as_str());
      } else if (const TSQualifiedName* qualified = reference.as_qualified_name()) {
        // The wrapper is built from a mutable pointer, hence the cast; `implements_name` only
        // reads the node. `import x = A.B` gives (import= x (. A B)).
        implements_name(TSTypeName::from_qualified_name(const_cast<TSQualifiedName*>(qualified)));
      }
      close();
    }
  }

  // Prints declarations, expressions and the values of object methods under one head, so a
  // declaration is told from an expression by where it stands. `async function* f() {}` gives
  // (async-function* f (params) (body)).
  void function(const Function& f) {
    std::string head = f.async ? "async-function" : "function";
    if (f.generator) head += "*";
    open(head);
    flags(f.pure, f.pife);
    if (f.id) word(f.id->name.as_str());
    formal_parameters(*f.params);
    // An overload or ambient declaration has no body and ends after its parameters.
    if (f.body) function_body(*f.body);
    close();
  }

  void assignment_target(const AssignmentTarget& target) {
    // Array and object targets have their own forms. The remaining kinds are simple targets such
    // as names and member accesses, and print as ordinary expressions.
    if (const ArrayAssignmentTarget* array = target.as_array_assignment_target()) {
      open("array-target");
      for (const AssignmentTargetMaybeDefault& element : array->elements) {
        maybe_default(element);
      }
      if (array->rest) {
        open("rest");
        assignment_target(array->rest->target);
        close();
      }
      close();
    } else if (const ObjectAssignmentTarget* object = target.as_object_assignment_target()) {
      open("object-target");
      for (const AssignmentTargetProperty& property : object->properties) {
        if (const auto* id = property.as_assignment_target_property_identifier()) {
          // In a shorthand the bound name is the head itself: `({a, b = 1} = x)` has the target
          // (object-target (a) (b = 1)). The longer `{a: b}` uses the (: a b) form below.
          open(id->binding.name.as_str());
          if (id->init.is_some()) {
            word("=");
            visit_expression(id->init);
          }
          close();
        } else {
          const auto* named = property.as_assignment_target_property_property();
          open(":");
          property_key(named->name, named->computed);
          maybe_default(named->binding);
          close();
        }
      }
      if (object->rest) {
        open("rest");
        assignment_target(object->rest->target);
        close();
      }
      close();
    } else {
      visit_expression(target.to_simple_assignment_target().to_expression());
    }
  }

  void maybe_default(const AssignmentTargetMaybeDefault& element) {
    // The hole is tested first, because the last branch converts the element to a target. `[a, , b
    // = 1] = x` has the target (array-target a hole (default b 1)).
    if (element.is_none()) {
      word("hole");
    } else if (const AssignmentTargetWithDefault* d = element.as_assignment_target_with_default()) {
      open("default");
      assignment_target(d->binding);
      visit_expression(d->init);
      close();
    } else {
      assignment_target(element.to_assignment_target());
    }
  }

  // Declarations: (KIND [declare] DECLARATORS), KIND var, let, const, using or
  // await-using; a declarator as its pattern, or (= PATTERN [!] [:type] INIT)
  // and (decl PATTERN [!] [:type]) when it has more than the pattern.
  void variable_declaration(const VariableDeclaration& declaration) {
    open(declaration.kind == VariableDeclarationKind::AwaitUsing ? "await-using"
                                                                 : as_str(declaration.kind));
    if (declaration.declare) word("declare");
    for (const VariableDeclarator& d : declaration.declarations) {
      // A declarator with nothing but its pattern gets no form of its own: `let a, b = 1` gives
      // (let a (= b 1)). The test must list each extra printed below, or that extra would vanish
      // when it stands alone.
      if (d.init.is_none() && !d.definite && !d.type_annotation) {
        binding_pattern(d.id);
        continue;
      }
      open(d.init.is_some() ? "=" : "decl");
      binding_pattern(d.id);
      if (d.definite) word("!");
      if (d.type_annotation) word(":type");
      if (d.init.is_some()) visit_expression(d.init);
      close();
    }
    close();
  }

  // (for INIT TEST UPDATE BODY), (for-in LEFT RIGHT BODY), (for-of ...) and
  // (for-await-of ...); an absent part prints as none.
  void for_left(const ForStatementLeft& left) {
    // `for (const x of y) z` gives (for-of (const x) y z). Without a declaration the left side is
    // an assignment target, so `for (x of y) z` gives (for-of x y z).
    if (const VariableDeclaration* declaration = left.as_variable_declaration()) {
      variable_declaration(*declaration);
    } else {
      assignment_target(left.to_assignment_target());
    }
  }

  void optional_label(std::string_view head, const std::optional<LabelIdentifier>& label) {
    open(head);
    if (label) word(label->name.as_str());
    close();
  }

  // (try BLOCK [(catch [PARAM [:type]] BLOCK)] [(finally BLOCK)]),
  // (switch DISCRIMINANT (case TEST STATEMENTS...) (default STATEMENTS...)).
  void block(const BlockStatement& b) {
    // `try` and `catch` hold their blocks directly and not as statements, so this repeats the form
    // that `visit_statement` prints for a block statement. The two are meant to look alike, so a
    // change to one belongs in the other.
    open("block");
    for (const Statement& inner : b.body) visit_statement(inner);
    close();
  }

  // The statements that `visit_statement` does not handle itself and that are neither TypeScript
  // nor module declarations. What is unknown here as well goes on to the generated visitor.
  void statement_forms(const Statement& s) {
    switch (s.kind()) {
      case StatementKind::VariableDeclaration:
        variable_declaration(*s.as_variable_declaration());
        return;
      case StatementKind::IfStatement: {
        const IfStatement& node = *s.as_if_statement();
        open("if");
        visit_expression(node.test);
        visit_statement(node.consequent);
        // Without an `else` the form has two children: `if (a) b;` gives (if a b), and with `else
        // c` it is (if a b c).
        if (node.alternate.is_some()) visit_statement(node.alternate);
        close();
        return;
      }
      case StatementKind::WhileStatement:
        open("while");
        visit_expression(s.as_while_statement()->test);
        visit_statement(s.as_while_statement()->body);
        close();
        return;
      case StatementKind::DoWhileStatement:
        open("do");
        visit_statement(s.as_do_while_statement()->body);
        visit_expression(s.as_do_while_statement()->test);
        close();
        return;
      case StatementKind::ForStatement: {
        const ForStatement& node = *s.as_for_statement();
        open("for");
        // The init is a declaration, an expression or absent, and this method writes none for the
        // last. Test and update go to `visit_expression`, which does so itself, so `for (;;);`
        // gives (for none none none empty).
        if (const VariableDeclaration* declaration = node.init.as_variable_declaration()) {
          variable_declaration(*declaration);
        } else if (node.init.is_some()) {
          visit_expression(node.init.to_expression());
        } else {
          word("none");
        }
        visit_expression(node.test);
        visit_expression(node.update);
        visit_statement(node.body);
        close();
        return;
      }
      case StatementKind::ForInStatement: {
        const ForInStatement& node = *s.as_for_in_statement();
        open("for-in");
        for_left(node.left);
        visit_expression(node.right);
        visit_statement(node.body);
        close();
        return;
      }
      case StatementKind::ForOfStatement: {
        const ForOfStatement& node = *s.as_for_of_statement();
        open(node.await ? "for-await-of" : "for-of");
        for_left(node.left);
        visit_expression(node.right);
        visit_statement(node.body);
        close();
        return;
      }
      case StatementKind::BreakStatement:
        optional_label("break", s.as_break_statement()->label);
        return;
      case StatementKind::ContinueStatement:
        optional_label("continue", s.as_continue_statement()->label);
        return;
      case StatementKind::ReturnStatement:
        open("return");
        if (s.as_return_statement()->argument.is_some()) {
          visit_expression(s.as_return_statement()->argument);
        }
        close();
        return;
      case StatementKind::ThrowStatement:
        open("throw");
        visit_expression(s.as_throw_statement()->argument);
        close();
        return;
      case StatementKind::TryStatement: {
        const TryStatement& node = *s.as_try_statement();
        open("try");
        block(*node.block);
        if (const CatchClause* handler = node.handler) {
          open("catch");
          // A catch without a binding goes straight to its block: `try {} catch {}` gives (try
          // (block) (catch (block))).
          if (handler->param) {
            binding_pattern(handler->param->pattern);
            if (handler->param->type_annotation) word(":type");
          }
          block(*handler->body);
          close();
        }
        if (node.finalizer) {
          open("finally");
          block(*node.finalizer);
          close();
        }
        close();
        return;
      }
      case StatementKind::SwitchStatement: {
        const SwitchStatement& node = *s.as_switch_statement();
        open("switch");
        visit_expression(node.discriminant);
        for (const SwitchCase& clause : node.cases) {
          // An absent test is what makes a clause the default one, so it gets that head instead of
          // a test printed as none.
          open(clause.test.is_some() ? "case" : "default");
          if (clause.test.is_some()) visit_expression(clause.test);
          for (const Statement& inner : clause.consequent) visit_statement(inner);
          close();
        }
        close();
        return;
      }
      case StatementKind::WithStatement:
        open("with");
        visit_expression(s.as_with_statement()->object);
        visit_statement(s.as_with_statement()->body);
        close();
        return;
      case StatementKind::DebuggerStatement:
        word("debugger");
        return;
      default:
        // The base class's method by its qualified name; a plain `visit_statement` would lead back
        // here through the dispatcher and not end.
        GeneratedVisitor::visit_statement(s);
        return;
    }
  }

  // The entry for statements, reached from the dumps and from nested bodies. It prints the
  // simplest kinds and sends the others on to a method for their group.
  void visit_statement(const Statement& s) {
    switch (s.kind()) {
      case StatementKind::ExpressionStatement:
        // No form marks the statement: `a;` prints as a, the same text as the expression alone.
        visit_expression(s.as_expression_statement()->expression);
        return;
      case StatementKind::BlockStatement:
        open("block");
        for (const Statement& inner : s.as_block_statement()->body) visit_statement(inner);
        close();
        return;
      case StatementKind::EmptyStatement:
        word("empty");
        return;
      case StatementKind::LabeledStatement: {
        const LabeledStatement& labeled = *s.as_labeled_statement();
        open("label");
        word(labeled.label.name.as_str());
        visit_statement(labeled.body);
        close();
        return;
      }
      case StatementKind::ClassDeclaration:
        class_node(*s.as_class_declaration());
        return;
      case StatementKind::FunctionDeclaration:
        function(*s.as_function_declaration());
        return;
      // The kinds sent on here must match the branches of `ts_declaration`. It has no final
      // branch, so a kind added to this list alone would print nothing at all. The same holds for
      // the module kinds below and `module_declaration`.
      case StatementKind::TSTypeAliasDeclaration:
      case StatementKind::TSInterfaceDeclaration:
      case StatementKind::TSEnumDeclaration:
      case StatementKind::TSModuleDeclaration:
      case StatementKind::TSNamespaceDeclaration:
      case StatementKind::TSGlobalDeclaration:
      case StatementKind::TSImportEqualsDeclaration:
        ts_declaration(s);
        return;
      case StatementKind::ImportDeclaration:
      case StatementKind::ExportAllDeclaration:
      case StatementKind::ExportDefaultDeclaration:
      case StatementKind::ExportNamedDeclaration:
      case StatementKind::ExportSpecifiersDeclaration:
      case StatementKind::ExportFromDeclaration:
      case StatementKind::TSExportAssignment:
      case StatementKind::TSNamespaceExportDeclaration:
        module_declaration(s);
        return;
      default:
        statement_forms(s);
        return;
    }
  }

  // Modules: (import [type] [source|defer] SPECIFIERS... SOURCE [(with ...)]),
  // a specifier as (default a), (* ns) or (imported local), marked
  // `type-only` when it has its own `type`; `{}` for an empty list. Exports as
  // (export DECLARATION), (export-default X), (export* [type] [(as n)] SOURCE),
  // (export-list [type] (local exported)...), (export-from [type] (local
  // exported)... SOURCE), (export= X), (export-as-namespace N).
  void module_export_name(const ModuleExportName& name) {
    // A string name keeps its quotes, which tells `export {a as 'b'}` with the pair (a 'b') from
    // the identifier form (a b). An absent name prints as none, so a pair still shows two places.
    if (const IdentifierName* id = name.as_identifier_name()) {
      word(id->name.as_str());
    } else if (const IdentifierReference* id = name.as_identifier_reference()) {
      word(id->name.as_str());
    } else if (const StringLiteral* string = name.as_string_literal()) {
      atom(string->raw, "<string>");
    } else {
      word("none");
    }
  }
  void with_clause(const WithClause* clause) {
    // No clause, no output. Otherwise the keyword written in the source is the head: `with {type:
    // 'json'}` gives (with (: type 'json')).
    if (!clause) return;
    open(as_str(clause->keyword));
    for (const ImportAttribute& attribute : clause->with_entries) {
      open(":");
      if (const IdentifierName* id = attribute.key.as_identifier_name()) {
        word(id->name.as_str());
      } else if (const StringLiteral* key = attribute.key.as_string_literal()) {
        atom(key->raw, "<string>");
      }
      atom(attribute.value.raw, "<string>");
      close();
    }
    close();
  }
  void export_specifiers(const ArenaVec<ExportSpecifier>& specifiers) {
    for (const ExportSpecifier& specifier : specifiers) {
      // An empty head gives a bare pair: `{a as b}` prints as (a b), and `{type a as b}` as
      // (type-only a b).
      open(specifier.export_kind == ImportOrExportKind::Type ? "type-only" : "");
      module_export_name(specifier.local);
      module_export_name(specifier.exported);
      close();
    }
  }
  void module_declaration(const Statement& s) {
    if (const ImportDeclaration* import = s.as_import_declaration()) {
      open("import");
      if (import->import_kind == ImportOrExportKind::Type) word("type");
      if (import->phase) word(as_str(import->phase.value()));
      // A missing list and an empty one are different: `import 'm'` gives (import 'm'), while
      // `import {} from 'm'` gives (import {} 'm').
      if (import->specifiers && import->specifiers->empty()) word("{}");
      if (import->specifiers) {
        for (const ImportDeclarationSpecifier& specifier : *import->specifiers) {
          if (const ImportSpecifier* named = specifier.as_import_specifier()) {
            // The imported name comes first and the local one second: `{a as b}` gives (a b).
            open(named->import_kind == ImportOrExportKind::Type ? "type-only" : "");
            module_export_name(named->imported);
            word(named->local.name.as_str());
          } else if (const ImportDefaultSpecifier* d = specifier.as_import_default_specifier()) {
            open("default");
            word(d->local.name.as_str());
          } else {
            open("*");
            word(specifier.as_import_namespace_specifier()->local.name.as_str());
          }
          close();
        }
      }
      atom(import->source.raw, "<string>");
      with_clause(import->with_clause);
      close();
    } else if (const ExportAllDeclaration* all = s.as_export_all_declaration()) {
      open("export*");
      if (all->export_kind == ImportOrExportKind::Type) word("type");
      if (all->exported.is_some()) {
        open("as");
        module_export_name(all->exported);
        close();
      }
      atom(all->source.raw, "<string>");
      with_clause(all->with_clause);
      close();
    } else if (const ExportDefaultDeclaration* d = s.as_export_default_declaration()) {
      open("export-default");
      const ExportDefaultDeclarationKind& declaration = d->declaration;
      // A function is printed directly. Classes and interfaces are wrapped as statements to reuse
      // their forms, and what remains is an expression: `export default a` gives (export-default
      // a).
      if (const Function* f = declaration.as_function_declaration()) {
        function(*f);
      } else if (Class* c = declaration.as_class_declaration()) {
        visit_statement(Statement::from_class_declaration(c));
      } else if (TSInterfaceDeclaration* i = declaration.as_ts_interface_declaration()) {
        visit_statement(Statement::from_ts_interface_declaration(i));
      } else if (declaration.is_some()) {
        visit_expression(declaration.to_expression());
      }
      close();
    } else if (const ExportNamedDeclaration* named = s.as_export_named_declaration()) {
      open("export");
      // The declaration is converted to a statement, so `export let a` gives (export (let a)).
      if (named->declaration.is_some()) visit_statement(Statement::from_declaration(named->declaration));
      close();
    } else if (const ExportSpecifiersDeclaration* list = s.as_export_specifiers_declaration()) {
      open("export-list");
      if (list->export_kind == ImportOrExportKind::Type) word("type");
      export_specifiers(list->specifiers);
      close();
    } else if (const ExportFromDeclaration* from = s.as_export_from_declaration()) {
      open("export-from");
      if (from->export_kind == ImportOrExportKind::Type) word("type");
      export_specifiers(from->specifiers);
      atom(from->source.raw, "<string>");
      with_clause(from->with_clause);
      close();
    } else if (const TSExportAssignment* assignment = s.as_ts_export_assignment()) {
      open("export=");
      visit_expression(assignment->expression);
      close();
    } else if (const TSNamespaceExportDeclaration* ns = s.as_ts_namespace_export_declaration()) {
      open("export-as-namespace");
      word(ns->id.name.as_str());
      close();
    }
  }
};

}  // namespace

// A new printer for each call: its output starts empty, so the text has no leading blank and
// nothing is carried over from an earlier dump.
std::string dump(const Expression& expression) {
  Dumper d;
  d.visit_expression(expression);
  return d.out;
}

std::string dump(const TSType& type) {
  Dumper d;
  d.visit_ts_type(type);
  return d.out;
}

std::string dump(const Statement& statement) {
  Dumper d;
  d.visit_statement(statement);
  return d.out;
}

// The directives come first, then the statements, with "; " between items: `a; f()` gives a; (call
// f). A program without either gives an empty string, which is also what remains after a fatal
// parse error.
std::string dump(const Program& program) {
  std::string out;
  for (const Directive& directive : program.directives) {
    if (!out.empty()) out += "; ";
    out += "(directive ";
    // This is the directive's own text field, whereas `function_body` prints the raw text of the
    // string literal, so the two levels do not read the same field.
    out += directive.directive.as_str();
    out += ')';
  }
  for (const Statement& statement : program.body) {
    if (!out.empty()) out += "; ";
    // Each statement is printed on its own, so its text starts without a blank and the separator
    // alone decides the spacing.
    out += dump(statement);
  }
  return out;
}

}  // namespace nuv::parser::testing
