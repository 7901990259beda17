#include "vuz_ovozi_vivevozu/hir/type.h"

#include <gtest/gtest.h>

#include <set>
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

TEST(TypeTest, GeneratedShapeNumbersAreUniqueAcrossThreads) {
  EXPECT_EQ(generated_shape_id_text(17), "<generated_17>");
  EXPECT_EQ(generated_shape_id_text(UINT64_MAX), "<generated_18446744073709551615>");
  std::vector<std::vector<uint64_t>> taken(8);
  std::vector<std::thread> threads;
  for (auto& list : taken) {
    threads.emplace_back([&list] {
      for (int i = 0; i < 1000; ++i) list.push_back(take_generated_shape_number());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<uint64_t> all;
  for (const auto& list : taken) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 8000u);
}

}  // namespace
}  // namespace nuv::vavuv
