// The per-function compilation context: the tables the HIR refers to by id,
// the counters, the recorded diagnostics, the configuration, and the shape
// and global registries with their per-function overlays.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_syntax/ids/ids.h"
#include "vuz_ovozi_vivevozu/diagnostics/compiler_diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment_config.h"
#include "vuz_ovozi_vivevozu/environment/globals.h"
#include "vuz_ovozi_vivevozu/environment/shape_registry.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Names by text, hashed by the hash an identifier carries: the program's
// symbol names come with theirs.
using ProgramNames = absl::flat_hash_set<Ident, IdentMapHash>;

enum class OutputMode : uint8_t { Ssr = 0, Client = 1, Lint = 2 };
enum class FunctionKind : uint8_t { Component = 0, Hook = 1, Other = 2 };

// A function outlined from the compiled one, and its kind when it is to be
// compiled in its turn.
struct OutlinedHirFunction {
  HIRFunction function;
  std::optional<VavuvFunctionType> fn_type{};
};

// Module names hash as their bytes, so that a name in the source is looked
// up without a string made of it.
struct ModuleNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return FastHash()(name); }
};
template <typename V>
using ModuleNameMap = absl::flat_hash_map<std::string, V, ModuleNameHash, std::equal_to<>>;

struct Environment {
  // Identifiers, types, reactive scopes, nested functions and the block and
  // range counters.
  HirTables tables{};
  CompilerErrors errors{};
  EnvironmentConfig config{};
  Allocator* arena = nullptr;
  GlobalRegistry globals{};
  ShapeRegistry shapes{};
  // Module name -> its type, installed on first use; a module the
  // configuration gives no type is not noted.
  ModuleNameMap<std::optional<Type>> module_types{};
  // Module name -> errors of installing its type, reported once.
  ModuleNameMap<std::vector<std::string>> module_type_errors{};
  std::optional<Type> default_nonmutating_hook_type{};
  std::optional<Type> default_mutating_hook_type{};

  // Error interning for the aliasing analysis.
  absl::flat_hash_map<std::tuple<std::string, uint32_t, std::string>, uint32_t> interned_reasons{};
  std::vector<NuvDiagnostic> interned_errors{};
  absl::flat_hash_map<std::string, uint32_t> interned_error_index{};

  // Program-level names, copied in by the pipeline.
  std::optional<std::string_view> external_function_name{};
  std::optional<std::string_view> external_function_pair_name{};
  std::optional<std::string_view> external_function_pair_second_name{};
  std::optional<std::string_view> memo_cache_name{};

  // Names taken: the program's, read in place so that a function's run
  // does not copy every name of its file, and the names this function took
  // (the pipeline hands them to the program afterwards). Both should hold
  // the globals the program reads too so that no generated name captures
  // them.
  const ProgramNames* program_names = nullptr;
  std::optional<absl::flat_hash_set<std::string>> used_names{};
  // Base name -> the number `unique_identifier_name` tries first for it.
  absl::flat_hash_map<std::string, uint64_t> name_suffixes{};
  // Symbols the hoisting of a statement list already declared ahead, by
  // their stored word (`SymbolId::raw`).
  absl::flat_hash_set<uint32_t> hoisted_bindings{};
  // Functions split out of the compiled one, with their kind once known.
  std::vector<OutlinedHirFunction> outlined_functions{};
  // Reactive-scope ids; block ids come from `tables.blocks`, which nested
  // functions share.
  IdCounter<ReactiveScopeId> scope_ids{};
  // Reference -> the HIR name of its symbol, for symbols the lowering had to
  // rename to keep names unique in the compilation.
  absl::flat_hash_map<ReferenceId, std::string_view, FastHash> reference_name_overrides{};
  // The local name of the hook-guard function the program imports, when
  // the compiler configuration names one; no option from JavaScript sets it.
  std::optional<std::string_view> hook_guard_name{};
  bool skip = false;
  FunctionKind fn_type = FunctionKind::Other;
  OutputMode output_mode = OutputMode::Client;
  bool enable_preserve_existing_memoization_guarantees = true;
  bool validate_preserve_existing_memoization_guarantees = true;
  bool validate_no_set_state_in_render = true;
  // Generated names when there is no arena. A list: stable addresses, and
  // unlike a deque it allocates nothing until a name is added (every
  // function builds an environment; almost all have an arena).
  std::list<std::string> owned_names{};

  // Forces the process-wide defaults, then starts empty overlays over them.
  static Environment new_(Allocator* arena, EnvironmentConfig config);

