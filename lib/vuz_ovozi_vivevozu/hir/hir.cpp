/*
 * Turns the enums of the intermediate representation into text, and holds the few operations on
 * its values and tables that are not defined inline. Names come either from a switch or from an
 * array indexed by the enum's numeric value, and both end in an internal error for a value outside
 * the known range. `new_identifier` adds matching entries to the identifier and type tables,
 * `promote_temporary` later gives such an entry a printable name, and `print_place` renders a
 * place from the same tables.
 */
#include "vuz_ovozi_vivevozu/hir/hir.h"

#include <string>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::vavuv {

namespace {
// Each include expands the list into one string per entry, in the order of the .def file. Lookups
// index by enum value, so the enum must keep that same order.
constexpr std::string_view kValueNames[] = {
#define VAVUV_VALUE(name) #name,
#include "vuz_ovozi_vivevozu/hir/instruction_value.def"
#undef VAVUV_VALUE
};
constexpr std::string_view kTerminalNames[] = {
#define VAVUV_TERMINAL(name) #name,
#include "vuz_ovozi_vivevozu/hir/terminal.def"
#undef VAVUV_TERMINAL
};
// These catch a list that grows or shrinks without the counts being updated. They compare sizes
// only, so two swapped entries would still pass.
static_assert(std::size(kValueNames) == 43 && kInstructionValueCount == 43);
static_assert(std::size(kTerminalNames) == 21 && kTerminalKindCount == 21);

constexpr std::string_view kUnknownPromotion = "promote_temporary: unknown identifier";
}  // namespace

// The kinds are listed one by one and the default is false, so a kind added later counts as not
// cheap until it is put in this list.
bool recomputes_cheaply(InstructionValueKind kind) {
  switch (kind) {
    case InstructionValueKind::LoadLocal:
    case InstructionValueKind::LoadContext:
    case InstructionValueKind::LoadGlobal:
    case InstructionValueKind::DeclareLocal:
    case InstructionValueKind::DeclareContext:
    case InstructionValueKind::StoreLocal:
    case InstructionValueKind::Primitive:
    case InstructionValueKind::JsxText:
    case InstructionValueKind::TypeCastExpression:
    case InstructionValueKind::PropertyLoad:
    case InstructionValueKind::ComputedLoad:
    case InstructionValueKind::BinaryExpression:
    case InstructionValueKind::UnaryExpression:
    case InstructionValueKind::TemplateLiteral:
    case InstructionValueKind::MetaProperty:
    case InstructionValueKind::Debugger:
    case InstructionValueKind::StartMemoize:
    case InstructionValueKind::FinishMemoize:
      return true;
    default:
      return false;
  }
}

// The switch has no default, and only a value outside the enumerators falls through to the
// unreachable check. A trailing question mark marks the conditional effects: "mutate?" against
// "mutate".
std::string_view effect_text(Effect effect) {
  switch (effect) {
    case Effect::Unknown:
      return "<unknown>";
    case Effect::Freeze:
      return "freeze";
    case Effect::Read:
      return "read";
    case Effect::Capture:
      return "capture";
    case Effect::ConditionallyMutateIterator:
      return "mutate-iterator?";
    case Effect::ConditionallyMutate:
      return "mutate?";
    case Effect::Mutate:
      return "mutate";
    case Effect::Store:
      return "store";
  }
  NUV_UNREACHABLE();
}

std::string_view instruction_kind_text(InstructionKind kind) {
  switch (kind) {
    case InstructionKind::Const:
      return "Const";
    case InstructionKind::Let:
      return "Let";
    case InstructionKind::Reassign:
      return "Reassign";
    case InstructionKind::Catch:
      return "Catch";
    case InstructionKind::HoistedConst:
      return "HoistedConst";
    case InstructionKind::HoistedLet:
      return "HoistedLet";
    case InstructionKind::HoistedFunction:
      return "HoistedFunction";
    case InstructionKind::Function:
      return "Function";
  }
  NUV_UNREACHABLE();
}

std::string_view block_kind_name(BlockKind kind) {
  switch (kind) {
    case BlockKind::Block:
      return "block";
    case BlockKind::Value:
      return "value";
    case BlockKind::Loop:
      return "loop";
    case BlockKind::Sequence:
      return "sequence";
    case BlockKind::Catch:
      return "catch";
  }
  NUV_UNREACHABLE();
}

std::string_view value_kind_name(InstructionValueKind kind) {
  const auto i = size_t(kind);
  // The check has to come before the indexing. The cast to size_t turns a negative value into a
  // very large one, so this single comparison covers both ends.
  NUV_CHECK(i < std::size(kValueNames), kUnreachable);
  return kValueNames[i];
}

std::string_view mutability_kind_name(MutabilityKind kind) {
  // The strings are matched to the enum by position, so a new enumerator needs its name at the
  // same place in this array.
  static constexpr std::string_view kNames[] = {"Mutable", "Frozen", "Primitive",
                                                "PossiblyFrozen", "Global", "Context"};
  const auto i = size_t(kind);
  NUV_CHECK(i < std::size(kNames), kUnreachable);
  return kNames[i];
}

