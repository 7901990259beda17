// The comparison of a collected dependency list with the written one, and
// the diagnostic that names what is missing and what is not needed.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/environment/shape_registry.h"
#include "vuz_ovozi_vivevozu/validation/exhaustive_dependencies.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

// Compares the dependencies collected for a callback with its written list and builds one
// diagnostic for the difference. The collected list is sorted, then entries covered by an earlier
// one are dropped, then the rest is matched against the written list to find missing and extra
// entries. Sorting has to come first, because shortening looks only at entries already kept. Both
// steps change the caller's vector, and the missing list points into it, so it must not change
// again until the labels are built.
constexpr size_t kInsertionSortLimit = 20;

std::optional<std::string_view> root_name(const CollectedDependency& d, const Environment& env) {
  if (d.global) return d.name;
  return identifier_name(env, d.root);
}

// The "less than" of the collected order: a root without a name is never
// ordered; one root orders by path; other roots by their names.
bool less(const CollectedDependency& x, const CollectedDependency& y, const Environment& env) {
  // Besides leaving unnamed roots unordered, this guarantees that both names exist when they are
  // dereferenced at the end.
  if ((!x.global && !identifier_name(env, x.root)) || (!y.global && !identifier_name(env, y.root)))
    return false;
  if (!x.global && !y.global && x.root == y.root) {
    // Shorter paths go first, so that `a` precedes `a.b` and shorten() can drop the longer one.
    if (x.path.size() != y.path.size()) return x.path.size() < y.path.size();
    for (size_t i = 0; i < x.path.size(); ++i) {
      const DependencyPathEntry& a = x.path[i];
      const DependencyPathEntry& b = y.path[i];
      // At the first step that differs in its flag, the optional one wins: `props?.x` sorts before
      // `props.x`.
      if (a.optional != b.optional) return a.optional;
      if (a.property != b.property) return a.property < b.property;
    }
    return false;
  }
  return *root_name(x, env) < *root_name(y, env);
}

void sort_collected(std::vector<CollectedDependency>& list, const Environment& env) {
  const auto cmp = [&](const CollectedDependency& a, const CollectedDependency& b) {
    return less(a, b, env);
  };
  if (list.size() > kInsertionSortLimit) {
    std::stable_sort(list.begin(), list.end(), cmp);
    return;
  }
  for (size_t i = 1; i < list.size(); ++i) {
    // Moves an entry left until a comparison fails, so equal entries keep their order and an
    // unnamed root stops the move: [props, <unnamed>, a] stays as it is.
    for (size_t j = i; j > 0 && cmp(list[j], list[j - 1]); --j) std::swap(list[j], list[j - 1]);
  }
}

// Whether `prefix` starts `path`; `flags` compares the optional flags too.
template <typename A, typename B>
bool is_path_prefix(const A& prefix, const B& path, bool flags) {
  // Also keeps path[i] in range below. An empty prefix matches every path, so a dependency on `a`
  // covers `a.b`.
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i].property != path[i].property) return false;
    if (flags && prefix[i].optional != path[i].optional) return false;
  }
  return true;
}

void shorten(std::vector<CollectedDependency>& list) {
  std::vector<CollectedDependency> kept;
  kept.reserve(list.size());
  for (CollectedDependency& d : list) {
    bool covered = false;
    for (const CollectedDependency& earlier : kept) {
      if (d.global != earlier.global) continue;
      // Globals are compared by name alone. For locals the flags count, so `a?.b` does not cover
      // `a.b`. A path is a prefix of itself, so exact duplicates collapse into the first one,
      // which keeps its location.
      if (d.global ? earlier.name == d.name
                   : earlier.root == d.root && is_path_prefix(earlier.path, d.path, true)) {
        covered = true;
        break;
      }
    }
    if (!covered) kept.push_back(std::move(d));
  }
  list = std::move(kept);
}

bool is_effect_event(const Environment& env, IdentifierId id) {
  return has_function_shape(env, id, "BuiltInEffectEventFunction");
}

bool is_stable_non_reactive(IdentifierId id, const ReactiveIdentifiers& reactive,
                            const Environment& env) {
  // Reactivity outranks the type: a state setter or primitive in the reactive set still has to be
  // listed.
  if (reactive.contains(id)) return false;
  const Type& type = identifier_type(env, id);
  return has_stable_shape(type) || type.form == TypeForm::Primitive;
}

std::string path_suffix(const auto& path) {
  std::string out;
  for (const DependencyPathEntry& step : path) {
    if (step.optional) out += "?";
    out += ".";
    out += step.property;
  }
  return out;
}

}  // namespace

std::string dependency_path_text(const CollectedDependency& dependency, const Environment& env) {
  const std::optional<std::string_view> name = root_name(dependency, env);
  return std::string(name.value_or("<unnamed>")) + path_suffix(dependency.path);
}

std::string dependency_path_text(const ManualMemoDependency& dependency, const Environment& env) {
  std::string root(dependency.global_name);
  if (dependency.root_place) {
    root = identifier_name(env, dependency.root_place->identifier).value_or("<unnamed>");
  }
  return root + path_suffix(dependency.path);
}

