#include "vuz_ovozi_vivevozu/optimization/dead_code_elimination.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

template <typename T, typename V>
constexpr bool is = std::is_same_v<std::decay_t<V>, T>;

// The tables of one UsageState. Nested functions share the identifier
// table of the function around them, so each thread keeps the tables for
// the next call. An entry by identifier holds the number of the call that
// set it: a call starts with none set and clears none, and the entries are
// cleared once when the numbers wrap.
struct UsageTables {
  std::vector<uint8_t> used{};   // the call that read the identifier
  std::vector<uint8_t> named{};  // the call that gave it `name_slot`
  std::vector<uint32_t> name_slot{};
  std::vector<uint8_t> name_used{};
  FastHashMap<std::string_view, uint32_t> slots_by_name{};
  // The walk's lists by block, kept with the tables so that one lookup of
  // the thread's storage serves the whole call.
  std::vector<uint8_t> visited_blocks{};
  std::vector<const BasicBlock*> reversed_blocks{};
  uint8_t call = 0;  // the number of the latest call
};
constexpr size_t kKeptIdentifiers = size_t(1) << 18;

// Identifiers read so far, by id and by name: a named variable stays while
// any of its SSA versions is read. Identifier ids are dense, so both sets
// are flat tables; each identifier's name is looked up once, giving it the
// slot its name shares with every identifier of that name.
class UsageState {
 public:
  explicit UsageState(const HirTables& tables)
      : tables_(tables), kept_(*per_thread<UsageTables, UsageTables>()), t_(std::move(kept_)) {
    kept_ = UsageTables{};
    call_ = ++t_.call;
    if (call_ == 0) {
      // The numbers wrapped: an old entry could match again.
      std::fill(t_.used.begin(), t_.used.end(), 0);
      std::fill(t_.named.begin(), t_.named.end(), 0);
      call_ = t_.call = 1;
    }
    if (t_.used.size() < tables.identifiers.size()) grow(tables.identifiers.size());
  }
  UsageState(const UsageState&) = delete;
  UsageState& operator=(const UsageState&) = delete;
  ~UsageState() {
    t_.name_used.clear();
    t_.slots_by_name.clear();
    if (t_.used.size() <= kKeptIdentifiers) kept_ = std::move(t_);
  }

  std::vector<uint8_t>& visited_blocks() { return t_.visited_blocks; }
  std::vector<const BasicBlock*>& reversed_blocks() { return t_.reversed_blocks; }

  // The fast paths inline, for an identifier met before; the first meeting
  // looks up its name out of line.
  void reference(const Place& place) {
    const uint32_t i = place.identifier.index();
    // The first reference marked the name too.
    if (i < t_.used.size() && t_.used[i] == call_) return;
    mark(i);
  }
  bool used_by_id(const Place& place) const {
    const uint32_t i = place.identifier.index();
    return i < t_.used.size() && t_.used[i] == call_;
  }
  bool used_by_id_or_name(const Place& place) {
    const uint32_t i = place.identifier.index();
    if (i < t_.used.size()) {
      if (t_.used[i] == call_) return true;
      if (t_.named[i] == call_) {
        const uint32_t slot = t_.name_slot[i];
        return slot != kNoName && t_.name_used[slot] != 0;
      }
    }
    return used_by_name(i);
  }
  size_t size() const { return count_; }

 private:
  static constexpr uint32_t kNoName = UINT32_MAX;

  [[gnu::noinline]] void mark(uint32_t i) {
    if (i >= t_.used.size()) grow(size_t(i) + 1);
    t_.used[i] = call_;
    ++count_;
    const uint32_t slot = name_slot(i);
    if (slot != kNoName) t_.name_used[slot] = 1;
  }
  [[gnu::noinline]] bool used_by_name(uint32_t i) {
    if (i >= t_.used.size()) grow(size_t(i) + 1);
    const uint32_t slot = name_slot(i);
    return slot != kNoName && t_.name_used[slot] != 0;
  }
  void grow(size_t size) {
    t_.used.resize(size, 0);
    t_.named.resize(size, 0);
    t_.name_slot.resize(size, kNoName);
  }
  uint32_t name_slot(uint32_t i) {
    uint32_t& slot = t_.name_slot[i];
    if (t_.named[i] != call_) {
      t_.named[i] = call_;
      const auto& name = tables_.identifiers[IdentifierId::from_usize(i)].name;
      if (!name) {
        slot = kNoName;
      } else {
        auto [it, added] = t_.slots_by_name.try_emplace(name->value, uint32_t(t_.name_used.size()));
        if (added) t_.name_used.push_back(0);
        slot = it->second;
      }
    }
    return slot;
  }