  // Whether one more identifier and type fit both tables as they stand, with
  // every id still below the last.
  bool room_for_identifier() const {
    const std::vector<Identifier>& identifiers = tables.identifiers.raw();
    const std::vector<Type>& types = tables.types.raw();
    const size_t i = identifiers.size();
    const size_t t = types.size();
    return i != identifiers.capacity() && t != types.capacity() && i < UINT32_MAX &&
           t < UINT32_MAX && tables.next_range_id != UINT32_MAX;
  }
  // A fresh identifier with its own declaration, type variable and range.
  // The most made record: inline while both tables have room, which the
  // lowering reserves.
  // With `loc` as its location, set as it is made.
  IdentifierId new_identifier(OptSpan loc = std::nullopt) {
    if (!room_for_identifier()) [[unlikely]] {
      return new_identifier_growing(loc);
    }
    return push_identifier(tables.next_range_id++, loc);
  }
  // The same where a table grows or an id would pass the last.
  [[gnu::noinline]] IdentifierId new_identifier_growing(OptSpan loc);
  // A fresh identifier with its own type variable and range that keeps the
  // name, location and declaration of `source`: a renamed definition. Made
  // with those fields rather than made blank and then overwritten; the ids
  // are taken in the same order as `new_identifier` takes them.
  IdentifierId new_identifier_like(IdentifierId source) {
    if (!room_for_identifier()) [[unlikely]] {
      return new_identifier_like_growing(source);
    }
    // No reallocation follows, so the reference stays good.
    const Identifier& from = tables.identifiers[source];
    return push_identifier(tables.next_range_id++, from.loc, from.name, from.declaration_id);
  }
  [[gnu::noinline]] IdentifierId new_identifier_like_growing(IdentifierId source);
  // Appends the next identifier with its own type and the range id given,
  // built in place: both records are large, and these are the most made.
  IdentifierId push_identifier(uint32_t range_id, OptSpan loc) {
    const std::optional<IdentifierName> name{};
    return push_identifier(range_id, loc, name,
                           DeclarationId::from_usize(tables.identifiers.size()));
  }
  // With the name and declaration given. `name` may point into the table
  // while it has room: the push then moves nothing.
  IdentifierId push_identifier(uint32_t range_id, OptSpan loc,
                               const std::optional<IdentifierName>& name,
                               DeclarationId declaration) {
    std::vector<Identifier>& identifiers = tables.identifiers.raw();
    std::vector<Type>& types = tables.types.raw();
    const TypeId type = TypeId::from_usize(types.size());
    const IdentifierId id = IdentifierId::from_usize(identifiers.size());
    types.emplace_back().id = type;
    // Field by field into the new record: a whole record built aside and
    // copied in is read back wider than it was written.
    Identifier& identifier = identifiers.emplace_back();
    identifier.id = id;
    identifier.declaration_id = declaration;
    if (name) identifier.name = *name;
    identifier.mutable_range.range_id = range_id;
    identifier.type = type;
    identifier.loc = loc;
    return id;
  }
  // The next block and reactive-scope ids; past the last id each raises the
  // id-overflow internal error.
  BlockId next_block_id() { return tables.next_block_id(); }
  ReactiveScopeId next_scope_id() { return scope_ids.next(); }
  // Interns a diagnostic as (reason index, error index).
  std::pair<uint32_t, uint32_t> intern_error(IdentifierId identifier, NuvDiagnostic diagnostic);
  // "_" + a cleaned-up `base` (or "temp"), numbered from 2 until unused.
  std::string_view unique_identifier_name(std::optional<std::string_view> base);
  std::optional<Type> get_property_type(const Type& type, std::string_view name) const;
  // The default type of a hook-like name without another type.
  Type custom_hook_type();
  bool has_no_alias_signature(IdentifierId identifier) const;
  std::optional<Type> module_type(std::string_view module_name);
  // The entry of `module_types` for a module, if there is one.
  const std::optional<Type>* noted_module_type(std::string_view module_name) const;

  struct BindingType {
    std::optional<Type> type{};
    std::optional<NuvDiagnostic> fatal{};  // an Invariant handed back by `record_error`
  };
  // The type of a binding without a local declaration.
  BindingType resolve_binding_type(const NonLocalBinding& binding, OptSpan loc);
  // Whether `resolve_binding_type(binding, ...)` now gives what it would
  // have given at any earlier point of the function's inference, records no
  // error and changes nothing another lookup or the unification reads: it
  // reads the globals, a module type installed before or the lack of one,
  // and may make the default hook type, the same whoever asks first. False for a module type still to install, a
  // pending installation error, and a default or namespace import of a
  // module with a type, whose hook check may record an error.
  bool binding_type_is_plain(const NonLocalBinding& binding) const;
};

}  // namespace nuv::vavuv
