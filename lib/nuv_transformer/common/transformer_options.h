// The transformer's option record, one group per feature area, as the driver
// fills it for one call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::transformer {

// What becomes of a ".ts", ".tsx", ".mts" or ".cts" ending of a relative
// import source.
enum class ImportExtensionMode : uint8_t {
  Rewrite,  // to the JavaScript ending: "./a.ts" is "./a.js"
  Remove,   // "./a.ts" is "./a"
  Off,      // left as written
};

// The module system the output is written for.
enum class ModuleTarget : uint8_t {
  Unset,     // neither: module syntax is left as it is
  EsModule,  // ECMAScript modules
  CommonJs,
};

enum class JsxRuntime : uint8_t { Classic = 0, Automatic = 1 };

#include "nuv_transformer/common/option_defaults.inc"

struct TypeScriptOptions {
  std::string jsx_pragma{kDefaultJsxPragma};
  std::string jsx_pragma_frag{kDefaultJsxPragmaFrag};
  bool keep_value_imports = false;
  bool namespaces_allowed = true;
  // Absent counts as true.
  std::optional<bool> drop_uninitialized_fields;
  bool inline_const_enums = false;
  bool inline_regular_enums = false;
  ImportExtensionMode import_extension_mode = ImportExtensionMode::Off;
};

struct StyledComponentsOptions {
  std::vector<std::string> generic_file_stems;
  std::optional<std::string> component_id_namespace;
  bool add_display_name = false;
  bool display_name_with_file = false;
  bool add_component_id = false;
  bool template_to_call = false;
  bool minify_css = false;
  bool annotate_pure = false;

  friend bool operator==(const StyledComponentsOptions&, const StyledComponentsOptions&) = default;
};

struct TransformerRefreshOptions {
  std::string refresh_reg{kDefaultRefreshReg};
  std::string refresh_sig{kDefaultRefreshSig};
  bool emit_full_signatures = kDefaultEmitFullSignatures;

  friend bool operator==(const TransformerRefreshOptions&,
                         const TransformerRefreshOptions&) = default;
};

// The resolved JSX and Vavuv Refresh settings (not the JavaScript-side
// option objects they are made from).
struct TransformerJsxOptions {
  std::optional<std::string> import_source;
  std::optional<std::string> pragma;
  std::optional<std::string> pragma_frag;
  std::optional<TransformerRefreshOptions> refresh;
  bool jsx_lowering = true;
  bool display_name = true;
  bool self_attribute = false;
  bool source_attribute = false;
  JsxRuntime runtime = kDefaultJsxRuntime;
  bool development = kDefaultJsxDevelopment;
  bool throw_if_namespace = kDefaultJsxThrowIfNamespace;
  bool pure = kDefaultJsxPure;

  // Every field, the texts in new strings.
  TransformerJsxOptions clone() const { return *this; }

  friend bool operator==(const TransformerJsxOptions&, const TransformerJsxOptions&) = default;
};

// Inline is refused; External reads helpers from the global `babelHelpers`;
// Runtime imports them from modules of the runtime package.
enum class HelperLoaderMode : uint8_t { Inline = 0, External = 1, Runtime = 2 };

struct HelperLoaderOptions {
  std::string module_name = "@nuv-project/runtime";
  HelperLoaderMode mode = HelperLoaderMode::Runtime;
};

// The switches of the target environment; an absent optional is off.
struct EnvOptions {
#include "nuv_transformer/generated/env_options.inc"
};

// One switch per compiler assumption, in the fixed order.
struct CompilerAssumptions {
  bool array_like_is_iterable = false;
  bool constant_reexports = false;
  bool constant_super = false;
  bool enumerable_module_meta = false;
  bool ignore_function_length = false;
  bool ignore_to_primitive_hint = false;
  bool iterable_is_array = false;
  bool mutable_template_object = false;
  bool no_class_calls = false;
  bool no_document_all = false;
  bool no_incomplete_ns_import_detection = false;
  bool no_new_arrows = false;
  bool no_uninitialized_private_field_access = false;
  bool object_rest_no_symbols = false;
  bool private_fields_as_symbols = false;
  bool private_fields_as_properties = false;
  bool pure_getters = false;
  bool set_class_methods = false;
  bool set_computed_properties = false;
  bool set_public_class_fields = false;
  bool set_spread_properties = false;
  bool skip_for_of_iterator_closing = false;
  bool super_is_callable_constructor = false;
};

struct DecoratorOptions {
  bool legacy = false;
  bool emit_decorator_metadata = false;
  // Read when metadata reduces union and intersection types.
  bool strict_null_checks = true;
};

struct TransformerOptions {
  TypeScriptOptions typescript;
  std::optional<StyledComponentsOptions> styled_components;
  bool tagged_template_transform = false;
  TransformerJsxOptions jsx;
  HelperLoaderOptions helper_loader;
  EnvOptions env;
  CompilerAssumptions assumptions;
  DecoratorOptions decorator;
};

}  // namespace nuv::transformer
