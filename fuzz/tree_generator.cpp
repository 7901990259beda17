/*
 * Turns a stream of choices into random syntax trees and checks that printed code reads back as
 * the same tree. The first choice picks a dialect, then a recursive generator draws statements and
 * expressions under a shrinking depth budget, handing down a small record of which words and forms
 * are legal at that spot. The round trip prints each layout, parses it without parenthesized
 * nodes, clears what the text alone recorded and compares, then parses again with them and prints
 * once more. The order of draws is part of the input format: adding, dropping or moving one
 * changes the tree an input builds.
 */
#include "fuzz/tree_generator.h"

#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_codegen/codegen/codegen.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_semantic/builder/builder.h"

namespace nuv::fuzz {

using namespace nuv::ast;  // NOLINT: tree vocabulary
using codegen::testing::TreeBuilder;

Choices Choices::seeded(uint64_t seed) {
  Choices c;
  c.seeded_ = true;
  c.state_ = seed;
  return c;
}

// Keeps the pointer without copying the bytes, so the buffer has to outlive the object and any
// generation that draws from it.
Choices Choices::from_bytes(const uint8_t* data, size_t size) {
  Choices c;
  c.data_ = data;
  c.size_ = size;
  return c;
}

// The seeded stream uses 64 bits a draw, the byte stream one byte. With bytes, a bound above 256
// would leave its upper values out of reach; for n = 3 a byte of 7 gives 1.
uint32_t Choices::below(uint32_t n) {
  if (seeded_) {
    // splitmix64: small, fast and the same on every machine.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The remainder is taken on all 64 bits before narrowing, so the cast loses nothing: the
    // result is below n.
    return uint32_t(z % n);
  }
  // Once the bytes run out, one_in() is true and a switch over below() takes case 0. operand()
  // then picks a leaf, so a short or empty input still ends in a small, complete tree.
  if (at_ >= size_) return 0;
  return data_[at_++] % n;
}

namespace {

// The path supplies the language and whether JSX is read; script then sets the module kind.
struct Dialect {
  const char* path;
  bool script;
};

// Script dialects keep sloppy mode, where `yield`, `await` and `let` are
// names.
constexpr Dialect kDialects[] = {
    {"a.js", true}, {"a.mjs", false}, {"a.jsx", false},
    {"a.ts", true}, {"a.mts", false}, {"a.tsx", false},
};

// What the current position allows.
struct Context {
  bool sloppy = false;     // `yield`, `await` and `let` are names here
  bool generator = false;  // a yield expression is allowed
  bool async = false;      // an await expression is allowed
  // The parser does not read `async p => x` inside a class member's
  // computed key yet.
  bool class_key = false;
};

// Function arguments are evaluated in an unspecified order, and compilers
// differ: no call here takes two arguments that draw choices. The earlier
// ones go to locals first (a braced list is evaluated in order), so that an
// input builds the same tree, and a finding replays, under every compiler.
class Generator {
 public:
  // The builder and the choices are held by reference and must outlive the generator. Nodes are
  // allocated through the builder, so it has to stay alive as long as the returned program is
  // used.
  Generator(TreeBuilder& t, Choices& c, SourceType type) : t_(t), c_(c), type_(type) {}

  Program program() {
    std::vector<Statement> statements;
    // One to three statements, so a program is never empty.
    const uint32_t n = 1 + c_.below(3);
    for (uint32_t i = 0; i < n; ++i) statements.push_back(statement());
    Program p = t_.program({});
    for (const Statement& s : statements) p.body.push(s);
    // check_round_trip() prints and parses by this source type, so it has to be the one the
    // legality checks here used.
    p.source_type = type_;
    return p;
  }

 private:
  bool ts() const { return type_.is_typescript(); }
  bool jsx() const { return type_.is_jsx(); }

