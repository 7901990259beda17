/*
 * Walks a function's statements in order with a growing set of declarations already met, and uses
 * that set to decide whether a destructuring stays as it is, turns into a reassignment or is split
 * into several statements. The entry function puts the parameters in the set, then `block`
 * recurses through terminals and scopes. `instruction` takes the decision and hands any
 * replacement statements back to `block`, which puts them in place of the old one. The order
 * matters: what a statement declares has to be recorded before the next one is looked at.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/extract_scope_declarations_from_destructuring.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

// It rewrites nothing but statement-level destructurings, each into the
// statements that replace it, so it walks the statements by hand, in the
// generic transform's order; a block with a destructuring split is rebuilt
// once, at its end.
class Extractor {
 public:
  explicit Extractor(Environment& env) : env_(env) {}

  void declare(IdentifierId id) { declared_.insert(declaration(id)); }

  void block(ReactiveBlock& block) {
    rebuild_statements(
        block, budget_, [&](ReactiveStatement& statement) -> std::optional<ReactiveBlock> {
          switch (statement.kind()) {
            case ReactiveStatement::Kind::Instruction:
              return instruction(*statement.instruction());
            case ReactiveStatement::Kind::Terminal:
              for_each_terminal_block(*statement.terminal(),
                                      [&](ReactiveBlock& child) { this->block(child); });
              break;
            case ReactiveStatement::Kind::Scope:
              scope(*statement.scope());
              break;
            case ReactiveStatement::Kind::PrunedScope:
              // Unlike `scope`, this adds no declarations ahead of the body, so a destructuring in
              // a pruned scope can still be the one that declares them.
              this->block(statement.pruned_scope()->instructions);
              break;
          }
          return std::nullopt;
        });
  }

 private:
  Environment& env() { return env_; }

  void scope(ReactiveScopeBlock& scope) {
    // Added before the body is walked, so that a destructuring inside that targets a scope output
    // counts as assigning it, not declaring it.
    for (IdentifierId id : env().tables.scopes[scope.scope].declarations) declare(id);
    block(scope.instructions);
  }

  // The statements that replace the instruction, or none when it stays.
  std::optional<ReactiveBlock> instruction(ReactiveInstruction& instruction) {
    InstructionValue* value = instruction.value.instruction();
    Destructure* destructure = value != nullptr ? std::get_if<Destructure>(value) : nullptr;
    if (destructure == nullptr) {
      record_declarations(instruction.value);
      return std::nullopt;
    }
    bool declares_new = false;
    bool any_reassigned = false;
    for (const Place& place : each_pattern_operand(destructure->lvalue.pattern)) {
      if (declared_.contains(declaration(place.identifier))) {
        any_reassigned = true;
      } else {
        declares_new = true;
      }
    }
    // With `a` declared and `b` not, `{a}` becomes a reassignment here, `{b}` is kept below and
    // `{a, b}` is split. A pattern without operands sets neither flag and also ends here.
    if (!declares_new) {
      destructure->lvalue.kind = InstructionKind::Reassign;
      return std::nullopt;
    }
    if (!any_reassigned) {
      // The targets are new here but count as declared for the statements that follow.
      record_declarations(instruction.value);
      return std::nullopt;
    }
    // The identifiers to replace, marked before any is: a pattern naming one
    // identifier twice replaces both places.
    for (const Place& place : each_pattern_operand(destructure->lvalue.pattern)) {
      if (declared_.contains(declaration(place.identifier))) {
        reassigned_.insert(place.identifier.index());
      }
    }
    std::vector<std::pair<Place, Place>> replaced;
    map_pattern_operands(destructure->lvalue.pattern, [&](Place& place) {
      if (!reassigned_.contains(place.identifier.index())) return;
      const Place temporary = new_temporary(place);
      // The pair takes the original target before the next line overwrites it in the pattern; the
      // stores below need it.
      replaced.emplace_back(place, temporary);
      place = temporary;
    });
    for (const auto& entry : replaced) reassigned_.erase(entry.first.identifier.index());
    NUV_CHECK(env().arena != nullptr, "destructuring split without an arena");
    Allocator& allocator = *env().arena;
    // One slot for the destructuring and one per store: `{a, b, c}` with `a` and `c` declared
    // gives three statements.
    ReactiveBlock many = ReactiveBlock::with_capacity_in(uint32_t(replaced.size() + 1), allocator);
    // The destructuring goes first because it gives the temporaries the values that the stores
    // read: `{#t12, b} = v`, then `a = #t12`.
    many.push(make_instruction_statement(instruction));
    for (const auto& [target, temporary] : replaced) {
      many.push(make_instruction_statement(ReactiveInstruction{
          instruction.loc, std::nullopt,
          ReactiveValue{StoreLocal{LValue{target, InstructionKind::Reassign}, temporary,
                                   destructure->loc}},
          instruction.id}));
    }
    // The pattern already holds the temporaries, so they are recorded together with the new
    // variables, unless the kind is Reassign.
    record_declarations(instruction.value);
    return many;
  }

  // Identifiers that share a declaration give the same index, so a variable is recognised under
  // any of them.
  uint32_t declaration(IdentifierId id) {
    return env().tables.identifiers[id].declaration_id.index();
  }

  Place new_temporary(const Place& replaced) {
    Environment& e = env();
    const IdentifierId id = e.new_identifier();
    Identifier& identifier = e.tables.identifiers[id];
    identifier.type = e.tables.identifiers[replaced.identifier].type;
    identifier.loc = replaced.loc;
    std::string text = "#t" + std::to_string(identifier.declaration_id.index());
    // The text is put in the arena because the name outlives the local string. Being named also
    // keeps the temporary's read out of `unnamed_reads`, which counts unnamed identifiers only.
    identifier.name = IdentifierName{IdentifierNameKind::Promoted, e.arena->alloc_str(text)};
    return Place{id, replaced.effect, replaced.reactive, replaced.loc};
  }

  // Reassignments are skipped, as they introduce no variable.
  void record_declarations(ReactiveValue& reactive) {
    InstructionValue* value = reactive.instruction();
    if (value == nullptr) return;
    if (auto* v = std::get_if<DeclareLocal>(value)) {
      if (v->lvalue.kind != InstructionKind::Reassign) declare(v->lvalue.place.identifier);
    } else if (auto* v = std::get_if<DeclareContext>(value)) {
      if (v->lvalue.kind != InstructionKind::Reassign) declare(v->lvalue.place.identifier);
    } else if (auto* v = std::get_if<StoreLocal>(value)) {
      if (v->lvalue.kind != InstructionKind::Reassign) declare(v->lvalue.place.identifier);
    } else if (auto* v = std::get_if<StoreContext>(value)) {
      if (v->lvalue.kind != InstructionKind::Reassign) declare(v->lvalue.place.identifier);
    } else if (auto* v = std::get_if<Destructure>(value)) {
      if (v->lvalue.kind != InstructionKind::Reassign) {
        for (const Place& place : each_pattern_operand(v->lvalue.pattern)) declare(place.identifier);
      }
    }
  }

  Environment& env_;
  NestingBudget budget_;
  // Nothing is removed during the walk: a declaration met in a nested block still counts after
  // that block.
  DenseIdSet declared_{};  // by declaration
  // By identifier: those of the destructuring being split that are
  // reassigned. Emptied again before the next one.
  DenseIdSet reassigned_{};
};

}  // namespace

std::optional<NuvDiagnostic> extract_scope_declarations_from_destructuring(ReactiveFunction& fn,
                                                                           Environment& env) {
  // Only a destructuring is rewritten; the declarations met elsewhere only
  // decide how one is.
  if (!may_hold(fn, InstructionValueKind::Destructure)) return std::nullopt;
  Extractor extractor(env);
  // Parameters are declared before the body starts, so a destructuring that targets one assigns
  // it.
  for (Param& param : fn.params) {
    const Place& place = std::holds_alternative<Place>(param)
                             ? std::get<Place>(param)
                             : std::get<SpreadPattern>(param).place;
    extractor.declare(place.identifier);
  }
  extractor.block(fn.body);
  return std::nullopt;
}

}  // namespace nuv::vavuv
