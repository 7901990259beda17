// Private member uses: the printed form of each kind of use in normal and
// loose mode, kept `accessor` names, nested classes, the hook's gate, the
// fixed internal errors reached through hand-built trees, and long inputs.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/testing/lowering_walk.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using testing::lower;
using testing::TransformFixture;

// Passing `loose` as false still lowers class fields: it selects the normal mode that the
// NormalMode rows show and does not turn the transform off. `loose_null_test` is a separate
// switch, which changes how a lowered `?.` tests for null.
TransformerOptions class_options(bool loose = false, bool loose_null_test = false) {
  TransformerOptions options;
  options.env.class_properties = loose;
  options.env.class_static_block = true;
  options.assumptions.no_document_all = loose_null_test;
  return options;
}

// Turns an InternalError thrown by `run` into its message, so that a test can compare the exact
// text. A run that throws nothing gives a fixed sentence, which makes the comparison fail
// readably. Exceptions of other types are not caught here and pass on to gtest.
std::string internal_error_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const InternalError& error) {
    return std::string(error.message());
  }
  return "no internal error";
}

// One private member of each kind: field `#x`, static field `#s`, method `#m`, getter without
// setter `#g`, setter without getter `#w`. The parameters are bound names, so `obj?.#x` can repeat
// `obj`, while the unbound `g` in `g?.#x` is first stored in `_g`. The text ends inside the body
// of `t`; expect_rows adds the statement and both closing braces.
constexpr std::string_view kClassHead =
    "class A { #x = 1; static #s = 0; #m() {} get #g() { return 1; } set #w(v) {} "
    "t(obj, arr, v, a, b) { ";

// The printed statements of `t`'s body, one per line without indentation.
std::string body_of_t(const std::string& code) {
  // Must match the printer's form of the method head in kClassHead, with one tab for a class
  // member. A change to the parameter list there has to be made here too.
  const std::string head = "\tt(obj, arr, v, a, b) {\n";
  const size_t start = code.find(head);
  // The whole output goes into the returned text, so the failed comparison in expect_rows shows
  // what was printed instead.
  if (start == std::string::npos) return "no method t in:\n" + code;
  // A brace indented by exactly one tab closes `t`, since blocks inside the body close at deeper
  // indentation. `end` is the newline that ends the last statement, so that line still lies within
  // the loop's range.
  const size_t end = code.find("\n\t}\n", start);
  std::string out;
  for (size_t at = start + head.size(); at < end;) {
    size_t line_end = code.find('\n', at);
    if (line_end == std::string::npos || line_end > end) line_end = end;
    // Removes every leading tab, not just the two of the method body, so nesting depth is not
    // compared by the rows.
    const size_t first = code.find_first_not_of('\t', at);
    out.append(code, first, line_end - first);
    // The last line gets its newline too, which is why expect_rows appends one to `printed`.
    out += '\n';
    // For the last statement `line_end` equals `end`, so `at` becomes `end + 1` and the loop
    // stops.
    at = line_end + 1;
  }
  return out;
}

struct Row {
  // JavaScript source that becomes the whole body of `t`. One statement may print as several
  // lines, because the temporaries it needs are declared by a `var` line in front of it.
  const char* statement;
  const char* printed;  // the lines of `t`'s body
};

// Lowers each row as a program of its own, so generated names start afresh: `_this$x` can be
// expected in several rows without a rising number. Rows do not depend on their order.
void expect_rows(std::initializer_list<Row> rows, const TransformerOptions& options) {
  for (const Row& row : rows) {
    const std::string source = std::string(kClassHead) + row.statement + " } }";
    const testing::Lowered out = lower(source, options);
    // The source statement is added to the failure message because all rows share this one check.
    EXPECT_EQ(body_of_t(out.code), std::string(row.printed) + "\n") << row.statement;
  }
}

