/*
 * Fills a `NuvDiagnostic` from tables indexed by category and answers questions about the result.
 * `error_category.def` is expanded into matching enums and tables, so a category or help group
 * doubles as an array index and lookups need no search. `new_` joins the category's row, its group
 * texts and the link built by `rule_links`; the detail helpers start from that result or edit a
 * diagnostic passed by value. `record_error` and `exceeds_panic_threshold` recognise a category
 * again through the code that `new_` wrote, so `has_category` and `new_` must agree on scope and
 * name.
 */
#include "vuz_ovozi_vivevozu/diagnostics/compiler_diagnostic.h"

#include <array>
#include <string>
#include <utility>

namespace nuv::vavuv {
namespace {

// Expanded from the same entries as `kGroups`, so a group's value is its index there.
enum class HelpGroup : uint8_t {
#define VAVUV_HELP_GROUP(group, help, note) group,
#include "vuz_ovozi_vivevozu/diagnostics/error_category.def"
#undef VAVUV_HELP_GROUP
};

struct GroupTexts {
  std::string_view help;
  std::string_view note;
};

constexpr GroupTexts kGroups[] = {
#define VAVUV_HELP_GROUP(group, help, note) {help, note},
#include "vuz_ovozi_vivevozu/diagnostics/error_category.def"
#undef VAVUV_HELP_GROUP
};

// Rule links are built once; the two special links are marked by an empty
// segment and the group.
enum class LinkKind : uint8_t { Rule, Tracker, Overview };

// Both constructors are implicit, so a row's link may be a string literal or a `LinkKind` and the
// table macro needs one form for both.
struct LinkSegment {
  LinkKind kind;
  std::string_view segment;
  constexpr LinkSegment(const char* text) : kind(LinkKind::Rule), segment(text) {}
  constexpr LinkSegment(LinkKind k) : kind(k), segment() {}
};
#define TRACKER_LINK LinkKind::Tracker
#define OVERVIEW_LINK LinkKind::Overview

struct CategoryRow {
  std::string_view name;
  Severity severity;
  HelpGroup group;
  LinkSegment link;
};

// Rows follow the order of `ErrorCategory`, which expands the same list; `row` depends on that.
constexpr CategoryRow kCategories[] = {
#define VAVUV_ERROR_CATEGORY(name, severity, group, link) \
  {#name, Severity::severity, HelpGroup::group, link},
#include "vuz_ovozi_vivevozu/diagnostics/error_category.def"
#undef VAVUV_ERROR_CATEGORY
};
#undef TRACKER_LINK
#undef OVERVIEW_LINK

// Ties the hand-written count to the list: a category added without raising the count stops the
// build instead of leaving `rule_links` one entry short.
static_assert(std::size(kCategories) == kErrorCategoryCount);

// "<base><segment>" for every category, made on first use and kept for the
// process: urls are borrowed texts of static lifetime.
const std::array<std::string, kErrorCategoryCount>& rule_links() {
  // Initialised once, also under concurrent first calls, and not modified afterwards, so views
  // into these strings stay valid.
  static const std::array<std::string, kErrorCategoryCount> links = [] {
    std::array<std::string, kErrorCategoryCount> out;
    for (int i = 0; i < kErrorCategoryCount; ++i) {
      const LinkSegment& link = kCategories[i].link;
      switch (link.kind) {
        case LinkKind::Rule:
          out[i] = std::string(kDocumentationBase) + std::string(link.segment);
          break;
        case LinkKind::Tracker:
          out[i] = std::string(kIssueTracker);
          break;
        case LinkKind::Overview:
          out[i] = std::string(kDocumentationOverview);
          break;
      }
    }
    return out;
  }();
  return links;
}

// There is no bounds check: `category` must be a declared enumerator.
const CategoryRow& row(ErrorCategory category) { return kCategories[size_t(category)]; }

}  // namespace

std::string_view error_category_name(ErrorCategory category) { return row(category).name; }

std::string_view error_category_url(ErrorCategory category) {
  return rule_links()[size_t(category)];
}

NuvDiagnostic CompilerDiagnostic::new_(ErrorCategory category, CowStr reason) {
  const CategoryRow& r = row(category);
  const GroupTexts& group = kGroups[size_t(r.group)];
  NuvDiagnostic d = NuvDiagnostic::error(std::move(reason))
                        .with_error_code(CowStr(kCompilerCodeScope), CowStr(r.name))
                        .with_help(CowStr(group.help))
                        .with_note(CowStr(group.note));
  d.inner().severity = r.severity;
  d.inner().url = CowStr(error_category_url(category));
  return d;
}

NuvDiagnostic CompilerDiagnostic::set_details(NuvDiagnostic diagnostic,
                                              std::optional<LabeledSpan> detail) {
  diagnostic.inner().labels.clear();
  if (detail) diagnostic.inner().labels.push_back(std::move(*detail));
  return diagnostic;
}

NuvDiagnostic CompilerDiagnostic::with_loc_details(NuvDiagnostic diagnostic,
                                                   std::optional<Span> span) {
  std::optional<LabeledSpan> detail;
  if (span) detail = LabeledSpan::underline(*span);
  return set_details(std::move(diagnostic), std::move(detail));
}

NuvDiagnostic CompilerDiagnostic::set_note(NuvDiagnostic diagnostic, CowStr note) {
  diagnostic.inner().note = std::move(note);
  return diagnostic;
}

NuvDiagnostic CompilerDiagnostic::new_with_detail(ErrorCategory category, std::string_view reason,
                                                  std::string_view description,
                                                  std::optional<Span> loc,
                                                  std::string_view detail_message) {
  // The description takes the place of the group's help, while the group's note stays.
  NuvDiagnostic d = new_(category, CowStr(reason)).with_help(CowStr(description));
  if (loc) d = std::move(d).and_label(LabeledSpan::primary_at(*loc, CowStr(detail_message)));
  return d;
}

NuvDiagnostic CompilerDiagnostic::invariant_with_detail(std::string_view reason, CowStr description,
                                                        std::optional<Span> loc) {
  NuvDiagnostic d =
      new_(ErrorCategory::Invariant, CowStr(reason)).with_help(std::move(description));
  if (loc) d = std::move(d).and_label(LabeledSpan::primary_at(*loc, CowStr(reason)));
  return d;
}

bool has_category(const NuvDiagnostic& diagnostic, ErrorCategory category) {
  const NuvCode& code = diagnostic.inner().code;
  // Scope and number are optional, so both are tested before they are read; a diagnostic without a
  // code matches no category.
  return code.scope && code.number && code.scope->as_str() == kCompilerCodeScope &&
         code.number->as_str() == error_category_name(category);
}

std::optional<NuvDiagnostic> record_error(CompilerErrors& errors, NuvDiagnostic diagnostic) {
  if (has_category(diagnostic, ErrorCategory::Invariant)) {
    // The list gets the clone because the original is handed back to the caller.
    errors.list.push_back(diagnostic.clone());
    return diagnostic;
  }
  errors.list.push_back(std::move(diagnostic));
  return std::nullopt;
}

bool exceeds_panic_threshold(std::span<const NuvDiagnostic> diagnostics, PanicThreshold threshold) {
  for (const NuvDiagnostic& d : diagnostics) {
    // Runs over the whole list before the threshold is looked at, so a Config fails the file even
    // under None.
    if (has_category(d, ErrorCategory::Config)) return true;
  }
  switch (threshold) {
    case PanicThreshold::None:
      return false;
    case PanicThreshold::AllErrors:
      // Any diagnostic at all, Advice included; an empty list has nothing
      // to fail on.
      return !diagnostics.empty();
    case PanicThreshold::CriticalErrors:
      for (const NuvDiagnostic& d : diagnostics) {
        // One PreserveManualMemo plus one Warning gives false; adding a Hooks error gives true.
        if (d.severity() == Severity::Error &&
            !has_category(d, ErrorCategory::PreserveManualMemo)) {
          return true;
        }
      }
      return false;
  }
  return false;
}

NuvDiagnostic to_program_diagnostic(const NuvDiagnostic& diagnostic, std::optional<Span> fallback) {
  NuvDiagnostic copy = diagnostic.clone();
  DiagnosticLabels& labels = copy.inner().labels;
  if (!labels.empty()) {
    // When no label is primary the first is promoted: (1,2) and (3,4) come out with (1,2) primary.
    // `fallback` plays no part once there are labels.
    bool any_primary = false;
    for (const LabeledSpan& label : labels) any_primary = any_primary || label.primary;
    if (!any_primary) labels.front().primary = true;
    return copy;
  }
  if (fallback) {
    // The label gets its own copy of the message text.
    labels.push_back(LabeledSpan::primary_at(*fallback, CowStr(std::string(copy.message()))));
  }
  return copy;
}

}  // namespace nuv::vavuv