  const HirTables& tables_;
  // The thread's tables, fetched once: the call ends on its thread.
  UsageTables& kept_;
  UsageTables t_;
  uint8_t call_ = 0;
  size_t count_ = 0;
};

bool handled_maybe_throw(const BasicBlock& block) {
  const auto* t = std::get_if<MaybeThrowTerminal>(&block.terminal.data);
  return t != nullptr && t->handler.has_value();
}

bool may_throw(const InstructionValue& value) {
  return std::visit(
      [](const auto& v) -> bool {
        using V = decltype(v);
        if constexpr (is<DeclareLocal, V> || is<DeclareContext, V> || is<Primitive, V> ||
                      is<JsxText, V> || is<TypeCastExpression, V> || is<ObjectMethod, V> ||
                      is<RegExpLiteral, V> || is<MetaProperty, V> || is<FunctionExpression, V> ||
                      is<Debugger, V> || is<StartMemoize, V> || is<FinishMemoize, V> ||
                      is<std::monostate, V>) {
          return false;
        } else if constexpr (is<StoreLocal, V> || is<StoreContext, V>) {
          return v.lvalue.kind == InstructionKind::Reassign;
        } else if constexpr (is<ObjectExpression, V>) {
          for (const ObjectExpressionProperty& p : v.properties) {
            if (std::holds_alternative<SpreadPattern>(p)) return true;
            if (std::holds_alternative<ComputedKey>(std::get<ObjectProperty>(p).key)) return true;
          }
          return false;
        } else if constexpr (is<ArrayExpression, V>) {
          for (const ArrayElement& e : v.elements) {
            if (std::holds_alternative<SpreadPattern>(e)) return true;
          }
          return false;
        } else {
          return true;
        }
      },
      value);
}

// A state, reducer or ref hook, which server rendering may drop unread.
bool is_droppable_hook(const Environment& env, const Place& callee) {
  const Type& type = env.tables.types[env.tables.identifiers[callee.identifier].type];
  if (type.form != TypeForm::Function || !type.shape_id) return false;
  const ObjectShape* shape = env.shapes.get(*type.shape_id);
  if (shape == nullptr || !shape->function_signature) return false;
  const std::optional<HookKind> kind = shape->function_signature->hook_kind;
  return kind == HookKind::UseState || kind == HookKind::UseReducer || kind == HookKind::UseRef;
}

// Whether the instruction may go when its own result is never read.
bool prunable(const Instruction& instruction, UsageState& state, const Environment& env) {
  return std::visit(
      [&](const auto& v) -> bool {
        using V = decltype(v);
        if constexpr (is<DeclareLocal, V>) {
          return !state.used_by_id_or_name(v.lvalue.place);
        } else if constexpr (is<StoreLocal, V>) {
          if (v.lvalue.kind == InstructionKind::Reassign) return !state.used_by_id(v.lvalue.place);
          return !state.used_by_id_or_name(v.lvalue.place);
        } else if constexpr (is<Destructure, V>) {
          const bool reassign = v.lvalue.kind == InstructionKind::Reassign;
          bool used = false;
          for_each_pattern_operand(v.lvalue.pattern, [&](const Place& p) {
            used = used || (reassign ? state.used_by_id(p) : state.used_by_id_or_name(p));
          });
          return !used;
        } else if constexpr (is<PrefixUpdate, V> || is<PostfixUpdate, V>) {
          return !state.used_by_id(v.lvalue);
        } else if constexpr (is<CallExpression, V>) {
          return env.output_mode == OutputMode::Ssr && is_droppable_hook(env, v.callee);
        } else if constexpr (is<MethodCall, V>) {
          return env.output_mode == OutputMode::Ssr && is_droppable_hook(env, v.property);
        } else {
          return is<LoadLocal, V> || is<Primitive, V> || is<JsxText, V> ||
                 is<BinaryExpression, V> || is<UnaryExpression, V> || is<TypeCastExpression, V> ||
                 is<JsxExpression, V> || is<JsxFragment, V> || is<ObjectExpression, V> ||
                 is<ObjectMethod, V> || is<ArrayExpression, V> || is<RegExpLiteral, V> ||
                 is<MetaProperty, V> || is<PropertyLoad, V> || is<ComputedLoad, V> ||
                 is<LoadGlobal, V> || is<FunctionExpression, V> || is<TemplateLiteral, V>;
        }
      },
      instruction.value);
}

