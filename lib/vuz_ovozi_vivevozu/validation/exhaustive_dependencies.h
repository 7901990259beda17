// Hand-written dependency lists checked against what the guarded code reads:
// the values a memo block or an effect callback reads, and the report that
// compares them with the written list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/compiler_diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// One value the code reads: a local root followed by property reads, or a
// global by name.
struct CollectedDependency {
  bool global = false;
  IdentifierId root{};      // a local
  std::string_view name{};  // a global's binding name
  std::vector<DependencyPathEntry> path{};
  OptSpan loc{};
};

using ReactiveIdentifiers = FastHashSet<IdentifierId>;

// The report of one written list, or the internal error that ends the pass.
struct DependencyReportResult {
  std::optional<NuvDiagnostic> report{};
  std::optional<NuvDiagnostic> error{};
};

// Sorts and shortens `collected`, matches it with `written` and builds the
// diagnostic of category `category` (memoization or effect dependencies)
// when `mode` leaves something to report.
DependencyReportResult dependency_report(std::vector<CollectedDependency>& collected,
                                         const std::vector<ManualMemoDependency>& written,
                                         const ReactiveIdentifiers& reactive, OptSpan list_loc,
                                         ErrorCategory category, ExhaustiveEffectDependencies mode,
                                         const Environment& env);

// `a.b?.c`, with "<unnamed>" for a root without a name.
std::string dependency_path_text(const CollectedDependency& dependency, const Environment& env);
std::string dependency_path_text(const ManualMemoDependency& dependency, const Environment& env);

}  // namespace nuv::vavuv
