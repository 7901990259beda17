// The places an instruction or terminal reads and assigns and the blocks a
// terminal leads to, each in one fixed order that every pass shares; and the
// walk that tracks the reactive scopes enclosing each block.
#pragma once

#include <optional>
#include <type_traits>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/functional/function_ref.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

// Room for the operands of all but the widest calls, objects and JSX.
using PlaceList = absl::InlinedVector<Place, 8>;
using BlockIdList = absl::InlinedVector<BlockId, 5>;
using FunctionTable = IndexVec<FunctionId, HIRFunction>;

namespace visitors_detail {

// `std::get_if` on a value whose tag is known: the one pointer, no check.
template <typename T, typename Variant>
inline auto& as(Variant& value) {
  return *std::get_if<T>(&value);
}

template <typename Args, typename F>
inline void call_args(Args& args, F& visit) {
  for (auto& arg : args) {
    if (auto* p = std::get_if<Place>(&arg)) {
      visit(*p);
    } else {
      visit(std::get_if<SpreadPattern>(&arg)->place);
    }
  }
}

}  // namespace visitors_detail

// Calls `f` with the value's alternative, typed: a switch on the tag that
// calls `f` directly, no table of function pointers. A pass that treats a
// few kinds apart and walks the operands of the rest does both under this
// one dispatch with the typed walks below, instead of testing the tag and
// then switching on it again in the walk.
template <typename Value, typename F>
inline decltype(auto) with_instruction_value(Value& value, F&& f) {
  using K = InstructionValueKind;
  switch (K(value.index())) {
#define VAVUV_VALUE(name) \
  case K::name:           \
    return f(visitors_detail::as<name>(value));
#include "vuz_ovozi_vivevozu/hir/instruction_value.def"
#undef VAVUV_VALUE
  }
  NUV_UNREACHABLE();  // the empty value
}

// The places one kind of value reads, for a caller that knows the kind:
// `visit` gets each (const or not, as the value is) in the order the lists
// below have. Always inlined, so that each case of a switch over the kinds
// is the body itself, as a switch written out by hand would be.
template <typename V, typename Functions, typename F>
[[gnu::always_inline]] inline void for_each_value_operand(V& v, Functions& functions, F&& visit) {
  using T = std::remove_const_t<V>;
  if constexpr (std::is_same_v<T, LoadLocal> || std::is_same_v<T, LoadContext>) {
    visit(v.place);
  } else if constexpr (std::is_same_v<T, StoreLocal> || std::is_same_v<T, Destructure> ||
                       std::is_same_v<T, UnaryExpression> ||
                       std::is_same_v<T, TypeCastExpression> || std::is_same_v<T, Await> ||
                       std::is_same_v<T, NextPropertyOf> || std::is_same_v<T, StoreGlobal> ||
                       std::is_same_v<T, PrefixUpdate> || std::is_same_v<T, PostfixUpdate>) {
    visit(v.value);
  } else if constexpr (std::is_same_v<T, StoreContext>) {
    visit(v.lvalue.place);
    visit(v.value);
  } else if constexpr (std::is_same_v<T, BinaryExpression>) {
    visit(v.left);
    visit(v.right);
  } else if constexpr (std::is_same_v<T, NewExpression> || std::is_same_v<T, CallExpression>) {
    visit(v.callee);
    visitors_detail::call_args(v.args, visit);
  } else if constexpr (std::is_same_v<T, MethodCall>) {
    visit(v.receiver);
    visit(v.property);
    visitors_detail::call_args(v.args, visit);
  } else if constexpr (std::is_same_v<T, JsxExpression>) {
    if (auto* tag = std::get_if<Place>(&v.tag)) visit(*tag);
    for (auto& attribute : v.props) {
      if (auto* a = std::get_if<JsxPlainAttribute>(&attribute)) {
        visit(a->place);
      } else {
        visit(std::get_if<JsxSpreadAttribute>(&attribute)->argument);
      }
    }
    if (v.children) {
      for (auto& child : *v.children) visit(child);
    }
  } else if constexpr (std::is_same_v<T, ObjectExpression>) {
    for (auto& property : v.properties) {
      if (auto* p = std::get_if<ObjectProperty>(&property)) {
        if (auto* key = std::get_if<ComputedKey>(&p->key)) visit(key->place);
        visit(p->place);
      } else {
        visit(std::get_if<SpreadPattern>(&property)->place);
      }
    }
  } else if constexpr (std::is_same_v<T, ObjectMethod> || std::is_same_v<T, FunctionExpression>) {
    for (auto& p : functions[v.lowered_func].context) visit(p);
  } else if constexpr (std::is_same_v<T, ArrayExpression>) {
    for (auto& element : v.elements) {
      if (auto* p = std::get_if<Place>(&element)) {
        visit(*p);
      } else if (auto* s = std::get_if<SpreadPattern>(&element)) {
        visit(s->place);
      }
    }
  } else if constexpr (std::is_same_v<T, JsxFragment>) {
    for (auto& child : v.children) visit(child);
  } else if constexpr (std::is_same_v<T, PropertyStore>) {
    visit(v.object);
    visit(v.value);
  } else if constexpr (std::is_same_v<T, PropertyLoad> || std::is_same_v<T, PropertyDelete>) {
    visit(v.object);
  } else if constexpr (std::is_same_v<T, ComputedStore>) {
    visit(v.object);
    visit(v.property);
    visit(v.value);
  } else if constexpr (std::is_same_v<T, ComputedLoad> || std::is_same_v<T, ComputedDelete>) {
    visit(v.object);
    visit(v.property);
  } else if constexpr (std::is_same_v<T, TaggedTemplateExpression>) {
    visit(v.tag);
    for (auto& p : v.subexprs) visit(p);
  } else if constexpr (std::is_same_v<T, TemplateLiteral>) {
    for (auto& p : v.subexprs) visit(p);
  } else if constexpr (std::is_same_v<T, GetIterator>) {
    visit(v.collection);
  } else if constexpr (std::is_same_v<T, IteratorNext>) {
    visit(v.iterator);
    visit(v.collection);
  } else if constexpr (std::is_same_v<T, StartMemoize>) {
    if (v.deps) {
      for (auto& dep : *v.deps) {
        if (dep.root_place) visit(*dep.root_place);
      }
    }
  } else if constexpr (std::is_same_v<T, FinishMemoize>) {
    visit(v.decl);
  } else {
    // These read nothing.
    static_assert(std::is_same_v<T, DeclareLocal> || std::is_same_v<T, DeclareContext> ||
                      std::is_same_v<T, Primitive> || std::is_same_v<T, JsxText> ||
                      std::is_same_v<T, RegExpLiteral> || std::is_same_v<T, MetaProperty> ||
                      std::is_same_v<T, LoadGlobal> || std::is_same_v<T, Debugger> ||
                      std::is_same_v<T, UnsupportedNode>,
                  "a value kind without its operands");
  }
}