TEST(PrivateMemberUses, WholeProgramOfAMethodCall) {
  const testing::Lowered out =
      lower("class A { #m() { return 1; } n() { return this.#m(); } }", class_options());
  // Comparing the full text also fixes what the row tests cut away: the imports, the brand set and
  // the constructor that registers each instance in it. The method body moves out to a plain
  // function `_m`, so the call has to hand over its receiver with `.call(this)`.
  EXPECT_EQ(out.code,
            "import _classPrivateMethodInitSpec from "
            "\"@nuv-project/runtime/helpers/classPrivateMethodInitSpec\";\n"
            "import _assertClassBrand from \"@nuv-project/runtime/helpers/assertClassBrand\";\n"
            "var _A_brand = /* @__PURE__ */ new WeakSet();\n"
            "class A {\n"
            "\tconstructor() {\n"
            "\t\t_classPrivateMethodInitSpec(this, _A_brand);\n"
            "\t}\n"
            "\tn() {\n"
            "\t\treturn _assertClassBrand(_A_brand, this, _m).call(this);\n"
            "\t}\n"
            "}\n"
            "function _m() {\n"
            "\treturn 1;\n"
            "}\n");
}

// The helpers' local names drop the trailing digits of the helper's name,
// as every unique name does.
TEST(PrivateMemberUses, NormalMode) {
  // Postfix updates need two temporaries. With 5 in `#x`, `_this$x` reads 5, `_this$x2 =
  // _this$x++` keeps 5 and leaves 6 in `_this$x`, the set helper stores 6, and the sequence ends
  // in 5. Prefix updates yield the stored value and need one. An object such as `f()` is saved in
  // `_f`, so it runs once for read and write. Static fields live in `_s._`, and the brand check is
  // skipped when the object is the bare class name. The `?\?=` spelling keeps the compiler from
  // reading a trigraph, which would become `#`.
  expect_rows(
      {
          {"return this.#x;", "return _classPrivateFieldGet(_x, this);"},
          {"this.#x = v;", "_classPrivateFieldSet(_x, this, v);"},
          {"this.#x += v;",
           "_classPrivateFieldSet(_x, this, _classPrivateFieldGet(_x, this) + v);"},
          {"this.#x ?\?= v;",
           "_classPrivateFieldGet(_x, this) ?? _classPrivateFieldSet(_x, this, v);"},
          {"this.#x++;",
           "var _this$x, _this$x2;\n"
           "_classPrivateFieldSet(_x, this, (_this$x = _classPrivateFieldGet(_x, this), "
           "_this$x2 = _this$x++, _this$x)), _this$x2;"},
          {"return ++this.#x;",
           "var _this$x;\n"
           "return _classPrivateFieldSet(_x, this, (_this$x = _classPrivateFieldGet(_x, this), "
           "++_this$x));"},
          {"f().#x += 1;",
           "var _f;\n"
           "_classPrivateFieldSet(_x, _f = f(), _classPrivateFieldGet(_x, _f) + 1);"},
          {"(this).#x++;",
           "var _this$x, _this$x2;\n"
           "_classPrivateFieldSet(_x, this, (_this$x = _classPrivateFieldGet(_x, this), "
           "_this$x2 = _this$x++, _this$x)), _this$x2;"},
          {"(obj).#x = v;", "_classPrivateFieldSet(_x, obj, v);"},
          {"A.#s -= 1;", "_s._ = _s._ - 1;"},
          {"obj.#s -= 1;", "_s._ = _assertClassBrand(A, obj, _assertClassBrand(A, obj, _s)._ - 1);"},
          {"obj.#s = v;", "_s._ = _assertClassBrand(A, obj, v);"},
          {"A.#s ||= v;", "_s._ || (_s._ = v);"},
          {"obj.#s ||= v;",
           "_assertClassBrand(A, obj, _s)._ || (_s._ = _assertClassBrand(A, obj, v));"},
          {"A.#s++;",
           "var _A$s, _A$s2;\n_s._ = (_A$s = _s._, _A$s2 = _A$s++, _A$s), _A$s2;"},
          {"++obj.#s;",
           "var _obj$s;\n"
           "_s._ = _assertClassBrand(A, obj, (_obj$s = _assertClassBrand(A, obj, _s)._, ++_obj$s));"},
          {"return A.#s;", "return _s._;"},
          // Parenthesised, the class name takes no shortcut.
          {"return (A).#s;", "return _assertClassBrand(A, A, _s)._;"},
          {"[this.#x] = arr;", "[_toSetter(_classPrivateFieldSet, [_x, this])._] = arr;"},
          {"[this.#x = 2] = arr;", "[_toSetter(_classPrivateFieldSet, [_x, this])._ = 2] = arr;"},
          {"({ a: A.#s, b: this.#w } = obj);",
           "({a: _s._, b: _toSetter(_set_w.bind(_assertClassBrand(_A_brand, this)))._} = obj);"},
          {"for (this.#x of arr);", "for (_toSetter(_classPrivateFieldSet, [_x, this])._ of arr);"},
          {"this.#w = v;", "_toSetter(_set_w.bind(_assertClassBrand(_A_brand, this)))._ = v;"},
          {"return this.#w += 1;",
           "return _toSetter(_set_w.bind(_assertClassBrand(_A_brand, this)))._ = (this, "
           "_writeOnlyError(\"#w\")) + 1;"},
          {"this.#m(a, b);", "_assertClassBrand(_A_brand, this, _m).call(this, a, b);"},
          {"(this.#m)();", "_assertClassBrand(_A_brand, this, _m).call(this);"},
          {"obj.#m?.(a);", "_assertClassBrand(_A_brand, obj, _m)?.call(obj, a);"},
          {"this.#x(1);", "_classPrivateFieldGet(_x, this).call(this, 1);"},
          {"make().#m();",
           "var _make;\n_assertClassBrand(_A_brand, _make = make(), _m).call(_make);"},
          {"this.#g``;", "_get_g.call(_assertClassBrand(_A_brand, this)).bind(this)``;"},
          {"this.#w();", "(this, _writeOnlyError(\"#w\")).call(this);"},
          {"this.#m = v;", "this, v, _readOnlyError(\"#m\");"},
          {"this.#m += 1;", "this, _assertClassBrand(_A_brand, this, _m) + 1, _readOnlyError(\"#m\");"},
          {"this.#g = v;", "this, v, _readOnlyError(\"#g\");"},
          {"[this.#g] = arr;", "[(this, _readOnlyError(\"#g\"))._] = arr;"},
          {"return this.#g;", "return _get_g.call(_assertClassBrand(_A_brand, this));"},
          {"return this.#m;", "return _assertClassBrand(_A_brand, this, _m);"},
          {"return obj.#w;", "return obj, _writeOnlyError(\"#w\");"},
          {"return obj?.#x;",
           "return obj === null || obj === void 0 ? void 0 : _classPrivateFieldGet(_x, obj);"},
          {"return this?.#x;",
           "return this === null || this === void 0 ? void 0 : _classPrivateFieldGet(_x, this);"},
          {"return a?.b.#x;",
           "return a === null || a === void 0 ? void 0 : _classPrivateFieldGet(_x, a.b);"},
          {"return a?.#x.y;",
           "return a === null || a === void 0 ? void 0 : _classPrivateFieldGet(_x, a).y;"},
          {"return f()?.#x;",
           "var _f;\n"
           "return (_f = f()) === null || _f === void 0 ? void 0 : _classPrivateFieldGet(_x, _f);"},
          {"return g?.#x;",
           "var _g;\n"
           "return (_g = g) === null || _g === void 0 ? void 0 : _classPrivateFieldGet(_x, _g);"},
          {"return a?.b?.#x;",
           "var _a$b;\n"
           "return (_a$b = a?.b) === null || _a$b === void 0 ? void 0 : "
           "_classPrivateFieldGet(_x, _a$b);"},
          {"return this.#x?.y;", "return _classPrivateFieldGet(_x, this)?.y;"},
          {"return obj?.#m();",
           "return obj === null || obj === void 0 ? void 0 : "
           "_assertClassBrand(_A_brand, obj, _m).call(obj);"},
          {"return obj?.#m?.();",
           "return obj === null || obj === void 0 ? void 0 : "
           "_assertClassBrand(_A_brand, obj, _m)?.call(obj);"},
          {"return (obj?.#m)();",
           "return (obj === null || obj === void 0 ? void 0 : "
           "_assertClassBrand(_A_brand, obj, _m).bind(obj))();"},
          {"return delete a?.#x.y;",
           "return a === null || a === void 0 ? true : delete _classPrivateFieldGet(_x, a).y;"},
          {"return a?.b.c;", "return a?.b.c;"},
          {"return #x in obj;", "return _x.has(_checkInRHS(obj));"},
          {"return #m in obj;", "return _A_brand.has(_checkInRHS(obj));"},
          {"return #s in obj;", "return _checkInRHS(obj) === A && _s !== void 0;"},
      },
      class_options());
}

