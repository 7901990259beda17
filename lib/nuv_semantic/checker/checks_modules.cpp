// The early-error checks of a module's exports and imports: exported names
// that are not declared, and imports redeclared by a value declaration.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"
#include "nuv_semantic/checker/checks.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

using namespace check_detail;

namespace {

// The names bound in the root scope, in declaration order.
std::vector<SymbolId> root_symbols(const Scoping& scoping) {
  std::vector<SymbolId> symbols;
  for (const auto& [name, symbol] : scoping.get_bindings(Scoping::root_scope_id())) {
    symbols.push_back(symbol);
  }
  // Sorting by symbol index gives errors and suggestions a fixed order, whatever order the
  // bindings are iterated in.
  std::sort(symbols.begin(), symbols.end(),
            [](SymbolId a, SymbolId b) { return a.index() < b.index(); });
  return symbols;
}

bool is_javascript_module(const SemanticBuilder& builder) {
  return builder.source_type().is_javascript() && builder.source_type().is_module();
}

}  // namespace

void check_undefined_exports(SemanticBuilder& builder, const ast::Program& program) {
  if (!is_javascript_module(builder)) return;
  const Scoping& scoping = builder.scoping();
  std::optional<std::vector<std::string_view>> candidates;
  // One budget serves the whole program, so a long list of undefined exports cannot make the
  // search for similar names grow without limit.
  size_t budget = kSuggestionBudget;
  for (const ast::Statement statement : program.body) {
    const ast::ExportSpecifiersDeclaration* exports = statement.as_export_specifiers_declaration();
    if (exports == nullptr) continue;
    for (const ast::ExportSpecifier& specifier : exports->specifiers) {
      const ast::IdentifierReference* local = specifier.local.as_identifier_reference();
      // An export name need not be an identifier, and get_reference is called only with an id that
      // is present.
      if (local == nullptr || local->reference_id.is_none()) continue;
      // A reference with a symbol is declared. The check therefore has to run after references are
      // resolved; earlier, declared names would look undefined too.
      if (scoping.get_reference(local->reference_id).symbol_id.is_some()) continue;
      // Collected at the first error and kept for the later ones, so a module without errors skips
      // the sort and the copying.
      if (!candidates) {
        candidates.emplace();
        for (const SymbolId symbol : root_symbols(scoping)) {
          candidates->push_back(scoping.symbol_name(symbol).as_str());
        }
      }
      builder.report_error(semantic_error(
          SemanticError::UndefinedExport, local->span,
          {local->name.as_str(), best_suggestion(local->name.as_str(), *candidates, &budget)}));
    }
  }
}

void check_import_redeclarations(SemanticBuilder& builder, const ast::Program&) {
  if (!is_javascript_module(builder)) return;
  const Scoping& scoping = builder.scoping();
  constexpr SymbolFlags kValueDeclaration = SymbolFlags::FunctionScopedVariable |
                                            SymbolFlags::BlockScopedVariable | SymbolFlags::Class |
                                            SymbolFlags::Function;
  for (const SymbolId symbol : root_symbols(scoping)) {
    const SymbolFlags flags = scoping.symbol_flags(symbol);
    // An import and a declaration of the same name share one symbol whose flags combine both, so a
    // clash shows as both groups being set.
    if (!intersects(flags, SymbolFlags::Import) || !intersects(flags, kValueDeclaration)) continue;
    const std::span<const Redeclaration> records = scoping.symbol_redeclarations(symbol);
    // The report needs two places to point at, and a symbol with fewer records cannot supply them.
    if (records.size() < 2) continue;
    // Each symbol is reported once, from its first record to its last: an import followed by two
    // `var` declarations of its name names the import and the second `var`.
    builder.report_error(semantic_error(SemanticError::Redeclaration, records.front().span,
                                        records.back().span,
                                        {scoping.symbol_name(symbol).as_str()}));
  }
}

}  // namespace nuv::semantic
