/*
 * Builds diagnostics from fixed texts, with `replace_braces` putting the offending name into the
 * message and its first label, while the spans passed in become the labels.
 */
#include "nuv_semantic/checker/diagnostics.h"

#include <string>

namespace nuv::semantic {

namespace {

// Fills the first `{}` only, and the text must contain one: on a miss `find` gives `npos`, and
// `npos + 2` wraps round to 1.
std::string replace_braces(std::string_view text, std::string_view value) {
  const size_t at = text.find("{}");
  std::string out;
  out.reserve(text.size() + value.size());
  out.append(text.substr(0, at));
  out.append(value);
  out.append(text.substr(at + 2));
  return out;
}

}  // namespace

NuvDiagnostic redeclaration(std::string_view name, Span first, Span second) {
  return NuvDiagnostic::error(replace_braces("Identifier `{}` has already been declared", name))
      .with_labels(
          LabeledSpan::at(first, replace_braces("`{}` has already been declared here", name)),
          LabeledSpan::at(second, "It can not be redeclared here"));
}

// Takes the name without its `#`, which the texts supply: `x` is shown as `#x`.
NuvDiagnostic private_name_static_instance_clash(std::string_view name, Span first, Span second) {
  return ts_error("2804",
                  replace_braces("Duplicate identifier `#{}`. Static and instance elements cannot "
                                 "share the same private name.",
                                 name))
      .with_labels(
          LabeledSpan::at(first, replace_braces("`#{}` has already been declared here", name)),
          LabeledSpan::at(second, "It can not be redeclared here"));
}

NuvDiagnostic nesting_too_deep(Span span) {
  return NuvDiagnostic::error("nesting too deep").with_label(span);
}

}  // namespace nuv::semantic