// Whether a block has a predecessor that does not come before it.
bool has_back_edge(const HIRFunction& fn, std::vector<uint8_t>& kept_visited) {
  // Block ids count through the whole compilation: the table spans only
  // this function's range, kept by the thread for the next call.
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    lowest = std::min(lowest, block.id.index());
    highest = std::max(highest, block.id.index());
  }
  if (lowest > highest) return false;
  kept_visited.assign(size_t(highest - lowest) + 1, 0);
  // Through a pointer of its own: a byte written through the table could
  // be the table's own bounds, which the loop would read again.
  uint8_t* const visited = kept_visited.data();
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (BlockId pred : block.preds) {
      if (pred.index() < lowest || pred.index() > highest || !visited[pred.index() - lowest]) {
        return true;
      }
    }
    visited[block.id.index() - lowest] = 1;
  }
  return false;
}

// `keep_handled_throws` keeps every instruction of a handled `try` block
// that may throw: removing it would change which handler runs.
void collect_used_identifiers(const HIRFunction& fn, const Environment& env,
                              bool keep_handled_throws, UsageState& state) {
  const bool loops = has_back_edge(fn, state.visited_blocks());
  // Kept with the usage tables. Filled through a pointer of its own, last
  // block first: growing it block by block reads its bounds at each block.
  std::vector<const BasicBlock*>& reversed = state.reversed_blocks();
  reversed.resize(fn.body.blocks.len());
  const BasicBlock** slot = reversed.data() + reversed.size();
  for (const BasicBlock& block : fn.body.blocks.values()) *--slot = &block;
  const FunctionTable& functions = env.tables.functions;
  for (;;) {
    const size_t before = state.size();
    for (const BasicBlock* block : reversed) {
      const auto reference = [&](const Place& p) { state.reference(p); };
      for_each_terminal_operand(block->terminal, reference);
      const bool handled = keep_handled_throws && handled_maybe_throw(*block);
      const uint32_t count = block->instructions.len();
      for (uint32_t i = count; i-- > 0;) {
        const Instruction& instruction = fn.instruction(block->instructions[i]);
        if (i + 1 == count && block->kind != BlockKind::Block) {
          // The value of a value, loop, sequence or catch block.
          state.reference(instruction.lvalue);
          for_each_instruction_value_operand(instruction.value, functions, reference);
          continue;
        }
        const bool live = state.used_by_id_or_name(instruction.lvalue) ||
                          (handled && may_throw(instruction.value)) ||
                          !prunable(instruction, state, env);
        if (!live) continue;
        state.reference(instruction.lvalue);
        if (const auto* store = std::get_if<StoreLocal>(&instruction.value)) {
          if (store->lvalue.kind == InstructionKind::Reassign ||
              state.used_by_id(store->lvalue.place)) {
            state.reference(store->value);
          }
          continue;
        }
        for_each_instruction_value_operand(instruction.value, functions, reference);
      }
      for (const Phi& phi : block->phis) {
        if (!state.used_by_id_or_name(phi.place)) continue;
        for (const auto& operand : phi.operands) state.reference(operand.value);
      }
    }
    if (!loops || state.size() <= before) break;
  }
}

void shrink_array_pattern(ArrayPattern& pattern, UsageState& state) {
  std::optional<uint32_t> last_used;
  for (uint32_t i = 0; i < pattern.items.len(); ++i) {
    ArrayPatternItem& item = pattern.items[i];
    const Place* place = std::get_if<Place>(&item);
    if (const auto* spread = std::get_if<SpreadPattern>(&item)) place = &spread->place;
    if (place == nullptr) continue;
    if (state.used_by_id_or_name(*place)) {
      last_used = i;
    } else {
      item = Hole{};
    }
  }
  pattern.items.truncate(last_used ? *last_used + 1 : std::min<uint32_t>(1, pattern.items.len()));
}

