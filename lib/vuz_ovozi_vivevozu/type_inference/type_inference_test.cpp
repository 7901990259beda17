#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/generated/plain_enums.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/type_inference/infer_types.h"
#include "vuz_ovozi_vivevozu/type_inference/type_unifier.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;

struct Unifier {
  Environment env = Environment::new_(nullptr, {});
  Type var() {
    const TypeId id = env.tables.types.next_id();
    env.tables.types.push(Type::type_var(id));
    return Type::type_var(id);
  }
};

std::string shown(const Type& type) { return type_display(type); }

TEST(TypeUnifierTest, BindingsAndPhiCandidates) {
  Unifier u;
  TypeUnifier unifier(u.env);
  const Type array = Type::object("BuiltInArray");
  const Type mixed = Type::object("BuiltInMixedReadonly");
  struct Case {
    const char* name;
    std::vector<Type> phi;  // t is added as operand where `with_self`
    bool with_self;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"loop phi drops the variable", {Type::primitive()}, true, "phi(1)"},
      {"primitive and read-only", {Type::primitive(), mixed}, false,
       ":TObject<BuiltInMixedReadonly>"},
      {"array and read-only", {array, mixed}, false, ":TObject<BuiltInArray>"},
      {"two unrelated objects", {Type::object("A"), Type::object("B")}, false, "phi(2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Type t = u.var();
    std::vector<Type> operands;
    if (c.with_self) operands.push_back(t);
    for (const Type& o : c.phi) operands.push_back(o);
    ASSERT_FALSE(unifier.unify(t, Type::phi(operands)).has_value());
    const Type r = unifier.resolve(t);
    if (r.form == TypeForm::Phi) {
      EXPECT_EQ("phi(" + std::to_string(r.operands().size()) + ")", c.expected);
      for (const Type& o : r.operands()) EXPECT_NE(o.form, TypeForm::TypeVar);
    } else {
      EXPECT_EQ(shown(r), c.expected);
    }
  }
  // A plain binding, and Poly binds nothing.
  const Type t = u.var(), p = u.var();
  ASSERT_FALSE(unifier.unify(t, array).has_value());
  EXPECT_EQ(shown(unifier.resolve(t)), ":TObject<BuiltInArray>");
  ASSERT_FALSE(unifier.unify(p, Type::poly()).has_value());
  EXPECT_EQ(unifier.resolve(p).form, TypeForm::TypeVar);
  // Functions of different construction unify nothing, equal ones their returns.
  const Type r1 = u.var(), r2 = u.var();
  ASSERT_FALSE(unifier.unify(Type::function(r1, std::nullopt, true),
                             Type::function(Type::primitive(), std::nullopt, false))
                   .has_value());
  EXPECT_EQ(unifier.resolve(r1).form, TypeForm::TypeVar);
  ASSERT_FALSE(unifier.unify(Type::function(r2, std::nullopt, false),
                             Type::function(Type::primitive(), "X", false))
                   .has_value());
  EXPECT_EQ(unifier.resolve(r2).form, TypeForm::Primitive);
  // A phi without operands is an Invariant.
  const auto error = unifier.unify(u.var(), Type::phi({}));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "there should be at least one operand");
}

