/*
 * Derives the runtime module and the output mode from the options, changing neither.
 */
#include "vuz_ovozi_vivevozu/entrypoint/options.h"

namespace nuv::vavuv {

PluginOptions default_compiler_options() { return PluginOptions{}; }

std::string_view runtime_module_name(const CompilerTarget& target) {
  if (target.kind == CompilerTarget::Kind::MetaInternal) return target.text;
  // Text other than these two, "19" included, gets the path below.
  if (target.text == "17" || target.text == "18") return "vavuv-compiler-runtime";
  return "vavuv/compiler-runtime";
}

OutputMode effective_output_mode(const PluginOptions& options) {
  // An absent mode matches neither; a given Client falls through, so `no_emit` turns it into Lint.
  if (options.output_mode == OutputMode::Ssr || options.output_mode == OutputMode::Lint) {
    return *options.output_mode;
  }
  return options.no_emit ? OutputMode::Lint : OutputMode::Client;
}

}  // namespace nuv::vavuv
