// Fuzz target over the whole compiler call: source type from the file name
// or the `lang` and `sourceType` options, parse, analysis, the transformer,
// print with or without a source map, and the rendering of every
// diagnostic's code frame. Option bytes (fuzz/input.h) choose the module's
// options (`lang`, `sourceType`, the Vavuv compiler in client or lint mode,
// `jsx` with its fields and Refresh) and,
// through a direct C++ call of the transformer, options no module option
// reaches (the arrow-function converter, the styled-components and
// tagged-template plugins, helper modes, the small lowerings, the operator
// lowerings, legacy decorators with their metadata and the warnings;
// lowerings not in this build stay off). Lowering bytes (fuzz/input.h)
// choose a switch set of the lowering test bench, changed switch by switch,
// for one more call through it.
//
// Any crash, sanitizer report, internal error or failed self-check of the
// compiler after one of its rows is a finding; diagnostics about the input
// are not. A result that is not fatal must parse again as
// JavaScript (read as JSX when the input was, since preserved JSX stays).
// A lowered result must also pass the semantic analysis with no error (a
// redeclaration is an early error), and lowering it again with the same
// switches must print the same text: nothing is left to lower. A TypeScript
// input that holds a fault only a type checker reports (a second function
// implementation, an export of a name nothing declares) may give output
// with the early error of that fault (fuzz/input_errors.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input.h"
#include "fuzz/input_errors.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/codegen/codegen.h"
#include "nuv_diagnostics/graphical/graphical.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/driver/driver.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_pipeline/testing/lowering_switches.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_span/source_type/source_type.h"
#include "nuv_transformer/transformer.h"
#include "vuz_ovozi_vivevozu/entrypoint/pipeline.h"

