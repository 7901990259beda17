// The styled-components plugin: the import scan and styled tags, displayName
// and componentId through `withConfig`, the file hash against an
// independent transcription (styled_components_hash_reference.py beside
// this file), the minifier, templates turned into calls, and pure marks.

#include "nuv_transformer/plugins/styled_components.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/run_on_stack.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_transformer/testing/plugin_walk.h"

namespace nuv::transformer {
namespace {

using testing::one_line;
using testing::PluginRun;

// Options outside `styled_components` keep their defaults, so a test that passes its plugin
// options through here changes nothing else in the transformer configuration.
TransformerOptions styled(StyledComponentsOptions plugin) {
  TransformerOptions options;
  options.styled_components = std::move(plugin);
  return options;
}

// Sets the naming switches alone. Minification, template-to-call and pure marks keep their
// defaults, and the expectations below rely on those being off: the CSS text comes back with its
// spaces and no call is marked.
StyledComponentsOptions config(bool display_name, bool component_id, bool with_file = false) {
  StyledComponentsOptions plugin;
  plugin.add_display_name = display_name;
  plugin.add_component_id = component_id;
  plugin.display_name_with_file = with_file;
  return plugin;
}

constexpr std::string_view kImport = "import styled from \"styled-components\"; ";

// Runs the plugin on `body` with the library's default import in front and returns the printed
// code without that import. The default path is absolute, so the file hash does not depend on
// `body`; this is why the same digits, cfp3rq, recur in the expected ids of different sources.
std::string run(std::string_view body, const StyledComponentsOptions& plugin,
                std::string_view path = "/src/Button.js") {
  const std::string source = std::string(kImport) + std::string(body);
  PluginRun result(source, styled(plugin), testing::kModule, path);
  std::string code = one_line(result.code);
  // The prefix goes through the same `one_line` as the output, so both have the same form when
  // compared. If the printed import ever differs, nothing is erased and the caller's comparison
  // shows the whole program.
  const std::string prefix = one_line(kImport);
  if (code.rfind(prefix, 0) == 0) code.erase(0, prefix.size());
  return code;
}

TEST(StyledComponentsTest, HashDigitsMatchTheReferenceScript) {
  // Digits printed by styled_components_hash_reference.py.
  struct Case {
    // `text` matters for the relative paths alone; rows with an absolute path leave it empty
    // because their hash comes from the path components.
    std::string_view path, text, digits;
  };
  for (const Case& c : std::vector<Case>{
           {"/src/Button.js", "", "cfp3rq"},
           {"/src/Card/index.js", "", "hg3lrw"},
           {"/a/./b/../c.js", "", "hal8g2"},
           {"rel.js", "x", "4minaz"},
           // Components and texts of every length class (1-3, 4-7, 8-16, longer).
           {"/home/user/projects/a_directory_name_longer_than_thirty_two_bytes/"
            "ComponentWithALongName.tsx",
            "", "qfuynv"},
           {"/x/abc/abcdefg/abcdefghijklmnop/abcdefghijklmnopq", "", "a1w6ei"},
           {"relative/path.js",
            "const Button = styled.div`color: red;`; // some longer text to pass sixteen bytes",
            "22eluw"},
       }) {
    // Hash and digit conversion are checked together, since their combination is what ends up in a
    // componentId. A change to either one alters the ids printed for existing sources.
    EXPECT_EQ(styled_components_hash_digits(styled_components_file_hash(c.path, c.text)), c.digits)
        << c.path;
  }
  // Empty components and "." components do not count.
  EXPECT_EQ(styled_components_file_hash("//src/./Button.js/", ""),
            styled_components_file_hash("/src/Button.js", ""));
  // Relative paths hash the text: equal texts, equal digits.
  EXPECT_EQ(styled_components_file_hash("a.js", "same"), styled_components_file_hash("b/c.js", "same"));
  // Guards against a hash that ignores its input: the two equalities above would also hold for a
  // constant.
  EXPECT_NE(styled_components_file_hash("a.js", "same"), styled_components_file_hash("a.js", "other"));
  EXPECT_EQ(styled_components_hash_digits(0), "");
  // 2176782336 is 36 to the power of 6, so reducing to six digits leaves 0, which has no digits,
  // just as for a plain 0.
  EXPECT_EQ(styled_components_hash_digits(2176782336ull), "");
  // The digit alphabet is a to z followed by 0 to 9, so 35 is "9". The next value, 36, is 0 + 1 *
  // 36 and prints as "ab", with the low digit "a" first.
  EXPECT_EQ(styled_components_hash_digits(35), "9");
  EXPECT_EQ(styled_components_hash_digits(36), "ab");
}

// An id is "sc-", the file's digits, "-" and a counter that starts at 0 for the file. The counter
// advances once per configured component, so adding a component ahead of others shifts the ids
// after it.
TEST(StyledComponentsTest, DisplayNameAndComponentId) {
  EXPECT_EQ(run("const Button = styled.div`color: red;`;", config(true, true)),
            "const Button = styled.div.withConfig({ displayName: \"Button\", componentId: "
            "\"sc-cfp3rq-0\" })`color: red;`;");
  // Consecutive ids in walk order; styled(Component), attrs and calls.
  EXPECT_EQ(run("const A = styled(B)`x`; const C = styled.div.attrs(f)`y`; const D = "
                "styled.span({});",
                config(false, true)),
            "const A = styled(B).withConfig({ componentId: \"sc-cfp3rq-0\" })`x`; const C = "
            "styled.div.attrs(f).withConfig({ componentId: \"sc-cfp3rq-1\" })`y`; const D = "
            "styled.span.withConfig({ componentId: \"sc-cfp3rq-2\" })({});");
  // The namespace goes in front of the whole id, joined by two underscores: "app" and
  // "sc-cfp3rq-0" give "app__sc-cfp3rq-0".
  StyledComponentsOptions namespaced = config(false, true);
  namespaced.component_id_namespace = "app";
  EXPECT_EQ(run("const A = styled.div``;", namespaced),
            "const A = styled.div.withConfig({ componentId: \"app__sc-cfp3rq-0\" })``;");
  // With the file name.
  const StyledComponentsOptions with_file = config(true, false, true);
  // The three outcomes for the file Button.js: a component named like the file is not doubled to
  // "Button__Button", another name is prefixed with the file part, and a default export without a
  // name gets the file part alone.
  EXPECT_EQ(run("const Button = styled.div``; const Wrapper = styled.div``; export default "
                "styled.a``;",
                with_file),
            "const Button = styled.div.withConfig({ displayName: \"Button\" })``; const Wrapper = "
            "styled.div.withConfig({ displayName: \"Button__Wrapper\" })``; export default "
            "styled.a.withConfig({ displayName: \"Button\" })``;");
  StyledComponentsOptions generic = with_file;
  // A stem in this list says nothing about the component, so the directory name takes its place:
  // /src/Card/index.js contributes "Card" instead of "index".
  generic.generic_file_stems = {"index"};
  EXPECT_EQ(run("const Title = styled.h1``;", generic, "/src/Card/index.js"),
            "const Title = styled.h1.withConfig({ displayName: \"Card__Title\" })``;");
  // Names from assignments, object properties and class fields.
  EXPECT_EQ(run("x.Y = styled.p``; o = { Z: styled.p`` }; class K { W = styled.p``; }",
                config(true, false)),
            "x.Y = styled.p.withConfig({ displayName: \"Y\" })``; o = { Z: "
            "styled.p.withConfig({ displayName: \"Z\" })`` }; class K { W = "
            "styled.p.withConfig({ displayName: \"W\" })``; }");
  // An existing configuration is kept or completed.
  EXPECT_EQ(run("const A = styled.div.withConfig({ displayName: \"X\" })``;", config(true, true)),
            "const A = styled.div.withConfig({ displayName: \"X\" })``;");
  // An empty object is filled in place, with no second `withConfig` call. In the case above, the
  // displayName already present means that not even a componentId is added, although both switches
  // are on.
  EXPECT_EQ(run("const A = styled.div.withConfig({})``;", config(true, true)),
            "const A = styled.div.withConfig({ displayName: \"A\", componentId: \"sc-cfp3rq-0\" "
            "})``;");
}

// Recognition follows the binding, not the spelling. The cases that need a different import, or
// none, build a `PluginRun` directly because `run` would put the default import in front.
TEST(StyledComponentsTest, OnlyLibraryBindingsAreTags) {
  // No import of the library: nothing, even for a tag named `styled`.
  PluginRun none("const styled = f; const A = styled.div`a : b`;",
                 styled(config(true, true)), testing::kModule, "/src/Button.js");
  EXPECT_EQ(one_line(none.code), "const styled = f; const A = styled.div`a : b`;");
  // Helpers and shadowed names are not styled tags; a namespace import is.
  EXPECT_EQ(run("const a = styled.css`x`; function f(styled) { return styled.div`y`; }",
                config(true, false)),
            "const a = styled.css`x`; function f(styled) { return styled.div`y`; }");
  // Through a namespace import the styled function is reached as `s.default`, and the "/native"
  // entry of the library counts as well.
  PluginRun ns("import * as s from \"styled-components/native\"; const A = s.default.div``;",
               styled(config(true, false)), testing::kModule, "/src/Button.js");
  EXPECT_EQ(one_line(ns.code),
            "import * as s from \"styled-components/native\"; const A = "
            "s.default.div.withConfig({ displayName: \"A\" })``;");
  // Neither the renamed import nor the sequence expression `(0, st)` hides the binding, and the
  // printed callee keeps its form.
  PluginRun named("import { styled as st } from \"styled-components\"; const A = (0, st)(B)``;",
                  styled(config(true, false)), testing::kModule, "/src/Button.js");
  EXPECT_EQ(one_line(named.code),
            "import { styled as st } from \"styled-components\"; const A = (0, "
            "st)(B).withConfig({ displayName: \"A\" })``;");
}

TEST(StyledComponentsTest, Minifier) {
  StyledComponentsOptions plugin;
  // With the naming switches left off, tags stay bare and the expected strings differ from the
  // sources in the template text alone.
  plugin.minify_css = true;
  struct Case {
    std::string_view source, expected;
  };
  for (const Case& c : std::vector<Case>{
           {"styled.div`\n  color: red;\n  /* c */\n  background: blue;\n`;",
            "styled.div`color:red;background:blue;`;"},
           {"styled.div`color : red`;", "styled.div`color :red`;"},
           {"styled.div`a: \"x  /* y */  z\" ;`;", "styled.div`a:\"x  /* y */  z\";`;"},
           {"styled.div`/*! k */ a: b`;", "styled.div`/*! k */ a:b`;"},
           {"styled.div`background: url(//x) ;  b: http://y`;",
            "styled.div`background:url(//x);b:http://y`;"},
           {"styled.div`// x ${a} y\ncolor: red`;", "styled.div`color:red`;"},
           {"styled.div`a: ${b} /* ${c} */ ; d: ${e}`;", "styled.div`a:${b};d:${e}`;"},
           {"styled.div`a {\n  b: ${c};\n}\n`;", "styled.div`a{b:${c};}`;"},
           // "$" and "{" never meet: that would open an interpolation.
           {"styled.div`a$ {b} c$/* */{d}`;", "styled.div`a$ {b}c$ {d}`;"},
       }) {
    EXPECT_EQ(run(c.source, plugin), c.expected) << c.source;
  }
  // Library helpers are minified too; other tags are not.
  PluginRun css("import { css } from \"styled-components\"; css`a : b`; other`a : b`;",
                styled(plugin), testing::kModule, "/src/Button.js");
  // `css` follows the same colon rule as styled tags, while `other` has no library binding and
  // keeps both spaces.
  EXPECT_EQ(one_line(css.code),
            "import { css } from \"styled-components\"; css`a :b`; other`a : b`;");
}

TEST(StyledComponentsTest, MinifiedTemplatesStillParse) {
  // Random CSS-like texts of comments, quotes, escapes, parentheses and
  // interpolations: whatever the minifier keeps or drops, the printed
  // program parses again.
  static const std::string_view kPieces[] = {
      "/*", "*/", "//", "/*!", "\n", "\r", " ",  "\t",  "\"",   "'",    "\\\\",  "\\n",
      "\\r", "\\\"", "(", ")", ":",  ";",  ",",   "{",    "}",    "a",    "url(", "http:",
      "${x}", "${y}", "/", "*", "$", "\\`", "\\$"};
  // The fixed seed makes every run produce the same texts, so a failure can be repeated.
  std::mt19937 random(27);
  StyledComponentsOptions plugin = config(true, true);
  plugin.minify_css = true;
  plugin.annotate_pure = true;
  int checked = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    // Between 0 and 23 pieces are joined without separators, so neighbours can combine: "/" and
    // "*" open a comment, "$" and "{" an interpolation. Zero pieces give an empty template.
    for (int n = int(random() % 24); n > 0; --n) text += kPieces[random() % std::size(kPieces)];
    // The same text is used under a styled tag and under `css`, so both kinds of recognised
    // template are exercised.
    const std::string source = std::string(kImport) + "import { css } from \"styled-components\"; "
                               "const A = styled.div`" + text + "`; css`" + text + "`;";
    Allocator probe;
    // Random pieces can leave an interpolation open, for example. Such sources are no valid input
    // for the plugin, so they are skipped before it runs.
    if (!parser::parse_source(probe, source, testing::kModule).errors.empty()) continue;
    // Drawn from the same generator as the texts, and after the skip above; moving this line
    // changes the texts of the following rounds.
    plugin.template_to_call = random() % 2 == 0;
    PluginRun result(source, styled(plugin), testing::kModule, "/src/Button.js");
    Allocator again;
    EXPECT_TRUE(parser::parse_source(again, result.code, testing::kModule).errors.empty())
        << source << "\n" << result.code;
    ++checked;
  }
  // Without this bound the test would pass even if nearly every random source were skipped.
  EXPECT_GT(checked, 1000);
}

TEST(StyledComponentsTest, TemplateToCallAndPureMarks) {
  StyledComponentsOptions plugin;
  plugin.minify_css = true;
  plugin.template_to_call = true;
  PluginRun css("import { css } from \"styled-components\"; css`a: ${b};`;", styled(plugin),
                testing::kModule, "/src/Button.js");
  // The quasis "a: " and ";" are minified to "a:" and ";" and form the array, and the expressions
  // follow as further arguments. The array has one entry more than there are expressions.
  EXPECT_EQ(one_line(css.code), "import { css } from \"styled-components\"; css([\"a:\", \";\"], b);");
  StyledComponentsOptions pure;
  pure.annotate_pure = true;
  PluginRun marked("import styled, { keyframes } from \"styled-components\"; const a = "
                   "keyframes(x); const b = styled(C)(y); const c = other(z);",
                   styled(pure), testing::kModule, "/src/Button.js");
  // `styled(C)(y)` gets a single mark in front of the outer call, not another on the inner
  // `styled(C)`. `other(z)` is no library call and stays unmarked.
  EXPECT_EQ(one_line(marked.code),
            "import styled, { keyframes } from \"styled-components\"; const a = /* @__PURE__ */ "
            "keyframes(x); const b = /* @__PURE__ */ styled(C)(y); const c = other(z);");
}

TEST(StyledComponentsTest, DeepTemplatesOnASmallStack) {
  // Nested interpolations as deep as the parser accepts.
  std::string body = "const A = styled.div`";
  // Together with the outer `styled.div` this makes 1501 components, numbered 0 to 1500. The id
  // searched for below depends on this value, so the two must change together.
  const int depth = 1500;
  for (int i = 0; i < depth; ++i) body += "a: ${styled.p`";
  for (int i = 0; i < depth; ++i) body += "`} ;";
  body += "`;";
  StyledComponentsOptions plugin = config(true, true);
  plugin.minify_css = true;
  plugin.template_to_call = true;
  bool finished = false;
  // The whole of `run` happens inside the lambda and therefore on the small stack. The result
  // leaves through `finished`, which stays false unless the last id was printed.
  ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
    const std::string code = run(body, plugin);
    finished = code.find("sc-cfp3rq-1500") != std::string::npos;
  }));
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace nuv::transformer
