// The diagnostics of rejected option values (texts in
// option_diagnostics.def), and the tests of the option texts that the
// output spells as code.
#pragma once

#include <cstdint>
#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"

namespace nuv::pipeline {

enum class OptionMessage : uint8_t {
#define NUV_OPTION_DIAGNOSTIC(id, ...) id,
#define NUV_OPTION_TEXT(id, text)
#include "nuv_pipeline/driver/option_diagnostics.def"
#undef NUV_OPTION_DIAGNOSTIC
#undef NUV_OPTION_TEXT
};

enum class OptionHelp : uint8_t {
  None,
#define NUV_OPTION_DIAGNOSTIC(id, ...)
#define NUV_OPTION_TEXT(id, text) id,
#include "nuv_pipeline/driver/option_diagnostics.def"
#undef NUV_OPTION_DIAGNOSTIC
#undef NUV_OPTION_TEXT
};

// The error for the text `value` of the option `name`.
NuvDiagnostic option_error(OptionMessage message, std::string_view name, std::string_view value,
                           OptionHelp help = OptionHelp::None);

// A JSX factory or fragment text: an identifier, `this` or `import.meta`
// with any number of members. The empty text stands for the default.
bool is_jsx_pragma_text(std::string_view text);

// A Vavuv Refresh callee: an identifier or `import.meta`, with at most one
// member, the forms the registration code can spell.
bool is_refresh_callee_text(std::string_view text);

}  // namespace nuv::pipeline
