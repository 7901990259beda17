/*
 * Decides the kind of variable writes in two phases. The first walks the blocks in order, treats
 * the first write it meets to a named variable as its declaration and later ones as reassignments,
 * and only notes instruction indices in the lists of `DeclarationTable`. The second goes through
 * those lists and writes the kinds, so every diagnostic is returned before an instruction changes.
 * Parameters, captured places and the function's own name are entered before the walk, which makes
 * a write to them a reassignment from the start.
 */
#include "vuz_ovozi_vivevozu/ssa/rewrite_instruction_kinds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

// Parameter-like declarations have no instruction to change.
using Declaration = std::optional<InstructionIndex>;

// The kinds the walk below looks at, one bit each: most instructions are
// passed over with one test.
constexpr uint64_t kind_bit(InstructionValueKind kind) { return uint64_t{1} << uint32_t(kind); }
// A kind numbered 64 or above would shift past the width of the mask, which is undefined.
static_assert(kInstructionValueCount <= 64);
constexpr uint64_t kDeclaringKinds =
    kind_bit(InstructionValueKind::DeclareLocal) | kind_bit(InstructionValueKind::StoreLocal) |
    kind_bit(InstructionValueKind::Destructure) | kind_bit(InstructionValueKind::PrefixUpdate) |
    kind_bit(InstructionValueKind::PostfixUpdate);
// Whether `value` is of one of those kinds (never when it holds none).
bool is_declaring(const InstructionValue& value) {
  // Relies on the variant's alternatives standing in the order of `InstructionValueKind`, as the
  // bits are built from the enum and tested by index. The `& 63` keeps the shift in range even for
  // `variant_npos`, which becomes 63.
  return ((kDeclaringKinds >> (value.index() & 63)) & 1) != 0;
}

// Null for a `Destructure` too, whose lvalue is a pattern; the last loop of the pass uses that
// null to tell the two apart.
LValue* store_lvalue(InstructionValue& value) {
  if (auto* s = std::get_if<StoreLocal>(&value)) return &s->lvalue;
  if (auto* d = std::get_if<DeclareLocal>(&value)) return &d->lvalue;
  return nullptr;
}

// The declarations seen so far, by declaration number: an entry counts
// when it carries the stamp of the current function, so that the next
// function starts empty without clearing. Each thread keeps the table and
// the lists of changes for the next function (one that starts while
// another is in progress finds them taken and starts from empty ones).
class DeclarationTable {
 public:
  DeclarationTable() : storage_(*kept_) {
    // One more increment would wrap to 0, the stamp of slots never written, and old stamps would
    // come round again, so the slots are wiped and counting restarts at 1.
    if (storage_.stamp == UINT32_MAX) {
      std::fill(storage_.slots.begin(), storage_.slots.end(), Slot{});
      storage_.stamp = 0;
    }
    stamp_ = ++storage_.stamp;
    // The lists still hold what the previous function noted, whether it succeeded or returned
    // early.
    storage_.make_const.clear();
    storage_.make_reassign.clear();
    storage_.destructures.clear();
    storage_.make_let.clear();
  }
  // `storage_` refers into this object's own `kept_`, so a copy would go on using the storage of
  // the original.
  DeclarationTable(const DeclarationTable&) = delete;
  DeclarationTable& operator=(const DeclarationTable&) = delete;

  // The declaring instruction of `id`, none for a parameter-like one; null
  // when `id` was not declared.
  const Declaration* find(DeclarationId id) const {
    // The pointer returned leads into `slots`, so it must not be used after a `set`, which may
    // reallocate them.
    const size_t i = id.index();
    if (i >= storage_.slots.size() || storage_.slots[i].stamp != stamp_) return nullptr;
    return &storage_.slots[i].declaration;
  }
  bool contains(DeclarationId id) const { return find(id) != nullptr; }
  void set(DeclarationId id, Declaration declaration) {
    const size_t i = id.index();
    // Slots added here have stamp 0, which is never a current stamp, so the ids skipped over still
    // read as undeclared.
    if (i >= storage_.slots.size()) storage_.slots.resize(i + 1);
    storage_.slots[i] = Slot{stamp_, declaration};
  }

