// Vavuv Refresh through the driver: the option record reaches the
// transformer and a component module comes out registered and signed.

#include <gtest/gtest.h>

#include <string>

#include "nuv_pipeline/driver/driver.h"

namespace nuv::pipeline {
namespace {

// Takes the choice by value, so a test can pass a plain `true` or a whole option record.
TransformOptions refresh_options(RefreshChoice refresh) {
  JsxOptions jsx;
  jsx.refresh = std::move(refresh);
  TransformOptions options;
  options.jsx = JsxChoice(std::move(jsx));
  // The compiler stage is switched off so that the expected code shows the effect of refresh
  // alone.
  options.vavuv_compiler = VavuvCompilerChoice(false);
  return options;
}

TEST(RefreshDriver, ComponentsAreRegisteredAndSigned) {
  const char* source = "export function App() { useState(0); }\n";
  const TransformResult result = run_transform("a.jsx", source, refresh_options(true));
  ASSERT_FALSE(result.fatal);
  EXPECT_TRUE(result.errors.empty());
  // Compared as a whole because order matters: `_s` is created before the component, called first
  // inside it, and given the component and its key afterwards. `var _c` may follow its assignment
  // since `var` is hoisted.
  EXPECT_EQ(result.code,
            "var _s = $RefreshSig$();\n"
            "export function App() {\n"
            "\t_s();\n"
            "\tuseState(0);\n"
            "}\n"
            "_s(App, \"rGEI62VsuwnwPY/75ViYiWAYY24=\");\n"
            "_c = App;\n"
            "var _c;\n"
            "$RefreshReg$(_c, \"App\");\n");

  // Without `refresh` the code is left as written.
  TransformOptions plain = refresh_options(false);
  EXPECT_EQ(run_transform("a.jsx", source, std::move(plain)).code,
            "export function App() {\n\tuseState(0);\n}\n");
}

TEST(RefreshDriver, ConfiguredNamesAndFullKeys) {
  VavuvRefreshOptions configured;
  // Each name has one member, the most that `is_refresh_callee_text` accepts.
  configured.refresh_reg = "R.reg";
  configured.refresh_sig = "import.meta.sig";
  configured.emit_full_signatures = true;
  const TransformResult result =
      run_transform("a.jsx", "export function App() { useState(0); }\n",
                    refresh_options(RefreshChoice(configured)));
  ASSERT_FALSE(result.fatal);
  EXPECT_NE(result.code.find("var _s = import.meta.sig();"), std::string::npos) << result.code;
  // With full signatures the key is the readable hook text, where the test above expects a short
  // encoded key.
  EXPECT_NE(result.code.find("_s(App, \"useState{(0)}\");"), std::string::npos) << result.code;
  EXPECT_NE(result.code.find("R.reg(_c, \"App\");"), std::string::npos) << result.code;
}

}  // namespace
}  // namespace nuv::pipeline
