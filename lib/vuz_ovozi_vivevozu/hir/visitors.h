// The places an instruction or terminal reads and assigns and the blocks a
// terminal leads to, each in one fixed order that every pass shares; and the
// walk that tracks the reactive scopes enclosing each block.
#pragma once

#include <optional>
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

// The walks behind the lists below, for passes that act on each place as it
// comes: `visit` gets each place (const or not, as the value is) in the
// order the lists have, with no list built. A switch on the tag with the
// callback inlined: these run over every instruction in dozens of passes.
template <typename Value, typename Functions, typename F>
inline void for_each_instruction_value_operand(Value& value, Functions& functions, F&& visit) {
  using visitors_detail::as;
  using K = InstructionValueKind;
  switch (K(value.index())) {
    case K::LoadLocal:
      visit(as<LoadLocal>(value).place);
      return;
    case K::LoadContext:
      visit(as<LoadContext>(value).place);
      return;
    case K::StoreLocal:
      visit(as<StoreLocal>(value).value);
      return;
    case K::Destructure:
      visit(as<Destructure>(value).value);
      return;
    case K::StoreContext: {
      auto& v = as<StoreContext>(value);
      visit(v.lvalue.place);
      visit(v.value);
      return;
    }
    case K::BinaryExpression: {
      auto& v = as<BinaryExpression>(value);
      visit(v.left);
      visit(v.right);
      return;
    }
    case K::NewExpression: {
      auto& v = as<NewExpression>(value);
      visit(v.callee);
      visitors_detail::call_args(v.args, visit);
      return;
    }
    case K::CallExpression: {
      auto& v = as<CallExpression>(value);
      visit(v.callee);
      visitors_detail::call_args(v.args, visit);
      return;
    }
    case K::MethodCall: {
      auto& v = as<MethodCall>(value);
      visit(v.receiver);
      visit(v.property);
      visitors_detail::call_args(v.args, visit);
      return;
    }
    case K::UnaryExpression:
      visit(as<UnaryExpression>(value).value);
      return;
    case K::TypeCastExpression:
      visit(as<TypeCastExpression>(value).value);
      return;
    case K::Await:
      visit(as<Await>(value).value);
      return;
    case K::NextPropertyOf:
      visit(as<NextPropertyOf>(value).value);
      return;
    case K::StoreGlobal:
      visit(as<StoreGlobal>(value).value);
      return;
    case K::PrefixUpdate:
      visit(as<PrefixUpdate>(value).value);
      return;
    case K::PostfixUpdate:
      visit(as<PostfixUpdate>(value).value);
      return;
    case K::JsxExpression: {
      auto& v = as<JsxExpression>(value);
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
      return;
    }
    case K::ObjectExpression:
      for (auto& property : as<ObjectExpression>(value).properties) {
        if (auto* p = std::get_if<ObjectProperty>(&property)) {
          if (auto* key = std::get_if<ComputedKey>(&p->key)) visit(key->place);
          visit(p->place);
        } else {
          visit(std::get_if<SpreadPattern>(&property)->place);
        }
      }
      return;
    case K::ObjectMethod:
      for (auto& p : functions[as<ObjectMethod>(value).lowered_func].context) visit(p);
      return;
    case K::FunctionExpression:
      for (auto& p : functions[as<FunctionExpression>(value).lowered_func].context) visit(p);
      return;
    case K::ArrayExpression:
      for (auto& element : as<ArrayExpression>(value).elements) {
        if (auto* p = std::get_if<Place>(&element)) {
          visit(*p);
        } else if (auto* s = std::get_if<SpreadPattern>(&element)) {
          visit(s->place);
        }
      }
      return;
    case K::JsxFragment:
      for (auto& child : as<JsxFragment>(value).children) visit(child);
      return;
    case K::PropertyStore: {
      auto& v = as<PropertyStore>(value);
      visit(v.object);
      visit(v.value);
      return;
    }
    case K::PropertyLoad:
      visit(as<PropertyLoad>(value).object);
      return;
    case K::PropertyDelete:
      visit(as<PropertyDelete>(value).object);
      return;
    case K::ComputedStore: {
      auto& v = as<ComputedStore>(value);
      visit(v.object);
      visit(v.property);
      visit(v.value);
      return;
    }
    case K::ComputedLoad: {
      auto& v = as<ComputedLoad>(value);
      visit(v.object);
      visit(v.property);
      return;
    }
    case K::ComputedDelete: {
      auto& v = as<ComputedDelete>(value);
      visit(v.object);
      visit(v.property);
      return;
    }
    case K::TaggedTemplateExpression: {
      auto& v = as<TaggedTemplateExpression>(value);
      visit(v.tag);
      for (auto& p : v.subexprs) visit(p);
      return;
    }
    case K::TemplateLiteral:
      for (auto& p : as<TemplateLiteral>(value).subexprs) visit(p);
      return;
    case K::GetIterator:
      visit(as<GetIterator>(value).collection);
      return;
    case K::IteratorNext: {
      auto& v = as<IteratorNext>(value);
      visit(v.iterator);
      visit(v.collection);
      return;
    }
    case K::StartMemoize: {
      auto& v = as<StartMemoize>(value);
      if (v.deps) {
        for (auto& dep : *v.deps) {
          if (dep.root_place) visit(*dep.root_place);
        }
      }
      return;
    }
    case K::FinishMemoize:
      visit(as<FinishMemoize>(value).decl);
      return;
    // These read nothing.
    case K::DeclareLocal:
    case K::DeclareContext:
    case K::Primitive:
    case K::JsxText:
    case K::RegExpLiteral:
    case K::MetaProperty:
    case K::LoadGlobal:
    case K::Debugger:
    case K::UnsupportedNode:
      return;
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

template <typename Value, typename F>
inline void for_each_instruction_value_lvalue(Value& value, F&& visit) {
  using visitors_detail::as;
  using K = InstructionValueKind;
  switch (K(value.index())) {
    case K::DeclareLocal:
      visit(as<DeclareLocal>(value).lvalue.place);
      return;
    case K::DeclareContext:
      visit(as<DeclareContext>(value).lvalue.place);
      return;
    case K::StoreLocal:
      visit(as<StoreLocal>(value).lvalue.place);
      return;
    case K::StoreContext:
      visit(as<StoreContext>(value).lvalue.place);
      return;
    case K::Destructure:
      for_each_pattern_operand(as<Destructure>(value).lvalue.pattern, visit);
      return;
    case K::PrefixUpdate:
      visit(as<PrefixUpdate>(value).lvalue);
      return;
    case K::PostfixUpdate:
      visit(as<PostfixUpdate>(value).lvalue);
      return;
    default:
      return;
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
// every block.
template <typename F>
inline void for_each_terminal_block_target(const Terminal& terminal, F&& visit) {
  using visitors_detail::as;
  const TerminalData& data = terminal.data;
  switch (terminal.kind()) {
    case TerminalKind::Goto:
      visit(as<GotoTerminal>(data).block);
      return;
    case TerminalKind::If: {
      const auto& t = as<IfTerminal>(data);
      visit(t.consequent);
      visit(t.alternate);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::Branch: {
      const auto& t = as<BranchTerminal>(data);
      visit(t.consequent);
      visit(t.alternate);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::Switch: {
      const auto& t = as<SwitchTerminal>(data);
      for (const SwitchCase& c : t.cases) visit(c.block);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::DoWhile: {
      const auto& t = as<DoWhileTerminal>(data);
      visit(t.loop);
      visit(t.test);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::While: {
      const auto& t = as<WhileTerminal>(data);
      visit(t.test);
      visit(t.loop);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::For: {
      const auto& t = as<ForTerminal>(data);
      visit(t.init);
      visit(t.test);
      if (t.update) visit(*t.update);
      visit(t.loop);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::ForOf: {
      const auto& t = as<ForOfTerminal>(data);
      visit(t.init);
      visit(t.test);
      visit(t.loop);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::ForIn: {
      const auto& t = as<ForInTerminal>(data);
      visit(t.init);
      visit(t.loop);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::Logical: {
      const auto& t = as<LogicalTerminal>(data);
      visit(t.test);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::Ternary: {
      const auto& t = as<TernaryTerminal>(data);
      visit(t.test);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::Optional: {
      const auto& t = as<OptionalTerminal>(data);
      visit(t.test);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::Label: {
      const auto& t = as<LabelTerminal>(data);
      visit(t.block);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::Sequence: {
      const auto& t = as<SequenceTerminal>(data);
      visit(t.block);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::Scope: {
      const auto& t = as<ScopeTerminal>(data);
      visit(t.block);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::PrunedScope: {
      const auto& t = as<PrunedScopeTerminal>(data);
      visit(t.block);
      visit(t.fallthrough);
      return;
    }
    case TerminalKind::MaybeThrow: {
      const auto& t = as<MaybeThrowTerminal>(data);
      visit(t.continuation);
      if (t.handler) visit(*t.handler);
      return;
    }
    case TerminalKind::Try: {
      const auto& t = as<TryTerminal>(data);
      visit(t.block);
      visit(t.handler);
      visit(t.fallthrough);
      return;
    }
    default:
      return;
  }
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
