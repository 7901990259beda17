// Table-driven printing tests: each case builds a program and states its
// normal and minified output.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_codegen/testing/test_tree.h"

namespace nuv::codegen::testing {

struct PrintCase {
  const char* name;
  std::function<Program(TreeBuilder&)> build;
  const char* normal;
  const char* minified;  // null: not checked
};

inline void run_print_cases(const std::vector<PrintCase>& cases) {
  for (const PrintCase& c : cases) {
    TreeBuilder t;
    const Program program = c.build(t);
    EXPECT_EQ(TreeBuilder::print(program), c.normal) << c.name;
    if (c.minified != nullptr) {
      EXPECT_EQ(TreeBuilder::print(program, minified()), c.minified) << c.name << " (minified)";
    }
  }
}

}  // namespace nuv::codegen::testing
