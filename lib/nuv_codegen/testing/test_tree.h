// The printer's tests build trees with the shared test-tree builder and print
// them with these helpers.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "nuv_ast/testing/test_tree.h"
#include "nuv_codegen/codegen/codegen.h"

namespace nuv::codegen::testing {

using namespace nuv::ast;  // NOLINT: test vocabulary

class TreeBuilder : public ast::testing::TreeBuilder {
 public:
  using ast::testing::TreeBuilder::TreeBuilder;

  static std::string print(const Program& program, const CodegenOptions& options = {}) {
    return Codegen::new_().with_options(options).build(program).code;
  }
  std::string print_statements(std::initializer_list<Statement> statements,
                               const CodegenOptions& options = {}) {
    return print(program(statements), options);
  }
  // One expression statement, without its ";\n" (or owed ";") terminator.
  std::string print_expression(Expression e, const CodegenOptions& options = {}) {
    std::string out = print(program({expr_stmt(e)}), options);
    const std::string_view end = options.minify ? ";" : ";\n";
    if (out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0) {
      out.resize(out.size() - end.size());
    }
    return out;
  }
};

inline CodegenOptions minified() {
  CodegenOptions o;
  o.minify = true;
  return o;
}

}  // namespace nuv::codegen::testing
