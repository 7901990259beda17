// The compiler's diagnostics: error categories, the constructor that fills a
// `NuvDiagnostic` from a category and a reason, the detail helpers, error
// recording, the panic threshold and the conversion for the program's list.
//
// A compiler diagnostic is an ordinary `NuvDiagnostic`, so the driver can
// render and convert it like any other; `CompilerDiagnostic` only groups the
// operations that fill it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"
#include "nuv_str/cow_str/cow_str.h"

namespace nuv::vavuv {

enum class ErrorCategory : uint8_t {
#define VAVUV_ERROR_CATEGORY(name, severity, group, link) name,
#include "vuz_ovozi_vivevozu/diagnostics/error_category.def"
#undef VAVUV_ERROR_CATEGORY
};

inline constexpr int kErrorCategoryCount = 24;

// The category's name, which is also its code number.
std::string_view error_category_name(ErrorCategory category);

// Where the links of compiler diagnostics point. The rule links are
// kDocumentationBase followed by the rule's segment; a suppression links to
// the overview page, an internal error to the tracker.
inline constexpr std::string_view kDocumentationBase = "https://nuv.dev/docs/vavuv-compiler/rules/";
inline constexpr std::string_view kDocumentationOverview =
    "https://nuv.dev/docs/vavuv-compiler/rules";
inline constexpr std::string_view kIssueTracker = "https://nuv.dev/issues/new";

inline constexpr std::string_view kCompilerCodeScope = "vavuv-compiler";

// The full link a diagnostic of `category` carries.
std::string_view error_category_url(ErrorCategory category);

struct CompilerDiagnostic {
  // An Error-severity diagnostic with `reason` as its message, then severity,
  // code, help, note and url from the category.
  static NuvDiagnostic new_(ErrorCategory category, CowStr reason);

  // Drops the details; leaves `detail` alone when given.
  static NuvDiagnostic set_details(NuvDiagnostic diagnostic, std::optional<LabeledSpan> detail);
  // Drops the details; leaves one location-only detail at `span` when given.
  static NuvDiagnostic with_loc_details(NuvDiagnostic diagnostic, std::optional<Span> span);
  // Replaces the note.
  static NuvDiagnostic set_note(NuvDiagnostic diagnostic, CowStr note);

  // `new_`, the description as help, then one primary detail with
  // `detail_message` at `loc` when given.
  static NuvDiagnostic new_with_detail(ErrorCategory category, std::string_view reason,
                                       std::string_view description, std::optional<Span> loc,
                                       std::string_view detail_message);
  // An Invariant with the description as help and a primary detail that
  // repeats the reason at `loc` when given.
  static NuvDiagnostic invariant_with_detail(std::string_view reason, CowStr description,
                                             std::optional<Span> loc);
};

// Whether `diagnostic` has the code of `category`. Both texts compare exactly.
bool has_category(const NuvDiagnostic& diagnostic, ErrorCategory category);

// The diagnostics recorded while one function compiles; the environment owns
// one.
struct CompilerErrors {
  std::vector<NuvDiagnostic> list;
};

// Appends `diagnostic` to `errors`. An Invariant is recorded as a copy and
// handed back, so that the caller stops and returns it; anything else gives
// an empty result and the caller goes on.
[[nodiscard]] std::optional<NuvDiagnostic> record_error(CompilerErrors& errors,
                                                        NuvDiagnostic diagnostic);

enum class PanicThreshold : uint8_t { None = 0, CriticalErrors = 1, AllErrors = 2 };

// Whether the compiler diagnostics of a function make the whole file fail.
// The program entry asks only about non-empty lists.
bool exceeds_panic_threshold(std::span<const NuvDiagnostic> diagnostics, PanicThreshold threshold);

// A copy for the program's list in which some detail is primary: the first
// detail when none is, else one at `fallback` with the message as its text.
NuvDiagnostic to_program_diagnostic(const NuvDiagnostic& diagnostic, std::optional<Span> fallback);

}  // namespace nuv::vavuv