  // A statement that holds an expression in one of its positions.
  Statement holder(const Context& ctx) {
    // Seven positions get one draw in twelve each; the other five fall to a plain expression
    // statement. Loop bodies stay empty, so the expression in the head is what varies.
    switch (c_.below(12)) {
      case 0: {
        const ForStatementLeft left = t_.left_expr(target(ctx, 2));
        return t_.for_in(left, expr(ctx, 4), t_.empty());
      }
      case 1: {
        const ForStatementLeft left = t_.left_expr(target(ctx, 2));
        return t_.for_of(left, expr(ctx, 4), t_.empty());
      }
      case 2: {
        const Expression test = expr(ctx, 4);
        return t_.if_(test, t_.expr_stmt(expr(ctx, 3)));
      }
      case 3:
        return t_.while_(expr(ctx, 4), t_.empty());
      case 4:
        return t_.throw_(expr(ctx, 4));
      case 5: {
        const auto kind =
            c_.one_in(2) ? VariableDeclarationKind::Let : VariableDeclarationKind::Const;
        return t_.var(kind, {t_.declarator(t_.bid("v"), expr(ctx, 4))});
      }
      case 6: {
        const Expression test = expr(ctx, 3);
        // The init is left out on purpose of the split: statement() covers the init position,
        // while this case fills the test and the update, where a bare `in` is legal.
        return t_.for_(ForStatementInit::none(), test, expr(ctx, 3), t_.empty());
      }
      default:
        return t_.expr_stmt(expr(ctx, 5));
    }
  }

  Statement statement() {
    Context top;
    top.sloppy = type_.is_script();
    // A module may have one default export, so the flag blocks a second. It is tested before the
    // draw, so scripts, and modules that already have their export, spend no choice here.
    if (type_.is_module() && !exported_default_ && c_.one_in(8)) {
      exported_default_ = true;
      return t_.export_default(expr(top, 4));
    }
    switch (c_.below(6)) {
      case 0:
        // In a for init a bare `in` would turn `for (a in b;;)` into a for-in head, so the printer
        // has to put parentheses around it, however deep in the expression it sits unless brackets
        // already enclose it.
        return t_.for_(t_.init_expr(expr(top, 4)), Expression::none(), Expression::none(),
                       t_.empty());
      case 1: {
        const Statement v =
            t_.var(VariableDeclarationKind::Var, {t_.declarator(t_.bid("x"), expr(top, 4))});
        // The same limit on `in` holds for a declarator's initializer in a for head, as in `for
        // (var x = (a in b);;)`.
        return t_.for_(t_.init_decl(v), Expression::none(), Expression::none(), t_.empty());
      }
      case 2: {
        // A generator, an async function or both, around one statement.
        const uint32_t kind = c_.below(3);
        Context inner;
        // Kind 0 gives a generator, 1 an async function and 2 an async generator. A plain function
        // is not drawn.
        inner.generator = kind != 1;
        inner.async = kind != 0;
        // Sloppy mode carries into the function; name() drops `yield` in a generator and `await`
        // in an async function on its own. A sloppy async function that is no generator can thus
        // still use `yield` as a name.
        inner.sloppy = top.sloppy;
        Statement body;
        switch (c_.below(4)) {
          case 0:
            body = t_.for_(t_.init_expr(expr(inner, 4)), Expression::none(), Expression::none(),
                           t_.empty());
            break;
          case 1:
            body = t_.return_(expr(inner, 4));
            break;
          case 2:
            body = holder(inner);
            break;
          default:
            body = t_.expr_stmt(expr(inner, 4));
            break;
        }
        Statement f = t_.function_decl("g", t_.names({}), {body});
        // These flags must match the context the body was drawn with, or a `yield` or `await`
        // expression inside would print in a function that does not allow it.
        f.as_function_declaration()->generator = inner.generator;
        f.as_function_declaration()->async = inner.async;
        return f;
      }
      case 3:
        return holder(top);
      default:
        return t_.expr_stmt(expr(top, 5));
    }
  }

