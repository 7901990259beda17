// Test support: parse and analyse a snippet, lower one of its functions with
// `build_hir` and print the result (header only, linked into tests only).
//
//   LoweringFixture fx("const C = (a) => a ? 1 : 2;");
//   fx.lower();            // the first function or arrow of the program
//   EXPECT_EQ(fx.printed(), "...");
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_semantic/testing/parsed_program.h"
#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv::hir_testing {

using semantic::testing::kModule;
using semantic::testing::kTsModule;

struct LoweringFixture {
  std::unique_ptr<semantic::testing::ParsedProgram> parsed;
  ScopeInfo info;
  Environment env;
  std::optional<HIRFunction> function;
  std::optional<NuvDiagnostic> failure;

  explicit LoweringFixture(std::string_view source, SourceType type = kModule)
      : parsed(semantic::testing::build_source(source, type)),
        info(ScopeInfo::new_(parsed->semantic(), *parsed->arena)),
        env(Environment::new_(parsed->arena.get(), EnvironmentConfig{})) {
    env.fn_type = FunctionKind::Component;
  }

  // The n-th function or arrow of the program in source order.
  FunctionSyntax function_node(uint32_t n = 0) const {
    const semantic::AstNodes& nodes = parsed->semantic().nodes;
    for (uint32_t i = 0; i < nodes.len(); ++i) {
      const semantic::AstNode& node = nodes.get_node(NodeId::from_usize(i));
      FunctionSyntax found;
      if (const auto* f = node.as<ast::Function>()) found.function = f;
      if (const auto* a = node.as<ast::ArrowFunctionExpression>()) found.arrow = a;
      if (found.function == nullptr && found.arrow == nullptr) continue;
      if (n-- == 0) return found;
    }
    ADD_FAILURE() << "no function " << n;
    return {};
  }

  // Lowers the n-th function; true when it lowered.
  bool lower(uint32_t n = 0) {
    Lowered<HIRFunction> result = build_hir(function_node(n), info, env);
    if (failed(result)) {
      failure = take_failure(result);
      return false;
    }
    function = take_value(result);
    return true;
  }

  // The function, then each nested one as "fn<N>:" and its printout.
  std::string printed() const {
    std::string out = print_function(*function, env.tables);
    for (uint32_t i = 0; i < env.tables.functions.size(); ++i) {
      out += "fn" + std::to_string(i) + ":\n" +
             print_function(env.tables.functions[FunctionId::from_usize(i)], env.tables);
    }
    return out;
  }

  // The recorded diagnostics, one message each.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const NuvDiagnostic& d : env.errors.list) out.emplace_back(d.message());
    return out;
  }

  // The text under a diagnostic's first label.
  std::string label_text(const NuvDiagnostic& d) const {
    if (d.labels().empty()) return "<no label>";
    const Span span = d.labels().front().span;
    return parsed->source.substr(span.start, span.size());
  }

  // The instruction values of the function, in block order, by kind name.
  std::vector<std::string> value_kinds(const HIRFunction& f) const {
    std::vector<std::string> out;
    for (const BasicBlock& block : f.body.blocks.values()) {
      for (const InstructionIndex index : block.instructions) {
        out.emplace_back(value_kind_name(value_kind(f.instruction(index).value)));
      }
    }
    return out;
  }
};

}  // namespace nuv::vavuv::hir_testing