// `obj == null` is true for null and undefined, but also for `document.all`, so the shorter test
// is valid under the `no_document_all` assumption. The same source in NormalMode compares with
// `=== null` and `=== void 0` separately.
TEST(PrivateMemberUses, LooseNullTest) {
  expect_rows({{"return obj?.#x;", "return obj == null ? void 0 : _classPrivateFieldGet(_x, obj);"}},
              class_options(false, true));
}

TEST(PrivateMemberUses, LooseMode) {
  // The loose form is an ordinary property reference, so assignments, updates, destructuring
  // targets and tagged templates keep their operators and need no temporaries. In `(obj?.#x)()`
  // the parentheses end the chain and the conditional yields a bare function value, so
  // `.bind(obj)` is needed to keep the receiver. Without parentheses the call moves inside the
  // conditional and the property reference supplies it.
  expect_rows(
      {
          {"return this.#x;", "return _classPrivateFieldLooseBase(this, _x)[_x];"},
          {"this.#x ||= v;", "_classPrivateFieldLooseBase(this, _x)[_x] ||= v;"},
          {"--this.#x;", "--_classPrivateFieldLooseBase(this, _x)[_x];"},
          {"A.#s++;", "_classPrivateFieldLooseBase(A, _s)[_s]++;"},
          {"[this.#x] = arr;", "[_classPrivateFieldLooseBase(this, _x)[_x]] = arr;"},
          {"this.#x(a);", "_classPrivateFieldLooseBase(this, _x)[_x](a);"},
          {"this.#x``;", "_classPrivateFieldLooseBase(this, _x)[_x]``;"},
          {"return #x in obj;",
           "return Object.prototype.hasOwnProperty.call(_checkInRHS(obj), _x);"},
          {"return (obj?.#x)();",
           "return (obj === null || obj === void 0 ? void 0 : "
           "_classPrivateFieldLooseBase(obj, _x)[_x].bind(obj))();"},
          {"return obj?.#x();",
           "return obj === null || obj === void 0 ? void 0 : "
           "_classPrivateFieldLooseBase(obj, _x)[_x]();"},
          // Methods keep their brand, which loose mode declares as well.
          {"this.#m();", "_assertClassBrand(_A_brand, this, _m).call(this);"},
          {"return #m in obj;", "return _A_brand.has(_checkInRHS(obj));"},
          {"return obj.#w;", "return obj, _writeOnlyError(\"#w\");"},
      },
      class_options(true));
}