  // --- Leaves.
  Expression name(const Context& ctx) {
    // In sloppy code a quarter of the names come from the contextual words. Where the function
    // around forbids the drawn word, the switch breaks out and an ordinary name is drawn instead.
    if (ctx.sloppy && c_.one_in(4)) {
      switch (c_.below(4)) {
        case 0:
          if (!ctx.generator) return t_.id("yield");
          break;
        case 1:
          if (!ctx.async) return t_.id("await");
          break;
        case 2:
          return t_.id("let");
        default:
          return t_.id("async");
      }
    }
    // `of` is an ordinary identifier, yet it also separates the parts of a for-of head, so it
    // belongs among the names tried there.
    static constexpr std::string_view kNames[] = {"a", "b", "c", "of"};
    return t_.id(kNames[c_.below(4)]);
  }

  // Ends the recursion: no branch draws an operand. Draws 4 to 7 give a name, so names make up
  // four ninths of the leaves.
  Expression leaf(const Context& ctx) {
    // The list mixes fractions with 1e21 and 1e-7, the magnitudes at which JavaScript's own number
    // formatting changes to exponents.
    static constexpr double kNumbers[] = {0.5, 1.5, 1e21, 255, 1e-7, 0.1};
    switch (c_.below(9)) {
      case 0:
        // Whole numbers matter as member objects: `1.p` does not parse, because the dot is read as
        // part of the number, while `1..p` and `(1).p` do.
        return t_.num(double(c_.below(3)));
      case 1:
        return t_.num(kNumbers[c_.below(std::size(kNumbers))]);
      case 8:
        return t_.bigint("1");
      case 2:
        return t_.this_();
      case 3:
        return t_.regex("r");
      default:
        return name(ctx);
    }
  }

  // A simple assignment target: a name or a member access (in TypeScript
  // also behind `as`, `satisfies` and `!`).
  Expression target(const Context& ctx, int depth) {
    Expression e;
    switch (c_.below(3)) {
      case 0:
        e = t_.member(operand(ctx, depth), "p");
        break;
      case 1: {
        const Expression object = operand(ctx, depth);
        e = t_.index(object, expr(ctx, depth));
        break;
      }
      default:
        e = name(ctx);
        // `let` is no assignment target at a statement start, and `async`
        // before an arrow is taken as async.
        if (e.as_identifier_reference()->name == "let") e = t_.id("a");
        break;
    }
    // The wrapper goes around the finished target, so `a` can become `a as T` and still be
    // assigned to. JavaScript dialects stop at ts() and spend no choice.
    if (ts() && c_.one_in(4)) {
      switch (c_.below(3)) {
        case 0:
          return t_.as_(e, type(2));
        case 1:
          return t_.satisfies(e, type(2));
        default:
          return t_.non_null(e);
      }
    }
    return e;
  }

  // --- Types.
  TSType type(int depth) {
    // Recursive calls pass depth - 1, so type(2) nests at most two levels above a plain reference.
    // Reaching zero draws nothing.
    if (depth <= 0) return t_.ref("T");
    switch (c_.below(16)) {
      case 9: {
        const TSType check = type(depth - 1);
        const TSType extends = type(depth - 1);
        const TSType if_true = type(depth - 1);
        return t_.cond_t(check, extends, if_true, type(depth - 1));
      }
      case 10:
        return t_.type_op(TSTypeOperatorOperator::Keyof, type(depth - 1));
      case 11:
        return t_.tuple_t({t_.elem(type(depth - 1)), t_.elem(type(depth - 1))});
      case 12:
        return t_.num_t(1, "1");
      case 13:
        return t_.ctor_t(t_.names({}), type(depth - 1));
      case 14: {
        // `infer` only in the extends part of a conditional type.
        const TSType check = type(depth - 1);
        // `I` is declared by `infer` in the extends part and used in the true branch, where it is
        // in scope: `T extends (infer I)[] ? I : U`.
        return t_.cond_t(check, t_.array_t(t_.infer_t("I")), t_.ref("I"), type(depth - 1));
      }
      case 0:
        return t_.union_({type(depth - 1), type(depth - 1)});
      case 1:
        return t_.inter({type(depth - 1), type(depth - 1)});
      case 2:
        return t_.array_t(type(depth - 1));
      case 3:
        return t_.ref("A", {type(depth - 1)});
      case 4:
        return t_.kw(TSTypeKind::TSAnyKeyword);
      case 5:
        return t_.fn_t(t_.names({}), type(depth - 1));
      default:
        return t_.ref(c_.one_in(2) ? "T" : "U");
    }
  }
  TSTypeParameterInstantiation* type_args() {
    // The list has one or two entries, never none, because an empty `<>` is a syntax error.
    return c_.one_in(3) ? t_.type_args({type(1), type(1)}) : t_.type_args({type(1)});
  }