  // The changes found, made once the whole function has been looked at.
  std::vector<InstructionIndex>& make_const() { return storage_.make_const; }
  std::vector<InstructionIndex>& make_reassign() { return storage_.make_reassign; }
  std::vector<std::pair<InstructionIndex, InstructionKind>>& destructures() {
    return storage_.destructures;
  }
  std::vector<InstructionIndex>& make_let() { return storage_.make_let; }

 private:
  struct Slot {
    uint32_t stamp = 0;
    Declaration declaration{};
  };
  struct Storage {
    std::vector<Slot> slots;
    uint32_t stamp = 0;
    std::vector<InstructionIndex> make_const;
    std::vector<InstructionIndex> make_reassign;
    std::vector<std::pair<InstructionIndex, InstructionKind>> destructures;
    std::vector<InstructionIndex> make_let;
    size_t kept_size() const {
      return std::max({slots.capacity(), make_const.capacity(), make_reassign.capacity(),
                       destructures.capacity(), make_let.capacity()});
    }
  };
  // Must stay declared before `storage_`: members are initialised in declaration order, and the
  // reference binds to `*kept_`.
  Kept<Storage> kept_;
  Storage& storage_;
  uint32_t stamp_ = 0;
};

}  // namespace

std::optional<NuvDiagnostic> rewrite_instruction_kinds_based_on_reassignment(HIRFunction& fn,
                                                                             Environment& env) {
  const auto& identifiers = env.tables.identifiers;
  auto named = [&](const Place& place) { return identifiers[place.identifier].name.has_value(); };
  auto declaration_of = [&](const Place& place) {
    return identifiers[place.identifier].declaration_id;
  };
  DeclarationTable declarations;
  for (const Param& param : fn.params) {
    const Place& place = std::holds_alternative<Place>(param)
                             ? std::get<Place>(param)
                             : std::get<SpreadPattern>(param).place;
    // With no instruction recorded, a later store becomes `Reassign` and there is nothing to turn
    // into `Let`.
    if (named(place)) declarations.set(declaration_of(place), std::nullopt);
  }
  for (const Place& place : fn.context) {
    if (named(place)) declarations.set(declaration_of(place), std::nullopt);
  }
  // The own name has no instruction to change, named or not.
  if (fn.self_binding) declarations.set(declaration_of(*fn.self_binding), std::nullopt);

  std::vector<InstructionIndex>& make_const = declarations.make_const();
  std::vector<InstructionIndex>& make_reassign = declarations.make_reassign();
  std::vector<std::pair<InstructionIndex, InstructionKind>>& destructures =
      declarations.destructures();
  std::vector<InstructionIndex>& make_let = declarations.make_let();
  auto print = [&](const Place& place) { return print_place(place, env.tables); };

  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      const InstructionValue& value = instruction.value;
      if (!is_declaring(value)) continue;
      if (const auto* declare = std::get_if<DeclareLocal>(&value)) {
        const Place& place = declare->lvalue.place;
        // Also true for a parameter or captured place of the same declaration, not just for a
        // second `DeclareLocal`.
        if (declarations.contains(declaration_of(place))) {
          return invariant_variable_defined_before_declaration(print(place), place.loc);
        }
        // Goes into no list: a variable declared but never written again keeps the kind its
        // `DeclareLocal` already has.
        declarations.set(declaration_of(place), index);
      } else if (const auto* store = std::get_if<StoreLocal>(&value)) {
        const Place& place = store->lvalue.place;
        // Stores to unnamed temporaries are left with the kind they came with.
        if (!named(place)) continue;
        const Declaration* it = declarations.find(declaration_of(place));
        if (it == nullptr) {
          declarations.set(declaration_of(place), index);
          // Provisional: if a later write is found, the same index also enters `make_let`, which
          // is applied afterwards.
          make_const.push_back(index);
        } else {
          make_reassign.push_back(index);
          // A third store pushes the same declaration again; the repeat only sets `Let` twice.
          if (*it) make_let.push_back(**it);
        }
      } else if (const auto* destructure = std::get_if<Destructure>(&value)) {
        // One kind serves the whole pattern, so all its places must agree: either all are already
        // declared, or all are new or unnamed.
        std::optional<InstructionKind> kind;
        const PlaceList places = each_pattern_operand(destructure->lvalue.pattern);
        for (const Place& place : places) {
          if (!named(place)) {
            if (kind == InstructionKind::Reassign) {
              return invariant_destructure_kind_mismatch_c("Reassign", print(place), place.loc);
            }
            kind = InstructionKind::Const;
            continue;
          }
          const Declaration* it = declarations.find(declaration_of(place));
          if (it != nullptr) {
            // Reached by a new name followed by a declared one, and by a new name occurring twice
            // in one pattern, since its first occurrence has just declared it.
            if (kind == InstructionKind::Const) {
              return invariant_destructure_kind_mismatch_b("Const", print(place), place.loc);
            }
            if (*it) make_let.push_back(**it);
            kind = InstructionKind::Reassign;
            continue;
          }
          // Tested before the mismatch below, so a declared name followed by a new one in a value
          // block gives this diagnostic.
          if (block.kind == BlockKind::Value) {
            return invariant_reassignment_in_value_block(place.loc);
          }
          declarations.set(declaration_of(place), index);
          if (kind == InstructionKind::Reassign) {
            return invariant_destructure_kind_mismatch_a("Reassign", print(place), place.loc);
          }
          kind = InstructionKind::Const;
        }
        // A pattern that yields no places never sets a kind.
        if (!kind) return invariant_destructure_without_operands();
        destructures.emplace_back(index, *kind);
      } else if (std::holds_alternative<PrefixUpdate>(value) ||
                 std::holds_alternative<PostfixUpdate>(value)) {
        const Place& place = std::holds_alternative<PrefixUpdate>(value)
                                 ? std::get<PrefixUpdate>(value).lvalue
                                 : std::get<PostfixUpdate>(value).lvalue;
        const Declaration* it = declarations.find(declaration_of(place));
        // There is no test for a name here, so an update of an unnamed place fails as well unless
        // something declared it.
        if (it == nullptr) {
          return invariant_variable_not_defined(print(place), place.loc);
        }
        // The update has no kind of its own; it only makes the declaration `Let`.
        if (*it) make_let.push_back(**it);
      }
    }
  }

  for (InstructionIndex index : make_const) {
    store_lvalue(fn.instruction(index).value)->kind = InstructionKind::Const;
  }
  for (InstructionIndex index : make_reassign) {
    store_lvalue(fn.instruction(index).value)->kind = InstructionKind::Reassign;
  }
  for (const auto& [index, kind] : destructures) {
    std::get<Destructure>(fn.instruction(index).value).lvalue.kind = kind;
  }
  // Must run last, to override `Const`. For stores to one variable at indices 1, 3 and 5,
  // `make_const` is {1}, `make_reassign` {3, 5} and `make_let` {1, 1}, giving `Let`, `Reassign`,
  // `Reassign`.
  for (InstructionIndex index : make_let) {
    InstructionValue& value = fn.instruction(index).value;
    if (LValue* lvalue = store_lvalue(value)) {
      lvalue->kind = InstructionKind::Let;
    } else if (auto* destructure = std::get_if<Destructure>(&value)) {
      // Reassigning one name of a pattern makes the whole pattern `Let`, including names never
      // written again.
      destructure->lvalue.kind = InstructionKind::Let;
    }
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