std::string_view freeze_reason_name(FreezeReason reason) {
  static constexpr std::string_view kNames[] = {
      "NonMutableReturn", "StateValue", "ReducerValue", "ContextValue",
      "EffectCapture",    "HookArgument", "HookResult", "GlobalValue",
      "JsxOperand",       "UnexplainedReason", "ComponentInput", "Other",
  };
  const auto i = size_t(reason);
  NUV_CHECK(i < std::size(kNames), kUnreachable);
  return kNames[i];
}

std::string_view aliasing_effect_kind_name(AliasingEffectKind kind) {
  static constexpr std::string_view kNames[] = {
      "Freeze",        "Mutate",         "MutateIfMutable",   "MutateDeep",
      "MutateDeepIfMutable", "Capture",  "Alias",             "PossibleAlias",
      "Assign",        "Create",         "CreateDerived",     "CaptureFrozen",
      "Apply",         "CreateClosure",  "MutateFrozenError", "MutateGlobalError",
      "Impure",        "Render",
  };
  // Stops the build if an effect kind is added without a name, before the runtime check below
  // could be reached.
  static_assert(std::size(kNames) == kAliasingEffectKindCount);
  const auto i = size_t(kind);
  NUV_CHECK(i < std::size(kNames), kUnreachable);
  return kNames[i];
}

std::string_view terminal_kind_name(TerminalKind kind) {
  const auto i = size_t(kind);
  NUV_CHECK(i < std::size(kTerminalNames), kUnreachable);
  return kTerminalNames[i];
}

// Visits whichever alternative the value holds. An empty value has no location and is an internal
// error, a JSX expression gets its location through `jsx_locs`, and the other alternatives are
// read through their own `loc` member. The branches are `if constexpr` because std::monostate has
// no such member and would not compile in the last one.
OptSpan value_loc(const InstructionValue& value) {
  return std::visit(
      [](const auto& v) -> OptSpan {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
          NUV_UNREACHABLE();
        } else if constexpr (std::is_same_v<std::decay_t<decltype(v)>, JsxExpression>) {
          return jsx_locs(v).loc;
        } else {
          return v.loc;
        }
      },
      value);
}

// Defaulting it outside the class makes it user-provided, so the memberwise move is generated here
// and not in each place that assigns a block.
BasicBlock& BasicBlock::operator=(BasicBlock&&) noexcept = default;

IdentifierId HirTables::new_identifier(OptSpan loc) {
  const uint32_t range_id = take_range_id();
  // Both ids are read before anything is pushed, and each must be followed by the push that claims
  // it. A push to the same table in between would leave the id pointing at another entry.
  const IdentifierId id = identifiers.next_id();
  const TypeId type = types.next_id();
  // The new type is a type variable that refers to its own slot, so every new identifier starts
  // with a type distinct from the others.
  types.push(Type::type_var(type));
  Identifier identifier;
  identifier.id = id;
  // A new identifier is its own declaration: with id 12 it also gets declaration 12.
  identifier.declaration_id = DeclarationId::from_usize(id.index());
  identifier.mutable_range.range_id = range_id;
  identifier.type = type;
  identifier.loc = loc;
  identifiers.push(identifier);
  return id;
}

// Builds the text in a fixed order: effect, name, id, scope, range, reactive mark. A read of `x`
// with id 5, scope 2 and range 3 to 7 that is reactive prints as "read x$5_@2[3:7]{reactive}";
// without a name or scope it starts "read $5".
std::string print_place(const Place& place, const HirTables& tables) {
  const Identifier& identifier = tables.identifiers[place.identifier];
  std::string out(effect_text(place.effect));
  out += ' ';
  if (identifier.name) out += identifier.name->value;
  out += '$';
  out += std::to_string(place.identifier.index());
  if (identifier.scope) {
    out += "_@";
    out += std::to_string(identifier.scope->index());
  }
  const uint64_t start = identifier.mutable_range.start.index();
  const uint64_t end = identifier.mutable_range.end.index();
  // Ranges that span one step or less are left out: 3 to 4 prints nothing, 3 to 5 prints [3:5].
  // The 64-bit values keep `start + 1` from wrapping at the top of a 32-bit index.
  if (end > start + 1) {
    out += '[' + std::to_string(start) + ':' + std::to_string(end) + ']';
  }
  if (place.reactive) out += "{reactive}";
  return out;
}

void promote_temporary(HirTables& tables, Allocator& allocator, IdentifierId id) {
  // Rejects an unset id and one past the table before either is used as an index.
  NUV_CHECK(id.is_some() && id.index() < tables.identifiers.size(), kUnknownPromotion);
  Identifier& identifier = tables.identifiers[id];
  // The number comes from the declaration, not from the identifier, so identifiers that share a
  // declaration are given the same name. Declaration 7 gives "#t7", and promoting twice gives the
  // same text.
  const std::string name = "#t" + std::to_string(identifier.declaration_id.index());
  // Replaces any name already there. The local string ends with this call, so the identifier takes
  // the text obtained from the allocator, which must outlive the tables' use of it.
  identifier.name = IdentifierName{IdentifierNameKind::Promoted, allocator.alloc_str(name)};
}

}  // namespace nuv::vavuv