void shrink_object_pattern(ObjectPattern& pattern, UsageState& state) {
  uint32_t kept = 0;
  for (const ObjectPatternProperty& p : pattern.properties) {
    if (const auto* rest = std::get_if<SpreadPattern>(&p)) {
      if (state.used_by_id_or_name(rest->place)) return;  // the rest needs every key
    } else if (state.used_by_id_or_name(std::get<PatternProperty>(p).place)) {
      ++kept;
    }
  }
  if (kept == 0) return;
  uint32_t write = 0;
  for (uint32_t read = 0; read < pattern.properties.len(); ++read) {
    const auto* property = std::get_if<PatternProperty>(&pattern.properties[read]);
    if (property == nullptr || !state.used_by_id_or_name(property->place)) continue;
    pattern.properties[write++] = pattern.properties[read];
  }
  pattern.properties.truncate(write);
}

void rewrite_instruction(Instruction& instruction, UsageState& state, bool handled) {
  if (auto* store = std::get_if<StoreLocal>(&instruction.value)) {
    if (store->lvalue.kind != InstructionKind::Reassign && !state.used_by_id(store->lvalue.place)) {
      instruction.value = DeclareLocal{store->lvalue, store->loc};
    }
    return;
  }
  auto* destructure = std::get_if<Destructure>(&instruction.value);
  if (destructure == nullptr || handled) return;
  if (auto* array = std::get_if<ArrayPattern>(&destructure->lvalue.pattern)) {
    shrink_array_pattern(*array, state);
  } else {
    shrink_object_pattern(std::get<ObjectPattern>(destructure->lvalue.pattern), state);
  }
}

}  // namespace

void dead_code_elimination(HIRFunction& fn, Environment& env) {
  UsageState state(env.tables);
  collect_used_identifiers(fn, env, true, state);
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    std::erase_if(block.phis, [&](const Phi& phi) { return !state.used_by_id_or_name(phi.place); });
    // The kept instructions are rewritten in the same walk, each once the
    // next is found: the last of a value block is its value and stays.
    // A rewrite changes only the value of its own instruction, which no
    // later lvalue test reads.
    const bool handled = handled_maybe_throw(block);
    Instruction* previous = nullptr;
    uint32_t write = 0;
    for (uint32_t read = 0; read < block.instructions.len(); ++read) {
      const InstructionIndex index = block.instructions[read];
      Instruction& instruction = fn.instruction(index);
      if (!state.used_by_id_or_name(instruction.lvalue)) continue;
      block.instructions[write++] = index;
      if (previous != nullptr) rewrite_instruction(*previous, state, handled);
      previous = &instruction;
    }
    block.instructions.truncate(write);
    if (previous != nullptr && block.kind == BlockKind::Block) {
      rewrite_instruction(*previous, state, handled);
    }
  }
  uint32_t write = 0;
  for (uint32_t read = 0; read < fn.context.len(); ++read) {
    if (state.used_by_id_or_name(fn.context[read])) fn.context[write++] = fn.context[read];
  }
  fn.context.truncate(write);
}

std::optional<std::vector<uint8_t>> unused_instruction_mask(const HIRFunction& fn,
                                                            const Environment& env) {
  std::vector<InstructionIndex> candidates;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    if (!handled_maybe_throw(block)) continue;
    for (InstructionIndex index : block.instructions) {
      if (may_throw(fn.instruction(index).value)) candidates.push_back(index);
    }
  }
  if (candidates.empty()) return std::nullopt;
  UsageState state(env.tables);
  collect_used_identifiers(fn, env, false, state);
  std::vector<uint8_t> mask(fn.instructions.size(), 0);
  for (InstructionIndex index : candidates) {
    if (!state.used_by_id_or_name(fn.instruction(index).lvalue)) mask[index.index()] = 1;
  }
  return mask;
}

}  // namespace nuv::vavuv
