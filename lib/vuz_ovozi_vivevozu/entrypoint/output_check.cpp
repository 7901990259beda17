#include "vuz_ovozi_vivevozu/entrypoint/output_check.h"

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

struct ManualMemoFinder : ReactiveFunctionVisitor<ManualMemoFinder> {
  using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
  uint32_t depth = 0;
  bool unscoped = false;
  ReactiveStatus visit_scope(ReactiveScopeBlock& scope) {
    ++depth;
    ReactiveStatus status = visit_block(scope.instructions);
    --depth;
    return status;
  }
  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    if (const InstructionValue* value = instruction.value.instruction()) {
      if (const auto* finish = std::get_if<FinishMemoize>(value);
          finish != nullptr && !finish->pruned) {
        if (depth == 0) unscoped = true;
      }
    }
    return ReactiveFunctionVisitor::visit_instruction(instruction);
  }
};

struct TemporaryUses : ReactiveFunctionVisitor<TemporaryUses> {
  using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
  absl::flat_hash_set<uint32_t> written;
  absl::flat_hash_set<uint32_t> read;
  bool unnamed(const Place& place) { return !env().tables.identifiers[place.identifier].name; }
  ReactiveStatus visit_lvalue(InstructionId, Place& place) {
    if (unnamed(place)) written.insert(place.identifier.index());
    return std::nullopt;
  }
  ReactiveStatus visit_place(InstructionId, Place& place) {
    if (unnamed(place)) read.insert(place.identifier.index());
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
  ManualMemoFinder finder(env);
  (void)finder.visit_block(fn.body);
  return !finder.unscoped;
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

bool generated_names_resolve(const FunctionNode& source, const CodegenFunction& code,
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
    return false;
  }
  return true;
}

}  // namespace nuv::vavuv