DependencyReportResult dependency_report(std::vector<CollectedDependency>& collected,
                                         const std::vector<ManualMemoDependency>& written,
                                         const ReactiveIdentifiers& reactive, OptSpan list_loc,
                                         ErrorCategory category, ExhaustiveEffectDependencies mode,
                                         const Environment& env) {
  sort_collected(collected, env);
  shorten(collected);

  // Points into `collected`, which is already in its final order and length here.
  std::vector<const CollectedDependency*> missing;
  std::vector<size_t> extra;  // indices into `written`
  absl::flat_hash_set<size_t> matched;
  for (const CollectedDependency& d : collected) {
    if (d.global) {
      for (size_t i = 0; i < written.size(); ++i) {
        if (!written[i].root_place && written[i].global_name == d.name) {
          // Goes straight into `extra`, since a written global is unnecessary even when it is
          // read. Marking it as matched keeps the second loop from adding the same index again.
          matched.insert(i);
          extra.push_back(i);
        }
      }
      continue;
    }
    // Skipped before matching, so an effect event is never missing, and a written one stays
    // unmatched and ends up in `extra`.
    if (is_effect_event(env, d.root)) continue;
    bool found = false;
    for (size_t i = 0; i < written.size(); ++i) {
      const ManualMemoDependency& w = written[i];
      // A written path satisfies reads at or below it: `a.b` covers a read of `a.b.c`, but not one
      // of `a`. There is no break, so every written entry that covers the read counts as matched.
      if (w.root_place && w.root_place->identifier == d.root &&
          is_path_prefix(w.path, d.path, false)) {
        matched.insert(i);
        found = true;
      }
    }
    if (!found && !is_stable_non_reactive(d.root, reactive, env)) missing.push_back(&d);
  }
  for (size_t i = 0; i < written.size(); ++i) {
    if (matched.contains(i)) continue;
    const ManualMemoDependency& w = written[i];
    // An unmatched constant is tolerated if it is a non-reactive primitive; other unmatched
    // entries become extra.
    if (w.root_place && w.known_constant && !w.root_place->reactive &&
        identifier_type(env, w.root_place->identifier).form == TypeForm::Primitive) {
      continue;
    }
    extra.push_back(i);
  }

  const bool report_missing = mode != ExhaustiveEffectDependencies::ExtraOnly && !missing.empty();
  const bool report_extra = mode != ExhaustiveEffectDependencies::MissingOnly && !extra.empty();
  // Leaves before the category is examined, so an unsupported category gives an error only when
  // there is something to report.
  if (!report_missing && !report_extra) return {};
  if (category != ErrorCategory::MemoDependencies &&
      category != ErrorCategory::EffectExhaustiveDependencies) {
    return {std::nullopt, invariant_unexpected_error_category(category)};
  }

  std::vector<DependencyLabel> labels;
  if (report_missing) {
    for (const CollectedDependency* d : missing) {
      if (!d->loc) continue;
      // A stable shape can get here only through a reactive root, because non-reactive ones were
      // left out of `missing`.
      const bool stable = has_stable_shape(identifier_type(env, d->root));
      labels.push_back({stable ? DependencyLabelKind::MissingStable : DependencyLabelKind::Missing,
                        dependency_path_text(*d, env),
                        {},
                        *d->loc});
    }
  }
  if (report_extra) {
    for (const size_t i : extra) {
      const ManualMemoDependency& w = written[i];
      const OptSpan at = w.loc ? w.loc : list_loc;
      if (!at) continue;
      DependencyLabel label{
          DependencyLabelKind::Unnecessary, dependency_path_text(w, env), {}, *at};
      if (!w.root_place) {
        label.kind = DependencyLabelKind::UnnecessaryGlobal;
      } else {
        const IdentifierId root = w.root_place->identifier;
        // Looks for a read that is broader than the written entry: with `a` read and `a.b`
        // written, the label suggests `a` instead. A stable, non-reactive root keeps the plain
        // "unnecessary" kind.
        const CollectedDependency* covering = nullptr;
        for (const CollectedDependency& d : collected) {
          if (!d.global && d.root == root && is_path_prefix(d.path, w.path, false)) {
            covering = &d;
            break;
          }
        }
        if (covering != nullptr) {
          if (is_effect_event(env, root)) {
            label.kind = DependencyLabelKind::EffectEvent;
          } else if (!is_stable_non_reactive(root, reactive, env)) {
            label.kind = DependencyLabelKind::OverlyPrecise;
            label.instead = dependency_path_text(*covering, env);
          }
        }
      }
      labels.push_back(std::move(label));
    }
  }
  // The list itself is labeled only when missing entries are the sole finding.
  const OptSpan list_label = report_missing && !report_extra ? list_loc : std::nullopt;
  return {err_dependency_report(category, report_missing, report_extra, list_label, labels),
          std::nullopt};
}

}  // namespace nuv::vavuv
