#include "vuz_ovozi_vivevozu/entrypoint/output_check.h"

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

// Bound and read names, regardless of scope.
class NameCollector : public ast::GeneratedVisitor<NameCollector, false> {
 public:
  absl::flat_hash_set<std::string_view> bound;
  absl::flat_hash_set<std::string_view> read;

  void visit_identifier_reference(const ast::IdentifierReference& node) {
    read.insert(node.name.as_str());
  }
  void visit_binding_identifier(const ast::BindingIdentifier& node) {
    bound.insert(node.name.as_str());
  }
  // Names in types are no runtime reads. A compiled function with cache
  // slots loses its type parameters while its body may still name them
  // (`xs as T[]`); the types go when TypeScript is stripped.
  void visit_ts_type(const ast::TSType&) {}
  void visit_ts_type_name(const ast::TSTypeName&) {}
  void visit_ts_type_annotation(const ast::TSTypeAnnotation&) {}
  void visit_ts_type_parameter_declaration(const ast::TSTypeParameterDeclaration&) {}
  void visit_ts_type_parameter_instantiation(const ast::TSTypeParameterInstantiation&) {}
  template <typename F>
  void nest(F&& fn) {
    budget_.run(fn);
  }

  void collect(const CodegenFunction& code) {
    if (code.id) bound.insert(code.id->name.as_str());
    if (code.params != nullptr) visit_formal_parameters(*code.params);
    if (code.body != nullptr) visit_function_body(*code.body);
    for (const OutlinedFunction& o : code.outlined) collect(o.fn);
  }

  // Read names that nothing here binds.
  absl::flat_hash_set<std::string_view> unbound() const {
    absl::flat_hash_set<std::string_view> out;
    for (std::string_view name : read) {
      if (!bound.contains(name)) out.insert(name);
    }
    return out;
  }

 private:
  NestingBudget budget_;
};

struct ScopeFinder : ReactiveFunctionVisitor<ScopeFinder> {
  using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
  bool found = false;
  ReactiveStatus visit_scope(ReactiveScopeBlock&) {
    found = true;
    return std::nullopt;
  }
};

bool is_loop(ReactiveTerminalKind kind) {
  return kind == ReactiveTerminalKind::DoWhile || kind == ReactiveTerminalKind::While ||
         kind == ReactiveTerminalKind::For || kind == ReactiveTerminalKind::ForOf ||
         kind == ReactiveTerminalKind::ForIn;
}

// Judges each hand-memoized value by where it comes from: it must be made
// inside a memoized scope (or be a copy of such a value), and nothing of
// its computation may run outside one.
struct ManualMemoProvenance : ReactiveFunctionVisitor<ManualMemoProvenance> {
  using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
  bool dissolved_allowed = false;
  uint32_t depth = 0;
  // Values made inside a memoized scope, and their copies.
  absl::flat_hash_set<uint32_t> cached{};
  // Per variable, whether every value written to it so far was cached: a
  // phi joining its versions is written by no instruction of its own.
  absl::flat_hash_map<uint32_t, bool> variables{};
  // Whether the instruction being visited copies a cached value.
  bool copying_cached = false;
  struct Region {
    bool worked = false;          // anything but cheap values ran
    bool worked_outside = false;  // some of it outside every scope
  };
  // The open regions by manual memo id.
  absl::flat_hash_map<uint32_t, Region> open{};
  bool lost = false;

  uint32_t variable(const Place& place) {
    return env().tables.identifiers[place.identifier].declaration_id.index();
  }
  bool is_cached(const Place& place) {
    if (cached.contains(place.identifier.index())) return true;
    auto it = variables.find(variable(place));
    return it != variables.end() && it->second;
  }
  void note_work() {
    for (auto& [id, region] : open) {
      region.worked = true;
      if (depth == 0) region.worked_outside = true;
    }
  }
  void note_write(const Place& place, bool from_cache) {
    if (from_cache) cached.insert(place.identifier.index());
    auto [it, fresh] = variables.try_emplace(variable(place), from_cache);
    if (!fresh) it->second = it->second && from_cache;
  }

