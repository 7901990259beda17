#include "nuv_pipeline/options/transformer_jsx_options.h"

#include <gtest/gtest.h>

namespace nuv::pipeline {
namespace {

TransformerJsxOptions defaults() {
  TransformerJsxOptions o;
  o.jsx_lowering = true;
  o.display_name = true;
  o.self_attribute = false;
  o.source_attribute = false;
  o.runtime = JsxRuntime::Automatic;
  o.development = false;
  o.throw_if_namespace = true;
  o.pure = true;
  return o;
}

TEST(ToTransformerJsxOptions, EmptyObjectGivesTheDefaults) {
  EXPECT_EQ(to_transformer_jsx_options(JsxOptions{}), defaults());
}

TEST(ToTransformerJsxOptions, OnlyTheExactTextClassicSelectsTheClassicRuntime) {
  const struct {
    std::string text;
    JsxRuntime runtime;
  } cases[] = {
      {"classic", JsxRuntime::Classic},   {"Classic", JsxRuntime::Automatic},
      {"CLASSIC", JsxRuntime::Automatic}, {"automatic", JsxRuntime::Automatic},
      {"", JsxRuntime::Automatic},        {"classic ", JsxRuntime::Automatic},
  };
  for (const auto& c : cases) {
    JsxOptions in;
    in.runtime = c.text;
    EXPECT_EQ(to_transformer_jsx_options(std::move(in)).runtime, c.runtime) << c.text;
  }
}

TEST(ToTransformerJsxOptions, PresentValuesReplaceDefaultsAndTextsPassUnchanged) {
  JsxOptions in;
  in.development = true;
  in.throw_if_namespace = false;
  in.pure = false;
  in.import_source = "custom-jsx";
  in.pragma = "";
  in.pragma_frag = "h.Fragment";
  TransformerJsxOptions want = defaults();
  want.development = true;
  want.throw_if_namespace = false;
  want.pure = false;
  want.import_source = "custom-jsx";
  want.pragma = "";  // an empty text stays an empty text, not absent
  want.pragma_frag = "h.Fragment";
  EXPECT_EQ(to_transformer_jsx_options(std::move(in)), want);
}

TEST(ToTransformerJsxOptions, RefreshChoices) {
  // The choice is built in place: copies of a variant that holds the boolean
  // trip a false uninitialized warning of g++ 12 under the sanitizers.
  const auto refresh_of = [](auto alternative) {
    JsxOptions in;
    in.refresh.emplace(std::in_place_type<decltype(alternative)>, std::move(alternative));
    return to_transformer_jsx_options(std::move(in)).refresh;
  };
  const TransformerRefreshOptions standard{"$RefreshReg$", "$RefreshSig$", false};
  EXPECT_EQ(to_transformer_jsx_options(JsxOptions{}).refresh, std::nullopt);
  EXPECT_EQ(refresh_of(false), std::nullopt);
  EXPECT_EQ(refresh_of(true), standard);
  EXPECT_EQ(refresh_of(VavuvRefreshOptions{}), standard);

  VavuvRefreshOptions only_sig;
  only_sig.refresh_sig = "$Sig$";
  EXPECT_EQ(refresh_of(only_sig), (TransformerRefreshOptions{"$RefreshReg$", "$Sig$", false}));

  VavuvRefreshOptions all;
  all.refresh_reg = "reg";
  all.refresh_sig = "sig";
  all.emit_full_signatures = true;
  EXPECT_EQ(refresh_of(all), (TransformerRefreshOptions{"reg", "sig", true}));
}

}  // namespace
}  // namespace nuv::pipeline