// The walks behind the lists below, for passes that act on each place as it
// comes: `visit` gets each place (const or not, as the value is) in the
// order the lists have, with no list built. A switch on the tag with the
// callback inlined: these run over every instruction in dozens of passes.
template <typename Value, typename Functions, typename F>
inline void for_each_instruction_value_operand(Value& value, Functions& functions, F&& visit) {
  using K = InstructionValueKind;
  switch (K(value.index())) {
#define VAVUV_VALUE(name)                                                          \
  case K::name:                                                                    \
    for_each_value_operand(visitors_detail::as<name>(value), functions, visit); \
    return;
#include "vuz_ovozi_vivevozu/hir/instruction_value.def"
#undef VAVUV_VALUE
  }
  NUV_UNREACHABLE();  // the empty value
}

template <typename PatternT, typename F>
inline void for_each_pattern_operand(PatternT& pattern, F&& visit) {
  if (auto* array = std::get_if<ArrayPattern>(&pattern)) {
    for (auto& item : array->items) {
      if (auto* p = std::get_if<Place>(&item)) {
        visit(*p);
      } else if (auto* s = std::get_if<SpreadPattern>(&item)) {
        visit(s->place);
      }
    }
  } else {
    for (auto& property : std::get_if<ObjectPattern>(&pattern)->properties) {
      if (auto* p = std::get_if<PatternProperty>(&property)) {
        visit(p->place);
      } else {
        visit(std::get_if<SpreadPattern>(&property)->place);
      }
    }
  }
}

// The places one kind of value assigns, for a caller that knows the kind.
template <typename V, typename F>
[[gnu::always_inline]] inline void for_each_value_lvalue(V& v, F&& visit) {
  using T = std::remove_const_t<V>;
  if constexpr (std::is_same_v<T, DeclareLocal> || std::is_same_v<T, DeclareContext> ||
                std::is_same_v<T, StoreLocal> || std::is_same_v<T, StoreContext>) {
    visit(v.lvalue.place);
  } else if constexpr (std::is_same_v<T, Destructure>) {
    for_each_pattern_operand(v.lvalue.pattern, visit);
  } else if constexpr (std::is_same_v<T, PrefixUpdate> || std::is_same_v<T, PostfixUpdate>) {
    visit(v.lvalue);
  }
}