  // --- JSX.
  Expression jsx_element(const Context& ctx, int depth) {
    if (c_.one_in(4)) {
      return c_.one_in(2) ? t_.fragment({}) : t_.fragment({t_.jsx_text("t")});
    }
    // The tag is drawn once and used for both ends of the element, so the closing name matches the
    // opening one.
    const JSXElementName tag = c_.one_in(2) ? t_.jsx_tag("div") : t_.jsx_component("A");
    std::vector<JSXAttributeItem> attributes;
    if (c_.one_in(2)) attributes.push_back(t_.jsx_attr("x", t_.jsx_value(expr(ctx, depth))));
    if (c_.one_in(4)) attributes.push_back(t_.jsx_spread(expr(ctx, depth)));
    std::vector<JSXChild> children;
    if (c_.one_in(2)) children.push_back(t_.jsx_child(expr(ctx, depth)));
    // At most one text child is made. Two neighbouring texts would print as one run and read back
    // as a single node.
    if (c_.one_in(3)) children.push_back(t_.jsx_text("t"));
    Expression e = t_.jsx(tag, {}, {}, /*closed=*/c_.one_in(3));
    JSXElement* element = e.as_jsx_element();
    for (const JSXAttributeItem& a : attributes) element->opening_element->attributes.push(a);
    // Children need a closing tag. When closed was drawn false but children exist, the missing
    // closing element is added here, since a self-closing `<A />` has no room for them.
    if (!children.empty()) {
      for (const JSXChild& child : children) element->children.push(child);
      if (element->closing_element == nullptr) {
        JSXClosingElement closing;
        closing.name = tag;
        element->closing_element = t_.node(closing);
      }
    }
    return e;
  }

  // --- Expressions.
  Expression operand(const Context& ctx, int depth) {
    // Passing through operand() costs a second level on top of the one expr() takes. From expr()
    // at 5 the operand is entered at 4, the next expr() at 3, then 2, 1 and 0, so such a path
    // nests at most three operators above a leaf.
    return depth <= 0 || c_.one_in(3) ? leaf(ctx) : expr(ctx, depth - 1);
  }

  Expression arrow(const Context& ctx, int depth) {
    // An arrow takes neither `yield` nor `await` from the function around
    // it, and in a generator or async function neither word is a name.
    Context body = ctx;
    if (ctx.generator || ctx.async) body.sloppy = false;
    body.generator = false;
    body.async = false;
    // class_key is tested before the draw and is copied into the body's context, so an arrow
    // nested in an arrow inside a class key is not async either.
    const bool async = !ctx.class_key && c_.one_in(4);
    if (async) {
      body.async = true;
      body.sloppy = false;
    }
    FormalParameters* params = t_.names({"p"});
    if (c_.one_in(4)) {
      // A default value is read with the context of the arrow's head.
      Context head = ctx;
      // `await` is no name in the head of an async arrow. One flag governs all the contextual
      // words, so `yield`, `let` and `async` drop out of the default value with it.
      if (async) head.sloppy = false;
      params = t_.params({t_.param(t_.bid("p"), t_.boxed(expr(head, depth)))});
    }
    // The two bodies stress different rules: an object literal as an expression body needs
    // parentheses, `p => ({})`, since a brace there opens a block.
    Expression e = c_.one_in(4) ? t_.arrow_block(params, {t_.expr_stmt(expr(body, depth))})
                                : t_.arrow(params, expr(body, depth));
    ArrowFunctionExpression& a = *e.as_arrow_function_expression();
    a.async = async;
    if (ts() && c_.one_in(3)) a.return_type = t_.annotation(type(1));
    // In .tsx a leading `<X>` can be read as a JSX tag, so the printed type parameter list has to
    // stay distinct from one, as `<X,>` is.
    if (ts() && c_.one_in(4)) a.type_parameters = t_.tparams({t_.tparam("X")});
    return e;
  }

