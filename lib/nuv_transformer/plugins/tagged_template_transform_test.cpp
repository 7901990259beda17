// The tagged-template plugin: which templates hold a closing script tag,
// the cached template object with its cooked and raw arrays, one variable
// per template at program level, the helper import, and the tag receiving
// the same strings object on every evaluation.

#include "nuv_transformer/plugins/tagged_template_transform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "nuv_transformer/testing/plugin_walk.h"

namespace nuv::transformer {
namespace {

using testing::one_line;
using testing::PluginRun;

TransformerOptions tagged() {
  TransformerOptions options;
  options.tagged_template_transform = true;
  return options;
}

constexpr std::string_view kImport =
    "import _taggedTemplateLiteral from \"@nuv-project/runtime/helpers/taggedTemplateLiteral\"; ";

TEST(TaggedTemplateTransformTest, RewritesTemplatesWithAClosingScriptTag) {
  struct Case {
    std::string_view source;
    std::string expected;
  };
  // The printer writes "</script" in strings and plain templates as
  // "<\/script"; a tagged template's text cannot be escaped that way.
  const Case cases[] = {
      {"tag`a</script>b`;",
       "var _templateObject; " + std::string(kImport) +
           "tag(_templateObject || (_templateObject = _taggedTemplateLiteral([\"a<\\/script>b\"])));"},
      // An escape makes cooked and raw differ: both arrays.
      {"tag`\\n</script>`;",
       "var _templateObject; " + std::string(kImport) +
           "tag(_templateObject || (_templateObject = _taggedTemplateLiteral([\"\\n<\\/script>\"], "
           "[\"\\\\n<\\/script>\"])));"},
      // An invalid escape has no cooked text.
      {"tag`\\u{</script>`;",
       "var _templateObject; " + std::string(kImport) +
           "tag(_templateObject || (_templateObject = _taggedTemplateLiteral([void 0], "
           "[\"\\\\u{<\\/script>\"])));"},
      // Expressions follow the cache; the variable lives at program level,
      // after the leading imports.
      {"import x from \"x\"; function f() { return tag`</SCRIPT${x}y`; }",
       "import x from \"x\"; var _templateObject; " + std::string(kImport) +
           "function f() { return tag(_templateObject || (_templateObject = "
           "_taggedTemplateLiteral([\"<\\/SCRIPT\", \"y\"])), x); }"},
      // Two templates, two variables.
      {"a`</script`; b`</ScRiPt`;",
       "var _templateObject; var _templateObject2; " + std::string(kImport) +
           "a(_templateObject || (_templateObject = _taggedTemplateLiteral([\"<\\/script\"]))); "
           "b(_templateObject2 || (_templateObject2 = "
           "_taggedTemplateLiteral([\"<\\/ScRiPt\"])));"},
      // Not matching: seven bytes, inside an interpolation, an untagged
      // template, a broken tag.
      {"tag`</scrip`;", "tag`</scrip`;"},
      {"tag`a${\"</script>\"}b`;", "tag`a${\"<\\/script>\"}b`;"},
      {"`</script>`;", "`<\\/script>`;"},
      {"tag`<//script>`;", "tag`<//script>`;"},
  };
  for (const Case& c : cases) {
    PluginRun run(c.source, tagged());
    EXPECT_EQ(one_line(run.code), c.expected) << c.source;
  }
  // Off: nothing changes.
  PluginRun off("tag`a</script>b`;", TransformerOptions{});
  EXPECT_EQ(one_line(off.code), "tag`a<\\/script>b`;");
}

TEST(TaggedTemplateTransformTest, TheScanLooksAtEveryQuasi) {
  PluginRun run("tag`x${a}ab</script`;", tagged());
  EXPECT_NE(run.code.find("_templateObject"), std::string::npos);
  PluginRun scripted("tag`x${a}ab</script`;", tagged(), testing::kScript);
  // Outside modules the helper is required.
  EXPECT_NE(scripted.code.find("require(\"@nuv-project/runtime/helpers/taggedTemplateLiteral\")"),
            std::string::npos)
      << scripted.code;
}

TEST(TaggedTemplateTransformTest, TagReceivesTheSameStringsObjectEveryTime) {
  FILE* probe = popen("node -e \"console.log(1)\" 2>&1", "r");
  char buffer[256];
  const size_t got = probe != nullptr ? fread(buffer, 1, sizeof buffer, probe) : 0;
  if (probe != nullptr) pclose(probe);
  if (got != 2) GTEST_SKIP() << "node is not available";

  PluginRun run(
      "const seen = []; function tag(s, v) { seen.push(s, s.raw, v); return s; }\n"
      "for (let i = 0; i < 2; i++) tag`\\x41</script>${i}\\n`;\n"
      "console.log(seen[0] === seen[3], Object.isFrozen(seen[0]), JSON.stringify(seen));\n",
      tagged(), testing::kScript);
  const std::string helper =
      "function taggedTemplateLiteral(s, r) { if (!r) r = s.slice(0); "
      "return Object.freeze(Object.defineProperties(s, { raw: { value: Object.freeze(r) } })); }\n";
  std::string program = run.code;
  const std::string require =
      "var _taggedTemplateLiteral = require(\"@nuv-project/runtime/helpers/"
      "taggedTemplateLiteral\");";
  const size_t at = program.find(require);
  ASSERT_NE(at, std::string::npos) << program;
  program.replace(at, require.size(), helper + "var _taggedTemplateLiteral = taggedTemplateLiteral;");
  // One file per process: test runs of other build trees may run at once.
  const std::string path =
      ::testing::TempDir() + "tagged_template_run_" + std::to_string(getpid()) + ".js";
  std::ofstream(path) << program;
  FILE* pipe = popen(("node " + path + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  std::remove(path.c_str());
  EXPECT_EQ(output,
            "true true [[\"A</script>\",\"\\n\"],[\"\\\\x41</script>\",\"\\\\n\"],0,"
            "[\"A</script>\",\"\\n\"],[\"\\\\x41</script>\",\"\\\\n\"],1]\n")
      << program;
}

}  // namespace
}  // namespace nuv::transformer