  ReactiveStatus visit_scope(ReactiveScopeBlock& scope) {
    ++depth;
    ReactiveStatus status = visit_block(scope.instructions);
    --depth;
    return status;
  }
  ReactiveStatus visit_terminal(ReactiveTerminalStatement& statement) {
    if (is_loop(statement.kind())) note_work();
    return traverse_terminal(statement);
  }
  ReactiveStatus visit_lvalue(InstructionId, Place& place) {
    note_write(place, depth > 0 || copying_cached);
    return std::nullopt;
  }
  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    if (const InstructionValue* hir = value.instruction();
        hir != nullptr && !recomputes_cheaply(value_kind(*hir))) {
      note_work();
    }
    return ReactiveFunctionVisitor::visit_value(id, value);
  }
  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    const InstructionValue* value = instruction.value.instruction();
    // A declaration without a value writes nothing.
    if (value != nullptr && (std::holds_alternative<DeclareLocal>(*value) ||
                             std::holds_alternative<DeclareContext>(*value))) {
      return std::nullopt;
    }
    const Place* copied = nullptr;
    if (value != nullptr) {
      if (const auto* load = std::get_if<LoadLocal>(value)) {
        copied = &load->place;
      } else if (const auto* cast = std::get_if<TypeCastExpression>(value)) {
        copied = &cast->value;
      } else if (const auto* store = std::get_if<StoreLocal>(value)) {
        copied = &store->value;
      }
    }
    copying_cached = copied != nullptr && is_cached(*copied);
    ReactiveStatus status = ReactiveFunctionVisitor::visit_instruction(instruction);
    copying_cached = false;
    VAVUV_REACTIVE_TRY(std::move(status));
    if (value == nullptr) return std::nullopt;
    if (const auto* start = std::get_if<StartMemoize>(value)) {
      open.insert_or_assign(start->manual_memo_id, Region{});
    } else if (const auto* finish = std::get_if<FinishMemoize>(value)) {
      auto it = open.find(finish->manual_memo_id);
      const Region region = it != open.end() ? it->second : Region{true, true};
      if (it != open.end()) open.erase(it);
      // A computation of cheap values only makes nothing new: running it
      // again gives the memoized result.
      if (!region.worked) return std::nullopt;
      if (finish->pruned) {
        if (!dissolved_allowed) lost = true;
      } else if (region.worked_outside || !is_cached(finish->decl)) {
        lost = true;
      }
    }
    return std::nullopt;
  }
};

// Code generation keeps a temporary's code under its declaration and pastes
// it at every read of that declaration, whichever SSA version the read
// names (a value block's result is written as one version and read as the
// join of its arms). So a read is defined when some instruction writes the
// same declaration.
struct TemporaryUses : ReactiveFunctionVisitor<TemporaryUses> {
  using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
  absl::flat_hash_set<uint32_t> written;
  absl::flat_hash_set<uint32_t> read;
  const Identifier& identifier(const Place& place) {
    return env().tables.identifiers[place.identifier];
  }
  ReactiveStatus visit_lvalue(InstructionId, Place& place) {
    const Identifier& id = identifier(place);
    if (!id.name) written.insert(id.declaration_id.index());
    return std::nullopt;
  }
  ReactiveStatus visit_place(InstructionId, Place& place) {
    const Identifier& id = identifier(place);
    if (!id.name) read.insert(id.declaration_id.index());
    return std::nullopt;
  }
};

}  // namespace

bool temporaries_defined(ReactiveFunction& fn, Environment& env) {
  TemporaryUses uses(env);
  (void)uses.visit_block(fn.body);
  for (uint32_t id : uses.read) {
    if (!uses.written.contains(id)) return false;
  }
  return true;
}

bool manual_memoization_kept(ReactiveFunction& fn, Environment& env) {
  ManualMemoProvenance provenance(env);
  // Without the guarantee the configuration lets a memo whose value does
  // not escape be dissolved; the others must still be kept.
  provenance.dissolved_allowed = !env.config.enable_preserve_existing_memoization_guarantees;
  (void)provenance.visit_block(fn.body);
  return !provenance.lost;
}

bool memoization_has_inputs(ReactiveFunction& fn, Environment& env) {
  if (fn.params.empty()) return true;
  ScopeFinder finder(env);
  (void)finder.visit_block(fn.body);
  if (!finder.found) return true;
  for (const Param& param : fn.params) {
    const Place& place = std::holds_alternative<Place>(param)
                             ? std::get<Place>(param)
                             : std::get<SpreadPattern>(param).place;
    if (place.reactive) return true;
  }
  return false;
}

std::optional<std::string_view> unbound_generated_name(
    const FunctionNode& source, const CodegenFunction& code,
    std::span<const std::string_view> provided) {
  NameCollector before;
  if (source.function != nullptr) {
    before.visit_function(*source.function);
  } else {
    before.visit_arrow_function_expression(*source.arrow);
  }
  NameCollector after;
  after.collect(code);
  const absl::flat_hash_set<std::string_view> free_before = before.unbound();
  // Globals the generated code may name on its own.
  static constexpr std::string_view kBuiltins[] = {"undefined", "Infinity", "Symbol"};
  for (std::string_view name : after.unbound()) {
    if (free_before.contains(name)) continue;
    if (std::find(std::begin(kBuiltins), std::end(kBuiltins), name) != std::end(kBuiltins))
      continue;
    if (std::find(provided.begin(), provided.end(), name) != provided.end()) continue;
    return name;
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