  Expression in(const Context& ctx, int depth) {
    const Expression left = operand(ctx, depth);
    return t_.bin(BinaryOperator::In, left, operand(ctx, depth));
  }

  Expression binary(const Context& ctx, int depth) {
    // The draw is cast straight to the enumerator, so the bound has to stay in step with
    // BinaryOperator. The same goes for the casts of logical, unary, update and assignment
    // operators.
    const auto op = BinaryOperator(c_.below(22));
    Expression left = operand(ctx, depth);
    // `-a ** b` is a syntax error: the tree of `(-a) ** b` is fine.
    return t_.bin(op, left, operand(ctx, depth));
  }

  // Left-nested, as the parser builds chains of one operator.
  Expression left_nested(LogicalOperator op, Expression left, Expression right) {
    // Rotates a right operand of the same operator to the left. For `a` and `b && c` the inner
    // call gives `a && b`, the outer one `(a && b) && c`. Each call gets a smaller right side, so
    // it ends; a different operator there is kept as it is.
    const LogicalExpression* r = right.as_logical_expression();
    if (r == nullptr || r->operator_ != op) return t_.logical(op, left, right);
    return left_nested(op, left_nested(op, left, r->left), r->right);
  }
  Expression logical(const Context& ctx, int depth) {
    const auto op = LogicalOperator(c_.below(3));
    const Expression left = operand(ctx, depth);
    return left_nested(op, left, operand(ctx, depth));
  }

  Expression sequence(const Context& ctx, int depth) {
    SequenceExpression s;
    s.expressions = ArenaVec<Expression>::new_in(t_.arena);
    const uint32_t n = 2 + c_.below(2);
    for (uint32_t i = 0; i < n; ++i) {
      const Expression item = operand(ctx, depth);
      // Splices a nested sequence into this one: `a` and `(b, c)` become `a, b, c`, so the result
      // can hold more than three items. One level is enough, because the inner sequence was
      // flattened here when it was built.
      if (const SequenceExpression* inner = item.as_sequence_expression()) {
        for (const Expression& e : inner->expressions) s.expressions.push(e);
      } else {
        s.expressions.push(item);
      }
    }
    return Expression::from_sequence_expression(t_.node(s));
  }

  Expression call(const Context& ctx, int depth) {
    // The callee may be an optional chain. `(a?.p)()` has to keep its parentheses, because without
    // them the call joins the chain and is skipped with it.
    Expression callee = operand(ctx, depth);
    Expression e = c_.one_in(4) ? t_.call(callee, {}) : t_.call(callee, {expr(ctx, depth)});
    if (c_.one_in(5)) e.as_call_expression()->arguments.push(t_.spread_arg(operand(ctx, depth)));
    if (ts() && c_.one_in(4)) e.as_call_expression()->type_arguments = type_args();
    return e;
  }

