// What one run of the compiler over a program shares across its functions:
// the options, the program's diagnostics, the suppression ranges, the names
// already in use, and the registry of imports the compiled code needs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_str/ident/ident.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"
#include "vuz_ovozi_vivevozu/entrypoint/options.h"
#include "vuz_ovozi_vivevozu/entrypoint/suppression.h"
#include "vuz_ovozi_vivevozu/scope/scope_info.h"

namespace nuv::vavuv {

struct ImportSpecifierEntry {
  Ident local;
  Ident imported;
};

struct ProgramContext {
  std::vector<SuppressionRange> suppressions;
  std::vector<NuvDiagnostic> diagnostics;
  PluginOptions options;
  std::string runtime_module;
  Allocator* allocator = nullptr;
  std::string_view source_text;
  // Names a generated name must avoid: every binding of the program, every
  // global it reads, every name generated in this run. Texts in the arena.
  ProgramNames known_names;
  // Module -> imported name -> entry. Ordered maps: emission sorts anyway,
  // and the registry is small.
  std::map<std::string, std::map<std::string, ImportSpecifierEntry>> imports;
  // The local names of the external functions of the configuration.
  std::optional<std::string_view> external_function_name;
  std::optional<std::string_view> external_function_pair_name;
  std::optional<std::string_view> external_function_pair_second_name;
  std::optional<Ident> memo_cache_name;
  bool module_opt_out = false;
  // A bit per scope of the program (by index) that encloses a compiled
  // function, set once the functions are compiled: the rewrite that puts
  // them in place walks into no other function. Empty when not known.
  ScopeBits scopes_around_compiled;
  // The scope queries' tables of the program being compiled, built on first
  // use; `scope_info_of` is the program they were built for.
  std::optional<ScopeInfo> scope_info;
  const semantic::Semantic* scope_info_of = nullptr;

  static ProgramContext new_(Allocator& allocator, std::string_view source_text,
                             PluginOptions options, std::vector<SuppressionRange> suppressions,
                             bool module_opt_out);

  bool is_known(std::string_view name) const { return known_names.contains(Ident(name)); }
  // Copies `name` into the arena and adds it; returns the copy.
  std::string_view add_known_name(Ident name);
  std::string_view add_known_name(std::string_view name) { return add_known_name(Ident(name)); }

  // The local name of `imported` from `module`, registered when new. A name
  // of a hook keeps its form ("useFoo", "useFoo_0", ...); any other becomes
  // "_name", "_name2", ... once the name itself is taken.
  ImportSpecifierEntry add_import_specifier(std::string_view module, std::string_view imported);
};

// Every declared binding of the program.
void collect_symbol_names(ProgramContext& context, const semantic::Scoping& scoping);
// Every global the program reads, so that no generated name captures it.
void collect_unresolved_names(ProgramContext& context, const semantic::Scoping& scoping);

// Registers the external functions of the configuration, in order.
void register_external_functions(ProgramContext& context);

// Reserves "_c", or "_c2", "_c3", ... when taken.
void reserve_memo_cache_name(ProgramContext& context);

}  // namespace nuv::vavuv
