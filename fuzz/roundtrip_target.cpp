// Fuzz target for print stability: a source that parses without an error
// must print to code that parses without an error and prints to the same
// text again. Source type and stage options are the module's own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/input.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/codegen/codegen.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/driver/driver.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_span/source_type/source_type.h"

namespace {

// Both texts go to stderr before the abort, because the abort is what ends the run as a finding.
// `second` is empty when the first print did not parse, as no second print exists then.
[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second) {
  // fwrite, not %s: printed code may hold NUL bytes.
  std::fprintf(stderr, "%s\n--- first print ---\n", what);
  std::fwrite(first.data(), 1, first.size(), stderr);
  std::fprintf(stderr, "\n--- second ---\n");
  std::fwrite(second.data(), 1, second.size(), stderr);
  std::fprintf(stderr, "\n");
  std::abort();
}

std::string print(const nuv::ast::Program& program, std::string_view file_name,
                  nuv::SourceType type) {
  return nuv::codegen::Codegen::new_()
      .with_options(nuv::pipeline::codegen_options(file_name, type, false))
      .build(program)
      .code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nuv::fuzz::FuzzCall call = nuv::fuzz::decode_input(data, size);
  // With no `lang` or `sourceType` passed, the file name alone decides the type; the call's option
  // bytes play no part here.
  const nuv::SourceType type =
      nuv::pipeline::resolve_source_type(call.file_name, std::nullopt, std::nullopt);
  const nuv::parser::ParseOptions options = nuv::pipeline::parse_options();
  try {
    nuv::Allocator arena;
    const nuv::parser::ParserReturn parsed =
        nuv::parser::parse_source(arena, call.source, type, options);
    // An input the parser rejects is no finding: the round trip is only checked for sources that
    // parse without an error.
    if (parsed.panicked || !parsed.errors.empty()) return 0;
    const std::string first = print(*parsed.program, call.file_name, type);

    nuv::Allocator arena2;
    // No transformer runs between print and parse, so TypeScript or JSX syntax is still in the
    // text and it must be read with the input's own type.
    const nuv::parser::ParserReturn reparsed =
        nuv::parser::parse_source(arena2, first, type, options);
    if (reparsed.panicked || !reparsed.errors.empty()) {
      // A panic can come with an empty error list, so `errors[0]` is read only when there is one.
      fail(("printed code does not parse: " + std::string(reparsed.errors.empty()
                                                              ? "panicked"
                                                              : reparsed.errors[0].message()))
               .c_str(),
           first, "");
    }
    const std::string second = print(*reparsed.program, call.file_name, type);
    // The two prints are compared with each other and not with the source, whose layout the first
    // print may change.
    if (first != second) fail("printing is not stable", first, second);
  } catch (const nuv::InternalError& error) {
    // An internal error thrown by either parse or either print is turned into an abort, so it
    // counts as a finding too.
    std::fprintf(stderr, "internal error: %s\n", error.what());
    std::abort();
  }
  return 0;
}