TEST(PrivateMemberUses, LooseInTestResolvesObjectThroughScope) {
  // The local `var Object` shadows the global at the place where the lowered test inserts the name
  // `Object`. The printed text would look the same either way, so the binding is checked through
  // the scoping data below.
  const testing::Lowered out =
      lower("class A { #x; t(o) { var Object = 1; return #x in o; } }", class_options(true));
  EXPECT_NE(out.code.find("Object.prototype.hasOwnProperty.call(_checkInRHS(o), _x)"),
            std::string::npos)
      << out.code;
  // The test reads the local `Object`, the only reference to it.
  const semantic::Scoping& scoping = out.scoping;
  size_t locals = 0;
  for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
    const SymbolId symbol = SymbolId::from_usize(i);
    if (scoping.symbol_name(symbol).as_str() != "Object") continue;
    ++locals;
    // The source itself never reads `Object`, so this one reference must be the one the transform
    // created.
    EXPECT_EQ(scoping.get_resolved_reference_ids(symbol).size(), 1u);
  }
  // Without this count the test would pass even if no symbol named `Object` were found, since the
  // check inside the loop would then not run.
  EXPECT_EQ(locals, 1u);
}

// A private `accessor` becomes storage with a getter and a setter, so that
// no use of its name is left in code that moves out of the class.
TEST(PrivateMemberUses, PrivateAccessorsAreLoweredAsStorageWithGetterAndSetter) {
  // The constructor adds the brand before it sets the storage and the public field, matching the
  // language's order, in which private methods and accessors exist before field initializers run.
  // The read goes through `_get_p`, called on the branded instance, and `_get_p` then reads the
  // WeakMap with its own `this`. The setter is printed although this source never writes `#p`.
  const testing::Lowered out =
      lower("class A { accessor #p = 1; x = 1; m() { return this.#p; } }", class_options());
  EXPECT_EQ(out.code,
            "import _classPrivateMethodInitSpec from "
            "\"@nuv-project/runtime/helpers/classPrivateMethodInitSpec\";\n"
            "import _classPrivateFieldInitSpec from "
            "\"@nuv-project/runtime/helpers/classPrivateFieldInitSpec\";\n"
            "import _defineProperty from \"@nuv-project/runtime/helpers/defineProperty\";\n"
            "import _classPrivateFieldGet from "
            "\"@nuv-project/runtime/helpers/classPrivateFieldGet2\";\n"
            "import _classPrivateFieldSet from "
            "\"@nuv-project/runtime/helpers/classPrivateFieldSet2\";\n"
            "import _assertClassBrand from \"@nuv-project/runtime/helpers/assertClassBrand\";\n"
            "var _p_accessor_storage = /* @__PURE__ */ new WeakMap();\n"
            "var _A_brand = /* @__PURE__ */ new WeakSet();\n"
            "class A {\n"
            "\tconstructor() {\n"
            "\t\t_classPrivateMethodInitSpec(this, _A_brand);\n"
            "\t\t_classPrivateFieldInitSpec(this, _p_accessor_storage, 1);\n"
            "\t\t_defineProperty(this, \"x\", 1);\n"
            "\t}\n"
            "\tm() {\n"
            "\t\treturn _get_p.call(_assertClassBrand(_A_brand, this));\n"
            "\t}\n"
            "}\n"
            "function _get_p() {\n"
            "\treturn _classPrivateFieldGet(_p_accessor_storage, this);\n"
            "}\n"
            "function _set_p(value) {\n"
            "\t_classPrivateFieldSet(_p_accessor_storage, this, value);\n"
            "}\n");
  // Puts the accessor name through the remaining kinds of use: assignment, update, destructuring
  // target, `in` test, optional read and call, plus a static accessor.
  const testing::Lowered uses = lower(
      "class A { accessor #p = 1; static accessor #s; x = 1; m(o) { this.#p = 2; this.#p++; "
      "[this.#p] = o; return #p in o ? o?.#p : this.#p(); } static n(o) { return #s in o; } }",
      class_options());
  // Private names are the sole source of `#` in this input, so one search shows that none
  // survived, whatever the form of use.
  EXPECT_EQ(uses.code.find('#'), std::string::npos) << uses.code;
  EXPECT_NE(uses.code.find("_toSetter(_set_p.bind(_assertClassBrand(_A_brand, this)))._ = 2;"),
            std::string::npos)
      << uses.code;
  // For the static accessor the `in` test comes down to comparing with the class. The static field
  // `#s` in NormalMode also gets `_s !== void 0`.
  EXPECT_NE(uses.code.find("return _checkInRHS(o) === A;"), std::string::npos) << uses.code;
  // The static getter's storage is an object holding the value in `_`, like a static field, and
  // not a WeakMap. The brand check on `this` comes before the read.
  EXPECT_NE(uses.code.find("return _assertClassBrand(_A, this, _s_accessor_storage)._;"),
            std::string::npos)
      << uses.code;
  // The placeholder binding of the name gets no reference.
  for (const testing::Lowered* lowered : {&out, &uses}) {
    for (uint32_t i = 0; i < lowered->scoping.symbols_len(); ++i) {
      const SymbolId symbol = SymbolId::from_usize(i);
      if (!lowered->scoping.symbol_name(symbol).as_str().empty()) continue;
      EXPECT_TRUE(lowered->scoping.get_resolved_reference_ids(symbol).empty());
    }
  }
}