// Equations between variables and leaf types, following chains of bound
// variables on both sides, including a chain that ends in a function.
TEST(TypeUnifierTest, VariableChainsMeetLeafTypesAndFunctions) {
  struct Equation {
    int left;  // a variable's number, or -1 for `leaf`
    int right;
    Type leaf = Type::primitive();
  };
  struct Case {
    const char* name;
    std::vector<Equation> equations;
    // Per variable 0..4: the Display form of its resolution, "var" for a
    // variable, "var N" for variable N.
    std::vector<std::string> expected;
  };
  const Type a = Type::object("A");
  const Type b = Type::object("B");
  const std::vector<Case> cases = {
      {"a chain takes the leaf at its end",
       {{0, 1}, {1, 2}, {0, -1, a}},
       {":TObject<A>", ":TObject<A>", ":TObject<A>", "var", "var"}},
      {"leaf on the left",
       {{-1, 3, a}, {3, 4}},
       {"var", "var", "var", ":TObject<A>", ":TObject<A>"}},
      {"a bound leaf keeps its type against another",
       {{0, -1, a}, {1, 0}, {1, -1, b}, {2, 1}},
       {":TObject<A>", ":TObject<A>", ":TObject<A>", "var", "var"}},
      {"two chains join at their ends",
       {{0, 1}, {2, 3}, {1, 3}, {2, -1, b}},
       {":TObject<B>", ":TObject<B>", ":TObject<B>", ":TObject<B>", "var"}},
      {"poly binds nothing through a chain",
       {{0, 1}, {0, -1, Type::poly()}, {4, 0}},
       {"var 1", "var", "var", "var", "var 1"}},
      {"a variable against itself through a chain",
       {{0, 1}, {1, 0}, {0, 1}, {1, -1, a}},
       {":TObject<A>", ":TObject<A>", "var", "var", "var"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unifier u;
    TypeUnifier unifier(u.env);
    std::vector<Type> vars;
    for (int i = 0; i < 5; ++i) vars.push_back(u.var());
    for (const Equation& e : c.equations) {
      const Type left = e.left < 0 ? e.leaf : vars[size_t(e.left)];
      const Type right = e.right < 0 ? e.leaf : vars[size_t(e.right)];
      ASSERT_FALSE(unifier.unify(left, right).has_value());
    }
    for (size_t i = 0; i < vars.size(); ++i) {
      SCOPED_TRACE(i);
      const Type r = unifier.resolve(vars[i]);
      std::string got = shown(r);
      if (r.form == TypeForm::TypeVar) {
        got = "var";
        for (size_t j = 0; j < vars.size(); ++j) {
          if (j != i && vars[j] == r) got = "var " + std::to_string(j);
        }
      }
      EXPECT_EQ(got, c.expected[i]);
    }
  }
  // A chain ending in a function meets one ending in another: the returns
  // unify.
  Unifier u;
  TypeUnifier unifier(u.env);
  const Type v = u.var(), w = u.var(), x = u.var(), r = u.var();
  ASSERT_FALSE(unifier.unify(v, Type::function(r, std::nullopt, false)).has_value());
  ASSERT_FALSE(unifier.unify(w, Type::function(Type::primitive(), std::nullopt, false)).has_value());
  ASSERT_FALSE(unifier.unify(x, v).has_value());
  ASSERT_FALSE(unifier.unify(x, w).has_value());
  EXPECT_EQ(unifier.resolve(r).form, TypeForm::Primitive);
}

TEST(TypeUnifierTest, PropertiesThroughShapesRefsAndHookNames) {
  struct Case {
    const char* name;
    std::string object_name;
    std::string property;
    std::optional<Type> object;  // bound first; none leaves a variable
    std::string expected_value;  // display of the read value, "var" when unbound
    std::string expected_object;
  };
  const std::vector<Case> cases = {
      {"current of myRef", "myRef", "current", std::nullopt, ":TObject<BuiltInRefValue>",
       ":TObject<BuiltInUseRefId>"},
      {"current of Ref is ordinary", "Ref", "current", std::nullopt, "var", "var"},
      {"current of ref1 is ordinary", "ref1", "current", std::nullopt, "var", "var"},
      {"wildcard property", "", "anything", Type::object("BuiltInRefValue"),
       ":TObject<BuiltInRefValue>", ":TObject<BuiltInRefValue>"},
      {"listed property", "", "current", Type::object("BuiltInUseRefId"),
       ":TObject<BuiltInRefValue>", ":TObject<BuiltInUseRefId>"},
      {"listed property of a shaped function", "", "current",
       Type::function(Type::primitive(), "BuiltInUseRefId", false), ":TObject<BuiltInRefValue>",
       ":TFunction<BuiltInUseRefId>()"},
      {"a phi lists no property", "", "current",
       Type::phi({Type::object("BuiltInUseRefId"), Type::primitive()}), "var", ":TPhi"},
      {"hook name on a phi", "", "useFoo",
       Type::phi({Type::object("BuiltInUseRefId"), Type::primitive()}), "hook", ":TPhi"},
      {"hook name on a variable", "", "useFoo", std::nullopt, "hook", "var"},
      {"not a hook name", "", "usefoo", std::nullopt, "var", "var"},
      {"too short for a hook", "", "use", std::nullopt, "var", "var"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unifier u;
    TypeUnifier unifier(u.env);
    const Type hook = u.env.custom_hook_type();
    const Type value = u.var(), object = u.var();
    if (c.object) {
      ASSERT_FALSE(unifier.unify(object, *c.object).has_value());
    }
    ASSERT_FALSE(unifier
                     .unify(value, Type::property(std::string_view(c.property), object,
                                                  std::string_view(c.object_name)))
                     .has_value());
    auto show = [&](const Type& t) {
      const Type r = unifier.resolve(t);
      if (r.form == TypeForm::TypeVar) return std::string("var");
      if (r.form == TypeForm::Function && r.shape_id == hook.shape_id) return std::string("hook");
      return shown(r);
    };
    EXPECT_EQ(show(value), c.expected_value);
    EXPECT_EQ(show(object), c.expected_object);
  }
}

TEST(TypeUnifierTest, DeepTypesResolveWithoutRecursion) {
  Unifier u;
  TypeUnifier unifier(u.env);
  // t0 := Object, t(i+1) := Phi(t(i), Object of another shape): a nest of
  // phis as deep as the chain.
  Type previous = u.var();
  ASSERT_FALSE(unifier.unify(previous, Type::object("A")).has_value());
  for (int i = 0; i < 2000; ++i) {
    const Type next = u.var();
    ASSERT_FALSE(unifier.unify(next, Type::phi({previous, Type::object("B")})).has_value());
    previous = next;
  }
  const Type r = unifier.resolve(previous);
  EXPECT_EQ(r.form, TypeForm::Phi);
}

// Resolutions are kept between equations: binding a variable that a kept
// resolution reaches, directly or through other kept ones, or repairing a
// cycle that rewrites an inner substitution, must show in the next
// resolution.
TEST(TypeUnifierTest, KeptResolutionsFollowLaterBindingsAndRepairs) {
  Unifier u;
  TypeUnifier unifier(u.env);
  const Type t = u.var(), f = u.var(), y = u.var(), z = u.var();
  ASSERT_FALSE(unifier.unify(f, Type::function(t, std::nullopt, false)).has_value());
  ASSERT_FALSE(unifier.unify(y, Type::phi({t, Type::object("A")})).has_value());
  ASSERT_FALSE(unifier.unify(z, y).has_value());
  EXPECT_EQ(unifier.resolve(f).return_type().form, TypeForm::TypeVar);
  ASSERT_EQ(unifier.resolve(z).form, TypeForm::Phi);
  EXPECT_EQ(unifier.resolve(z).operands()[0].form, TypeForm::TypeVar);
  // t reaches itself through y: the repair drops t from y's phi, rebinds
  // y to that phi and binds t to the phi rebuilt without it.
  ASSERT_FALSE(unifier.unify(t, Type::phi({y, Type::primitive()})).has_value());
  const Type ry = unifier.resolve(y);
  ASSERT_EQ(ry.form, TypeForm::Phi);
  ASSERT_EQ(ry.operands().size(), 1u);
  EXPECT_EQ(shown(ry.operands()[0]), ":TObject<A>");
  const Type rz = unifier.resolve(z);
  ASSERT_EQ(rz.form, TypeForm::Phi);
  ASSERT_EQ(rz.operands().size(), 2u);  // z still holds y's first phi, now resolved through t
  const Type& through_t = rz.operands()[0];
  ASSERT_EQ(through_t.form, TypeForm::Phi);
  ASSERT_EQ(through_t.operands().size(), 2u);
  EXPECT_EQ(through_t.operands()[1].form, TypeForm::Primitive);
  const Type rf = unifier.resolve(f);
  ASSERT_EQ(rf.return_type().form, TypeForm::Phi);
  EXPECT_EQ(rf.return_type().operands().size(), 2u);
}

// A variable that would hold itself: dropped from a phi, however it is
// reached; returned by a function, a cycle that is reported (binding it
// would make every later resolution endless).
TEST(TypeUnifierTest, SelfReferencesAreDroppedFromPhisAndReportedInFunctions) {
  {
    Unifier u;
    TypeUnifier unifier(u.env);
    const Type c = u.var();
    EXPECT_TRUE(unifier.unify(c, Type::function(c, std::nullopt, false)).has_value());
    EXPECT_EQ(unifier.resolve(c).form, TypeForm::TypeVar);
  }
  {
    Unifier u;
    TypeUnifier unifier(u.env);
    const Type c = u.var(), r = u.var();
    ASSERT_FALSE(unifier.unify(c, Type::function(r, std::nullopt, false)).has_value());
    EXPECT_TRUE(unifier.unify(r, Type::phi({c, Type::primitive()})).has_value());
    const Type rc = unifier.resolve(c);
    ASSERT_EQ(rc.form, TypeForm::Function);
    EXPECT_EQ(rc.return_type().form, TypeForm::TypeVar);
  }
  {
    Unifier u;
    TypeUnifier unifier(u.env);
    const Type v = u.var(), w = u.var();
    ASSERT_FALSE(unifier.unify(w, v).has_value());
    ASSERT_FALSE(unifier.unify(v, Type::phi({w, Type::primitive()})).has_value());
    const Type rv = unifier.resolve(v);
    ASSERT_EQ(rv.form, TypeForm::Phi);
    ASSERT_EQ(rv.operands().size(), 1u);
    EXPECT_EQ(rv.operands()[0].form, TypeForm::Primitive);
  }
}

// The occurs check sees a variable through any number of substitutions,
// whichever of its two searches ends first: a cycle through a long chain
// is repaired, and binding into a chain that does not reach the variable
// records the chain as it is.
// Every form, parts included, with variables by id: two resolutions that
// describe alike are the same type.
std::string described(const Type& type) {
  std::string out;
  out += std::to_string(int(type.form));
  out += type_display(type);
  if (type.form == TypeForm::TypeVar) {
    out += '#';
    out += std::to_string(type.id.index());
  }
  if (type.form == TypeForm::Function) {
    out += '(';
    out += described(type.return_type());
    out += ')';
  }
  if (type.form == TypeForm::Phi) {
    out += '[';
    for (const Type& operand : type.operands()) {
      out += described(operand);
      out += ',';
    }
    out += ']';
  }
  return out;
}

// The call, phi and property equations skip making the type they stand
// for; each must leave exactly what the plain unification with that type
// leaves, whatever the variables were bound to before.
TEST(TypeUnifierTest, CallPhiAndPropertyEquationsMatchThePlainUnification) {
  enum class Kind { Call, Constructor, Phi, Property, VarWithNest, VarWithVar };
  struct Case {
    const char* name;
    Kind kind;
    // Binds the first variables before the equation, given v0..v4.
    std::function<void(TypeUnifier&, const std::vector<Type>&)> before;
  };
  const Type fn_primitive = Type::function(Type::primitive(), std::nullopt, false);
  const std::vector<Case> cases = {
      {"call of an unbound callee", Kind::Call, nullptr},
      {"call of a function", Kind::Call,
       [&](TypeUnifier& u, const std::vector<Type>& v) { (void)u.unify(v[0], fn_primitive); }},
      {"construction of a plain function", Kind::Constructor,
       [&](TypeUnifier& u, const std::vector<Type>& v) { (void)u.unify(v[0], fn_primitive); }},
      {"call through a chain to a function", Kind::Call,
       [&](TypeUnifier& u, const std::vector<Type>& v) {
         (void)u.unify(v[0], v[2]);
         (void)u.unify(v[2], Type::function(v[3], "BuiltInSetState", false));
       }},
      {"call through a chain to an unbound variable", Kind::Call,
       [&](TypeUnifier& u, const std::vector<Type>& v) { (void)u.unify(v[0], v[2]); }},
      {"call of an object", Kind::Call,
       [&](TypeUnifier& u, const std::vector<Type>& v) {
         (void)u.unify(v[0], Type::object("BuiltInArray"));
       }},
      {"phi of agreeing operands", Kind::Phi,
       [&](TypeUnifier& u, const std::vector<Type>& v) {
         (void)u.unify(v[1], Type::object("BuiltInArray"));
         (void)u.unify(v[2], Type::object("BuiltInMixedReadonly"));
       }},
      {"phi of unrelated operands", Kind::Phi,
       [&](TypeUnifier& u, const std::vector<Type>& v) {
         (void)u.unify(v[1], Type::object("A"));
         (void)u.unify(v[2], Type::primitive());
       }},
      {"phi of operands bound to one another", Kind::Phi,
       [&](TypeUnifier& u, const std::vector<Type>& v) { (void)u.unify(v[2], v[1]); }},
      {"phi of unbound operands", Kind::Phi, nullptr},
      {"phi of a bound variable", Kind::Phi,
       [&](TypeUnifier& u, const std::vector<Type>& v) {
         (void)u.unify(v[0], Type::phi({v[3], Type::object("B")}));
       }},
      {"property of a shaped object", Kind::Property,
       [&](TypeUnifier& u, const std::vector<Type>& v) {
         (void)u.unify(v[1], Type::object("BuiltInUseRefId"));
       }},
      {"property of a variable", Kind::Property, nullptr},
      {"a variable and a nest", Kind::VarWithNest,
       [&](TypeUnifier& u, const std::vector<Type>& v) { (void)u.unify(v[0], v[3]); }},
      {"a variable and a bound variable", Kind::VarWithVar,
       [&](TypeUnifier& u, const std::vector<Type>& v) {
         (void)u.unify(v[1], Type::phi({v[2], Type::object("B")}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> results[2];
    std::optional<std::string> errors[2];
    for (int plain = 0; plain < 2; ++plain) {
      Unifier u;
      TypeUnifier unifier(u.env);
      std::vector<Type> v;
      for (int i = 0; i < 5; ++i) v.push_back(u.var());
      if (c.before) c.before(unifier, v);
      const bool constructor = c.kind == Kind::Constructor;
      const std::vector<Type> operands = {v[1], v[2], v[0]};
      std::optional<NuvDiagnostic> error;
      switch (c.kind) {
        case Kind::Call:
        case Kind::Constructor:
          error = plain ? unifier.unify(v[0], Type::function(v[1], "S", constructor))
                        : unifier.unify_call(v[0].id, v[1].id, "S", constructor);
          break;
        case Kind::Phi:
          error = plain ? unifier.unify(v[0], Type::phi(operands))
                        : unifier.unify_phi(v[0].id, operands);
          break;
        case Kind::Property:
          error = plain ? unifier.unify(v[0], Type::property("current", v[1], "myRef"))
                        : unifier.unify_property(v[0], v[1], "current", false, "myRef");
          break;
        case Kind::VarWithNest: {
          const Type nest = Type::function(Type::phi({v[1], v[0]}), "S", false);
          error = plain ? unifier.unify(v[0], nest) : unifier.unify_var(v[0].id, nest);
          break;
        }
        case Kind::VarWithVar:
          error = plain ? unifier.unify(v[0], v[1]) : unifier.unify_var(v[0].id, v[1]);
          break;
      }
      if (error) errors[plain] = std::string(error->message());
      for (const Type& t : v) results[plain].push_back(described(unifier.resolve(t)));
    }
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_EQ(results[0], results[1]);
  }
}

// A phi's operands agree when their resolutions do, however far each is
// bound away: equal functions (by their returns) and the read-only mixes
// give the candidate; a phi or any other disagreement keeps the phi.
TEST(TypeUnifierTest, PhiCandidatesComeFromTheOperandsResolutions) {
  enum Binding { Free, Prim, Mixed, Array, FnPrim, FnArray, PhiAB };
  struct Case {
    const char* name;
    std::vector<Binding> operands;  // each operand variable is bound through a chain
    std::string expected;           // `described` of the phi variable's resolution
  };
  const std::vector<Case> cases = {
      {"equal functions", {FnPrim, FnPrim, FnPrim}, "1:TFunction<F>()(0)"},
      {"functions with other returns", {FnPrim, FnArray}, "phi"},
      {"primitive then read-only", {Prim, Mixed}, "2:TObject<BuiltInMixedReadonly>"},
      {"read-only then array", {Mixed, Array}, "2:TObject<BuiltInArray>"},
      {"read-only, primitive, array", {Mixed, Prim, Array}, "2:TObject<BuiltInArray>"},
      {"a lone phi", {PhiAB}, "5:TPhi[2:TObject<A>,2:TObject<B>,]"},
      {"phi then read-only", {PhiAB, Mixed}, "phi"},
      {"read-only then phi", {Mixed, PhiAB}, "phi"},
      {"function then read-only", {FnPrim, Mixed}, "phi"},
      {"a free variable and a primitive", {Free, Prim}, "phi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unifier u;
    TypeUnifier unifier(u.env);
    const Type v = u.var();
    std::vector<Type> operands;
    for (Binding binding : c.operands) {
      const Type operand = u.var(), middle = u.var();
      ASSERT_FALSE(unifier.unify(operand, middle).has_value());
      const Type returns = u.var();
      const Type returned = binding == FnArray ? Type::object("BuiltInArray") : Type::primitive();
      ASSERT_FALSE(unifier.unify(returns, returned).has_value());
      const std::vector<Type> bindings = {middle,
                                          Type::primitive(),
                                          Type::object("BuiltInMixedReadonly"),
                                          Type::object("BuiltInArray"),
                                          Type::function(returns, "F", false),
                                          Type::function(returns, "F", false),
                                          Type::phi({Type::object("A"), Type::object("B")})};
      const Type& bound = bindings[binding];
      if (binding != Free) {
        ASSERT_FALSE(unifier.unify(middle, bound).has_value());
      }
      operands.push_back(operand);
    }
    ASSERT_FALSE(unifier.unify_phi(v.id, operands).has_value());
    const Type r = unifier.resolve(v);
    const std::string got = described(r);
    if (c.expected == "phi") {
      // The phi itself, an operand per operand.
      ASSERT_EQ(r.form, TypeForm::Phi) << got;
      EXPECT_EQ(r.operands().size(), c.operands.size());
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

// Resolving a type where it lies gives what `resolve` returns, whichever
// way the resolution is found: kept, bound directly, at a chain's end, or
// built for a nest.
TEST(TypeUnifierTest, ResolvingInPlaceMatchesResolve) {
  Unifier u;
  TypeUnifier unifier(u.env);
  std::vector<Type> v;
  for (int i = 0; i < 8; ++i) v.push_back(u.var());
  ASSERT_FALSE(unifier.unify(v[0], Type::object("A")).has_value());  // bound to a leaf
  ASSERT_FALSE(unifier.unify(v[1], v[2]).has_value());                // a chain ...
  ASSERT_FALSE(unifier.unify(v[2], v[0]).has_value());                // ... to the leaf
  ASSERT_FALSE(unifier.unify(v[3], v[4]).has_value());                // a chain to a function
  ASSERT_FALSE(unifier.unify(v[4], Type::function(v[1], "F", false)).has_value());
  ASSERT_FALSE(unifier.unify(v[5], Type::phi({v[2], v[6]})).has_value());
  (void)unifier.resolve(v[1]);  // kept from now on
  const std::vector<Type> types = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                   Type::function(v[3], "G", false), Type::primitive()};
  for (int round = 0; round < 2; ++round) {
    if (round == 1) unifier.finish();
    for (size_t i = 0; i < types.size(); ++i) {
      SCOPED_TRACE(std::to_string(round) + " " + std::to_string(i));
      Type in_place = types[i];
      unifier.resolve_in_place(in_place);
      EXPECT_EQ(described(in_place), described(unifier.resolve(types[i])));
    }
  }
}

// Short chains resolve by following them, long ones through kept
// resolutions: either way each variable resolves to the end of its chain,
// whichever variable is resolved first, in place or not, finished or not.
TEST(TypeUnifierTest, ChainsResolveToTheirEndInAnyOrder) {
  struct Binding {
    int user;
    int used;  // -1: `type`
    Type type;
  };
  // Each user is bound before what it names, so that the chains stay as
  // long as they are written.
  const std::vector<Binding> bindings = {
      {1, 0, {}},                  // one step to an unbound variable
      {2, 3, {}},                  // two steps to a leaf type
      {3, -1, Type::primitive()},  //
      {4, 5, {}},                  // three steps to a leaf type
      {5, 6, {}},                  //
      {6, -1, Type::object("A")},  //
      {9, 7, {}},                  // a chain to a nest
      {7, -1, Type::function(Type::type_var(TypeId::from_usize(1)), "F", false)},
      {8, -1,
       Type::phi({Type::type_var(TypeId::from_usize(2)), Type::type_var(TypeId::from_usize(4)),
                  Type::type_var(TypeId::from_usize(1))})},
      {10, 11, {}},  // two steps to an unbound variable
      {11, 12, {}},  //
  };
  const std::string a = "2:TObject<A>";
  const std::vector<std::string> expected = {
      "3#0", "3#0", "0", "0", a, a, a,
      "1:TFunction<F>()(3#0)",
      "5:TPhi[0," + a + ",3#0,]",
      "1:TFunction<F>()(3#0)",
      "3#12", "3#12", "3#12",
  };
  for (const bool reverse : {false, true}) {
    for (const bool in_place : {false, true}) {
      for (const bool finish : {false, true}) {
        SCOPED_TRACE(std::string(reverse ? "reverse" : "forward") +
                     (in_place ? ", in place" : "") + (finish ? ", finished" : ""));
        Unifier u;
        std::vector<Type> v;
        for (size_t i = 0; i < expected.size(); ++i) v.push_back(u.var());
        TypeUnifier unifier(u.env);
        for (const Binding& b : bindings) {
          ASSERT_FALSE(unifier.unify(v[b.user], b.used < 0 ? b.type : v[b.used]).has_value());
        }
        if (finish) unifier.finish();
        std::vector<std::string> got(v.size());
        for (size_t k = 0; k < v.size(); ++k) {
          const size_t i = reverse ? v.size() - 1 - k : k;
          Type r = v[i];
          if (in_place) {
            unifier.resolve_in_place(r);
          } else {
            r = unifier.resolve(v[i]);
          }
          got[i] = described(r);
        }
        EXPECT_EQ(got, expected);
        // Resolved again, from whatever was kept.
        for (size_t i = 0; i < v.size(); ++i) {
          EXPECT_EQ(described(unifier.resolve(v[i])), expected[i]);
        }
      }
    }
  }
}

// A nest that no substitution reaches resolves to itself, parts shared; one
// whose part is bound is built anew around the part's resolution.
TEST(TypeUnifierTest, ResolveSharesUnchangedNests) {
  Unifier u;
  TypeUnifier unifier(u.env);
  const Type free = u.var(), bound = u.var(), f = u.var(), g = u.var(), p = u.var();
  ASSERT_FALSE(unifier.unify(bound, Type::primitive()).has_value());
  const Type unchanged = Type::function(free, "A", false);
  const Type changed = Type::function(bound, "A", false);
  ASSERT_FALSE(unifier.unify(f, unchanged).has_value());
  ASSERT_FALSE(unifier.unify(g, changed).has_value());
  ASSERT_FALSE(unifier.unify(p, Type::phi({free, Type::object("X")})).has_value());
  const Type rf = unifier.resolve(f);
  EXPECT_EQ(rf.parts.get(), unchanged.parts.get());
  EXPECT_EQ(described(rf), described(unchanged));
  const Type rg = unifier.resolve(g);
  EXPECT_NE(rg.parts.get(), changed.parts.get());
  EXPECT_EQ(rg.return_type().form, TypeForm::Primitive);
  EXPECT_EQ(unifier.resolve(p).parts.get(), unifier.resolve(p).parts.get());
  EXPECT_EQ(unifier.resolve(p).operands()[0].id, free.id);
  // Binding the free part later rebuilds both nests that hold it.
  ASSERT_FALSE(unifier.unify(free, Type::object("Y")).has_value());
  EXPECT_EQ(type_display(unifier.resolve(f)), ":TFunction<A>():  :TObject<Y>");
  EXPECT_EQ(type_display(unifier.resolve(p).operands()[0]), ":TObject<Y>");
}

// Once finished, a unifier resolves a nest that several variables are
// bound to once for all of them, and writes the resolved parts into a nest
// that its substitution alone holds; before that, or when anything outside
// holds the nest (a caller, a second variable, or nobody at all, as for the
// shared default types), the nest stays as it was. The resolution is the
// same every way.
TEST(TypeUnifierTest, FinishedResolutionSharesRebuiltNests) {
  enum class Holder { Alone, SecondVariable, Caller, CallerAndSecond, Unowned };
  struct Case {
    const char* name;
    bool phi;  // else a function returning the bound part
    bool finish;
    Holder holder;
  };
  const std::vector<Case> cases = {
      {"phi, unfinished", true, false, Holder::Alone},
      {"phi, alone", true, true, Holder::Alone},
      {"phi, two variables", true, true, Holder::SecondVariable},
      {"phi, unfinished, two variables", true, false, Holder::SecondVariable},
      {"phi, held by the caller", true, true, Holder::Caller},
      {"phi, held by the caller, two variables", true, true, Holder::CallerAndSecond},
      {"phi, owned by nobody, two variables", true, true, Holder::Unowned},
      {"function, unfinished", false, false, Holder::Alone},
      {"function, alone", false, true, Holder::Alone},
      {"function, two variables", false, true, Holder::SecondVariable},
      {"function, held by the caller", false, true, Holder::Caller},
      {"function, held by the caller, two variables", false, true, Holder::CallerAndSecond},
      {"function, owned by nobody", false, true, Holder::Unowned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unifier u;
    TypeUnifier unifier(u.env);
    const Type part = u.var(), free = u.var(), v = u.var(), second = u.var();
    ASSERT_FALSE(unifier.unify(part, Type::object("A")).has_value());
    Type nest = c.phi ? Type::phi({part, free}) : Type::function(part, "F", false);
    // The nest's parts without an owner, as the shared defaults have them;
    // `owned` keeps them alive.
    std::optional<Type> owned;
    if (c.holder == Holder::Unowned) {
      owned = nest;
      nest.parts = owned->parts.unowned();
    }
    // The nest's part list or return type, alive as long as a holder is.
    const auto parts_of = [&](const Type& t) {
      return static_cast<const void*>(t.parts.get());
    };
    const void* parts = parts_of(nest);
    std::optional<Type> held;
    const bool caller = c.holder == Holder::Caller || c.holder == Holder::CallerAndSecond;
    const bool second_variable = c.holder == Holder::SecondVariable ||
                                 c.holder == Holder::CallerAndSecond ||
                                 c.holder == Holder::Unowned;
    if (caller) held = nest;
    ASSERT_FALSE(unifier.unify(v, std::move(nest)).has_value());
    // Binding a second variable to the first shares the nest.
    if (second_variable) {
      ASSERT_FALSE(unifier.unify(second, v).has_value());
    }
    if (c.finish) unifier.finish();
    const std::string expected =
        c.phi ? "5:TPhi[2:TObject<A>,3#" + std::to_string(free.id.index()) + ",]"
              : "1:TFunction<F>():  :TObject<A>(2:TObject<A>)";
    const Type r = unifier.resolve(v);
    EXPECT_EQ(described(r), expected);
    const bool rewritten = c.finish && c.holder == Holder::Alone;
    EXPECT_EQ(parts_of(r) == parts, rewritten);
    if (second_variable) {
      const Type r2 = unifier.resolve(second);
      EXPECT_EQ(described(r2), expected);
      if (c.finish) {
        EXPECT_EQ(parts_of(r2), parts_of(r));
      }
    }
    // The nest as its holders still see it.
    // The first operand or the return type.
    const Type& first = static_cast<const TypeNode*>(parts)->items()[0];
    EXPECT_EQ(first.form, rewritten ? TypeForm::Object : TypeForm::TypeVar);
    if (held) {
      const Type& kept = c.phi ? held->operands()[0] : held->return_type();
      ASSERT_EQ(kept.form, TypeForm::TypeVar);
      EXPECT_EQ(kept.id, part.id);
    }
  }
}

// The nests a finished unifier resolved are known by address; the next
// unifier of the thread, whose nests may sit at the same addresses, must
// resolve its own.
TEST(TypeUnifierTest, NextUnifierResolvesItsOwnNestsAfterAFinishedOne) {
  Unifier u;
  for (const char* shape : {"A", "B", "C"}) {
    SCOPED_TRACE(shape);
    TypeUnifier unifier(u.env);
    const Type part = u.var(), v = u.var(), second = u.var();
    ASSERT_FALSE(unifier.unify(part, Type::object(shape)).has_value());
    ASSERT_FALSE(unifier.unify(v, Type::phi({part, Type::primitive()})).has_value());
    ASSERT_FALSE(unifier.unify(second, v).has_value());
    unifier.finish();
    for (const Type& t : {v, second}) {
      EXPECT_EQ(described(unifier.resolve(t)),
                std::string("5:TPhi[2:TObject<") + shape + ">,0,]");
    }
  }
}

TEST(TypeUnifierTest, OccursCheckThroughLongChains) {
  for (const int length : {1, 2, 50}) {
    SCOPED_TRACE(length);
    Unifier u;
    TypeUnifier unifier(u.env);
    const Type head = u.var();
    Type previous = head;
    for (int i = 0; i < length; ++i) {
      const Type next = u.var();
      ASSERT_FALSE(unifier.unify(next, Type::phi({previous, Type::object("B")})).has_value());
      previous = next;
    }
    const Type unrelated = u.var();
    ASSERT_FALSE(unifier.unify(unrelated, Type::phi({previous, Type::object("C")})).has_value());
    ASSERT_EQ(unifier.resolve(unrelated).form, TypeForm::Phi);
    // head := Phi(chain end, Primitive) closes a cycle through the chain.
    ASSERT_FALSE(unifier.unify(head, Type::phi({previous, Type::primitive()})).has_value());
    const Type r = unifier.resolve(head);
    ASSERT_EQ(r.form, TypeForm::Phi);
    // The repaired head holds no variable at any depth.
    std::vector<const Type*> stack{&r};
    while (!stack.empty()) {
      const Type* at = stack.back();
      stack.pop_back();
      ASSERT_NE(at->form, TypeForm::TypeVar);
      if (at->form == TypeForm::Phi) {
        for (const Type& o : at->operands()) stack.push_back(&o);
      }
    }
  }
}

// The equations that bind an unbound variable straight away: each variable
// bound to the one the equation binds, however many there are and however
// far along a chain, resolves anew; an equation that would close a loop or
// names a variable made after the unifier binds nothing it should not.
TEST(TypeUnifierTest, BindingAnUnboundVariableReachesEveryVariableBoundToIt) {
  struct Case {
    const char* name;
    // Plain bindings `(user, used)` made and resolved before the equation;
    // -1 for `used` stands for the type below.
    std::vector<std::pair<int, int>> before;
    int left;
    int right;  // -1: `type`
    Type type;
    // The resolution of v0..v4 after the equation, as `described` shows it,
    // with "#N" for the variable vN itself.
    std::vector<std::string> expected;
  };
  const std::string prim = "0";
  const std::string a = "2:TObject<A>";
  const std::vector<Case> cases = {
      {"three variables bound to one", {{1, 0}, {2, 0}, {3, 0}}, 0, -1, Type::object("A"),
       {a, a, a, a, "#4"}},
      {"a chain onto the variable", {{1, 0}, {2, 1}, {3, 2}}, 0, -1, Type::primitive(),
       {prim, prim, prim, prim, "#4"}},
      {"a chain onto a variable then bound to another", {{2, 1}, {3, 2}}, 1, 0, Type{},
       {"#0", "#0", "#0", "#0", "#4"}},
      {"the variable itself", {{1, 0}}, 0, 0, Type{}, {"#0", "#0", "#2", "#3", "#4"}},
      {"a variable already bound to it", {{1, 0}}, 0, 1, Type{}, {"#0", "#0", "#2", "#3", "#4"}},
      {"a variable bound to a leaf type", {{1, -1}}, 0, 1, Type::primitive(),
       {prim, prim, "#2", "#3", "#4"}},
      {"a poly type", {{1, 0}}, 0, -1, Type::poly(), {"#0", "#0", "#2", "#3", "#4"}},
      {"a chain to a leaf type", {{1, 2}, {2, -1}}, 0, 1, Type::object("A"),
       {a, a, a, "#3", "#4"}},
      {"a chain back to the variable", {{1, 2}, {2, 0}}, 0, 1, Type{},
       {"#0", "#0", "#0", "#3", "#4"}},
      {"a chain to a nest", {{1, 2}, {2, -1}}, 0, 1,
       Type::function(Type::type_var(TypeId::from_usize(3)), "F", false),
       {"1:TFunction<F>()(3#3)", "1:TFunction<F>()(3#3)", "1:TFunction<F>()(3#3)", "#3", "#4"}},
  };
  auto show = [](const Type& r, const std::vector<Type>& v) {
    if (r.form == TypeForm::TypeVar) {
      for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].id == r.id) return "#" + std::to_string(i);
      }
    }
    return described(r);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unifier u;
    TypeUnifier unifier(u.env);
    std::vector<Type> v;
    for (int i = 0; i < 5; ++i) v.push_back(u.var());
    for (const auto& [user, used] : c.before) {
      ASSERT_FALSE(unifier.unify(v[user], used < 0 ? c.type : v[used]).has_value());
    }
    // Kept resolutions the equation must drop.
    for (const Type& t : v) (void)unifier.resolve(t);
    const Type& right = c.right < 0 ? c.type : v[c.right];
    ASSERT_FALSE(unifier.unify_var(v[c.left].id, right).has_value());
    std::vector<std::string> got;
    for (const Type& t : v) got.push_back(show(unifier.resolve(t), v));
    EXPECT_EQ(got, c.expected);
  }
  // Met with itself, directly or through a chain, the variable stays
  // unbound: a later equation still binds it.
  for (const bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "through a chain" : "directly");
    Unifier u;
    const Type v0 = u.var(), v1 = u.var(), v2 = u.var();
    TypeUnifier unifier(u.env);
    if (chain) {
      ASSERT_FALSE(unifier.unify(v1, v2).has_value());
      ASSERT_FALSE(unifier.unify(v2, v0).has_value());
    }
    ASSERT_FALSE(unifier.unify_var(v0.id, chain ? v1 : v0).has_value());
    ASSERT_FALSE(unifier.unify_var(v0.id, Type::primitive()).has_value());
    for (const Type& t : {v0, v1, v2}) {
      if (chain || t.id == v0.id) {
        EXPECT_EQ(unifier.resolve(t).form, TypeForm::Primitive);
      }
    }
  }
  // Variables made after the unifier lie past its table.
  Unifier u;
  const Type before = u.var();
  TypeUnifier unifier(u.env);
  const Type late = u.var(), later = u.var();
  ASSERT_FALSE(unifier.unify_var(late.id, Type::object("A")).has_value());
  ASSERT_FALSE(unifier.unify_var(before.id, later).has_value());
  ASSERT_FALSE(unifier.unify_var(later.id, late).has_value());
  EXPECT_EQ(described(unifier.resolve(before)), a);
}

// The occurs check answers a one-level nest, and a variable nothing is
// bound to, from the nest's own leaves: a phi naming its own variable is
// repaired, one naming other variables, bound or not, is kept as written.
TEST(TypeUnifierTest, OccursCheckOfShallowNestsAndUnusedVariables) {
  struct Case {
    const char* name;
    bool bound_to_v;            // v4 := v0 first, so that a substitution names v0
    bool chain;                 // v1 := v2 first
    std::vector<int> operands;  // of the phi v0 meets; -1 for TObject<A>
    const char* expected;       // the resolution of v0; vN shows as "3#N"
  };
  const std::vector<Case> cases = {
      {"its own variable, nothing bound to it", false, false, {0, -1}, "5:TPhi[2:TObject<A>,]"},
      {"its own variable, bound to by another", true, false, {0, -1}, "5:TPhi[2:TObject<A>,]"},
      {"its own variable last", true, false, {-1, 0}, "5:TPhi[2:TObject<A>,]"},
      {"unbound variables", true, false, {1, 3}, "5:TPhi[3#1,3#3,]"},
      {"a bound variable, nothing bound to it", false, true, {1, -1},
       "5:TPhi[3#2,2:TObject<A>,]"},
      {"a bound variable, bound to by another", true, true, {1, -1}, "5:TPhi[3#2,2:TObject<A>,]"},
      {"its own variable and a bound one, nothing bound to it", false, true, {1, 0},
       "5:TPhi[3#2,]"},
      {"its own variable and a bound one, bound to by another", true, true, {1, 0},
       "5:TPhi[3#2,]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unifier u;
    std::vector<Type> v;
    for (int i = 0; i < 5; ++i) v.push_back(u.var());
    ASSERT_EQ(v[4].id.index(), 4u);
    TypeUnifier unifier(u.env);
    if (c.bound_to_v) {
      ASSERT_FALSE(unifier.unify(v[4], v[0]).has_value());
    }
    if (c.chain) {
      ASSERT_FALSE(unifier.unify(v[1], v[2]).has_value());
    }
    std::vector<Type> operands;
    for (int o : c.operands) operands.push_back(o < 0 ? Type::object("A") : v[o]);
    ASSERT_FALSE(unifier.unify(v[0], Type::phi(operands)).has_value());
    EXPECT_EQ(described(unifier.resolve(v[0])), c.expected);
    if (c.bound_to_v) {
      EXPECT_EQ(described(unifier.resolve(v[4])), c.expected);
    }
  }
  // Named one level further down, by a variable nothing is bound to.
  for (const bool bound_to_v : {false, true}) {
    SCOPED_TRACE(bound_to_v ? "bound to by another" : "nothing bound to it");
    Unifier u;
    const Type v = u.var(), other = u.var();
    TypeUnifier unifier(u.env);
    if (bound_to_v) {
      ASSERT_FALSE(unifier.unify(other, v).has_value());
    }
    const Type inner = Type::phi({v, Type::object("A")});
    ASSERT_FALSE(unifier.unify(v, Type::phi({inner, Type::object("B")})).has_value());
    EXPECT_EQ(described(unifier.resolve(v)), "5:TPhi[5:TPhi[2:TObject<A>,],2:TObject<B>,]");
  }
  // A call's function type names its fresh result.
  Unifier u;
  const Type callee = u.var(), result = u.var(), user = u.var();
  ASSERT_EQ(result.id.index(), 1u);
  TypeUnifier unifier(u.env);
  ASSERT_FALSE(unifier.unify(user, callee).has_value());
  ASSERT_FALSE(unifier.unify(callee, Type::function(result, "F", false)).has_value());
  EXPECT_EQ(described(unifier.resolve(user)), "1:TFunction<F>()(3#1)");
}

// Unifiers of one thread reuse each other's storage: the next one must see
// none of the bindings and kept resolutions of the last.
TEST(TypeUnifierTest, NextUnifierStartsWithoutTheLastOnesState) {
  for (const int length : {1, 3}) {
    SCOPED_TRACE(length);
    Unifier u;
    const Type head = u.var();
    std::vector<Type> chain{head};
    {
      TypeUnifier first(u.env);
      for (int i = 0; i < length; ++i) {
        const Type next = u.var();
        ASSERT_FALSE(first.unify(next, Type::phi({chain.back(), Type::object("B")})).has_value());
        chain.push_back(next);
      }
      ASSERT_FALSE(first.unify(head, Type::phi({chain.back(), Type::primitive()})).has_value());
      ASSERT_NE(first.resolve(chain.back()).form, TypeForm::TypeVar);
    }
    TypeUnifier second(u.env);
    for (const Type& t : chain) {
      const Type r = second.resolve(t);
      ASSERT_EQ(r.form, TypeForm::TypeVar);
      EXPECT_EQ(r.id, t.id);
    }
    // Unbound here, the chain's end is no cycle: head keeps it as written.
    ASSERT_FALSE(second.unify(head, Type::phi({chain.back(), Type::primitive()})).has_value());
    const Type r = second.resolve(head);
    ASSERT_EQ(r.form, TypeForm::Phi);
    ASSERT_EQ(r.operands().size(), 2u);
    EXPECT_EQ(r.operands()[0].form, TypeForm::TypeVar);
    EXPECT_EQ(r.operands()[0].id, chain.back().id);
    EXPECT_EQ(r.operands()[1].form, TypeForm::Primitive);
  }
}

// A unifier made while another is alive on the thread (a pass inside a
// pass) gets containers of its own: neither sees the other's bindings, and
// the outer one still finds its own after the inner one is gone.
TEST(TypeUnifierTest, NestedUnifiersKeepTheirOwnState) {
  Unifier u;
  const Type a = u.var(), b = u.var();
  TypeUnifier outer(u.env);
  ASSERT_FALSE(outer.unify(a, Type::object("A")).has_value());
  ASSERT_FALSE(outer.unify(b, a).has_value());
  {
    TypeUnifier inner(u.env);
    EXPECT_EQ(inner.resolve(a).form, TypeForm::TypeVar);
    ASSERT_FALSE(inner.unify(a, Type::primitive()).has_value());
    EXPECT_EQ(inner.resolve(b).form, TypeForm::TypeVar);
    EXPECT_EQ(inner.resolve(a).form, TypeForm::Primitive);
  }
  EXPECT_EQ(described(outer.resolve(b)), "2:TObject<A>");
  outer.finish();
  Type in_place = b;
  outer.resolve_in_place(in_place);
  EXPECT_EQ(described(in_place), "2:TObject<A>");
}

// A function returning a function ... a hundred thousand levels deep, as
// long call chains make: comparing and dropping it take no stack per level.
TEST(TypeUnifierTest, AHundredThousandLevelNestComparesAndDropsFlat) {
  auto nest = [](Type innermost) {
    Type t = std::move(innermost);
    for (int i = 0; i < 100000; ++i) t = Type::function(std::move(t), std::nullopt, false);
    return t;
  };
  {
    const Type a = nest(Type::primitive());
    EXPECT_TRUE(a == nest(Type::primitive()));
    EXPECT_FALSE(a == nest(Type::object("A")));
    const Type phi = Type::phi({a, nest(Type::poly())});
    EXPECT_EQ(phi.operands().size(), 2u);
  }
  // Still usable after the nests are gone.
  EXPECT_TRUE(Type::function(Type::primitive(), std::nullopt, false) ==
              Type::function(Type::primitive(), std::nullopt, false));
}

// --- Equations

struct Bench {
  HirFixture fx;
  Environment env = Environment::new_(nullptr, {});
  void adopt() {
    EnvironmentConfig config = env.config;
    env = Environment::new_(&fx.allocator, config);
    env.tables = std::move(fx.tables);
  }
  std::string type_of(const Place& place) {
    return type_display(env.tables.types[env.tables.identifiers[place.identifier].type]);
  }
  TypeForm form_of(const Place& place) {
    return env.tables.types[env.tables.identifiers[place.identifier].type].form;
  }
};

TEST(InferTypesTest, ParametersOfComponentsOnly) {
  for (VavuvFunctionType kind : {VavuvFunctionType::Component, VavuvFunctionType::Other}) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place props = b.fx.named("props"), ref = b.fx.named("ref");
    f.function().params.push(Param{props});
    f.function().params.push(Param{ref});
    f.function().fn_type = kind;
    const BlockId entry = f.block();
    // Parameters get their entries written where the body uses them.
    f.push(entry, LoadLocal{ref});
    f.terminate(entry, ReturnTerminal{f.push(entry, LoadLocal{props})});
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_FALSE(infer_types(fn, b.env).has_value());
    const bool component = kind == VavuvFunctionType::Component;
    EXPECT_EQ(b.type_of(props), component ? ":TObject<BuiltInProps>" : "");
    EXPECT_EQ(b.type_of(ref), component ? ":TObject<BuiltInUseRefId>" : "");
    EXPECT_EQ(b.type_of(fn.returns), component ? ":TObject<BuiltInProps>" : "");
  }
}

// The substitution writes the entries of the places the function and the
// functions nested in it hold, and only those: a component's parameters
// are bound by the component rule whether or not a place names them, so
// each case shows one way a place is reached or not. The cases run on one
// thread with the same numbers, so marks one left behind would write the
// next one's unnamed parameters.
TEST(InferTypesTest, EntriesAreWrittenForTheFunctionsPlacesOnly) {
  struct Case {
    const char* name;
    bool captured;  // a nested function captures props
    bool phi;       // a join's phi has ref as its one operand
    const char* props;
    const char* ref;
  };
  const std::vector<Case> cases = {
      {"no place names either", false, false, "", ""},
      {"props in a nested function's context", true, false, ":TObject<BuiltInProps>", ""},
      {"ref only as a phi operand", false, true, "", ""},
      {"both", true, true, ":TObject<BuiltInProps>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    const Place props = b.fx.named("props"), ref = b.fx.named("ref"), joined = b.fx.named("r");
    FunctionBuilder inner = b.fx.function();
    if (c.captured) inner.function().context.push(props);
    const BlockId inner_entry = inner.block();
    const Place inner_array = inner.push(inner_entry, ArrayExpression{b.fx.list<ArrayElement>({})});
    inner.terminate(inner_entry, ReturnTerminal{inner_array});
    const FunctionId inner_id = b.fx.add_function(inner.finish());

    FunctionBuilder f = b.fx.function();
    f.function().params.push(Param{props});
    f.function().params.push(Param{ref});
    f.function().fn_type = VavuvFunctionType::Component;
    const BlockId entry = f.block(), join = f.block();
    const Place nested = f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, inner_id});
    f.terminate(entry, GotoTerminal{join});
    if (c.phi) f.phi(join, joined, {{entry, ref}});
    f.terminate(join, ReturnTerminal{f.push(join, Primitive{1.0})});
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_FALSE(infer_types(fn, b.env).has_value());
    EXPECT_EQ(b.type_of(props), c.props);
    EXPECT_EQ(b.type_of(ref), c.ref);
    // The phi's own place is written; the nested function's places too.
    EXPECT_EQ(b.type_of(joined), c.phi ? ":TObject<BuiltInUseRefId>" : "");
    EXPECT_EQ(b.type_of(inner_array), ":TObject<BuiltInArray>");
    EXPECT_EQ(b.type_of(nested), ":TFunction<BuiltInFunction>():  :TObject<BuiltInArray>");
  }
}

TEST(InferTypesTest, DestructuringNumbersItemsByPosition) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const Place arr = b.fx.named("arr"), a = b.fx.named("a"), c = b.fx.named("b");
  const Place rest = b.fx.named("rest");
  const BlockId entry = f.block();
  const Place array = f.push(entry, ArrayExpression{b.fx.list<ArrayElement>({})});
  f.push(entry, StoreLocal{LValue{arr, InstructionKind::Const}, array});
  const Place loaded = f.push(entry, LoadLocal{arr});
  f.push(entry, Destructure{LValuePattern{ArrayPattern{b.fx.list<ArrayPatternItem>(
                                              {a, Hole{}, c, SpreadPattern{rest}})},
                                          InstructionKind::Const},
                            loaded});
  f.terminate(entry, ReturnTerminal{loaded});
  HIRFunction fn = f.finish();
  b.adopt();
  // An array shape listing "0" and "2" shows which names the items read.
  b.env.shapes.add_object("BuiltInArray", {{"0", Type::object("Zero")},
                                           {"1", Type::object("One")},
                                           {"2", Type::object("Two")}});
  ASSERT_FALSE(infer_types(fn, b.env).has_value());
  EXPECT_EQ(b.type_of(a), ":TObject<Zero>");
  EXPECT_EQ(b.type_of(c), ":TObject<Two>");
  EXPECT_EQ(b.type_of(rest), ":TObject<BuiltInArray>");
}

TEST(InferTypesTest, ThreeReturnsMakeAPhiAndSettersGetTheirShape) {
  Bench b;
  b.env.config.enable_treat_set_identifiers_as_state_setters = true;
  FunctionBuilder f = b.fx.function();
  const Place c = b.fx.named("c"), set_count = b.fx.named("setCount");
  f.function().params.push(Param{c});
  f.function().params.push(Param{set_count});
  const BlockId entry = f.block(), second = f.block(), r1 = f.block(), r2 = f.block(),
                r3 = f.block();
  const Place callee = f.push(entry, LoadLocal{set_count});
  f.push(entry, CallExpression{callee, b.fx.list<CallArgument>({})});
  f.terminate(entry, IfTerminal{f.push(entry, LoadLocal{c}), r1, second, second});
  f.terminate(second, IfTerminal{f.push(second, LoadLocal{c}), r2, r3, r3});
  f.terminate(r1, ReturnTerminal{f.push(r1, Primitive{1.0})});
  f.terminate(r2, ReturnTerminal{f.push(r2, ArrayExpression{b.fx.list<ArrayElement>({})})});
  f.terminate(r3, ReturnTerminal{f.push(r3, JsxText{"x"})});
  HIRFunction fn = f.finish();
  b.adopt();
  ASSERT_FALSE(infer_types(fn, b.env).has_value());
  const Type& returns = b.env.tables.types[b.env.tables.identifiers[fn.returns.identifier].type];
  ASSERT_EQ(returns.form, TypeForm::Phi);
  ASSERT_EQ(returns.operands().size(), 3u);
  EXPECT_EQ(returns.operands()[1].form, TypeForm::Object);
  EXPECT_EQ(b.type_of(set_count).rfind(":TFunction<BuiltInSetState>", 0), 0u) << b.type_of(set_count);
}

// The name a load gives its temporary belongs to the function of the load:
// a nested function neither sees the creating function's names nor, when
// it names the same temporary, takes the creating function's name away.
TEST(InferTypesTest, LoadNamesStayWithTheirFunction) {
  struct Case {
    bool inner_loads;  // the nested function names the temporary anew
    bool inner_calls;  // the nested function calls the temporary
    const char* expected;
  };
  for (const Case& c : {Case{true, false, ":TFunction<BuiltInSetState>()"},
                        Case{false, true, ":TFunction"}}) {
    SCOPED_TRACE(c.inner_loads);
    Bench b;
    b.env.config.enable_treat_set_identifiers_as_state_setters = true;
    const Place set_count = b.fx.named("setCount"), other = b.fx.named("other");
    const Place callee = b.fx.temp();
    FunctionBuilder inner = b.fx.function();
    const BlockId inner_entry = inner.block();
    if (c.inner_loads) inner.push_into(inner_entry, callee, LoadLocal{other});
    if (c.inner_calls) inner.push(inner_entry, CallExpression{callee, b.fx.list<CallArgument>({})});
    inner.terminate(inner_entry,
                    ReturnTerminal{inner.push(inner_entry, Primitive{PrimitiveUndefined{}})});
    const FunctionId inner_id = b.fx.add_function(inner.finish());

    FunctionBuilder f = b.fx.function();
    f.function().params.push(Param{set_count});
    f.function().params.push(Param{other});
    const BlockId entry = f.block();
    f.push_into(entry, callee, LoadLocal{set_count});
    f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, inner_id});
    if (!c.inner_calls) f.push(entry, CallExpression{callee, b.fx.list<CallArgument>({})});
    f.terminate(entry, ReturnTerminal{f.push(entry, Primitive{PrimitiveUndefined{}})});
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_FALSE(infer_types(fn, b.env).has_value());
    EXPECT_EQ(b.type_of(set_count), c.expected);
  }
}

// A function's returns make its own return type, whatever a function
// nested in it returns in between; and the next inference of the thread
// sees none of the last one's global types, though its loads sit at the
// same instruction numbers.
TEST(InferTypesTest, ReturnsAndGlobalTypesStayWithTheirFunction) {
  {
    Bench b;
    FunctionBuilder inner = b.fx.function();
    const Place flag = b.fx.named("flag");
    inner.function().params.push(Param{flag});
    const BlockId inner_entry = inner.block(), yes = inner.block(), no = inner.block();
    inner.terminate(inner_entry, IfTerminal{inner.push(inner_entry, LoadLocal{flag}), yes, no, no});
    inner.terminate(yes, ReturnTerminal{inner.push(yes, Primitive{1.0})});
    inner.terminate(no, ReturnTerminal{inner.push(no, Primitive{2.0})});
    HIRFunction inner_fn = inner.finish();
    const Place inner_returns = inner_fn.returns;
    const FunctionId inner_id = b.fx.add_function(std::move(inner_fn));

    FunctionBuilder f = b.fx.function();
    const Place c = b.fx.named("c");
    f.function().params.push(Param{c});
    const BlockId entry = f.block(), r1 = f.block(), r2 = f.block();
    f.terminate(entry, IfTerminal{f.push(entry, LoadLocal{c}), r1, r2, r2});
    f.terminate(r1, ReturnTerminal{f.push(r1, ArrayExpression{b.fx.list<ArrayElement>({})})});
    f.push(r2, FunctionExpression{std::nullopt, {}, std::nullopt, inner_id});
    f.terminate(r2, ReturnTerminal{f.push(r2, JsxText{"x"})});
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_FALSE(infer_types(fn, b.env).has_value());
    EXPECT_EQ(b.form_of(inner_returns), TypeForm::Primitive);
    const Type& returns = b.env.tables.types[b.env.tables.identifiers[fn.returns.identifier].type];
    ASSERT_EQ(returns.form, TypeForm::Phi);
    ASSERT_EQ(returns.operands().size(), 2u);
    EXPECT_EQ(type_display(returns.operands()[0]), ":TObject<BuiltInArray>");
    EXPECT_EQ(returns.operands()[1].form, TypeForm::Primitive);
  }
  for (const char* global : {"useState", "somethingUnknown"}) {
    SCOPED_TRACE(global);
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place loaded =
        f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, global}});
    f.terminate(entry, ReturnTerminal{loaded});
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_FALSE(infer_types(fn, b.env).has_value());
    const bool known = std::string_view(global) == "useState";
    EXPECT_EQ(b.form_of(loaded), known ? TypeForm::Function : TypeForm::TypeVar);
  }
}

