/*
 * Compares the references to each identifier, across a function and the functions nested in it,
 * and reports one met both in the local and in the context form. A cheap scan first decides
 * whether anything could be reported, and the per-identifier tables are filled only if so. The
 * full walk then shares one set of tables over the whole nest, which is how an outer and an inner
 * reference come to be compared. A mixture with a destructuring goes to the environment's error
 * list and the walk continues, while a plain local and context mixture is returned and ends it.
 */
#include "vuz_ovozi_vivevozu/validation/validate_context_variable_lvalues.h"

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {
namespace {

// The place is kept beside the kind because a later conflict may have to be reported at the
// earlier reference.
struct Reference {
  Place place;
  ReferenceKind kind;
};

// Marks an identifier that has no reference yet.
constexpr uint32_t kNone = UINT32_MAX;

// The last reference of each identifier: a slot per identifier (ids are
// dense) into the references kept side by side. Kept by the thread.
struct References {
  std::vector<uint32_t> slots{};
  std::vector<Reference> references{};
  // The nested functions still to visit, a run per function being visited.
  std::vector<FunctionId> nested{};

  // Every slot is overwritten, since an index left by an earlier function would point into the
  // cleared `references`. `nested` can hold leftovers too: a walk that ends in an error returns
  // without trimming it.
  void reset(size_t count) {
    slots.assign(count, kNone);
    references.clear();
    nested.clear();
  }
  size_t kept_size() const { return slots.capacity(); }
};

// Borrows the tables of a `References`, which has to outlive it.
struct Check {
  Environment& env;
  std::vector<uint32_t>& slots;
  std::vector<Reference>& references;
  std::vector<FunctionId>& nested;

  // After the effect's text, a variable `x` with id 12 reads `x$12`, and an unnamed identifier
  // reads `$12`.
  std::string printed(const Place& place) const {
    const Identifier& identifier = env.tables.identifiers[place.identifier];
    std::string text(effect_text(place.effect));
    text += ' ';
    if (identifier.name) text += identifier.name->value;
    text += '$';
    text += std::to_string(place.identifier.index());
    return text;
  }

  // Records the reference, or reports it when it disagrees with the last one of the same
  // identifier. A returned diagnostic ends the walk; one put on the error list does not.
  std::optional<NuvDiagnostic> visit(const Place& place, ReferenceKind kind) {
    const uint32_t i = place.identifier.index();
    if (i >= slots.size()) slots.resize(size_t(i) + 1, kNone);
    if (slots[i] == kNone) {
      // Taken before the push, so it is the index the new reference is about to get.
      slots[i] = uint32_t(references.size());
      references.push_back(Reference{place, kind});
      return std::nullopt;
    }
    Reference& previous = references[slots[i]];
    // Local and destructuring references are on the same side. After a local and then a
    // destructuring one the record says Destructure, so a context reference that follows takes the
    // branch for destructuring below, not the invariant.
    const bool now_context = kind == ReferenceKind::Context;
    const bool was_context = previous.kind == ReferenceKind::Context;
    if (now_context == was_context) {
      previous = Reference{place, kind};
      return std::nullopt;
    }
    // One of the two is a context reference here, so at most one is a destructuring, and the error
    // is placed at that one. The record stays as it was, and later references are still compared
    // with it.
    if (kind == ReferenceKind::Destructure || previous.kind == ReferenceKind::Destructure) {
      const OptSpan at = kind == ReferenceKind::Destructure ? place.loc : previous.place.loc;
      env.errors.list.push_back(todo_context_variable_destructuring(at));
      return std::nullopt;
    }
    return invariant_inconsistent_context_references(printed(place), kind, previous.kind,
                                                     place.loc);
  }

  std::optional<NuvDiagnostic> function(const HIRFunction& fn) {
    // This function's nested functions are gathered past what the callers
    // gathered, and visited after its own instructions, in order.
    const size_t begin = nested.size();
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const InstructionValue& value = fn.instruction(index).value;
        std::optional<NuvDiagnostic> error;
        if (const auto* v = std::get_if<LoadLocal>(&value)) {
          error = visit(v->place, ReferenceKind::Local);
        } else if (const auto* v = std::get_if<DeclareLocal>(&value)) {
          error = visit(v->lvalue.place, ReferenceKind::Local);
        } else if (const auto* v = std::get_if<StoreLocal>(&value)) {
          error = visit(v->lvalue.place, ReferenceKind::Local);
        } else if (const auto* v = std::get_if<PrefixUpdate>(&value)) {
          error = visit(v->lvalue, ReferenceKind::Local);
        } else if (const auto* v = std::get_if<PostfixUpdate>(&value)) {
          error = visit(v->lvalue, ReferenceKind::Local);
        } else if (const auto* v = std::get_if<LoadContext>(&value)) {
          error = visit(v->place, ReferenceKind::Context);
        } else if (const auto* v = std::get_if<DeclareContext>(&value)) {
          error = visit(v->lvalue.place, ReferenceKind::Context);
        } else if (const auto* v = std::get_if<StoreContext>(&value)) {
          error = visit(v->lvalue.place, ReferenceKind::Context);
        } else if (const auto* v = std::get_if<Destructure>(&value)) {
          for (const Place& place : each_pattern_operand(v->lvalue.pattern)) {
            // Leaves the operand loop only; the error itself is returned after the chain of
            // variants.
            if ((error = visit(place, ReferenceKind::Destructure))) break;
          }
        } else if (const auto* v = std::get_if<FunctionExpression>(&value)) {
          nested.push_back(v->lowered_func);
        } else if (const auto* v = std::get_if<ObjectMethod>(&value)) {
          nested.push_back(v->lowered_func);
        } else {
          // One error per lvalue, all placed at the instruction's value, and the walk goes on.
          for_each_instruction_value_lvalue(value, [&](const Place&) {
            env.errors.list.push_back(todo_context_lvalues_unhandled_variant(value_loc(value)));
          });
        }
        if (error) return error;
      }
    }
    const size_t end = nested.size();
    // Goes by index because the recursive call pushes onto the same vector, which may move its
    // storage.
    for (size_t i = begin; i < end; ++i) {
      // Each visit gathers past `end` and gives that back before returning.
      const FunctionId id = nested[i];
      if (std::optional<NuvDiagnostic> error = function(env.tables.functions[id])) return error;
    }
    // Gives the caller back the vector as it was, so the caller's own `end` still marks its last
    // entry.
    nested.resize(begin);
    return std::nullopt;
  }
};