TEST(PrivateMemberUses, NestedClassesResolveInnermostFirst) {
  // The inner class has a public field but declares no `#x`, so the lookup has to pass over it and
  // end at A's `_x`.
  const testing::Lowered outer = lower(
      "class A { #x = 1; m() { return class { y = 1; n(o) { return o.#x; } }; } }", class_options());
  EXPECT_NE(outer.code.find("return _classPrivateFieldGet(_x, o);"), std::string::npos)
      << outer.code;
  // Both classes declare `#x`. A's map takes the name `_x`, so the inner one becomes `_x2`, and
  // `o.#x` in the inner class must use the nearer declaration.
  const testing::Lowered inner = lower(
      "class A { #x = 1; m() { return class { #x = 2; n(o) { return o.#x; } }; } k(o) { return "
      "o.#x; } }",
      class_options());
  EXPECT_NE(inner.code.find("return _classPrivateFieldGet(_x2, o);"), std::string::npos)
      << inner.code;
  // `k` comes after the inner class in A's body, so this shows that A's own names apply again once
  // the inner class has been left.
  EXPECT_NE(inner.code.find("k(o) {\n\t\treturn _classPrivateFieldGet(_x, o);"), std::string::npos)
      << inner.code;
}

// Outside every class with private names the hook is not run: a private
// member placed there by hand is left as it is, where the hook would have
// found no class declaring it.
TEST(PrivateMemberUses, HookIsOffOutsideClassesWithPrivateNames) {
  // B has a public field but no private name, and A is already closed when B is reached. The
  // parser rejects an undeclared `#x`, so the source holds `o.z`, which is replaced in the tree
  // below.
  auto parsed = semantic::testing::build_source("class A { #x; } class B { y = 1; m() { o.z; } }",
                                                testing::kModule);
  ast::Program& program = *parsed->parsed.program;
  ast::Class* b = program.body[1].as_class_declaration();
  // Index 1 is the method `m`, since the field `y` is element 0 of the class body.
  ast::Statement in_b = b->body->body[1]
                            .as_method_definition()
                            ->value->body->statements[0];
  ast::Expression& member = in_b.as_expression_statement()->expression;
  ast::StaticMemberExpression* read = member.as_static_member_expression();
  ast::PrivateFieldExpression field;
  // The object `o` is taken from the old node before `member` is overwritten. As `member` refers
  // to the statement's own expression, the assignment below changes the program itself.
  field.object = read->object;
  field.field.name = Ident("x");
  member = ast::Expression::from_private_field_expression(ast::alloc_node(*parsed->arena, field));
  // The scoping is moved out of the parsed semantic data here, so that data must not be used
  // afterwards.
  TransformerReturn transformed =
      Transformer::new_(*parsed->arena, "a.mjs", class_options())
          .build_with_scoping(std::move(parsed->built.semantic).into_scoping(), program);
  EXPECT_TRUE(transformed.errors.empty());
  // Had the hook run, the lookup would have ended in the internal error that NameNoClassDeclares
  // expects.
  EXPECT_NE(testing::print(program).find("o.#x;"), std::string::npos) << testing::print(program);
}

