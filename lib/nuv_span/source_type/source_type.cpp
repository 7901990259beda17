/*
 * Derives language, module kind and JSX variant from a file's name alone. `from_path` cuts the
 * path to its last component, checks that it is valid UTF-8, looks up the text after the last dot
 * and fills a `SourceType` from the extension found. A separate name check then tells declaration
 * files from other TypeScript files.
 */
#include "nuv_span/source_type/source_type.h"

namespace nuv {
namespace {

// The last component of a path: text after the last '/' or '\'.
std::string_view last_component(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const uint8_t b = uint8_t(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    // The smallest code point that needs this length; anything lower is an overlong form.
    uint32_t min;
    if ((b & 0xE0) == 0xC0) {
      len = 2, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > n) return false;
    // Keeps the payload bits of the lead byte: masks 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
    uint32_t c = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      const uint8_t cb = uint8_t(text[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = c << 6 | (cb & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum 0x80, and is refused; so are surrogates and values
    // past U+10FFFF.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

// Matching is exact: no leading dot, lower case only, so "TS" and the empty text are unknown.
ExtensionResult<FileExtension> SourceType::from_extension(std::string_view ext) {
  if (ext == "js") return FileExtension::Js;
  if (ext == "mjs") return FileExtension::Mjs;
  if (ext == "cjs") return FileExtension::Cjs;
  if (ext == "jsx") return FileExtension::Jsx;
  if (ext == "ts") return FileExtension::Ts;
  if (ext == "mts") return FileExtension::Mts;
  if (ext == "cts") return FileExtension::Cts;
  if (ext == "tsx") return FileExtension::Tsx;
  return UnknownExtension{};
}

bool is_declaration_file_name(FileExtension extension, std::string_view file_name) {
  file_name = last_component(file_name);
  switch (extension) {
    case FileExtension::Ts: {
      // ".d." may stand anywhere after the first character: "a.d.ts" and "a.d.css.ts" match,
      // ".d.ts" does not.
      const size_t at = file_name.find(".d.", 1);
      return at != std::string_view::npos;
    }
    case FileExtension::Mts:
    case FileExtension::Cts:
      // Here ".d" must come directly before the four-character extension: "a.d.mts" has 7
      // characters and ".d" at index 1. The size test also keeps the subtraction from wrapping.
      return file_name.size() >= 7 && file_name.substr(file_name.size() - 6, 2) == ".d";
    default:
      return false;
  }
}

ExtensionResult<SourceType> SourceType::from_path(std::string_view path) {
  const std::string_view file_name = last_component(path);
  // A path that ends in a separator has an empty last component.
  if (file_name.empty() || !is_valid_utf8(file_name)) return UnknownExtension{};
  const size_t dot = file_name.rfind('.');
  // A dot at index 0 starts a name without a stem, so ".ts" has no extension.
  if (dot == std::string_view::npos || dot == 0) return UnknownExtension{};
  const auto ext = from_extension(file_name.substr(dot + 1));
  if (!ext) return UnknownExtension{};

  SourceType st;
  st.extension = *ext;
  switch (*ext) {
    case FileExtension::Mjs:
    case FileExtension::Mts:
      st.module_kind = ModuleKind::Module;
      break;
    case FileExtension::Cjs:
    case FileExtension::Cts:
      st.module_kind = ModuleKind::CommonJS;
      break;
    default:
      st.module_kind = ModuleKind::Unambiguous;
      break;
  }
  st.variant = (*ext == FileExtension::Jsx || *ext == FileExtension::Tsx) ? LanguageVariant::Jsx
                                                                           : LanguageVariant::Standard;
  if (is_declaration_file_name(*ext, file_name)) {
    st.language = Language::TypeScriptDeclaration;
  } else if (*ext >= FileExtension::Ts) {
    // The comparison relies on the enum order: `Ts` (4) to `Tsx` (7) are the TypeScript
    // extensions, and a JavaScript one must be numbered below them.
    st.language = Language::TypeScript;
  } else {
    st.language = Language::JavaScript;
  }
  return st;
}

}  // namespace nuv
