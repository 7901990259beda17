// Test support: what a semantic analysis found, as text, so that two builds
// of one program can be compared whole.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nuv_semantic/builder/builder.h"

namespace nuv::pipeline::testing {

// Every scope with its sorted bindings, every symbol with its references in
// order, every reference, and the unresolved names.
inline std::string describe(const semantic::Scoping& s) {
  std::ostringstream out;
  for (uint32_t i = 0; i < s.scopes_len(); ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    out << "scope " << i << " parent " << s.scope_parent_id(scope).raw() << " flags "
        << unsigned(s.scope_flags(scope)) << ":";
    std::vector<std::pair<std::string, uint32_t>> bound;
    for (const auto& [name, symbol] : s.get_bindings(scope)) {
      bound.emplace_back(std::string(name.as_str()), symbol.index());
    }
    std::sort(bound.begin(), bound.end());
    for (const auto& [name, symbol] : bound) out << " " << name << "=" << symbol;
    out << "\n";
  }
  for (uint32_t i = 0; i < s.symbols_len(); ++i) {
    const SymbolId symbol = SymbolId::from_usize(i);
    out << "symbol " << s.symbol_name(symbol).as_str() << " flags "
        << unsigned(s.symbol_flags(symbol)) << " scope " << s.symbol_scope_id(symbol).index()
        << " read by";
    for (ReferenceId reference : s.get_resolved_reference_ids(symbol)) {
      out << " " << reference.index();
    }
    out << "\n";
  }
  for (const semantic::Reference& reference : s.references().raw()) {
    out << "reference scope " << reference.scope_id.index() << " symbol "
        << reference.symbol_id.raw() << " flags " << unsigned(reference.flags) << "\n";
  }
  std::vector<std::string> unresolved;
  for (const auto& [name, references] : s.root_unresolved_references()) {
    unresolved.push_back(std::string(name.as_str()) + " x" + std::to_string(references.len()));
  }
  std::sort(unresolved.begin(), unresolved.end());
  for (const std::string& name : unresolved) out << "unresolved " << name << "\n";
  return out.str();
}

// The node count and the errors, then the tables as above.
inline std::string describe(const semantic::SemanticBuilderReturn& built) {
  std::ostringstream out;
  out << "nodes " << built.semantic.node_count << "\n";
  for (const NuvDiagnostic& error : built.errors) out << "error " << error.message() << "\n";
  return out.str() + describe(built.semantic.scoping);
}

}  // namespace nuv::pipeline::testing
