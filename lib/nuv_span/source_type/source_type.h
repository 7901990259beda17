// What language and module kind a source file is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nuv {

enum class Language : uint8_t { JavaScript = 0, TypeScript = 1, TypeScriptDeclaration = 2 };

enum class ModuleKind : uint8_t { Script = 0, Module = 1, Unambiguous = 2, CommonJS = 3 };

enum class LanguageVariant : uint8_t { Standard = 0, Jsx = 1 };

enum class FileExtension : uint8_t { Js = 0, Mjs = 1, Cjs = 2, Jsx = 3, Ts = 4, Mts = 5, Cts = 6, Tsx = 7 };

// The error of `SourceType::from_path` and `SourceType::from_extension`.
struct UnknownExtension {
  static constexpr std::string_view kMessage = "Unknown extension.";
  std::string_view message() const { return kMessage; }
};

// A value or an `UnknownExtension`.
template <typename T>
class ExtensionResult {
 public:
  ExtensionResult(T value) : value_(value) {}  // NOLINT: implicit by design
  ExtensionResult(UnknownExtension) {}          // NOLINT
  bool is_ok() const { return value_.has_value(); }
  explicit operator bool() const { return is_ok(); }
  const T& value() const { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  std::string_view error_message() const { return UnknownExtension::kMessage; }

 private:
  std::optional<T> value_;
};

struct SourceType {
  Language language = Language::JavaScript;
  ModuleKind module_kind = ModuleKind::Module;
  LanguageVariant variant = LanguageVariant::Standard;
  std::optional<FileExtension> extension;

  // JavaScript, module, standard, no extension: what a file name that
  // yields nothing maps to.
  static constexpr SourceType default_() { return SourceType(); }

  static ExtensionResult<SourceType> from_path(std::string_view path);
  static ExtensionResult<FileExtension> from_extension(std::string_view extension);

  bool is_javascript() const { return language == Language::JavaScript; }
  bool is_typescript() const { return language != Language::JavaScript; }
  bool is_typescript_definition() const { return language == Language::TypeScriptDeclaration; }
  bool is_module() const { return module_kind == ModuleKind::Module; }
  bool is_script() const { return module_kind == ModuleKind::Script; }
  bool is_unambiguous() const { return module_kind == ModuleKind::Unambiguous; }
  bool is_commonjs() const { return module_kind == ModuleKind::CommonJS; }
  bool is_jsx() const { return variant == LanguageVariant::Jsx; }

  friend bool operator==(const SourceType&, const SourceType&) = default;
};

// Whether `file_name` with this extension names a TypeScript declaration
// file. Only the last path component is examined: a directory named like
// "x.d.y" must not turn the files below it into declaration files.
bool is_declaration_file_name(FileExtension extension, std::string_view file_name);

}  // namespace nuv
