// Test support: parse a source text, build its semantic tables with node
// tables on, and describe symbols and references compactly (header only,
// not part of the library).
//
// A name is written `name#k`: the k-th whole-word occurrence of `name` in the
// source, counting from 0. So in `var b; function f(a = b) { var b; }` the
// reference in the default is `b#1` and the body's declaration `b#2`.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic::testing {

inline SourceType source_type(Language language, ModuleKind module_kind) {
  SourceType type;
  type.language = language;
  type.module_kind = module_kind;
  return type;
}
inline const SourceType kScript = source_type(Language::JavaScript, ModuleKind::Script);
inline const SourceType kModule = source_type(Language::JavaScript, ModuleKind::Module);
inline const SourceType kTsScript = source_type(Language::TypeScript, ModuleKind::Script);
inline const SourceType kTsModule = source_type(Language::TypeScript, ModuleKind::Module);

inline bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || (static_cast<unsigned char>(c) >= 0x80);
}

// `name#k` for the word `name` starting at `offset`.
inline std::string occurrence(std::string_view source, std::string_view name, uint32_t offset) {
  int k = 0;
  for (size_t at = source.find(name); at != std::string_view::npos && at < offset;
       at = source.find(name, at + 1)) {
    const bool starts = at == 0 || !is_word_byte(source[at - 1]);
    const bool ends = at + name.size() >= source.size() || !is_word_byte(source[at + name.size()]);
    if (starts && ends) ++k;
  }
  return std::string(name) + "#" + std::to_string(k);
}

struct ParsedProgram {
  std::string source;
  std::unique_ptr<Allocator> arena = std::make_unique<Allocator>();
  parser::ParserReturn parsed;
  SemanticBuilderReturn built;

  const Semantic& semantic() const { return built.semantic; }
  const Scoping& scoping() const { return built.semantic.scoping; }

  std::string symbol_name(SymbolId symbol) const {
    return occurrence(source, scoping().symbol_name(symbol).as_str(),
                      scoping().symbol_span(symbol).start);
  }

  // `name#k` of the text at `span`.
  std::string occurrence_at(Span span) const {
    return occurrence(source, source.substr(span.start, span.size()), span.start);
  }

  // The symbol declared at `name#k`; none when there is none.
  SymbolId symbol(std::string_view name_k) const {
    for (uint32_t i = 0; i < scoping().symbols_len(); ++i) {
      const SymbolId id = SymbolId::from_usize(i);
      if (symbol_name(id) == name_k) return id;
    }
    return SymbolId::none();
  }

  // The kind of the node owning the symbol's scope.
  std::string_view symbol_scope_kind(SymbolId symbol) const {
    const ScopeId scope = scoping().symbol_scope_id(symbol);
    return ast_kind_name(semantic().nodes.kind(scoping().scope_node_id(scope)));
  }

  const ast::IdentifierReference& reference_node(ReferenceId reference) const {
    const AstNode& node = semantic().nodes.get_node(scoping().get_reference(reference).node_id);
    const ast::IdentifierReference* ident = node.as<ast::IdentifierReference>();
    EXPECT_NE(ident, nullptr);
    return *ident;
  }

  // Every reference in creation order: `name#k -> target`, the target being
  // the symbol's `name#k` or "unresolved".
  std::vector<std::string> references() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < scoping().references_len(); ++i) {
      const ReferenceId id = ReferenceId::from_usize(i);
      const ast::IdentifierReference& ident = reference_node(id);
      const SymbolId symbol = scoping().get_reference(id).symbol_id;
      out.push_back(occurrence(source, ident.name.as_str(), ident.span.start) + " -> " +
                    (symbol.is_some() ? symbol_name(symbol) : "unresolved"));
    }
    return out;
  }

  // The flags of the reference at `name#k`.
  ReferenceFlags reference_flags(std::string_view name_k) const {
    for (uint32_t i = 0; i < scoping().references_len(); ++i) {
      const ReferenceId id = ReferenceId::from_usize(i);
      const ast::IdentifierReference& ident = reference_node(id);
      if (occurrence(source, ident.name.as_str(), ident.span.start) == name_k) {
        return scoping().get_reference(id).flags;
      }
    }
    ADD_FAILURE() << "no reference " << name_k;
    return ReferenceFlags::None;
  }

  // The early errors, one line each: the message, then the text under each
  // label.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const NuvDiagnostic& error : built.errors) {
      std::string line(error.message());
      for (const LabeledSpan& label : error.labels()) {
        line += " [" +
                occurrence(source, source.substr(label.span.start, label.span.size()),
                           label.span.start) +
                "]";
      }
      out.push_back(line);
    }
    return out;
  }

  std::vector<std::string> parse_errors() const {
    std::vector<std::string> out;
    for (const NuvDiagnostic& error : parsed.errors) out.emplace_back(error.message());
    return out;
  }
};

struct BuildOptions {
  bool checks = false;
  bool evaluate_enum_members = true;
};

// Parses and builds; a parse error fails the test.
inline std::unique_ptr<ParsedProgram> build_source(std::string_view source,
                                                   SourceType type = kScript,
                                                   BuildOptions options = {}) {
  auto program = std::make_unique<ParsedProgram>();
  program->source = std::string(source);
  program->parsed = parser::parse_source(*program->arena, program->source, type);
  EXPECT_TRUE(program->parsed.errors.empty())
      << source << "\nfirst parse error: "
      << (program->parsed.errors.empty() ? "" : program->parsed.errors[0].message());
  SemanticBuilder builder =
      (options.checks ? SemanticBuilder::new_with_checks() : SemanticBuilder::new_())
          .with_node_tables(true);
  builder.evaluate_enum_members = options.evaluate_enum_members;
  program->built = std::move(builder).build(*program->parsed.program);
  return program;
}

}  // namespace nuv::semantic::testing
