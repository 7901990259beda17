// The aliasing-effects inference on whole functions (through the pipeline)
// and on small functions built by hand.
#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::print_aliasing_effects;
using hir_testing::run_pipeline_until_observed;

PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// Every instruction's and terminal's effects after the pass, by their ids.
struct EffectsRun {
  hir_testing::PipelineRun run;
  std::string effects;
  std::vector<std::string> errors;  // interned diagnostics: message | help | labels
};

EffectsRun effects_after(std::string_view source, PluginOptions options = compile_all()) {
  EffectsRun out;
  out.run = run_pipeline_until_observed(
      source, "infer_mutation_aliasing_effects",
      [&](const HIRFunction& fn, const Environment& env) {
        for (const BasicBlock& block : fn.body.blocks.values()) {
          for (InstructionIndex index : block.instructions) {
            const Instruction& instruction = fn.instruction(index);
            const std::string lines = print_aliasing_effects(instruction.effects, env.tables);
            if (!lines.empty()) out.effects += "[" + std::to_string(instruction.id.index()) + "]\n" + lines;
          }
          AliasingEffects terminal;
          if (const auto* r = std::get_if<ReturnTerminal>(&block.terminal.data)) terminal = r->effects;
          if (const auto* m = std::get_if<MaybeThrowTerminal>(&block.terminal.data)) terminal = m->effects;
          const std::string lines = print_aliasing_effects(terminal, env.tables);
          if (!lines.empty()) out.effects += "[" + std::to_string(block.terminal.id.index()) + "]\n" + lines;
        }
        for (const NuvDiagnostic& d : env.interned_errors) {
          std::string text(d.message());
          text += " | ";
          text += d.help().value_or("");
          for (const LabeledSpan& label : d.labels()) {
            text += " | ";
            if (label.label) text += *label.label;
          }
          out.errors.push_back(text);
        }
      },
      {}, options);
  return out;
}

TEST(InferEffectsSmoke, Print) {
  for (const char* src : {
           "function C(props) { props.x = 1; return <div/>; }",
           "function C() { g = 1; return <div/>; }",
           "function C(a, b) { const x = f(a, b); return x; }",
           "function C(a, b) { const x = f`x${a}y${b}`; return x; }",
           "function C() { const arr = []; for (let i = 0; i < 10; i++) { arr.push(i); } return arr; }",
       }) {
    EffectsRun r = effects_after(src);
    std::cout << src << "\n" << r.run.hir << r.effects;
    for (auto& e : r.errors) std::cout << "  E: " << e << "\n";
    for (auto& e : r.run.diagnostics) std::cout << "  D: " << e << "\n";
  }
}

}  // namespace
}  // namespace nuv::vavuv