template <typename Value, typename F>
inline void for_each_instruction_value_lvalue(Value& value, F&& visit) {
  using visitors_detail::as;
  using K = InstructionValueKind;
  // Only the kinds that assign: a small switch, which most passes inline.
  switch (K(value.index())) {
    case K::DeclareLocal:
      return for_each_value_lvalue(as<DeclareLocal>(value), visit);
    case K::DeclareContext:
      return for_each_value_lvalue(as<DeclareContext>(value), visit);
    case K::StoreLocal:
      return for_each_value_lvalue(as<StoreLocal>(value), visit);
    case K::StoreContext:
      return for_each_value_lvalue(as<StoreContext>(value), visit);
    case K::Destructure:
      return for_each_value_lvalue(as<Destructure>(value), visit);
    case K::PrefixUpdate:
      return for_each_value_lvalue(as<PrefixUpdate>(value), visit);
    case K::PostfixUpdate:
      return for_each_value_lvalue(as<PostfixUpdate>(value), visit);
    default:
      return;  // the rest, and the empty value, assign nothing
  }
}

template <typename TerminalT, typename F>
inline void for_each_terminal_operand(TerminalT& terminal, F&& visit) {
  using visitors_detail::as;
  auto& data = terminal.data;
  switch (TerminalKind(data.index())) {
    case TerminalKind::If:
      visit(as<IfTerminal>(data).test);
      return;
    case TerminalKind::Branch:
      visit(as<BranchTerminal>(data).test);
      return;
    case TerminalKind::Switch: {
      auto& t = as<SwitchTerminal>(data);
      visit(t.test);
      for (auto& c : t.cases) {
        if (c.test) visit(*c.test);
      }
      return;
    }
    case TerminalKind::Return:
      visit(as<ReturnTerminal>(data).value);
      return;
    case TerminalKind::Throw:
      visit(as<ThrowTerminal>(data).value);
      return;
    case TerminalKind::Try: {
      auto& t = as<TryTerminal>(data);
      if (t.handler_binding) visit(*t.handler_binding);
      return;
    }
    default:
      return;
  }
}

// Each block a terminal leads to, as `each_terminal_successor` lists them.
template <typename F>
inline void for_each_terminal_successor(const Terminal& terminal, F&& visit) {
  using visitors_detail::as;
  const TerminalData& data = terminal.data;
  switch (terminal.kind()) {
    case TerminalKind::Goto:
      visit(as<GotoTerminal>(data).block);
      return;
    case TerminalKind::Label:
      visit(as<LabelTerminal>(data).block);
      return;
    case TerminalKind::Sequence:
      visit(as<SequenceTerminal>(data).block);
      return;
    case TerminalKind::Try:
      visit(as<TryTerminal>(data).block);
      return;
    case TerminalKind::Scope:
      visit(as<ScopeTerminal>(data).block);
      return;
    case TerminalKind::PrunedScope:
      visit(as<PrunedScopeTerminal>(data).block);
      return;
    case TerminalKind::If: {
      const auto& t = as<IfTerminal>(data);
      visit(t.consequent);
      visit(t.alternate);
      return;
    }
    case TerminalKind::Branch: {
      const auto& t = as<BranchTerminal>(data);
      visit(t.consequent);
      visit(t.alternate);
      return;
    }
    case TerminalKind::Switch:
      for (const SwitchCase& c : as<SwitchTerminal>(data).cases) visit(c.block);
      return;
    case TerminalKind::DoWhile:
      visit(as<DoWhileTerminal>(data).loop);
      return;
    case TerminalKind::While:
      visit(as<WhileTerminal>(data).test);
      return;
    case TerminalKind::Logical:
      visit(as<LogicalTerminal>(data).test);
      return;
    case TerminalKind::Ternary:
      visit(as<TernaryTerminal>(data).test);
      return;
    case TerminalKind::Optional:
      visit(as<OptionalTerminal>(data).test);
      return;
    case TerminalKind::For:
      visit(as<ForTerminal>(data).init);
      return;
    case TerminalKind::ForOf:
      visit(as<ForOfTerminal>(data).init);
      return;
    case TerminalKind::ForIn:
      visit(as<ForInTerminal>(data).init);
      return;
    case TerminalKind::MaybeThrow: {
      const auto& t = as<MaybeThrowTerminal>(data);
      visit(t.continuation);
      if (t.handler) visit(*t.handler);
      return;
    }
    default:
      return;
  }
}

