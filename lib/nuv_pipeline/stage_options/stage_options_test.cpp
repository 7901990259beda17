#include "nuv_pipeline/stage_options/stage_options.h"

#include <gtest/gtest.h>

#include "nuv_pipeline/driver/driver.h"

namespace nuv::pipeline {
namespace {

// Until TypeScript is stripped and JSX lowered, the output is read the way
// the input was.
TEST(OutputDialect, FollowsTheSourceTypeOfTheCall) {
  const struct {
    const char* file;
    std::optional<std::string> lang;
    bool typescript;
    bool jsx;
    bool module_extension;
  } cases[] = {
      {"a.js", std::nullopt, false, false, false},
      {"a.mjs", std::nullopt, false, false, false},
      {"a.jsx", std::nullopt, false, true, false},
      {"a.ts", std::nullopt, true, false, false},
      {"a.tsx", std::nullopt, true, true, false},
      {"a.mts", std::nullopt, true, false, true},
      {"a.cts", std::nullopt, true, false, true},
      {"a.d.ts", std::nullopt, true, false, false},
      // `lang` names no file kind, so an .mts file read as "ts" is a plain
      // TypeScript file.
      {"a.mts", "ts", true, false, false},
      {"a.js", "tsx", true, true, false},
  };
  for (const auto& c : cases) {
    const SourceType type = resolve_source_type(c.file, c.lang, std::nullopt);
    const codegen::CodegenOptions options = codegen_options(c.file, type, false);
    EXPECT_EQ(options.dialect.typescript, c.typescript) << c.file;
    EXPECT_EQ(options.dialect.jsx, c.jsx) << c.file;
    EXPECT_EQ(options.dialect.module_extension, c.module_extension) << c.file;
    EXPECT_FALSE(options.source_map_path.has_value()) << c.file;
  }
  const SourceType type = resolve_source_type("src/a.ts", std::nullopt, std::nullopt);
  EXPECT_EQ(codegen_options("src/a.ts", type, true).source_map_path, "src/a.ts");
}

}  // namespace
}  // namespace nuv::pipeline