// The lookups of a function's globals are made as one walk ahead of the
// equations would make them, the function's own before its nested ones':
// whichever of them the equations meet first, a configured module's type
// reaches every load of it, and the modules' installation errors are
// recorded in that walk's order, also when the equations fail before they
// reach the loads. A plain global comes first in each case. The cases
// follow, on the same thread, an inference cut short inside a nested
// function: none of the functions it left in progress may be taken for
// theirs when the walk starts.
TEST(InferTypesTest, GlobalLookupsKeepTheOrderOfOneWalkAhead) {
  {
    Bench b;
    FunctionBuilder inner = b.fx.function();
    const BlockId inner_entry = inner.block();
    inner.terminate(inner_entry,
                    ReturnTerminal{inner.push(inner_entry, Primitive{PrimitiveUndefined{}})});
    HIRFunction inner_fn = inner.finish();
    // An index past the function's instructions: an internal error.
    inner_fn.body.blocks[inner_entry].instructions.push(InstructionIndex::from_usize(1000));
    const FunctionId inner_id = b.fx.add_function(std::move(inner_fn));
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, inner_id});
    f.terminate(entry, ReturnTerminal{f.push(entry, Primitive{PrimitiveUndefined{}})});
    HIRFunction fn = f.finish();
    b.adopt();
    EXPECT_THROW((void)infer_types(fn, b.env), InternalError);
  }
  auto share = [](TypeConfig config) {
    return std::make_shared<const TypeConfig>(std::move(config));
  };
  TypeConfig function;
  function.kind = TypeConfigKind::Function;
  function.return_type = share(TypeConfig{});
  struct Case {
    const char* name;
    std::vector<std::string> before, inner, after;  // modules loaded, in order
    bool inner_fails;  // the nested function meets a phi without operands first
    std::vector<std::string> errors;  // the modules whose errors are recorded, in order
  };
  const Case cases[] = {
      {"nested only", {}, {"m2"}, {}, false, {"m2"}},
      {"nested first", {}, {"m2"}, {"m1"}, false, {"m1", "m2"}},
      {"around", {"m1"}, {"m2"}, {"m3"}, false, {"m1", "m3", "m2"}},
      {"again", {"m1"}, {"m1", "m2"}, {"m2"}, false, {"m1", "m2"}},
      {"failing nested", {}, {"m2"}, {"m1"}, true, {"m1", "m2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.env.config.module_type_config.emplace();
    for (const char* module : {"m1", "m2", "m3"}) {
      TypeConfig config;
      config.kind = TypeConfigKind::Object;
      config.properties.emplace();
      config.properties->emplace_back("thing", share(function));
      // A hook-like name without a hook type: an installation error.
      config.properties->emplace_back("useBad", share(function));
      b.env.config.module_type_config->emplace_back(module, std::move(config));
    }
    std::vector<Place> loads;
    auto load = [&](FunctionBuilder& builder, BlockId block, const std::string& module) {
      loads.push_back(builder.push(
          block, LoadGlobal{NonLocalBinding{NonLocalBindingKind::ImportSpecifier, "thing",
                                            b.fx.allocator.alloc_str(module), "thing"}}));
    };
    FunctionBuilder inner = b.fx.function();
    const BlockId inner_entry = inner.block(), inner_rest = inner.block();
    inner.terminate(inner_entry, GotoTerminal{inner_rest, GotoVariant::Break});
    if (c.inner_fails) inner.phi(inner_rest, b.fx.temp(), {});
    for (const std::string& module : c.inner) load(inner, inner_rest, module);
    inner.terminate(inner_rest,
                    ReturnTerminal{inner.push(inner_rest, Primitive{PrimitiveUndefined{}})});
    const FunctionId inner_id = b.fx.add_function(inner.finish());

    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block(), rest = f.block();
    const Place state =
        f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "useState"}});
    for (const std::string& module : c.before) load(f, entry, module);
    f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, inner_id});
    f.terminate(entry, GotoTerminal{rest, GotoVariant::Break});
    for (const std::string& module : c.after) load(f, rest, module);
    f.terminate(rest, ReturnTerminal{f.push(rest, Primitive{PrimitiveUndefined{}})});
    HIRFunction fn = f.finish();
    b.adopt();
    EXPECT_EQ(infer_types(fn, b.env).has_value(), c.inner_fails);
    std::vector<std::string> recorded;
    for (const NuvDiagnostic& error : b.env.errors.list) {
      const std::string help(error.help().value_or(""));
      for (const char* module : {"m1", "m2", "m3"}) {
        if (help.find(std::string("from module '") + module + "'") != std::string::npos) {
          recorded.push_back(module);
        }
      }
    }
    EXPECT_EQ(recorded, c.errors);
    if (c.inner_fails) continue;
    EXPECT_EQ(b.form_of(state), TypeForm::Function);
    for (const Place& loaded : loads) EXPECT_EQ(b.form_of(loaded), TypeForm::Function);
  }
}

