// The state of the TypeScript transforms for one run: the names of the JSX
// factory objects, the option copies the transforms read, and whether the
// walk met JSX (a pragma import stays when JSX will call it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nuv_span/source_type/source_type.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

struct TypeScript {
  // The pragma up to its first ".", so "Vavuv.createElement" gives "Vavuv".
  std::string jsx_pragma_object;
  std::string jsx_pragma_frag_object;
  bool keep_value_imports = false;
  bool has_jsx_element = false;
  bool has_jsx_fragment = false;
  bool inline_const_enums = false;
  bool inline_regular_enums = false;
  ModuleTarget module_target = ModuleTarget::Unset;
  bool namespaces_allowed = true;
  bool is_declaration_file = false;
  bool class_lowering_active = false;
  bool class_fields_assumption = false;
  bool drop_uninitialized_fields = true;
  ImportExtensionMode import_extension_mode = ImportExtensionMode::Off;

  static TypeScript new_(const TypeScriptOptions& options, SourceType source_type,
                         ModuleTarget module_target, bool class_lowering_active,
                         bool class_fields_assumption);
};

// The text up to the first ".", or all of it.
std::string_view pragma_object(std::string_view pragma);

}  // namespace nuv::transformer