// --- Internal errors, through hand-built state.

void enter(ClassProperties& transform, ast::Class& klass, TransformFixture& f) {
  // Gives the hook the context a tree walk would have set up: the class body as innermost ancestor
  // and the class scope as current. The ancestor is popped again, but the scope stays set and the
  // class is not exited, so later direct calls still find it through `transform`. Calls to this
  // helper stand outside internal_error_of, so an error in here fails the test instead of passing
  // for the expected one.
  f.ctx.ancestry.push_stack(traverse::AncestorType::ClassBody, &klass);
  f.ctx.scoping.set_current_scope_id(klass.scope_id);
  transform.enter_class_body(klass, f.ctx);
  f.ctx.ancestry.pop_stack();
}

// Builds `this.#name` without the parser, which allows names that no class declares. Each call
// allocates a new node, so a use that was already lowered is not handed in twice.
ast::PrivateFieldExpression* this_field(TransformFixture& f, const char* name,
                                        bool optional = false) {
  ast::PrivateFieldExpression field;
  field.object = ast::Expression::from_this_expression(
      ast::alloc_node(f.arena(), ast::ThisExpression{}));
  field.field.name = Ident(name);
  field.optional = optional;
  return ast::alloc_node(f.arena(), field);
}

TEST(PrivateMemberErrors, NameNoClassDeclares) {
  TransformFixture f("class A { #x = 1; }");
  ClassProperties transform(false, true, false);
  // A real class with a private name is entered first, so the lookup has a class to search and
  // fails on the name alone.
  enter(transform, *f.program().body[0].as_class_declaration(), f);
  // The read with `for_write` set must stop at an undeclared name just as the plain read does.
  for (const bool for_write : {false, true}) {
    EXPECT_EQ(internal_error_of([&] {
                transform.transform_private_field_read(*this_field(f, "nope"), for_write, f.ctx);
              }),
              "internal error: entered unreachable code");
  }
  // The `in` test, here `#nope in this`, has its own entry point and so needs its own check.
  ast::PrivateInExpression test;
  test.left.name = Ident("nope");
  test.right = ast::Expression::from_this_expression(
      ast::alloc_node(f.arena(), ast::ThisExpression{}));
  ast::Expression in_test =
      ast::Expression::from_private_in_expression(ast::alloc_node(f.arena(), test));
  EXPECT_EQ(internal_error_of([&] { transform.transform_private_in(in_test, f.ctx); }),
            "internal error: entered unreachable code");
}

