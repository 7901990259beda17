#include "vuz_ovozi_vivevozu/hir/visitors.h"

#include <type_traits>

namespace nuv::vavuv {

namespace {

template <typename T, typename V>
constexpr bool is = std::is_same_v<std::decay_t<V>, T>;

template <typename Args, typename F>
void walk_call_args(Args& args, F& visit) {
  for (auto& arg : args) {
    if (auto* p = std::get_if<Place>(&arg)) {
      visit(*p);
    } else {
      visit(std::get<SpreadPattern>(arg).place);
    }
  }
}

template <typename Value, typename Functions, typename F>
void walk_value_operands(Value& value, Functions& functions, F&& visit) {
  std::visit(
      [&](auto& v) {
        using V = decltype(v);
        if constexpr (is<LoadLocal, V> || is<LoadContext, V>) {
          visit(v.place);
        } else if constexpr (is<StoreLocal, V> || is<Destructure, V>) {
          visit(v.value);
        } else if constexpr (is<StoreContext, V>) {
          visit(v.lvalue.place);
          visit(v.value);
        } else if constexpr (is<BinaryExpression, V>) {
          visit(v.left);
          visit(v.right);
        } else if constexpr (is<NewExpression, V> || is<CallExpression, V>) {
          visit(v.callee);
          walk_call_args(v.args, visit);
        } else if constexpr (is<MethodCall, V>) {
          visit(v.receiver);
          visit(v.property);
          walk_call_args(v.args, visit);
        } else if constexpr (is<UnaryExpression, V> || is<TypeCastExpression, V> || is<Await, V> ||
                             is<NextPropertyOf, V> || is<StoreGlobal, V> || is<PrefixUpdate, V> ||
                             is<PostfixUpdate, V>) {
          visit(v.value);
        } else if constexpr (is<JsxExpression, V>) {
          if (auto* tag = std::get_if<Place>(&v.tag)) visit(*tag);
          for (auto& attribute : v.props) {
            if (auto* a = std::get_if<JsxPlainAttribute>(&attribute)) {
              visit(a->place);
            } else {
              visit(std::get<JsxSpreadAttribute>(attribute).argument);
            }
          }
          if (v.children) {
            for (auto& child : *v.children) visit(child);
          }
        } else if constexpr (is<ObjectExpression, V>) {
          for (auto& property : v.properties) {
            if (auto* p = std::get_if<ObjectProperty>(&property)) {
              if (auto* key = std::get_if<ComputedKey>(&p->key)) visit(key->place);
              visit(p->place);
            } else {
              visit(std::get<SpreadPattern>(property).place);
            }
          }
        } else if constexpr (is<ObjectMethod, V> || is<FunctionExpression, V>) {
          for (auto& p : functions[v.lowered_func].context) visit(p);
        } else if constexpr (is<ArrayExpression, V>) {
          for (auto& element : v.elements) {
            if (auto* p = std::get_if<Place>(&element)) {
              visit(*p);
            } else if (auto* s = std::get_if<SpreadPattern>(&element)) {
              visit(s->place);
            }
          }
        } else if constexpr (is<JsxFragment, V>) {
          for (auto& child : v.children) visit(child);
        } else if constexpr (is<PropertyStore, V>) {
          visit(v.object);
          visit(v.value);
        } else if constexpr (is<PropertyLoad, V> || is<PropertyDelete, V>) {
          visit(v.object);
        } else if constexpr (is<ComputedStore, V>) {
          visit(v.object);
          visit(v.property);
          visit(v.value);
        } else if constexpr (is<ComputedLoad, V> || is<ComputedDelete, V>) {
          visit(v.object);
          visit(v.property);
        } else if constexpr (is<TaggedTemplateExpression, V>) {
          visit(v.tag);
          for (auto& p : v.subexprs) visit(p);
        } else if constexpr (is<TemplateLiteral, V>) {
          for (auto& p : v.subexprs) visit(p);
        } else if constexpr (is<GetIterator, V>) {
          visit(v.collection);
        } else if constexpr (is<IteratorNext, V>) {
          visit(v.iterator);
          visit(v.collection);
        } else if constexpr (is<StartMemoize, V>) {
          if (v.deps) {
            for (auto& dep : *v.deps) {
              if (dep.root_place) visit(*dep.root_place);
            }
          }
        } else if constexpr (is<FinishMemoize, V>) {
          visit(v.decl);
        } else if constexpr (is<std::monostate, V>) {
          NUV_UNREACHABLE();
        }
        // DeclareLocal, DeclareContext, Primitive, JsxText, RegExpLiteral,
        // MetaProperty, LoadGlobal, Debugger and UnsupportedNode read nothing.
      },
      value);
}

}  // namespace

PlaceList each_instruction_value_operand(const InstructionValue& value,
                                         const FunctionTable& functions) {
  PlaceList out;
  walk_value_operands(value, functions, [&](const Place& p) { out.push_back(p); });
  return out;
}

void for_each_instruction_value_operand(const InstructionValue& value,
                                        const FunctionTable& functions,
                                        absl::FunctionRef<void(const Place&)> f) {
  walk_value_operands(value, functions, f);
}

void map_instruction_value_operands(InstructionValue& value, FunctionTable& functions,
                                    absl::FunctionRef<void(Place&)> f) {
  walk_value_operands(value, functions, f);
}

namespace {

template <typename PatternT, typename F>
void walk_pattern_operands(PatternT& pattern, F&& visit) {
  if (auto* array = std::get_if<ArrayPattern>(&pattern)) {
    for (auto& item : array->items) {
      if (auto* p = std::get_if<Place>(&item)) {
        visit(*p);
      } else if (auto* s = std::get_if<SpreadPattern>(&item)) {
        visit(s->place);
      }
    }
  } else {
    for (auto& property : std::get<ObjectPattern>(pattern).properties) {
      if (auto* p = std::get_if<PatternProperty>(&property)) {
        visit(p->place);
      } else {
        visit(std::get<SpreadPattern>(property).place);
      }
    }
  }
}

template <typename Value, typename F>
void walk_value_lvalues(Value& value, F&& visit) {
  std::visit(
      [&](auto& v) {
        using V = decltype(v);
        if constexpr (is<DeclareLocal, V> || is<DeclareContext, V> || is<StoreLocal, V> ||
                      is<StoreContext, V>) {
          visit(v.lvalue.place);
        } else if constexpr (is<Destructure, V>) {
          walk_pattern_operands(v.lvalue.pattern, visit);
        } else if constexpr (is<PrefixUpdate, V> || is<PostfixUpdate, V>) {
          visit(v.lvalue);
        }
      },
      value);
}

template <typename TerminalT, typename F>
void walk_terminal_operands(TerminalT& terminal, F&& visit) {
  std::visit(
      [&](auto& t) {
        using T = decltype(t);
        if constexpr (is<IfTerminal, T> || is<BranchTerminal, T>) {
          visit(t.test);
        } else if constexpr (is<SwitchTerminal, T>) {
          visit(t.test);
          for (auto& c : t.cases) {
            if (c.test) visit(*c.test);
          }
        } else if constexpr (is<ReturnTerminal, T> || is<ThrowTerminal, T>) {
          visit(t.value);
        } else if constexpr (is<TryTerminal, T>) {
          if (t.handler_binding) visit(*t.handler_binding);
        }
      },
      terminal.data);
}

}  // namespace

PlaceList each_pattern_operand(const Pattern& pattern) {
  PlaceList out;
  walk_pattern_operands(pattern, [&](const Place& p) { out.push_back(p); });
  return out;
}

PlaceList each_instruction_value_lvalue(const InstructionValue& value) {
  PlaceList out;
  walk_value_lvalues(value, [&](const Place& p) { out.push_back(p); });
  return out;
}

PlaceList each_terminal_operand(const Terminal& terminal) {
  PlaceList out;
  walk_terminal_operands(terminal, [&](const Place& p) { out.push_back(p); });
  return out;
}

void for_each_terminal_operand(const Terminal& terminal, absl::FunctionRef<void(const Place&)> f) {
  walk_terminal_operands(terminal, f);
}

void map_pattern_operands(Pattern& pattern, absl::FunctionRef<void(Place&)> f) {
  walk_pattern_operands(pattern, f);
}

void map_instruction_value_lvalues(InstructionValue& value, absl::FunctionRef<void(Place&)> f) {
  walk_value_lvalues(value, f);
}

void map_terminal_operands(Terminal& terminal, absl::FunctionRef<void(Place&)> f) {
  walk_terminal_operands(terminal, f);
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

absl::InlinedVector<IdentifierId, 4> terminal_operand_ids(const Terminal& terminal) {
  absl::InlinedVector<IdentifierId, 4> out;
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
