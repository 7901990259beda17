#include "vuz_ovozi_vivevozu/hir/visitors.h"

#include <type_traits>

namespace nuv::vavuv {

namespace {

template <typename T, typename V>
constexpr bool is = std::is_same_v<std::decay_t<V>, T>;

void push_call_args(PlaceList& out, const ArenaVec<CallArgument>& args) {
  for (const CallArgument& arg : args) {
    if (const Place* p = std::get_if<Place>(&arg)) {
      out.push_back(*p);
    } else {
      out.push_back(std::get<SpreadPattern>(arg).place);
    }
  }
}

void push_context(PlaceList& out, FunctionId id, const FunctionTable& functions) {
  for (const Place& p : functions[id].context) out.push_back(p);
}

}  // namespace

PlaceList each_instruction_value_operand(const InstructionValue& value,
                                         const FunctionTable& functions) {
  PlaceList out;
  std::visit(
      [&](const auto& v) {
        using V = decltype(v);
        if constexpr (is<LoadLocal, V> || is<LoadContext, V>) {
          out.push_back(v.place);
        } else if constexpr (is<StoreLocal, V> || is<Destructure, V>) {
          out.push_back(v.value);
        } else if constexpr (is<StoreContext, V>) {
          out.push_back(v.lvalue.place);
          out.push_back(v.value);
        } else if constexpr (is<BinaryExpression, V>) {
          out.push_back(v.left);
          out.push_back(v.right);
        } else if constexpr (is<NewExpression, V> || is<CallExpression, V>) {
          out.push_back(v.callee);
          push_call_args(out, v.args);
        } else if constexpr (is<MethodCall, V>) {
          out.push_back(v.receiver);
          out.push_back(v.property);
          push_call_args(out, v.args);
        } else if constexpr (is<UnaryExpression, V> || is<TypeCastExpression, V> || is<Await, V> ||
                             is<NextPropertyOf, V> || is<StoreGlobal, V> || is<PrefixUpdate, V> ||
                             is<PostfixUpdate, V>) {
          out.push_back(v.value);
        } else if constexpr (is<JsxExpression, V>) {
          if (const Place* tag = std::get_if<Place>(&v.tag)) out.push_back(*tag);
          for (const JsxAttribute& attribute : v.props) {
            if (const auto* a = std::get_if<JsxPlainAttribute>(&attribute)) {
              out.push_back(a->place);
            } else {
              out.push_back(std::get<JsxSpreadAttribute>(attribute).argument);
            }
          }
          if (v.children) {
            for (const Place& child : *v.children) out.push_back(child);
          }
        } else if constexpr (is<ObjectExpression, V>) {
          for (const ObjectExpressionProperty& property : v.properties) {
            if (const auto* p = std::get_if<ObjectProperty>(&property)) {
              if (const auto* key = std::get_if<ComputedKey>(&p->key)) out.push_back(key->place);
              out.push_back(p->place);
            } else {
              out.push_back(std::get<SpreadPattern>(property).place);
            }
          }
        } else if constexpr (is<ObjectMethod, V> || is<FunctionExpression, V>) {
          push_context(out, v.lowered_func, functions);
        } else if constexpr (is<ArrayExpression, V>) {
          for (const ArrayElement& element : v.elements) {
            if (const Place* p = std::get_if<Place>(&element)) {
              out.push_back(*p);
            } else if (const auto* s = std::get_if<SpreadPattern>(&element)) {
              out.push_back(s->place);
            }
          }
        } else if constexpr (is<JsxFragment, V>) {
          for (const Place& child : v.children) out.push_back(child);
        } else if constexpr (is<PropertyStore, V>) {
          out.push_back(v.object);
          out.push_back(v.value);
        } else if constexpr (is<PropertyLoad, V> || is<PropertyDelete, V>) {
          out.push_back(v.object);
        } else if constexpr (is<ComputedStore, V>) {
          out.push_back(v.object);
          out.push_back(v.property);
          out.push_back(v.value);
        } else if constexpr (is<ComputedLoad, V> || is<ComputedDelete, V>) {
          out.push_back(v.object);
          out.push_back(v.property);
        } else if constexpr (is<TaggedTemplateExpression, V>) {
          out.push_back(v.tag);
          for (const Place& p : v.subexprs) out.push_back(p);
        } else if constexpr (is<TemplateLiteral, V>) {
          for (const Place& p : v.subexprs) out.push_back(p);
        } else if constexpr (is<GetIterator, V>) {
          out.push_back(v.collection);
        } else if constexpr (is<IteratorNext, V>) {
          out.push_back(v.iterator);
          out.push_back(v.collection);
        } else if constexpr (is<StartMemoize, V>) {
          if (v.deps) {
            for (const ManualMemoDependency& dep : *v.deps) {
              if (dep.root_place) out.push_back(*dep.root_place);
            }
          }
        } else if constexpr (is<FinishMemoize, V>) {
          out.push_back(v.decl);
        } else if constexpr (is<std::monostate, V>) {
          NUV_UNREACHABLE();
        }
        // DeclareLocal, DeclareContext, Primitive, JsxText, RegExpLiteral,
        // MetaProperty, LoadGlobal, Debugger and UnsupportedNode read nothing.
      },
      value);
  return out;
}

PlaceList each_pattern_operand(const Pattern& pattern) {
  PlaceList out;
  if (const auto* array = std::get_if<ArrayPattern>(&pattern)) {
    for (const ArrayPatternItem& item : array->items) {
      if (const Place* p = std::get_if<Place>(&item)) {
        out.push_back(*p);
      } else if (const auto* s = std::get_if<SpreadPattern>(&item)) {
        out.push_back(s->place);
      }
    }
  } else {
    for (const ObjectPatternProperty& property : std::get<ObjectPattern>(pattern).properties) {
      if (const auto* p = std::get_if<PatternProperty>(&property)) {
        out.push_back(p->place);
      } else {
        out.push_back(std::get<SpreadPattern>(property).place);
      }
    }
  }
  return out;
}

PlaceList each_instruction_value_lvalue(const InstructionValue& value) {
  PlaceList out;
  std::visit(
      [&](const auto& v) {
        using V = decltype(v);
        if constexpr (is<DeclareLocal, V> || is<DeclareContext, V> || is<StoreLocal, V> ||
                      is<StoreContext, V>) {
          out.push_back(v.lvalue.place);
        } else if constexpr (is<Destructure, V>) {
          out = each_pattern_operand(v.lvalue.pattern);
        } else if constexpr (is<PrefixUpdate, V> || is<PostfixUpdate, V>) {
          out.push_back(v.lvalue);
        }
      },
      value);
  return out;
}

PlaceList each_terminal_operand(const Terminal& terminal) {
  PlaceList out;
  std::visit(
      [&](const auto& t) {
        using T = decltype(t);
        if constexpr (is<IfTerminal, T> || is<BranchTerminal, T>) {
          out.push_back(t.test);
        } else if constexpr (is<SwitchTerminal, T>) {
          out.push_back(t.test);
          for (const SwitchCase& c : t.cases) {
            if (c.test) out.push_back(*c.test);
          }
        } else if constexpr (is<ReturnTerminal, T> || is<ThrowTerminal, T>) {
          out.push_back(t.value);
        } else if constexpr (is<TryTerminal, T>) {
          if (t.handler_binding) out.push_back(*t.handler_binding);
        }
      },
      terminal.data);
  return out;
}

BlockIdList each_terminal_successor(const Terminal& terminal) {
  BlockIdList out;
  std::visit(
      [&](const auto& t) {
        using T = decltype(t);
        if constexpr (is<GotoTerminal, T> || is<LabelTerminal, T> || is<SequenceTerminal, T> ||
                      is<TryTerminal, T> || is<ScopeTerminal, T> || is<PrunedScopeTerminal, T>) {
          out.push_back(t.block);
        } else if constexpr (is<IfTerminal, T> || is<BranchTerminal, T>) {
          out.push_back(t.consequent);
          out.push_back(t.alternate);
        } else if constexpr (is<SwitchTerminal, T>) {
          for (const SwitchCase& c : t.cases) out.push_back(c.block);
        } else if constexpr (is<DoWhileTerminal, T>) {
          out.push_back(t.loop);
        } else if constexpr (is<WhileTerminal, T> || is<LogicalTerminal, T> ||
                             is<TernaryTerminal, T> || is<OptionalTerminal, T>) {
          out.push_back(t.test);
        } else if constexpr (is<ForTerminal, T> || is<ForOfTerminal, T> || is<ForInTerminal, T>) {
          out.push_back(t.init);
        } else if constexpr (is<MaybeThrowTerminal, T>) {
          out.push_back(t.continuation);
          if (t.handler) out.push_back(*t.handler);
        }
      },
      terminal.data);
  return out;
}

BlockIdList terminal_block_targets(const Terminal& terminal) {
  BlockIdList out;
  std::visit(
      [&](const auto& t) {
        using T = decltype(t);
        if constexpr (is<GotoTerminal, T>) {
          out.push_back(t.block);
        } else if constexpr (is<IfTerminal, T> || is<BranchTerminal, T>) {
          out.insert(out.end(), {t.consequent, t.alternate, t.fallthrough});
        } else if constexpr (is<SwitchTerminal, T>) {
          for (const SwitchCase& c : t.cases) out.push_back(c.block);
          out.push_back(t.fallthrough);
        } else if constexpr (is<DoWhileTerminal, T>) {
          out.insert(out.end(), {t.loop, t.test, t.fallthrough});
        } else if constexpr (is<WhileTerminal, T>) {
          out.insert(out.end(), {t.test, t.loop, t.fallthrough});
        } else if constexpr (is<ForTerminal, T>) {
          out.push_back(t.init);
          out.push_back(t.test);
          if (t.update) out.push_back(*t.update);
          out.push_back(t.loop);
          out.push_back(t.fallthrough);
        } else if constexpr (is<ForOfTerminal, T>) {
          out.insert(out.end(), {t.init, t.test, t.loop, t.fallthrough});
        } else if constexpr (is<ForInTerminal, T>) {
          out.insert(out.end(), {t.init, t.loop, t.fallthrough});
        } else if constexpr (is<LogicalTerminal, T> || is<TernaryTerminal, T> ||
                             is<OptionalTerminal, T>) {
          out.insert(out.end(), {t.test, t.fallthrough});
        } else if constexpr (is<LabelTerminal, T> || is<SequenceTerminal, T> ||
                             is<ScopeTerminal, T> || is<PrunedScopeTerminal, T>) {
          out.insert(out.end(), {t.block, t.fallthrough});
        } else if constexpr (is<MaybeThrowTerminal, T>) {
          out.push_back(t.continuation);
          if (t.handler) out.push_back(*t.handler);
        } else if constexpr (is<TryTerminal, T>) {
          out.insert(out.end(), {t.block, t.handler, t.fallthrough});
        }
      },
      terminal.data);
  return out;
}

std::vector<IdentifierId> terminal_operand_ids(const Terminal& terminal) {
  std::vector<IdentifierId> out;
  for (const Place& p : each_terminal_operand(terminal)) out.push_back(p.identifier);
  return out;
}

absl::InlinedVector<IdentifierId, 4> instruction_lvalue_ids(const Instruction& instruction) {
  absl::InlinedVector<IdentifierId, 4> out;
  out.push_back(instruction.lvalue.identifier);
  for (const Place& p : each_instruction_value_lvalue(instruction.value)) {
    out.push_back(p.identifier);
  }
  return out;
}

absl::InlinedVector<IdentifierId, 4> instruction_value_operand_ids(const InstructionValue& value,
                                                                   const FunctionTable& functions) {
  absl::InlinedVector<IdentifierId, 4> out;
  for (const Place& p : each_instruction_value_operand(value, functions)) {
    out.push_back(p.identifier);
  }
  return out;
}

void ScopeBlockTraversal::record_scopes(const BasicBlock& block) {
  if (const BlockInfo* info = block_infos.get(block.id)) {
    if (info->kind == InfoKind::End) {
      NUV_CHECK(!active_scopes.empty() && active_scopes.back() == info->scope,
                kScopeFallthroughMismatch);
      active_scopes.pop_back();
    } else {
      active_scopes.push_back(info->scope);
    }
  }
  const TerminalKind kind = block.terminal.kind();
  if (kind == TerminalKind::Scope || kind == TerminalKind::PrunedScope) {
    BlockId body;
    BlockId fallthrough;
    ReactiveScopeId scope;
    if (const auto* s = std::get_if<ScopeTerminal>(&block.terminal.data)) {
      body = s->block, fallthrough = s->fallthrough, scope = s->scope;
    } else {
      const auto& p = std::get<PrunedScopeTerminal>(block.terminal.data);
      body = p.block, fallthrough = p.fallthrough, scope = p.scope;
    }
    NUV_CHECK(!block_infos.contains_key(body) && !block_infos.contains_key(fallthrough),
              kScopeBlocksNotUnique);
    const bool pruned = kind == TerminalKind::PrunedScope;
    block_infos.insert(body, BlockInfo{InfoKind::Begin, pruned, scope});
    block_infos.insert(fallthrough, BlockInfo{InfoKind::End, pruned, scope});
  }
}

}  // namespace nuv::vavuv