// Whether the check can find anything in the function or the functions it
// creates: only a context reference, met with a local or destructuring one
// of the same identifier, or an lvalue of a variant the check does not
// handle makes it report. Without either, every reference it records
// agrees with the last one. `pending` is left empty.
bool may_report(const HIRFunction& fn, const FunctionTable& functions,
                std::vector<FunctionId>& pending) {
  // The nest is searched with a worklist instead of recursion. The order does not matter, as one
  // hit anywhere settles the answer.
  const HIRFunction* current = &fn;
  while (true) {
    for (const BasicBlock& block : current->body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const InstructionValue& value = current->instruction(index).value;
        switch (value_kind(value)) {
          case InstructionValueKind::LoadContext:
          case InstructionValueKind::DeclareContext:
          case InstructionValueKind::StoreContext:
            pending.clear();
            return true;
          case InstructionValueKind::FunctionExpression:
            pending.push_back(std::get_if<FunctionExpression>(&value)->lowered_func);
            break;
          case InstructionValueKind::ObjectMethod:
            pending.push_back(std::get_if<ObjectMethod>(&value)->lowered_func);
            break;
          case InstructionValueKind::LoadLocal:
          case InstructionValueKind::DeclareLocal:
          case InstructionValueKind::StoreLocal:
          case InstructionValueKind::PrefixUpdate:
          case InstructionValueKind::PostfixUpdate:
          case InstructionValueKind::Destructure:
            break;
          // A variant added to the walk but not to this switch lands here, where an lvalue costs
          // at most a needless full walk.
          default: {
            bool lvalue = false;
            for_each_instruction_value_lvalue(value, [&](const Place&) { lvalue = true; });
            if (lvalue) {
              pending.clear();
              return true;
            }
            break;
          }
        }
      }
    }
    if (pending.empty()) return false;
    current = &functions[pending.back()];
    pending.pop_back();
  }
}

}  // namespace

std::optional<NuvDiagnostic> validate_context_variable_lvalues(HIRFunction& fn, Environment& env) {
  Kept<References> kept;
  // The scan pops whatever is in this list, so ids left by an earlier run would be looked up in
  // this function's table.
  kept->nested.clear();
  if (!may_report(fn, env.tables.functions, kept->nested)) return std::nullopt;
  // Done after the scan, so a function without context references does not pay for filling a slot
  // per identifier.
  kept->reset(env.tables.identifiers.size());
  Check check{env, kept->slots, kept->references, kept->nested};
  return check.function(fn);
}

}  // namespace nuv::vavuv
