/*
 * Checks the stem rules, the transfer of options into a fresh context and the copying of the JSX
 * options. The cases are independent and use no shared fixture, so each test sets up the options
 * it needs.
 */
#include "nuv_transformer/common/transform_ctx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv::transformer {
namespace {

// The table pairs a path with its stem. It covers names with several dots, paths that end in
// separators or dot components, leading dots, and valid against malformed UTF-8; a failure prints
// the path.
TEST(FileStem, LastComponentWithoutItsLastExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"dir/App.test.tsx", "App.test"},
      {"src/components/Button.jsx", "Button"},
      {"index", "index"},
      {"", "unknown"},
      {"/", "unknown"},
      {"a/..", "unknown"},
      {"dir/", "dir"},
      {"dir/.", "dir"},
      {".eslintrc", ".eslintrc"},
      {"dir/.env.local", ".env"},
      {"name.", "name"},
      {"caf\xC3\xA9.js", "caf\xC3\xA9"},
      {"bad\xFF.js", "bad\xEF\xBF\xBD"},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(file_stem(path), stem) << path;
}

TEST(TransformCtx, FilledFromTheOptions) {
  TransformerOptions options;
  options.helper_loader.module_name = "pkg";
  options.helper_loader.mode = HelperLoaderMode::External;
  options.assumptions.object_rest_no_symbols = true;
  options.env.module_target = ModuleTarget::CommonJs;
  TransformCtx ctx = TransformCtx::new_("src/Button.jsx", options);
  EXPECT_EQ(ctx.filename, "Button");
  EXPECT_EQ(ctx.source_path, "src/Button.jsx");
  EXPECT_EQ(ctx.helper_loader.module_name, "pkg");
  EXPECT_EQ(ctx.helper_loader.mode, HelperLoaderMode::External);
  // From here on the stores must start out empty. A depth of 0 means only the base level of the
  // declarations store exists.
  EXPECT_TRUE(ctx.helper_loader.helper_bindings.empty());
  EXPECT_TRUE(ctx.assumptions.object_rest_no_symbols);
  EXPECT_EQ(ctx.module_target, ModuleTarget::CommonJs);
  EXPECT_TRUE(ctx.errors.empty());
  EXPECT_TRUE(ctx.module_imports.empty());
  EXPECT_TRUE(ctx.program_head.empty());
  EXPECT_FALSE(ctx.statement_injector.has_pending());
  EXPECT_EQ(ctx.var_declarations.depth(), 0u);
  EXPECT_TRUE(ctx.source_text.empty());
  EXPECT_TRUE(ctx.source_type.is_javascript());
  EXPECT_TRUE(ctx.source_type.is_module());
  // Class properties absent: the flag is off.
  EXPECT_FALSE(ctx.class_properties_present);
  // The flag records presence, not the value: an optional that holds `false` still turns it on.
  options.env.class_properties = false;
  EXPECT_TRUE(TransformCtx::new_("x.js", options).class_properties_present);
}

TEST(TransformerJsxOptions, CloneCopiesEveryField) {
  TransformerJsxOptions options;
  options.import_source.emplace("custom-jsx");
  options.pragma.emplace("h");
  options.refresh.emplace().emit_full_signatures = true;
  options.runtime = JsxRuntime::Classic;
  options.development = true;
  TransformerJsxOptions copy = options.clone();
  EXPECT_EQ(copy, options);
  EXPECT_NE(copy.import_source->data(), options.import_source->data());
  EXPECT_FALSE(copy.pragma_frag.has_value());
  EXPECT_EQ(copy.refresh->refresh_sig, "$RefreshSig$");
  EXPECT_TRUE(copy.refresh->emit_full_signatures);
}

}  // namespace
}  // namespace nuv::transformer
