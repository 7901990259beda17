/*
 * Checks that wrapping a diagnostic with a source changes nothing but `source_code()`. Diagnostics
 * are built, moved into wrappers that share one source, and read back through the base interface,
 * as text, or by unwrapping. Since the wrapper takes its diagnostic by move, whatever is compared
 * later must be captured before that move.
 */
#include "nuv_diagnostics/named_source/named_source.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace nuv {
namespace {

TEST(DiagnosticWithSourceTest, SourceCodeIsTheSharedSourceAndAllElseDelegates) {
  const auto source = NamedSource::shared("src/index.ts", "let x = ;\nexport default 1;\n");
  std::vector<NuvDiagnostic> list;
  list.push_back(ts_error("1109", "Expression expected").with_help("h").with_label(Span(8, 9)));
  list.push_back(NuvDiagnostic::warn("w").with_note("n").with_labels(Span(0, 3), Span(4, 5)));
  list.back().inner().url = "u";
  // Taken before the move below, which leaves the elements of `list` moved-from; the addresses
  // show later whether the label storage itself travelled.
  const std::vector<const LabeledSpan*> label_storage = {list[0].labels().data(),
                                                         list[1].labels().data()};

  std::vector<DiagnosticWithSource> wrapped;
  for (NuvDiagnostic& d : list) wrapped.emplace_back(std::move(d), source);

  for (size_t i = 0; i < wrapped.size(); ++i) {
    const Diagnostic& view = wrapped[i];
    const NuvDiagnostic& inner = wrapped[i].diagnostic();
    EXPECT_EQ(view.source_code(), source.get());
    EXPECT_EQ(view.source_code()->name(), "src/index.ts");
    EXPECT_EQ(view.code(), inner.code());
    EXPECT_EQ(view.severity(), inner.severity());
    EXPECT_EQ(view.help(), inner.help());
    EXPECT_EQ(view.note(), inner.note());
    EXPECT_EQ(view.url(), inner.url());
    EXPECT_EQ(view.message(), inner.message());
    EXPECT_EQ(view.labels().data(), label_storage[i]);  // moved in, not copied
    EXPECT_EQ(view.labels().size(), inner.labels().size());
  }
  EXPECT_EQ(wrapped[0].code(), "TS(1109)");
  EXPECT_EQ(wrapped[1].severity(), Severity::Warning);
  EXPECT_EQ(wrapped[1].url(), "u");
  // The local pointer and one per wrapper: 1 + 2 = 3. Growth of the vector moves wrappers, so it
  // adds no owner.
  EXPECT_EQ(source.use_count(), 3);
  // Offset 8 of "let x = ;" is the semicolon, which the first label, Span(8, 9), covers.
  EXPECT_EQ(wrapped[0].source_code()->text().substr(8, 1), ";");
}

TEST(DiagnosticWithSourceTest, DisplayAndDebugTextAreTheDiagnostics) {
  const auto source = NamedSource::shared("a.js", "x");
  NuvDiagnostic d = NuvDiagnostic::error("Unexpected token").with_label(Span(0, 1));
  // Must come before `d` is moved into the wrapper.
  const std::string expected_debug = debug_text(d);
  const DiagnosticWithSource w(std::move(d), source);
  EXPECT_EQ(w.display_text(), "Unexpected token");
  std::ostringstream os;
  os << w;
  EXPECT_EQ(os.str(), "Unexpected token");
  EXPECT_EQ(debug_text(w), expected_debug);
  EXPECT_TRUE(debug_text(w).starts_with("NuvDiagnostic { inner: NuvDiagnosticInner { "));
  EXPECT_EQ(w.description(), "description() is deprecated; use Display");
}

TEST(DiagnosticWithSourceTest, UnwrapsBackToTheDiagnostic) {
  DiagnosticWithSource w(NuvDiagnostic::warn(std::string("owned")), NamedSource::shared("f", ""));
  const NuvDiagnostic d = std::move(w).into_diagnostic();
  EXPECT_EQ(d.message(), "owned");
  // Unwrapping moves out only the diagnostic; the source stays with the wrapper.
  EXPECT_EQ(d.source_code(), nullptr);
}

}  // namespace
}  // namespace nuv
