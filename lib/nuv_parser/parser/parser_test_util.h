// Test helpers: parse a text through `parse_source` and look at the tree as
// an S-expression and at the diagnostics as texts.
#pragma once

#include <pthread.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_parser/lexer/lexer_test_util.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_parser/parser/tree_dump.h"

namespace nuv::parser::testing {

inline SourceType typescript() {
  SourceType t;
  t.language = Language::TypeScript;
  return t;
}
inline SourceType commonjs() {
  SourceType t;
  t.module_kind = ModuleKind::CommonJS;
  return t;
}
inline SourceType jsx() {
  SourceType t;
  t.variant = LanguageVariant::Jsx;
  return t;
}
inline SourceType tsx() {
  SourceType t = typescript();
  t.variant = LanguageVariant::Jsx;
  return t;
}
inline SourceType declaration_file() {
  SourceType t;
  t.language = Language::TypeScriptDeclaration;
  return t;
}

struct Parsed {
  std::unique_ptr<Allocator> arena;
  ParserReturn result;

  // The program as an S-expression.
  std::string tree() const { return dump(*result.program); }
  // The messages of the diagnostics, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const NuvDiagnostic& d : result.errors) out.emplace_back(d.message());
    return out;
  }
  // The only diagnostic; a test failure when there is not exactly one.
  const NuvDiagnostic& only_error() const {
    EXPECT_EQ(result.errors.size(), 1u) << ::testing::PrintToString(messages());
    return result.errors.front();
  }
};

// `source` must outlive the result (the tree refers into it).
inline Parsed parse(std::string_view source, SourceType type = module(),
                    ParseOptions options = {}) {
  Parsed parsed;
  parsed.arena = std::make_unique<Allocator>();
  parsed.result = parse_source(*parsed.arena, source, type, options);
  return parsed;
}

inline ParseOptions without_parens() {
  ParseOptions options;
  options.preserve_parens = false;
  return options;
}

using Messages = std::vector<std::string>;

struct ShapeCase {
  std::string_view source;
  std::string_view tree;
};

struct MessageCase {
  std::string_view source;
  Messages messages;
};

// Each source parses without any diagnostic to the given tree.
inline void expect_shapes_as(SourceType type, std::initializer_list<ShapeCase> cases,
                             ParseOptions options = {}) {
  for (const ShapeCase& c : cases) {
    const Parsed p = parse(c.source, type, options);
    EXPECT_EQ(p.tree(), c.tree) << c.source;
    EXPECT_TRUE(p.result.errors.empty())
        << c.source << ": " << ::testing::PrintToString(p.messages());
  }
}

// Each source gives exactly these messages, in order.
inline void expect_messages_as(SourceType type, std::initializer_list<MessageCase> cases) {
  for (const MessageCase& c : cases) {
    EXPECT_EQ(parse(c.source, type).messages(), c.messages) << c.source;
  }
}

// The smallest worker stack a host gives: deep input must fit in it.
inline constexpr size_t kWorkerStack = kSmallestWorkerStack;

// Runs `body` on a new thread whose whole stack is `bytes`.
inline void run_on_stack(size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace nuv::parser::testing
