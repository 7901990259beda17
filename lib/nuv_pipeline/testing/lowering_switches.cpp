/*
 * Lowers a program with a chosen set of transformer switches, so that single lowerings can be
 * tested apart from the driver's fixed options. A set starts from the driver's switches and is
 * changed by functions taken from a table of named entries. The lowering run then parses,
 * analyses, transforms and prints one tree in place, and stops at the first stage that fails with
 * the diagnostics gathered so far. Its result owns the arena, so callers can still inspect the
 * tree and scoping afterwards. A separate entry bypasses this path to hand one transform a tree
 * built by hand.
 */
#include "nuv_pipeline/testing/lowering_switches.h"

#include <utility>
#include <variant>

#include "nuv_codegen/codegen/codegen.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/driver/stage_clock.h"
#include "nuv_pipeline/result/transform_error.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/es2020/optional_chaining.h"
#include "nuv_transformer/transformer.h"

namespace nuv::pipeline::testing {
namespace {

// Lowerings and assumptions are kept apart so that "all" can apply the first without the second.
struct SwitchSet {
  std::string_view name;
  void (*lowerings)(LoweringSwitches& s);
  void (*assumptions)(LoweringSwitches& s);
};

// Each entry of the .def file supplies two code fragments, which become captureless lambdas stored
// as function pointers. A fragment may be empty, hence `maybe_unused`. A comma outside parentheses
// in a fragment would split the macro's arguments.
const SwitchSet kSwitchSets[] = {
#define NUV_SWITCH_SET(name, lowerings, assumptions)             \
  {name, []([[maybe_unused]] LoweringSwitches& s) { lowerings }, \
   []([[maybe_unused]] LoweringSwitches& s) { assumptions }},
#include "nuv_pipeline/testing/switch_sets.def"
#undef NUV_SWITCH_SET
};

constexpr std::string_view kAll = "all";

bool has_error(const std::vector<NuvDiagnostic>& diagnostics) {
  for (const NuvDiagnostic& diagnostic : diagnostics) {
    if (diagnostic.severity() == Severity::Error) return true;
  }
  return false;
}

}  // namespace

LoweringSwitches driver_switches() {
  LoweringSwitches switches;
  auto jsx = resolve_jsx_options(std::nullopt);
  // `std::get` throws if the JSX settings resolved to the other alternative; none are passed in,
  // so the defaults are what gets resolved.
  switches.options =
      transformer_options(std::move(std::get<transformer::TransformerJsxOptions>(jsx)));
  return switches;
}

std::optional<LoweringSwitches> lowering_switch_set(std::string_view name) {
  LoweringSwitches switches = driver_switches();
  if (name == kAll) {
    // Sets are applied in table order, so where two write the same field the later entry wins.
    for (const SwitchSet& set : kSwitchSets) set.lowerings(switches);
    return switches;
  }
  for (const SwitchSet& set : kSwitchSets) {
    if (set.name != name) continue;
    set.lowerings(switches);
    set.assumptions(switches);
    return switches;
  }
  return std::nullopt;
}

std::vector<std::string_view> lowering_switch_set_names() {
  std::vector<std::string_view> names;
  for (const SwitchSet& set : kSwitchSets) names.push_back(set.name);
  names.push_back(kAll);
  return names;
}

LoweredProgram lower_program(std::string_view file_name, std::string_view source,
                             const LoweringSwitches& switches, StageTimings* timings) {
  LoweredProgram out;
  // The arena is on the heap so that its address, and the tree pointers into it, stay valid when
  // `out` is moved to the caller.
  out.arena = std::make_unique<Allocator>();
  Allocator& arena = *out.arena;
  // Moves `out` away, so every use must return at once. The program pointer is cleared, so a
  // failed run exposes no half-processed tree. The explicit move is needed because `out` is
  // captured by reference.
  const auto fail = [&](std::vector<NuvDiagnostic> diagnostics) {
    out.result.errors = to_transform_errors(file_name, source, std::move(diagnostics));
    out.result.fatal = true;
    out.program = nullptr;
    return std::move(out);
  };

  const SourceType source_type = resolve_source_type(file_name, std::nullopt, std::nullopt);
  parser::ParseOptions parse = parse_options();
  parse.parse_regular_expression = switches.parse_regular_expression;
  // The clock is local to the lambda, so its lifetime ends with the stage and leaves out the
  // diagnostic handling that follows. The later stages use the same shape.
  parser::ParserReturn parsed = [&] {
    const StageClock clock(cell(timings, &StageTimings::parse));
    return parser::parse_source(arena, source, source_type, parse);
  }();
  std::vector<NuvDiagnostic> diagnostics = std::move(parsed.errors);
  // Parser warnings do not stop the run; they stay in `diagnostics` and are reported with the
  // final result.
  if (has_error(diagnostics)) return fail(std::move(diagnostics));

  semantic::SemanticBuilderReturn analysed = [&] {
    const StageClock clock(cell(timings, &StageTimings::semantic));
    return semantic_builder(false, source.size()).build(*parsed.program);
  }();
  // Stricter than the check after parsing: a diagnostic of whatever severity ends the run here,
  // and likewise after printing.
  if (!analysed.errors.empty()) {
    for (NuvDiagnostic& error : analysed.errors) diagnostics.push_back(std::move(error));
    return fail(std::move(diagnostics));
  }
  out.program = parsed.program;
  out.scoping = std::move(analysed.semantic).into_scoping();

  transformer::TransformerReturn transformed = [&] {
    const StageClock clock(cell(timings, &StageTimings::transform));
    // The scoping is moved into the transformer and comes back updated below; in between,
    // `out.scoping` holds a moved-from value. The tree is changed in place, so `out.program` then
    // points at the lowered program.
    return transformer::Transformer::new_(arena, file_name, switches.options)
        .build_with_scoping(std::move(*out.scoping), *parsed.program);
  }();
  out.scoping = std::move(transformed.scoping);
  // Must be computed before the loop, which moves the diagnostics out and leaves their severities
  // unreliable.
  const bool transform_failed = has_error(transformed.errors);
  for (NuvDiagnostic& diagnostic : transformed.errors) diagnostics.push_back(std::move(diagnostic));
  if (transform_failed) return fail(std::move(diagnostics));

  codegen::CodegenReturn printed = [&] {
    const StageClock clock(cell(timings, &StageTimings::print));
    // The source type is read from the program after the transform, so the dialect follows what
    // the transformer left, not the input file.
    return codegen::Codegen::new_()
        .with_options(codegen_options(file_name, parsed.program->source_type, false))
        .build(*parsed.program);
  }();
  if (!printed.errors.empty()) {
    for (NuvDiagnostic& error : printed.errors) diagnostics.push_back(std::move(error));
    return fail(std::move(diagnostics));
  }
  out.result.code = std::move(printed.code);
  out.result.errors = to_transform_errors(file_name, source, std::move(diagnostics));
  return out;
}

TransformResult lower_chain_without_optional_link(std::string_view file_name,
                                                  std::string_view source) {
  // Dereferenced without a check, so the table must keep an entry with this name.
  const LoweringSwitches switches = *lowering_switch_set("optional-chaining");
  Allocator arena;
  const SourceType source_type = resolve_source_type(file_name, std::nullopt, std::nullopt);
  parser::ParserReturn parsed = parser::parse_source(arena, source, source_type, parse_options());
  TransformResult result;
  // Set up front, so each return below gives a fatal result with no errors or code, whether the
  // input was unsuitable or the transform came back normally.
  result.fatal = true;
  if (!parsed.errors.empty() || parsed.program->body.empty()) return result;
  const ast::ExpressionStatement* statement = parsed.program->body[0].as_expression_statement();
  // The first statement must be a plain member expression such as `a.b;`.
  if (statement == nullptr || !statement->expression.is_member_expression()) return result;
  semantic::SemanticBuilderReturn analysed =
      semantic_builder(false, source.size()).build(*parsed.program);

  transformer::TransformCtx state = transformer::TransformCtx::new_(file_name, switches.options);
  transformer::TraverseCtx ctx(&state, std::move(analysed.semantic).into_scoping(), arena);
  // The plain member expression is wrapped in a chain by hand, which gives the transform a chain
  // with no `?.` link in it.
  ast::ChainExpression chain;
  chain.expression =
      ast::ChainElement::from_member_expression(statement->expression.to_member_expression());
  ast::Expression slot = ast::Expression::from_chain_expression(ast::alloc_node(arena, chain));
  transformer::OptionalChaining(switches.options.env).transform_chain_expression(false, slot, ctx);
  return result;
}

TransformResult run_lowered(std::string_view file_name, std::string_view source,
                            const LoweringSwitches& switches) {
  // Only the result is kept; the tree and its arena are released with the temporary.
  return lower_program(file_name, source, switches).result;
}

TransformResult run_lowered(std::string_view file_name, std::string_view source,
                            const LoweringSwitches& switches, StageTimings& timings) {
  return lower_program(file_name, source, switches, &timings).result;
}

}  // namespace nuv::pipeline::testing