namespace {

namespace pipeline = nuv::pipeline;
namespace transformer = nuv::transformer;

// The option bytes, read in order; zero past their end.
class OptionBytes {
 public:
  explicit OptionBytes(std::string_view bytes) : bytes_(bytes) {}
  uint8_t next() { return at_ < bytes_.size() ? uint8_t(bytes_[at_++]) : 0; }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// The compiler's self-checks run after every row of its pipeline, so that a
// pass that breaks the function is a finding where it does, not where a
// later pass trips over it.
[[maybe_unused]] const bool kVerifyEachRow = [] {
  nuv::vavuv::PipelineAids aids;
  aids.verify_each = true;
  aids.verify_failed = [](std::string_view row, const nuv::NuvDiagnostic& d) {
    const std::string message(d.message());
    std::fprintf(stderr, "the compiler's self-check fails after %.*s: %s\n", int(row.size()),
                 row.data(), message.c_str());
    std::abort();
  };
  nuv::vavuv::set_pipeline_aids(std::move(aids));
  return true;
}();

bool bit(uint8_t byte, int n) { return (byte >> n & 1) != 0; }

[[noreturn]] void fail(const std::string& what, const std::string& code) {
  std::fprintf(stderr, "%s\n--- code ---\n", what.c_str());
  std::fwrite(code.data(), 1, code.size(), stderr);
  std::fprintf(stderr, "\n");
  std::abort();
}

// The TypeScript text a call compiled, with its source type; no source for
// JavaScript input, whose output has no error the input could explain.
struct TypeScriptInput {
  std::string_view source;
  nuv::SourceType type;
};

TypeScriptInput typescript_input(std::string_view source, nuv::SourceType type) {
  if (!type.is_typescript()) return {};
  return {source, type};
}

// An early error of the output that the TypeScript input itself explains.
bool is_input_error(std::string_view message, const TypeScriptInput& input) {
  return !input.source.empty() &&
         nuv::fuzz::is_typescript_input_error(message, input.source, input.type);
}

// Both kinds of error record the pipeline reports, by their message.
std::string_view message_of(const nuv::NuvDiagnostic& error) { return error.message(); }
std::string_view message_of(const pipeline::TransformError& error) { return error.message; }

template <typename Errors>
bool all_input_errors(const Errors& errors, const TypeScriptInput& input) {
  for (const auto& error : errors) {
    if (!is_input_error(message_of(error), input)) return false;
  }
  return true;
}

// Printed code parses as JavaScript of the same module kind (and JSX when
// the input had it), and with `analyse` passes the semantic analysis too.
// Stripped TypeScript is read the same way: a script or CommonJS file holds
// no module syntax, and an undecided one is decided by its content again.
void expect_javascript(const std::string& code, nuv::SourceType input,
                       const TypeScriptInput& typescript, bool analyse = false) {
  nuv::SourceType type;
  type.language = nuv::Language::JavaScript;
  type.module_kind = input.module_kind;
  type.variant = input.variant;
  nuv::Allocator arena;
  const nuv::parser::ParserReturn reparsed =
      nuv::parser::parse_source(arena, code, type, pipeline::parse_options());
  if (reparsed.panicked ||
      (!reparsed.errors.empty() && !all_input_errors(reparsed.errors, typescript))) {
    fail("output does not parse as JavaScript: " +
             std::string(reparsed.errors.empty() ? "panic" : reparsed.errors[0].message()),
         code);
  }
  if (!analyse) return;
  const nuv::semantic::SemanticBuilderReturn analysed =
      pipeline::semantic_builder(false, reparsed.program->source_text.size())
          .build(*reparsed.program);
  if (!all_input_errors(analysed.errors, typescript)) {
    fail("output does not pass the semantic analysis: " + std::string(analysed.errors[0].message()),
         code);
  }
}

// The compiler on every function, its diagnostics reported, with every
// optional check switched on; `lint` compiles nothing and runs the checks
// that only lint mode runs.
pipeline::VavuvCompilerOptions vavuv_compiler_options(bool lint) {
  pipeline::VavuvCompilerOptions compiler;
  compiler.compilation_mode = "all";
  compiler.report_diagnostics = true;
  compiler.panic_threshold = "none";
  if (lint) compiler.output_mode = "lint";
  pipeline::VavuvCompilerEnvironmentOptions env;
  env.validate_exhaustive_memoization_dependencies = true;
  env.validate_exhaustive_effect_dependencies = std::string(lint ? "missing-only" : "all");
  env.validate_no_derived_computations_in_effects = true;
  env.validate_no_derived_computations_in_effects_exp = true;
  env.validate_no_set_state_in_effects = true;
  env.validate_no_jsx_in_try_statements = true;
  env.validate_static_components = true;
  env.validate_no_capitalized_calls = std::vector<std::string>{};
  compiler.environment = env;
  return compiler;
}

// lang, sourceType, the compiler and jsx from three option bytes.
pipeline::TransformOptions module_options(OptionBytes& bytes, bool source_map) {
  static constexpr std::string_view kLangs[] = {"js", "jsx", "ts", "tsx", "dts", "x"};
  static constexpr std::string_view kSourceTypes[] = {"module", "script", "unambiguous",
                                                      "commonjs", "y"};
  pipeline::TransformOptions options;
  options.sourcemap = source_map;
  const uint8_t types = bytes.next();
  if ((types & 7) < 6) options.lang = std::string(kLangs[types & 7]);
  if ((types >> 3 & 7) < 5) options.source_type = std::string(kSourceTypes[types >> 3 & 7]);
  if (bit(types, 6)) options.vavuv_compiler = vavuv_compiler_options(bit(types, 7));
  const uint8_t jsx = bytes.next();
  const uint8_t more = bytes.next();
  switch (jsx & 3) {
    case 1:
      options.jsx = pipeline::JsxChoice(std::string(bit(more, 7) ? "vavuv" : "preserve"));
      break;
    case 2:
    case 3: {
      pipeline::JsxOptions object;
      if (bit(jsx, 2)) object.runtime = bit(jsx, 3) ? "classic" : "automatic";
      if (bit(more, 6)) object.runtime = "x";
      if (bit(jsx, 4)) object.development = bit(jsx, 5);
      if (bit(jsx, 6)) {
        if (bit(jsx, 7)) {
          pipeline::VavuvRefreshOptions refresh;
          if (bit(more, 5)) refresh.emit_full_signatures = true;
          if (bit(more, 4)) refresh.refresh_reg = "reg.a";
          if (bit(more, 4)) refresh.refresh_sig = "sig";
          object.refresh = pipeline::RefreshChoice(refresh);
        } else {
          object.refresh = pipeline::RefreshChoice(true);
        }
      }
      if (bit(more, 0)) object.import_source = "preact";
      // A factory read from `import.meta` is an error in a file that is no module.
      if (bit(more, 1)) object.pragma = bit(jsx, 5) ? "import.meta.h" : "h.x";
      if (bit(more, 2)) object.pragma_frag = "F";
      if (bit(more, 3)) object.throw_if_namespace = false;
      if (bit(more, 3)) object.pure = false;
      options.jsx = pipeline::JsxChoice(object);
      break;
    }
    default:
      break;
  }
  return options;
}

struct DirectCall {
  transformer::TransformerOptions options;
  bool absolute_path = false;
};

// Transformer options no module option reaches, from five option bytes.
DirectCall direct_options(OptionBytes& bytes) {
  transformer::TransformerJsxOptions jsx;
  const uint8_t switches = bytes.next();
  const uint8_t env = bytes.next();
  const uint8_t regexp = bytes.next();
  const uint8_t styled = bytes.next();
  const uint8_t lowerings = bytes.next();
  jsx.jsx_lowering = bit(env, 6);
  jsx.development = bit(env, 7);
  transformer::TransformerOptions options = pipeline::transformer_options(jsx);
  if (bit(switches, 0)) options.env.arrow_function = bit(switches, 1);
  // Inline helpers are refused by design; the other two modes load them.
  options.helper_loader.mode = bit(switches, 2) ? transformer::HelperLoaderMode::External
                                                : transformer::HelperLoaderMode::Runtime;
  options.tagged_template_transform = bit(switches, 3);
  options.env.export_namespace_from = bit(switches, 5);
  options.env.optional_catch_binding = bit(switches, 6);
  options.typescript.keep_value_imports = bit(switches, 7);
  options.env.top_level_await = bit(env, 0);
  options.env.big_int = bit(env, 1);
  options.env.arbitrary_module_namespace_names = bit(env, 2);
  options.env.module_target =
      bit(env, 3) ? transformer::ModuleTarget::CommonJs : transformer::ModuleTarget::EsModule;
  options.typescript.namespaces_allowed = !bit(env, 4);
  options.env.regexp_sticky_flag = bit(regexp, 0);
  options.env.regexp_unicode_flag = bit(regexp, 1);
  options.env.regexp_unicode_property_escapes = bit(regexp, 2);
  options.env.regexp_dot_all_flag = bit(regexp, 3);
  options.env.regexp_lookbehind_assertions = bit(regexp, 4);
  options.env.regexp_named_capture_groups = bit(regexp, 5);
  options.env.regexp_match_indices = bit(regexp, 6);
  options.env.regexp_set_notation = bit(regexp, 7);
  if (bit(switches, 4)) {
    transformer::StyledComponentsOptions plugin;
    plugin.add_display_name = bit(styled, 0);
    plugin.display_name_with_file = bit(styled, 1);
    plugin.add_component_id = bit(styled, 2);
    plugin.template_to_call = bit(styled, 3);
    plugin.minify_css = bit(styled, 4);
    plugin.annotate_pure = bit(styled, 5);
    if (bit(styled, 6)) plugin.component_id_namespace = "app";
    if (bit(styled, 7)) plugin.generic_file_stems = {"input", "index"};
    options.styled_components = plugin;
  }
  options.env.optional_chaining = bit(lowerings, 1);
  options.env.nullish_coalescing_operator = bit(lowerings, 2);
  options.env.logical_assignment_operators = bit(lowerings, 3);
  options.env.exponentiation_operator = bit(lowerings, 4);
  options.decorator.legacy = bit(lowerings, 5);
  options.decorator.emit_decorator_metadata = bit(lowerings, 6);
  options.decorator.strict_null_checks = !bit(lowerings, 7);
  return DirectCall{options, bit(lowerings, 0)};
}

// The driver's stages with `options` for the transformer.
void run_direct(const nuv::fuzz::FuzzCall& call, const transformer::TransformerOptions& options,
                bool absolute_path) {
  const nuv::SourceType type =
      pipeline::resolve_source_type(call.file_name, std::nullopt, std::nullopt);
  nuv::Allocator arena;
  nuv::parser::ParserReturn parsed =
      nuv::parser::parse_source(arena, call.source, type, pipeline::parse_options());
  if (parsed.panicked || !parsed.errors.empty()) return;
  nuv::semantic::SemanticBuilderReturn analysed =
      pipeline::semantic_builder(false, call.source.size()).build(*parsed.program);
  if (!analysed.errors.empty()) return;
  const std::string path = (absolute_path ? "/src/dir/" : "") + std::string(call.file_name);
  transformer::TransformerReturn transformed =
      transformer::Transformer::new_(arena, path, options)
          .build_with_scoping(std::move(analysed.semantic).into_scoping(), *parsed.program);
  if (nuv::has_error_diagnostic(transformed.errors)) return;
  const std::string code =
      nuv::codegen::Codegen::new_()
          .with_options(pipeline::codegen_options(path, parsed.program->source_type, false))
          .build(*parsed.program)
          .code;
  expect_javascript(code, type, typescript_input(call.source, type));
}

// Three ways to set an optional switch: keep it, clear it, or set it to a
// value (its `loose` value, for the two that have one).
void set_optional(std::optional<bool>& slot, uint8_t two_bits) {
  switch (two_bits & 3) {
    case 1:
      slot.reset();
      break;
    case 2:
      slot = false;
      break;
    case 3:
      slot = true;
      break;
    default:
      break;
  }
}

// The first lowering byte picks a named set as the base (any other value
// starts from the driver's settings); the others flip single switches, so a
// seed of one set's index and zeros is that set.
pipeline::testing::LoweringSwitches lowering_switches(std::string_view lowering_bytes) {
  OptionBytes bytes(lowering_bytes);
  const std::vector<std::string_view> names = pipeline::testing::lowering_switch_set_names();
  const uint8_t base = bytes.next();
  pipeline::testing::LoweringSwitches s = base < names.size()
                                              ? *pipeline::testing::lowering_switch_set(names[base])
                                              : pipeline::testing::driver_switches();
  transformer::EnvOptions& env = s.options.env;
  const uint8_t lowerings = bytes.next();
  env.optional_chaining ^= bit(lowerings, 0);
  env.nullish_coalescing_operator ^= bit(lowerings, 1);
  env.logical_assignment_operators ^= bit(lowerings, 2);
  env.exponentiation_operator ^= bit(lowerings, 3);
  env.explicit_resource_management ^= bit(lowerings, 4);
  env.class_static_block ^= bit(lowerings, 5);
  env.async_to_generator ^= bit(lowerings, 6);
  env.async_generator_functions ^= bit(lowerings, 7);
  const uint8_t more = bytes.next();
  set_optional(env.class_properties, more);
  set_optional(env.object_rest_spread, more >> 2);
  env.object_rest_spread_use_built_ins ^= bit(more, 4);
  if (bit(more, 5)) env.arrow_function = bit(more, 6);
  env.top_level_await ^= bit(more, 7);
  const uint8_t regexp = bytes.next();
  env.regexp_sticky_flag ^= bit(regexp, 0);
  env.regexp_unicode_flag ^= bit(regexp, 1);
  env.regexp_unicode_property_escapes ^= bit(regexp, 2);
  env.regexp_dot_all_flag ^= bit(regexp, 3);
  env.regexp_lookbehind_assertions ^= bit(regexp, 4);
  env.regexp_named_capture_groups ^= bit(regexp, 5);
  env.regexp_match_indices ^= bit(regexp, 6);
  env.regexp_set_notation ^= bit(regexp, 7);
  const uint8_t decorators = bytes.next();
  s.options.decorator.legacy ^= bit(decorators, 0);
  s.options.decorator.emit_decorator_metadata ^= bit(decorators, 1);
  s.options.decorator.strict_null_checks ^= bit(decorators, 2);
  s.parse_regular_expression ^= bit(decorators, 3);
  env.export_namespace_from ^= bit(decorators, 4);
  env.optional_catch_binding ^= bit(decorators, 5);
  env.big_int ^= bit(decorators, 6);
  env.arbitrary_module_namespace_names ^= bit(decorators, 7);
  const uint8_t assumed = bytes.next();
  transformer::CompilerAssumptions& assumptions = s.options.assumptions;
  assumptions.ignore_function_length ^= bit(assumed, 0);
  assumptions.no_document_all ^= bit(assumed, 1);
  assumptions.object_rest_no_symbols ^= bit(assumed, 2);
  assumptions.private_fields_as_properties ^= bit(assumed, 3);
  assumptions.pure_getters ^= bit(assumed, 4);
  assumptions.set_public_class_fields ^= bit(assumed, 5);
  return s;
}

// The name a lowered output is read under: the input's own for JavaScript,
// the JavaScript name of the same module kind and variant for TypeScript.
std::string_view javascript_name(std::string_view file_name) {
  if (file_name == "input.ts") return "input.js";
  if (file_name == "input.tsx") return "input.jsx";
  if (file_name == "input.mts" || file_name == "input.d.ts") return "input.mjs";
  return file_name;
}

void run_lowering(const nuv::fuzz::FuzzCall& call) {
  const pipeline::testing::LoweringSwitches switches = lowering_switches(call.lowering_bytes);
  const pipeline::TransformResult first =
      pipeline::testing::run_lowered(call.file_name, call.source, switches);
  const auto has_error = [](const pipeline::TransformResult& result) {
    for (const pipeline::TransformError& error : result.errors) {
      if (error.severity == pipeline::ErrorSeverity::Error) return true;
    }
    return false;
  };
  if (first.fatal && !has_error(first)) fail("lowered call fatal without an error", "");
  if (first.fatal) return;
  const std::string_view again_name = javascript_name(call.file_name);
  const TypeScriptInput typescript = typescript_input(
      call.source, pipeline::resolve_source_type(call.file_name, std::nullopt, std::nullopt));
  expect_javascript(first.code, pipeline::resolve_source_type(again_name, std::nullopt, std::nullopt),
                    typescript, true);
  const pipeline::TransformResult second =
      pipeline::testing::run_lowered(again_name, first.code, switches);
  if (second.fatal) {
    // Read as JavaScript, an error a TypeScript input carried over is the
    // early error it always was.
    const bool carried = !second.errors.empty() && all_input_errors(second.errors, typescript);
    if (carried) return;
    fail("lowered output fails when lowered again: " +
             (second.errors.empty() ? std::string() : second.errors[0].message),
         first.code);
  }
  if (second.code != first.code) fail("lowering the output again changes it", first.code + "\n--- again ---\n" + second.code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nuv::fuzz::FuzzCall call = nuv::fuzz::decode_input(data, size);
  OptionBytes bytes(call.option_bytes);
  const pipeline::TransformOptions options = module_options(bytes, call.source_map);
  try {
    const pipeline::TransformResult result =
        pipeline::run_transform(call.file_name, call.source, options);
    // A successful call has code or nothing to print; a failed one says why.
    if (result.fatal && result.errors.empty()) {
      std::fprintf(stderr, "fatal result without a diagnostic\n");
      std::abort();
    }
    if (call.source_map && !result.fatal && !result.map) {
      std::fprintf(stderr, "source map requested but missing\n");
      std::abort();
    }
    if (!result.fatal) {
      const nuv::SourceType type =
          pipeline::resolve_source_type(call.file_name, options.lang, options.source_type);
      expect_javascript(result.code, type, typescript_input(call.source, type));
    }
    if (!call.option_bytes.empty()) {
      const DirectCall direct = direct_options(bytes);
      run_direct(call, direct.options, direct.absolute_path);
    }
    if (!call.lowering_bytes.empty()) run_lowering(call);
  } catch (const nuv::InternalError& error) {
    std::fprintf(stderr, "internal error: %s\n", error.what());
    std::abort();
  }
  return 0;
}
