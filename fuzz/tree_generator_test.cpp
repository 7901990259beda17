// The generator builds the same tree from the same choices under every
// compiler: a printer finding of the clang fuzzing build must replay in the
// g++ test build. Function arguments are evaluated in an unspecified order
// (clang goes left to right, g++ right to left), so no call of the generator
// takes two arguments that draw choices.
#include "fuzz/tree_generator.h"

#include <gtest/gtest.h>

#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "nuv_ast/generated/visitor.h"

namespace nuv::fuzz {
namespace {

using namespace nuv::ast;  // NOLINT: tree vocabulary

// The tree's shape with the generator's choices in it (operators, names,
// numbers, flags), taken from the node table rather than the printer, so
// that a change to the printer leaves it alone.
class Shape : public GeneratedVisitor<Shape, false> {
 public:
  std::string out;

  template <typename T>
  void enter_node(const T& node) {
    if constexpr (requires { T::kTypeName; }) {
      out += '(';
      out += T::kTypeName;
    }
    if constexpr (requires { node.operator_; }) out += ' ' + std::to_string(int(node.operator_));
    if constexpr (requires { node.name.as_str(); }) {
      out += ' ';
      out += node.name.as_str();
    }
    if constexpr (std::is_same_v<T, NumericLiteral>) {
      char buffer[32];
      out += ' ';
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, node.value).ptr);
    }
#define NUV_SHAPE_FLAG(field)                                  \
  if constexpr (requires {                                     \
                  { node.field } -> std::same_as<const bool&>; \
                }) {                                           \
    if (node.field) out += " " #field;                         \
  }
    NUV_SHAPE_FLAG(async)
    NUV_SHAPE_FLAG(generator)
    NUV_SHAPE_FLAG(delegate)
    NUV_SHAPE_FLAG(prefix)
    NUV_SHAPE_FLAG(optional)
    NUV_SHAPE_FLAG(computed)
#undef NUV_SHAPE_FLAG
  }
  template <typename T>
  void leave_node(const T&) {
    if constexpr (requires { T::kTypeName; }) out += ')';
  }
};

std::string shape(const Program& program) {
  Shape s;
  s.visit_program(program);
  return s.out;
}

uint64_t fnv1a(uint64_t hash, std::string_view text) {
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
  return hash;
}

// Both values were computed by a g++ build and by a clang build, which
// agree on them; that agreement, not the values, is what the test holds.
// After a change to the generator take the new values only where both
// compilers print the same ones.
TEST(TreeGenerator, SeededTreesAreTheSameUnderEveryCompiler) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    codegen::testing::TreeBuilder t;
    Choices choices = Choices::seeded(seed);
    hash = fnv1a(hash, shape(generate_program(t, choices)) + '\n');
  }
  EXPECT_EQ(hash, 0x8BEC47D916A13D44ull) << "fingerprint " << std::hex << hash;
}

}  // namespace
}  // namespace nuv::fuzz
