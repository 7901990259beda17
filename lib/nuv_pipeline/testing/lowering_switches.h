// Test support (tests, bench/ and fuzz/ only): the transformer options the
// driver fills, with named lowering switches and assumptions turned on, and
// one compilation of one file with them through the driver's stages.
//
// The driver itself switches no lowering on; this is the only way to reach
// them.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_pipeline/driver/driver.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::pipeline::testing {

struct LoweringSwitches {
  // As the driver fills them, then changed by a set.
  transformer::TransformerOptions options;
  // The parser's pattern check.
  bool parse_regular_expression = false;
};

// The driver's settings, nothing switched on.
LoweringSwitches driver_switches();

// The set of switch_sets.def named `name`, or "all"; none for another name.
std::optional<LoweringSwitches> lowering_switch_set(std::string_view name);
// Every name `lowering_switch_set` takes, in table order, "all" last.
std::vector<std::string_view> lowering_switch_set_names();

// One call of the driver's stages with its fixed parse, semantic and print
// options (TAB indentation, double quotes, runtime helpers imported from
// "@nuv-project/runtime"), the transformer built with `switches`.
TransformResult run_lowered(std::string_view file_name, std::string_view source,
                            const LoweringSwitches& switches);
// The same call, adding the time of each stage to `timings` (for the
// benchmark).
TransformResult run_lowered(std::string_view file_name, std::string_view source,
                            const LoweringSwitches& switches, StageTimings& timings);

// The same call, keeping the printed tree and the transformer's edited
// tables for a look after it.
struct LoweredProgram {
  std::unique_ptr<Allocator> arena;
  ast::Program* program = nullptr;           // null when a stage before the print failed
  std::optional<semantic::Scoping> scoping;  // after the transformer
  TransformResult result;
};
LoweredProgram lower_program(std::string_view file_name, std::string_view source,
                             const LoweringSwitches& switches, StageTimings* timings = nullptr);

// Parses and analyses `source`, then hands the member expression of its
// first statement, wrapped in a chain that has no optional link, to the
// optional-chaining lowering, which must raise its internal error. For the
// tests of internal errors at the boundary; returns only if it did not.
TransformResult lower_chain_without_optional_link(std::string_view file_name,
                                                  std::string_view source);

}  // namespace nuv::pipeline::testing
