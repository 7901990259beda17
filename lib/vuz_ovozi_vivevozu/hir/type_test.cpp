/*
 * Checks how types compare, print, share their parts and get freed, and that generated shape
 * numbers stay distinct across threads. The equality and display tests run tables of cases, while
 * the sharing test follows the owner count of one block through copies, unowned handles and the
 * loss of the original. The nesting test builds a chain of about a million blocks and drops it
 * while a copy still holds the lower half.
 */
#include "vuz_ovozi_vivevozu/hir/type.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace nuv::vavuv {
namespace {

TEST(TypeTest, EqualityByForm) {
  const Type arr = Type::object("BuiltInArray");
  const TypeId t0 = TypeId::from_usize(0);
  const TypeId t1 = TypeId::from_usize(1);
  struct Case {
    Type a, b;
    bool equal;
  } cases[] = {
      {Type::primitive(), Type::primitive(), true},
      {Type::poly(), Type::poly(), true},
      {Type::object_method(), Type::object_method(), true},
      {Type::poly(), Type::primitive(), false},
      {arr, Type::object("BuiltInArray"), true},
      {arr, Type::object("BuiltInSet"), false},
      {Type::object(std::nullopt), Type::object(std::nullopt), true},
      {arr, Type::object(std::nullopt), false},
      {Type::type_var(t0), Type::type_var(t0), true},
      {Type::type_var(t0), Type::type_var(t1), false},
      // Function types compare by their return types alone.
      {Type::function(arr, "A", false), Type::function(arr, "B", true), true},
      {Type::function(arr, "A", false), Type::function(Type::poly(), "A", false), false},
      {Type::phi({}), Type::phi({}), false},
      {Type::property("x", arr, std::nullopt), Type::property("x", arr, std::nullopt), false},
  };
  for (const Case& c : cases) {
    // The display text only labels a failure. It can be the same for unequal types, as with two
    // type variables, which both print as nothing.
    EXPECT_EQ(c.a == c.b, c.equal) << type_display(c.a) << " vs " << type_display(c.b);
  }
}

TEST(TypeTest, Display) {
  const Type arr = Type::object("BuiltInArray");
  struct Case {
    Type type;
    const char* text;
  } cases[] = {
      {Type::primitive(), ""},
      {Type::type_var(TypeId::from_usize(3)), ""},
      {Type::poly(), ":TPoly"},
      {Type::object(std::nullopt), ":TObject"},
      {arr, ":TObject<BuiltInArray>"},
      {Type::function(arr, std::nullopt, false), ":TFunction"},
      {Type::function(arr, "DefaultMutatingHook", false),
       ":TFunction<DefaultMutatingHook>():  :TObject<BuiltInArray>"},
      {Type::function(Type::primitive(), "BuiltInSetState", false), ":TFunction<BuiltInSetState>()"},
      {Type::phi({arr}), ":TPhi"},
      {Type::property(1.0, arr, "a"), ":TProperty"},
      {Type::object_method(), ":TObjectMethod"},
  };
  for (const Case& c : cases) EXPECT_EQ(type_display(c.type), c.text);
}

// Copies share one block of parts; the last owner frees it, and an unowned
// handle reads the same block without counting.
TEST(TypeTest, PartsAreSharedByCopiesAndOutliveTheOriginal) {
  const Type arr = Type::object("BuiltInArray");
  struct Case {
    const char* name;
    Type type;
    // The form of the first part: the return type, the first operand or
    // the property's object type.
    TypeForm first;
    // The expected operand count, left at 0 for the forms that are not a phi.
    size_t operands;
  } cases[] = {
      {"function", Type::function(arr, "A", false), TypeForm::Object, 0},
      {"phi", Type::phi({Type::function(arr, "A", false), Type::poly(), arr}), TypeForm::Function,
       3},
      {"property", Type::property("x", Type::phi({arr, Type::primitive()}), "obj"), TypeForm::Phi, 0},
  };
  const auto first_part = [](const Type& t) -> const Type& {
    switch (t.form) {
      case TypeForm::Function:
        return t.return_type();
      case TypeForm::Phi:
        return t.operands()[0];
      default:
        // The node is returned as its `Type` base, so the form read from it is that of the object
        // type.
        return t.property_node();
    }
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moved, not copied: a copy would leave the table's entry as a second owner, and the counts
    // below would each be one higher.
    std::optional<Type> original = std::move(c.type);
    ASSERT_EQ(original->parts.use_count(), 1u);
    const Type copy = *original;
    EXPECT_EQ(copy.parts.get(), original->parts.get());
    EXPECT_EQ(copy.parts.use_count(), 2u);
    Type unowned = copy;
    // The assignment drops the count that the copy on the line before added, so the owners go from
    // 3 back to 2.
    unowned.parts = copy.parts.unowned();
    // Copying an unowned handle keeps its low bit set, so the new handle does not count either.
    const Type unowned_copy = unowned;
    EXPECT_EQ(unowned_copy.parts.get(), copy.parts.get());
    EXPECT_EQ(unowned_copy.parts.use_count(), 0u);
    EXPECT_EQ(copy.parts.use_count(), 2u);
    // Takes the count from 2 to 1. The block must survive, as `copy` still owns it and the unowned
    // handles read through it.
    original.reset();
    EXPECT_EQ(copy.parts.use_count(), 1u);
    EXPECT_EQ(first_part(copy).form, c.first);
    // Comparing addresses, not values, shows that both handles reach the very same part.
    EXPECT_EQ(&first_part(unowned_copy), &first_part(copy));
    EXPECT_EQ(copy.form == TypeForm::Phi ? copy.operands().size() : 0u, c.operands);
    if (copy.form == TypeForm::Property) {
      const PropertyNode& node = copy.property_node();
      EXPECT_EQ(std::get<std::string_view>(node.property_name), "x");
      EXPECT_EQ(node.object_name, "obj");
      // The node is itself the object type, here the phi of `arr` and a primitive, so its operands
      // can be read directly.
      EXPECT_EQ(node.operands()[1].form, TypeForm::Primitive);
    }
  }
}

// A nest of every kind of part, deeper than the stack could free level by
// level: the last owner frees it in a loop, and a copy taken halfway down
// keeps its own levels.
TEST(TypeTest, DeepMixedNestsAreFreedWithoutRecursion) {
  constexpr int kLevels = 1 << 20;
  Type nest = Type::object("Leaf");
  std::optional<Type> halfway;
  for (int i = 0; i < kLevels; ++i) {
    switch (i % 3) {
      case 0:
        nest = Type::function(std::move(nest), std::nullopt, false);
        break;
      case 1:
        // The braced list is copied into the vector, which gives the inner block a second owner
        // until the temporaries die at the end of the statement. The nest goes second, where the
        // walk below looks for it.
        nest = Type::phi({Type::primitive(), std::move(nest)});
        break;
      default:
        nest = Type::property("p", std::move(nest), std::nullopt);
        break;
    }
    // Step i adds level i + 1, so the copy taken at i = 524288 holds 524289 levels, the `kLevels /
    // 2 + 1` expected below.
    if (i == kLevels / 2) halfway = nest;
  }
  // Drops the top of the chain and frees the 524287 blocks above the copy. The loop stops at the
  // block `halfway` shares, whose count only falls from 2 to 1.
  nest = Type::primitive();
  ASSERT_TRUE(halfway.has_value());
  // The copy still reaches the leaf through its levels.
  const Type* at = &*halfway;
  int levels = 0;
  while (at->form != TypeForm::Object) {
    ASSERT_TRUE(at->parts);
    at = at->form == TypeForm::Function ? &at->return_type()
         : at->form == TypeForm::Phi    ? &at->operands()[1]
                                        : static_cast<const Type*>(&at->property_node());
    ++levels;
  }
  EXPECT_EQ(levels, kLevels / 2 + 1);
  EXPECT_EQ(at->shape_id, "Leaf");
}

TEST(TypeTest, GeneratedShapeNumbersAreUniqueAcrossThreads) {
  EXPECT_EQ(generated_shape_id_text(17), "<generated_17>");
  EXPECT_EQ(generated_shape_id_text(UINT64_MAX), "<generated_18446744073709551615>");
  std::vector<std::vector<uint64_t>> taken(8);
  std::vector<std::thread> threads;
  // Each thread appends to a list of its own, so the lists need no lock. The outer vector has its
  // full size beforehand, which keeps the captured references valid.
  for (auto& list : taken) {
    threads.emplace_back([&list] {
      for (int i = 0; i < 1000; ++i) list.push_back(take_generated_shape_number());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<uint64_t> all;
  for (const auto& list : taken) all.insert(list.begin(), list.end());
  // A set drops repeats, so 8 threads taking 1000 numbers each give 8000 entries only if no number
  // was handed out twice. The starting number does not matter.
  EXPECT_EQ(all.size(), 8000u);
}

}  // namespace
}  // namespace nuv::vavuv