TEST(InferTypesTest, ArithmeticTypesItsOperandsEqualityOnlyItsResult) {
  struct Case {
    ast::BinaryOperator op;
    bool operands_primitive;
  };
  for (const Case& c : {Case{ast::BinaryOperator::Addition, true},
                        Case{ast::BinaryOperator::LessThan, true},
                        Case{ast::BinaryOperator::StrictEquality, false},
                        Case{ast::BinaryOperator::ShiftRightUnsigned, false},
                        Case{ast::BinaryOperator::In, false}}) {
    SCOPED_TRACE(int(c.op));
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place x = b.fx.named("x"), y = b.fx.named("y");
    f.function().params.push(Param{x});
    f.function().params.push(Param{y});
    const BlockId entry = f.block();
    const Place l = f.push(entry, LoadLocal{x}), r = f.push(entry, LoadLocal{y});
    const Place result = f.push(entry, BinaryExpression{l, r, uint8_t(c.op)});
    f.terminate(entry, ReturnTerminal{result});
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_FALSE(infer_types(fn, b.env).has_value());
    EXPECT_EQ(b.form_of(result), TypeForm::Primitive);
    const TypeForm expected = c.operands_primitive ? TypeForm::Primitive : TypeForm::TypeVar;
    EXPECT_EQ(b.form_of(l), expected);
    EXPECT_EQ(b.form_of(x), expected);  // through the load
  }
}