  // The hub of the recursion: the other expression methods come back here with a smaller depth,
  // and the context decides which cases are legal. A case that is not legal falls back to another
  // form instead of drawing again.
  Expression expr(const Context& ctx, int depth) {
    if (depth <= 0) return leaf(ctx);
    const int d = depth - 1;
    // TypeScript and JSX forms get their share where the dialect has them.
    if (ts() && c_.one_in(4)) {
      switch (c_.below(7)) {
        case 0: {
          const Expression e = operand(ctx, d);
          return t_.as_(e, type(2));
        }
        case 1: {
          const Expression e = operand(ctx, d);
          return t_.satisfies(e, type(2));
        }
        case 2:
          return t_.non_null(operand(ctx, d));
        case 3: {
          // The node starts with an empty list, which is replaced once the operand has been drawn.
          // Drawing both in one call would leave their order to the compiler.
          Expression e = t_.instantiation(operand(ctx, d), {});
          e.as_ts_instantiation_expression()->type_arguments = type_args();
          return e;
        }
        case 4:
          // .tsx and .mts files reserve `<T>x`.
          if (!jsx() && type_.module_kind == ModuleKind::Script) {
            TSTypeAssertion a;
            a.type_annotation = type(1);
            a.expression = operand(ctx, d);
            return Expression::from_ts_type_assertion(t_.node(a));
          }
          [[fallthrough]];
        default: {
          NewExpression n;
          n.callee = operand(ctx, d);
          n.arguments = ArenaVec<Argument>::new_in(t_.arena);
          n.type_arguments = type_args();
          return Expression::from_new_expression(t_.node(n));
        }
      }
    }
    if (jsx() && c_.one_in(5)) return jsx_element(ctx, d);
    switch (c_.below(24)) {
      // Four of the 24 draws go to binary operators, which also take the `yield` case outside
      // generators.
      case 0:
      case 1:
      case 2:
      case 3:
        return binary(ctx, d);
      case 4:
        return logical(ctx, d);
      case 5: {
        const auto op = UnaryOperator(c_.below(6));
        return t_.unary(op, operand(ctx, d));
      }
      case 6:
        // Strict code forbids `delete` on a bare name, so the operand is wrapped in a member
        // access, which is legal in both modes.
        return t_.unary(UnaryOperator::Delete, t_.member(operand(ctx, d), "p"));
      case 7: {
        const auto op = UpdateOperator(c_.below(2));
        const bool prefix = c_.one_in(2);
        return t_.update(op, prefix, target(ctx, d));
      }
      case 8: {
        const Expression left = target(ctx, d);
        const Expression right = operand(ctx, d);
        // target() makes no destructuring pattern. Patterns go with plain `=` alone, so a compound
        // operator can be drawn for any target here.
        return t_.assign(left, right, AssignmentOperator(c_.below(16)));
      }
      case 9: {
        const Expression test = operand(ctx, d);
        const Expression consequent = operand(ctx, d);
        return t_.cond(test, consequent, operand(ctx, d));
      }
      case 10:
        return sequence(ctx, d);
      case 11:
        return arrow(ctx, d);
      case 12:
        return call(ctx, d);
      case 13:
        return t_.member(operand(ctx, d), "p");
      case 14: {
        const Expression object = operand(ctx, d);
        return t_.index(object, expr(ctx, d));
      }
      case 15:
        // The chain node marks where short-circuiting stops. That keeps `(a?.p).p`, a member of a
        // finished chain, apart from `a?.p.p`, which is one chain.
        return c_.one_in(2) ? t_.chain(t_.member(operand(ctx, d), "p", /*optional=*/true))
                            : t_.chain(t_.call(operand(ctx, d), {}, /*optional=*/true));
      case 16:
        // A call inside the callee needs parentheses: `new (a())()` constructs what `a()` returns,
        // while `new a()()` constructs `a` and calls the result.
        return t_.new_(operand(ctx, d), {});
      case 17:
        if (ctx.generator) {
          // A bare `yield` is made without the delegate flag, because `yield*` must have an
          // operand.
          if (c_.one_in(3)) return t_.yield_(Expression::none());
          const Expression argument = operand(ctx, d);
          return t_.yield_(argument, /*delegate=*/c_.one_in(3));
        }
        return binary(ctx, d);
      case 18:
        if (ctx.async) return t_.await_(operand(ctx, d));
        return in(ctx, d);
      case 19:
        // A template holds one more text piece than expressions: here "a" and "b" around a single
        // one.
        return t_.template_({"a", "b"}, {expr(ctx, d)});
      case 20:
        return t_.tagged(operand(ctx, d), {"t"});
      case 21:
        switch (c_.below(11)) {
          case 0:
            // An expression statement or arrow body can begin with one of these forms. At a
            // statement start `function`, `class` and `{` open a declaration or a block, so the
            // printer has to add parentheses there.
            return t_.fn();
          case 1:
            return t_.class_expr();
          case 2:
            return t_.object({t_.prop("k", operand(ctx, d))});
          case 3: {
            // `class extends E { [E] = E }`: all strict; the heritage and
            // the key take `yield` and `await` from around the class, the
            // initializer from neither.
            Context outer = ctx;
            outer.sloppy = false;
            Context key = outer;
            key.class_key = true;
            Context value;
            // The fresh context already has the other flags off. class_key is carried over because
            // an initializer of a class inside another class's key is still within that outer key.
            value.class_key = ctx.class_key;
            const PropertyKey k = t_.key_expr(expr(key, d));
            Expression e = t_.class_expr("", {t_.field(k, operand(value, d), /*is_static=*/false)});
            // The flag puts the key in brackets; without it an arbitrary expression would stand as
            // a plain property name. Index 0 relies on the class having been built with exactly
            // one field.
            e.as_class_expression()->body->body[0].as_property_definition()->computed = true;
            e.as_class_expression()->super_class = SuperClass{operand(outer, d), nullptr};
            return e;
          }
          case 4: {
            const PropertyKey k = t_.key_expr(expr(ctx, d));
            Expression e = t_.object({t_.prop(k, operand(ctx, d), /*computed=*/true)});
            SpreadElement spread;
            spread.argument = operand(ctx, d);
            e.as_object_expression()->properties.push(
                ObjectPropertyKind::from_spread_property(t_.node(spread)));
            return e;
          }
          case 5: {
            SpreadElement spread;
            spread.argument = operand(ctx, d);
            return t_.array({t_.element(operand(ctx, d)), t_.hole(),
                             ArrayExpressionElement::from_spread_element(t_.node(spread))});
          }
          case 6: {
            const Expression object = operand(ctx, d);
            return t_.chain(t_.index(object, expr(ctx, d), /*optional=*/true));
          }
          case 8: {
            // `import(E)`, and in a module `import.meta`.
            if (type_.is_module() && c_.one_in(2)) {
              return Expression::from_import_meta(t_.node(ImportMeta{}));
            }
            ImportExpression i;
            i.source = expr(ctx, d);
            return Expression::from_import_expression(t_.node(i));
          }
          case 9: {
            // An async or generator function expression around a statement.
            Context inner;
            inner.generator = c_.one_in(2);
            // A function that is no generator is made async without a draw, so one of the two
            // flags is always set. A generator is also async half the time.
            inner.async = !inner.generator || c_.one_in(2);
            inner.sloppy = ctx.sloppy;
            Expression f = t_.fn("", {t_.expr_stmt(expr(inner, d))});
            f.as_function_expression()->generator = inner.generator;
            f.as_function_expression()->async = inner.async;
            return f;
          }
          case 7: {
            const Expression callee = operand(ctx, d);
            return t_.chain(t_.call(callee, {operand(ctx, d)}, /*optional=*/true));
          }
          default:
            return t_.array_of({operand(ctx, d)});
        }
      default:
        return in(ctx, d);
    }
  }