// Every block id a terminal names (successors, fallthrough, the test and
// update blocks of loops, the handler of a `try`), as
// `terminal_block_targets` lists them: the walk for checks that run over
// every block. The successors come first, then the ids a terminal names
// beyond them.
template <typename F>
inline void for_each_terminal_block_target(const Terminal& terminal, F&& visit) {
  using visitors_detail::as;
  for_each_terminal_successor(terminal, visit);
  const TerminalData& data = terminal.data;
  switch (terminal.kind()) {
    case TerminalKind::Goto:
    case TerminalKind::MaybeThrow:
      return;
    case TerminalKind::DoWhile:
      visit(as<DoWhileTerminal>(data).test);
      break;
    case TerminalKind::While:
      visit(as<WhileTerminal>(data).loop);
      break;
    case TerminalKind::For: {
      const auto& t = as<ForTerminal>(data);
      visit(t.test);
      if (t.update) visit(*t.update);
      visit(t.loop);
      break;
    }
    case TerminalKind::ForOf: {
      const auto& t = as<ForOfTerminal>(data);
      visit(t.test);
      visit(t.loop);
      break;
    }
    case TerminalKind::ForIn:
      visit(as<ForInTerminal>(data).loop);
      break;
    case TerminalKind::Try:
      visit(as<TryTerminal>(data).handler);
      break;
    default:
      break;
  }
  // Through the slot, not an optional, which would go through the stack.
  if (const BlockId* fallthrough = terminal_fallthrough_slot(terminal)) visit(*fallthrough);
}

inline PlaceList each_instruction_value_operand(const InstructionValue& value,
                                                const FunctionTable& functions) {
  PlaceList out;
  for_each_instruction_value_operand(value, functions, [&](const Place& p) { out.push_back(p); });
  return out;
}
inline PlaceList each_instruction_value_lvalue(const InstructionValue& value) {
  PlaceList out;
  for_each_instruction_value_lvalue(value, [&](const Place& p) { out.push_back(p); });
  return out;
}
inline PlaceList each_pattern_operand(const Pattern& pattern) {
  PlaceList out;
  for_each_pattern_operand(pattern, [&](const Place& p) { out.push_back(p); });
  return out;
}
inline PlaceList each_terminal_operand(const Terminal& terminal) {
  PlaceList out;
  for_each_terminal_operand(terminal, [&](const Place& p) { out.push_back(p); });
  return out;
}
inline BlockIdList each_terminal_successor(const Terminal& terminal) {
  BlockIdList out;
  for_each_terminal_successor(terminal, [&](BlockId id) { out.push_back(id); });
  return out;
}

// The same places, each handed to `f` for rewriting in place, in the order
// of the iterators above.
template <typename F>
inline void map_instruction_value_operands(InstructionValue& value, FunctionTable& functions,
                                           F&& f) {
  for_each_instruction_value_operand(value, functions, f);
}
template <typename F>
inline void map_instruction_value_lvalues(InstructionValue& value, F&& f) {
  for_each_instruction_value_lvalue(value, f);
}
template <typename F>
inline void map_pattern_operands(Pattern& pattern, F&& f) {
  for_each_pattern_operand(pattern, f);
}
template <typename F>
inline void map_terminal_operands(Terminal& terminal, F&& f) {
  for_each_terminal_operand(terminal, f);
}
BlockIdList terminal_block_targets(const Terminal& terminal);

absl::InlinedVector<IdentifierId, 4> terminal_operand_ids(const Terminal& terminal);
absl::InlinedVector<IdentifierId, 4> instruction_lvalue_ids(const Instruction& instruction);
absl::InlinedVector<IdentifierId, 4> instruction_value_operand_ids(const InstructionValue& value,
                                                                   const FunctionTable& functions);

inline constexpr std::string_view kScopeFallthroughMismatch =
    "Expected traversed block fallthrough to match top-most active scope";
inline constexpr std::string_view kScopeBlocksNotUnique =
    "Expected unique scope blocks and fallthroughs";

// Call `record_scopes` for each block in body order before visiting it.
struct ScopeBlockTraversal {
  enum class InfoKind : uint8_t { Begin, End };
  struct BlockInfo {
    InfoKind kind;
    bool pruned;
    ReactiveScopeId scope;
  };
  // The blocks' entries by block id. The table is the thread's own between
  // traversals, every entry empty: a traversal clears only the entries it
  // set, and one nested in another starts from a table of its own.
  class BlockInfos {
   public:
    BlockInfos() = default;
    BlockInfos(const BlockInfos&) = delete;
    BlockInfos& operator=(const BlockInfos&) = delete;
    ~BlockInfos();
    const BlockInfo* get(BlockId id) const {
      const uint32_t i = id.index();
      return i < kept_->by_id.size() && kept_->by_id[i] ? &*kept_->by_id[i] : nullptr;
    }
    bool contains_key(BlockId id) const { return get(id) != nullptr; }
    const BlockInfo& operator[](BlockId id) const;
    void insert(BlockId id, const BlockInfo& info);

   private:
    struct Storage {
      std::vector<std::optional<BlockInfo>> by_id;
      std::vector<uint32_t> set;  // the indices set, to clear
      size_t kept_size() const { return by_id.size(); }
    };
    mutable Kept<Storage> kept_;
  };
  BlockInfos block_infos;
  absl::InlinedVector<ReactiveScopeId, 8> active_scopes;  // innermost last

  void record_scopes(const BasicBlock& block);
};


}  // namespace nuv::vavuv