// f()()()... a hundred thousand times: the callee's type nests one
// function per call. Inference, the final substitution and dropping the
// tables must neither recurse per level nor revisit the nest per call.
TEST(InferTypesTest, AHundredThousandNestedCallsResolveFlat) {
  constexpr uint32_t kDepth = 100000;
  Bench b;
  FunctionBuilder f = b.fx.function();
  const Place g = b.fx.named("g");
  f.function().params.push(Param{g});
  const BlockId entry = f.block();
  Place callee = f.push(entry, LoadLocal{g});
  for (uint32_t i = 0; i < kDepth; ++i) {
    callee = f.push(entry, CallExpression{callee, b.fx.list<CallArgument>({})});
  }
  f.terminate(entry, ReturnTerminal{callee});
  HIRFunction fn = f.finish();
  b.adopt();
  ASSERT_FALSE(infer_types(fn, b.env).has_value());
  const Type* type = &b.env.tables.types[b.env.tables.identifiers[g.identifier].type];
  uint32_t depth = 0;
  while (type->form == TypeForm::Function) {
    type = &type->return_type();
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  // The last call's result is the innermost variable, unbound.
  EXPECT_EQ(type->form, TypeForm::TypeVar);
  EXPECT_EQ(b.form_of(callee), TypeForm::TypeVar);
}

TEST(InferTypesTest, ThroughThePipeline) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  struct Case {
    const char* source;
    std::vector<std::string> expected_lines;  // must each appear in the printout
  };
  const std::vector<Case> cases = {
      {"const f = (a) => [a];", {":TObject<BuiltInArray> = ArrayExpression"}},
      {"const f = (a) => () => a;", {":TFunction<BuiltInFunction>() = FunctionExpression"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto run = hir_testing::run_pipeline_until(c.source, "infer_types", {}, options);
    ASSERT_TRUE(run.reached);
    for (const std::string& line : c.expected_lines) {
      EXPECT_NE(run.hir.find(line), std::string::npos) << run.hir;
    }
  }
}

}  // namespace
}  // namespace nuv::vavuv