TEST(PrivateMemberErrors, MissingBrand) {
  TransformFixture f("class A { #m() {} get #g() { return 1; } }");
  ClassProperties transform(false, true, false);
  enter(transform, *f.program().body[0].as_class_declaration(), f);
  // The brand is removed after entering the class, because `#m` and `#g` make the class need one.
  // Only then do the names resolve while the brand is absent.
  transform.current_class().bindings.brand.reset();
  // A method and a getter print differently, but both need the brand check, so each must stop
  // without it.
  for (const char* name : {"m", "g"}) {
    EXPECT_EQ(internal_error_of([&] {
                transform.transform_private_field_read(*this_field(f, name), false, f.ctx);
              }),
              "internal error: entered unreachable code")
        << name;
  }
  // `this.#m()` is lowered by lower_private_call and not by the plain read above, so the missing
  // brand is checked on that path as well.
  ast::CallExpression call;
  call.callee = ast::Expression::from_private_field_expression(this_field(f, "m"));
  call.arguments = ArenaVec<ast::Argument>(f.arena());
  EXPECT_EQ(internal_error_of([&] { transform.lower_private_call(call, f.ctx); }),
            "internal error: entered unreachable code");
}

TEST(PrivateMemberErrors, CallWithoutPrivateCallee) {
  TransformFixture f("class A { #m() {} }");
  ClassProperties transform(false, true, false);
  enter(transform, *f.program().body[0].as_class_declaration(), f);
  // The callee is plain `this`. The class and its `#m` are in place, so the kind of callee is what
  // triggers the error.
  ast::CallExpression call;
  call.callee = ast::Expression::from_this_expression(
      ast::alloc_node(f.arena(), ast::ThisExpression{}));
  call.arguments = ArenaVec<ast::Argument>(f.arena());
  EXPECT_EQ(internal_error_of([&] { transform.lower_private_call(call, f.ctx); }),
            "internal error: entered unreachable code");
}

TEST(PrivateMemberErrors, ChainWithoutOptionalLink) {
  TransformFixture f("class A { #x = 1; }");
  ClassProperties transform(false, true, false);
  enter(transform, *f.program().body[0].as_class_declaration(), f);
  // Wraps `this.#x` in a chain although this_field leaves `optional` false. Parsed source has a
  // chain node just where a `?.` occurs, so this state has to be built by hand.
  ast::ChainExpression chain;
  chain.expression = ast::ChainElement::from_private_field_expression(this_field(f, "x"));
  ast::Expression slot =
      ast::Expression::from_chain_expression(ast::alloc_node(f.arena(), chain));
  // This case has a message of its own, unlike the shared unreachable-code text in the other error
  // tests.
  EXPECT_EQ(internal_error_of([&] { transform.lower_private_chain(slot, f.ctx); }),
            "The ChainExpression must contain at least one optional expression, so it can never "
            "be `None` here.");
}

// --- Long inputs

TEST(PrivateMemberUses, HundredThousandUpdatesInLinearTime) {
  std::string source = "class A { #x = 0; m() { ";
  // Each update takes two temporaries with the same base name, so the run asks for 200000 unique
  // names. Trying suffixes from the start for each one would cost about 20 thousand million
  // probes.
  for (int i = 0; i < 100000; ++i) source += "this.#x++; ";
  source += "} }";
  // Started after the source string is built, so the time covers the call to `lower` alone.
  const auto started = std::chrono::steady_clock::now();
  const testing::Lowered out = lower(source, class_options());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // The first update uses `_this$x` and `_this$x2`, and update n uses numbers 2n - 1 and 2n.
  // Update 100000 therefore uses 199999 and 200000, and the next check shows that no further name
  // was taken.
  EXPECT_NE(out.code.find("_this$x200000 = _this$x199999++"), std::string::npos);
  EXPECT_EQ(out.code.find("_this$x200001"), std::string::npos);
  // The cast drops fractions: 9.9 seconds counts as 9 and passes, 10.0 counts as 10 and fails.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 10);
}

}  // namespace
}  // namespace nuv::transformer