  TreeBuilder& t_;
  Choices& c_;
  SourceType type_;
  bool exported_default_ = false;
};

std::string print(const Program& program, bool minify) {
  codegen::CodegenOptions options;
  options.dialect = pipeline::output_dialect(program.source_type);
  options.minify = minify;
  return codegen::Codegen::new_().with_options(std::move(options)).build(program).code;
}

// Clears what the parser records of the text rather than of the program
// (the raw text of literals, the last-quasi flag, the kind of parameter
// list) and the `pife` flag, which records parentheses that the printer adds
// by its own rules: a generated tree has none of them.
void forget_source_forms(Program& program) {
  // Only the node table is wanted: a flat list to scan by type instead of a tree walk. `built`
  // owns the table that `nodes` refers to, so it must stay alive through the loop.
  semantic::SemanticBuilderReturn built =
      semantic::SemanticBuilder::new_().with_node_tables(true).build(program);
  const semantic::AstNodes& nodes = built.semantic.nodes;
  for (uint32_t i = 0; i < nodes.len(); ++i) {
    const semantic::AstNode& node = nodes.get_node(NodeId::from_usize(i));
    if (const auto* function = node.as<Function>()) {
      // The table hands out const pointers, but they lead into the tree the caller passed as
      // mutable, so the cast writes to an object that is not const.
      const_cast<Function*>(function)->pife = false;
    } else if (const auto* arrow = node.as<ArrowFunctionExpression>()) {
      const_cast<ArrowFunctionExpression*>(arrow)->pife = false;
    } else if (const auto* number = node.as<NumericLiteral>()) {
      const_cast<NumericLiteral*>(number)->raw.reset();
      const_cast<NumericLiteral*>(number)->base = NumberBase{};
    } else if (const auto* regex = node.as<RegExpLiteral>()) {
      const_cast<RegExpLiteral*>(regex)->raw.reset();
    } else if (const auto* literal = node.as<TemplateLiteral>()) {
      for (TemplateElement& quasi : const_cast<TemplateLiteral*>(literal)->quasis) {
        quasi.tail = false;
      }
    } else if (const auto* tagged = node.as<TaggedTemplateExpression>()) {
      // A tagged template holds its template part by value, so the text pieces are reached through
      // the tagged node.
      for (TemplateElement& quasi : const_cast<TaggedTemplateExpression*>(tagged)->quasi.quasis) {
        quasi.tail = false;
      }
    } else if (const auto* params = node.as<FormalParameters>()) {
      const_cast<FormalParameters*>(params)->kind = FormalParameterKind{};
    }
  }
}

// An empty result also promises that the program pointer is not null, which check_round_trip()
// relies on when it dereferences it.
std::string first_error(const parser::ParserReturn& parsed) {
  if (!parsed.errors.empty()) return std::string(parsed.errors[0].message());
  if (parsed.program == nullptr || parsed.panicked) return "no program";
  return "";
}

}  // namespace

Program generate_program(TreeBuilder& t, Choices& choices) {
  // For byte input the first byte picks the dialect: 10 % 6 is 4, which is a.mts. Reordering the
  // table changes the dialect of existing inputs.
  const Dialect& dialect = kDialects[choices.below(std::size(kDialects))];
  SourceType type = SourceType::from_path(dialect.path).value();
  // Sets the kind explicitly instead of leaving it to the extension. It has to be final before the
  // generator is built, which reads it to choose legal forms.
  type.module_kind = dialect.script ? ModuleKind::Script : ModuleKind::Module;
  return Generator(t, choices, type).program();
}

std::string check_round_trip(const Program& program) {
  for (const bool minify : {false, true}) {
    const std::string layout = minify ? " (minified)" : "";
    const std::string printed = print(program, minify);
    // Each layout gets its own arena, shared by both parses. It is declared before their results,
    // so it is destroyed after them.
    Allocator arena;
    // Starts from the pipeline's own options, so the two parses differ in nothing but the handling
    // of parentheses.
    parser::ParseOptions bare_options = pipeline::parse_options();
    bare_options.preserve_parens = false;
    parser::ParserReturn bare =
        parser::parse_source(arena, printed, program.source_type, bare_options);
    if (std::string error = first_error(bare); !error.empty()) {
      return "printed code does not parse" + layout + ": " + error + "\n" + printed;
    }
    // Has to run before the comparison, and touches only the freshly parsed tree; the generated
    // one is left as it was.
    forget_source_forms(*bare.program);
    if (!content_eq(program.body, bare.program->body)) {
      return "reads back as another tree" + layout + "\n" + printed;
    }
    // Printed again from the tree with parenthesized nodes, nothing changes.
    const parser::ParserReturn kept =
        parser::parse_source(arena, printed, program.source_type, pipeline::parse_options());
    if (std::string error = first_error(kept); !error.empty()) {
      return "printed code does not parse with parentheses kept" + layout + ": " + error + "\n" +
             printed;
    }
    // Here the tree has explicit nodes for parentheses, so the printer must not add its own on
    // top: `(a, b)` may not grow into `((a, b))`.
    const std::string again = print(*kept.program, minify);
    if (again != printed) {
      return "printing again changes the text" + layout + "\n" + printed + "\n---\n" + again;
    }
  }
  return "";
}

}  // namespace nuv::fuzz
