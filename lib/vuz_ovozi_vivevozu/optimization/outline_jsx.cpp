/*
 * Moves groups of nested JSX elements out of functions that are not components into new
 * components. Each block is walked backward, so a parent is met before its children, and a group
 * grows while the next element is a child of one already in it. An element that is not closes the
 * group, which builds a function taking the outside values as props and records a replacement for
 * the root element. Replacements enter the block after its walk, and the new components wait in
 * the outliner until outline_jsx passes them to the environment.
 */
#include "vuz_ovozi_vivevozu/optimization/outline_jsx.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_syntax/identifier/identifier.h"
#include "nuv_syntax/keyword/keyword.h"
#include "vuz_ovozi_vivevozu/hir/clone.h"
#include "vuz_ovozi_vivevozu/optimization/dead_code_elimination.h"
#include "vuz_ovozi_vivevozu/utils/ordered_map.h"

namespace nuv::vavuv {
namespace {

struct GroupElement {
  InstructionIndex index;
  IdentifierId lvalue;
  InstructionId id;
};

// `children` holds the child places of the elements so far, whether or not they are elements, and
// decides if the next element found belongs to the group.
struct Group {
  std::vector<GroupElement> elements;
  FastHashSet<IdentifierId> children;
};

// A value the group takes from outside. `new_name` is unique within the group, and `place` is
// where the value lives in the outer function.
struct OutlinedProp {
  std::string_view old_name;
  std::string_view new_name;
  Place place;
};

// Whether a prop name can name the local it is destructured into. An
// attribute name may hold '-' or ':' (`data-x`, `aria-label`, `xlink:href`)
// or be a reserved word (`class`, `for`), and compiled code is strict, where
// `eval` and `arguments` cannot be bound either.
bool names_a_binding(std::string_view name) {
  return is_identifier_name(name) && !is_reserved_keyword(name) && name != "eval" &&
         name != "arguments";
}

// A prop of the new component: its key, and the local it is read into.
struct RenamedProp {
  std::string_view key;
  Place place;
};

// One outliner serves a function and the function expressions nested in it, so they share the
// output list and the stack budget.
class JsxOutliner {
 public:
  JsxOutliner(Environment& env, Allocator& arena) : env_(env), arena_(arena) {}

  std::vector<HIRFunction> take_output() { return std::move(output_); }

  void outline_in_function(HIRFunction& fn) {
    // Kept across blocks, so a tag loaded in a block that was walked earlier is still found.
    FastHashMap<IdentifierId, InstructionIndex> globals;
    std::vector<BlockId> ids(fn.body.blocks.keys().begin(), fn.body.blocks.keys().end());
    bool rewrote = false;
    for (BlockId block_id : ids) {
      Group group;
      FastHashMap<InstructionId, std::vector<Instruction>> rewrites;
      const uint32_t count = fn.body.blocks[block_id].instructions.len();
      for (uint32_t i = count; i-- > 0;) {
        const InstructionIndex index = fn.body.blocks[block_id].instructions[i];
        const Instruction& instruction = fn.instruction(index);
        if (std::holds_alternative<LoadGlobal>(instruction.value)) {
          globals.insert_or_assign(instruction.lvalue.identifier, index);
        } else if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
          const FunctionId id = f->lowered_func;
          // The table holds an empty function while the recursion changes the real one, which then
          // returns under the same id.
          HIRFunction inner = std::exchange(env_.tables.functions[id], HIRFunction{});
          // Deeply nested functions continue on a fresh stack segment.
          if (budget_.stack_low()) {
            budget_.on_fresh_segment([&] { outline_in_function(inner); });
          } else {
            outline_in_function(inner);
          }
          env_.tables.functions[id] = std::move(inner);
        } else if (const auto* jsx = std::get_if<JsxExpression>(&instruction.value)) {
          const IdentifierId lvalue = fn.instruction(index).lvalue.identifier;
          // In `<A><B/></A>` the instruction for B comes before the one for A. The walk meets A,
          // starts a group with B among its children, then finds B and adds it. An element that is
          // no child of the group closes it here; closing an empty group does nothing.
          if (!group.children.contains(lvalue)) {
            outline_group(fn, group, globals, rewrites);
            group = Group{};
          }
          group.elements.push_back({index, lvalue, instruction.id});
          if (jsx->children) {
            for (const Place& child : *jsx->children) group.children.insert(child.identifier);
          }
        }
      }
      // The last group of a block has no further element to close it.
      outline_group(fn, group, globals, rewrites);
      if (rewrites.empty()) continue;
      BasicBlock& block = fn.body.blocks[block_id];
      ArenaVec<InstructionIndex> list(arena_);
      for (InstructionIndex index : block.instructions) {
        // Only the root of a moved group has an entry. Its one instruction gives way to two: the
        // load of the new component and the element that uses it.
        auto it = rewrites.find(fn.instruction(index).id);
        if (it == rewrites.end()) {
          list.push(index);
          continue;
        }
        for (Instruction& replacement : it->second) {
          // The index is taken before the push, so it names the slot about to be filled. Appending
          // leaves existing indexes valid.
          list.push(InstructionIndex::from_usize(fn.instructions.size()));
          fn.instructions.push_back(std::move(replacement));
        }
      }
      block.instructions = list;
      rewrote = true;
    }
    // The inner elements of a moved group are still in the block, but the new root element does
    // not read them, so a dead code pass follows.
    if (rewrote) dead_code_elimination(fn, env_);
  }

 private:
  Place new_place(std::optional<std::string_view> name = std::nullopt) {
    const IdentifierId id = env_.new_identifier();
    if (name) env_.tables.identifiers[id].name = IdentifierName{IdentifierNameKind::Named, *name};
    return Place{id, Effect::Unknown, false, std::nullopt};
  }

  // Builds a name from the declaration: prefix `#t` and declaration 12 give `#t12`. The text goes
  // into the arena because the local string ends with this call.
  void promote(IdentifierId id, std::string_view prefix) {
    Identifier& identifier = env_.tables.identifiers[id];
    const std::string name = std::string(prefix) + std::to_string(identifier.declaration_id.index());
    identifier.name = IdentifierName{IdentifierNameKind::Promoted, arena_.alloc_str(name)};
  }

  void outline_group(HIRFunction& fn, Group& group,
                     const FastHashMap<IdentifierId, InstructionIndex>& globals,
                     FastHashMap<InstructionId, std::vector<Instruction>>& rewrites) {
    // An element without nested ones stays, and so does JSX that belongs directly to a component.
    if (group.elements.size() < 2 || fn.fn_type == VavuvFunctionType::Component) return;
    std::vector<GroupElement> sorted = group.elements;
    // By ascending id, children come before the parent that reads them and the root comes last.
    // The key check, the choice of root and the return value below all rely on this.
    std::sort(sorted.begin(), sorted.end(), [](const GroupElement& a, const GroupElement& b) {
      return a.id.index() < b.id.index();
    });
    FastHashSet<IdentifierId> members;
    for (const GroupElement& e : sorted) members.insert(e.lvalue);

    // The props, or nothing when the group cannot move as one: a spread
    // could carry any prop, and a key below the root would be lost inside
    // the new component, where elements are no longer remounted by it.
    std::vector<OutlinedProp> props;
    FastHashSet<std::string> used;
    uint32_t counter = 1;
    // The first use of a name keeps it, and later ones get a number from a counter shared by all
    // names. If an inner element has className and one outside child, and the root has the same,
    // the names are className, t, className1 and t2.
    auto next_name = [&](std::string_view base) {
      std::string name(base);
      while (used.contains(name)) name = std::string(base) + std::to_string(counter++);
      used.insert(name);
      return arena_.alloc_str(name);
    };
    // Checked for the whole group before the next loop starts to promote identifiers, so a group
    // refused here leaves them unchanged. The root is last and may have a key.
    for (size_t e = 0; e < sorted.size(); ++e) {
      const auto& jsx = std::get<JsxExpression>(fn.instruction(sorted[e].index).value);
      for (const JsxAttribute& attribute : jsx.props) {
        const auto* plain = std::get_if<JsxPlainAttribute>(&attribute);
        if (plain == nullptr || (e + 1 < sorted.size() && plain->name == "key")) return;
      }
    }
    for (const GroupElement& e : sorted) {
      const auto& jsx = std::get<JsxExpression>(fn.instruction(e.index).value);
      for (const JsxAttribute& attribute : jsx.props) {
        const auto& plain = std::get<JsxPlainAttribute>(attribute);
        props.push_back({plain.name, next_name(plain.name), plain.place});
      }
      if (!jsx.children) continue;
      for (const Place& child : *jsx.children) {
        // A child that is itself in the group moves with it and needs no prop.
        if (members.contains(child.identifier)) continue;
        // The name is read right below, so a child without one must get it first.
        if (!env_.tables.identifiers[child.identifier].name) promote(child.identifier, "#t");
        props.push_back(
            {env_.tables.identifiers[child.identifier].name->value, next_name("t"), child});
      }
    }

    const std::string_view component = env_.unique_identifier_name(std::nullopt);
    const GroupElement& root = sorted.back();
    const Instruction& root_instruction = fn.instruction(root.index);

    // The element of the new component that replaces the root.
    Instruction load;
    load.lvalue = new_place();
    promote(load.lvalue.identifier, "#T");
    load.value = LoadGlobal{NonLocalBinding{NonLocalBindingKind::ModuleLocal, component}, std::nullopt};
    Instruction element;
    // Takes over the root's lvalue, so code that reads the old element gets the new one.
    element.lvalue = root_instruction.lvalue;
    JsxExpression outer;
    outer.tag = load.lvalue;
    outer.props = ArenaVec<JsxAttribute>(arena_);
    for (const OutlinedProp& p : props) {
      // Passes each value from its outer place under its new name. A key on the root stays `key`,
      // since elements below the root cannot have one here.
      outer.props.push(JsxPlainAttribute{p.new_name, std::nullopt, p.place});
    }
    element.value = outer;

    // Old identifier -> the prop it becomes inside, in prop order. A prop
    // whose name cannot be a binding is read into a generated local.
    OrderedMap<IdentifierId, RenamedProp> renamed;
    for (const OutlinedProp& p : props) {
      if (p.old_name == "key") continue;
      // A prop className gets a local of the same name. `data-x` cannot be a local, so its place
      // starts without a name and the next line gives it one such as `#t12`.
      Place local =
          new_place(names_a_binding(p.new_name) ? std::optional(p.new_name) : std::nullopt);
      if (!env_.tables.identifiers[local.identifier].name) promote(local.identifier, "#t");
      renamed.insert(p.place.identifier, RenamedProp{p.new_name, local});
    }

    std::vector<Instruction> body;
    const Place param = new_place();
    promote(param.identifier, "#t");
    {
      ObjectPattern pattern;
      pattern.properties = ArenaVec<ObjectPatternProperty>(arena_);
      // The result reads like `let { className, "data-x": #t12 } = #t9`, where `#t9` is the
      // component's parameter.
      for (const auto& entry : renamed) {
        pattern.properties.push(
            PatternProperty{StringKey{entry.value.key, std::nullopt}, entry.value.place});
      }
      Instruction destructure;
      destructure.lvalue = new_place();
      destructure.value =
          Destructure{LValuePattern{pattern, InstructionKind::Let}, param, std::nullopt};
      body.push_back(std::move(destructure));
    }
    // A tag held in a place is defined outside the group, so its load is repeated inside the new
    // function, ahead of the elements. Built-in tags are plain names and need no load.
    for (const GroupElement& e : sorted) {
      const auto& jsx = std::get<JsxExpression>(fn.instruction(e.index).value);
      const Place* tag = std::get_if<Place>(&jsx.tag);
      if (tag == nullptr) continue;
      auto global = globals.find(tag->identifier);
      // The walk runs backward, so a load that stands before the point where the group was closed
      // has not been seen yet. The group then stays where it is.
      if (global == globals.end()) return;  // the names taken above stay taken
      const Instruction& source = fn.instruction(global->second);
      body.push_back(Instruction{source.id, source.lvalue, clone_in(source.value, arena_),
                                 std::nullopt, source.loc});
    }
    for (const GroupElement& e : sorted) {
      const Instruction& source = fn.instruction(e.index);
      JsxExpression copy = std::get<JsxExpression>(source.value);
      copy.props = ArenaVec<JsxAttribute>(arena_);
      for (const JsxAttribute& attribute : std::get<JsxExpression>(source.value).props) {
        const auto& plain = std::get<JsxPlainAttribute>(attribute);
        // Of the group only the root can have a key, and it already sits on the outer element.
        if (plain.name == "key") continue;
        JsxPlainAttribute moved = plain;
        // The inner attribute keeps its original name and only its source changes: a second
        // className passed as className1 is still set as className, from the local className1.
        moved.place = renamed[plain.place.identifier].place;
        copy.props.push(moved);
      }
      if (copy.children) {
        ArenaVec<Place> children(arena_);
        for (const Place& child : *copy.children) {
          // Copied elements keep their identifiers, so a parent still finds its children from the
          // group. Other children are read from the locals made for their props.
          children.push(members.contains(child.identifier) ? child
                                                           : renamed[child.identifier].place);
        }
        copy.children = children;
      }
      body.push_back(Instruction{source.id, source.lvalue, copy, std::nullopt, source.loc});
    }

    HIRFunction outlined;
    outlined.id = FunctionName{component, std::nullopt};
    outlined.fn_type = VavuvFunctionType::Other;
    outlined.params = ArenaVec<Param>::from_list_in({Param(param)}, arena_);
    outlined.context = ArenaVec<Place>(arena_);
    outlined.directives = ArenaVec<Directive>(arena_);
    outlined.returns = new_place();
    BasicBlock block(arena_);
    block.id = env_.next_block_id();
    block.kind = BlockKind::Block;
    for (Instruction& instruction : body) {
      block.instructions.push(InstructionIndex::from_usize(outlined.instructions.size()));
      outlined.instructions.push_back(std::move(instruction));
    }
    // The root was pushed last, so its element is what the component returns.
    block.terminal.data =
        ReturnTerminal{outlined.instructions.back().lvalue, ReturnVariant::Statement, std::nullopt};
    outlined.body.entry = block.id;
    outlined.body.blocks.insert(block.id, std::move(block));
    output_.push_back(std::move(outlined));

    std::vector<Instruction> replacement;
    replacement.push_back(std::move(load));
    replacement.push_back(std::move(element));
    // Recorded under the root's id and applied once the block has been walked, so positions do not
    // shift during the walk.
    rewrites.insert_or_assign(root.id, std::move(replacement));
  }

  Environment& env_;
  Allocator& arena_;
  std::vector<HIRFunction> output_;
  NestingBudget budget_;
};

}  // namespace

void outline_jsx(HIRFunction& fn, Environment& env) {
  // Without blocks there is nothing to move, and no entry block to take an allocator from below.
  if (fn.body.blocks.is_empty()) return;
  Allocator& arena =
      env.arena != nullptr ? *env.arena : *fn.body.blocks[fn.body.entry].instructions.allocator();
  JsxOutliner outliner(env, arena);
  outliner.outline_in_function(fn);
  // Handed over after the whole walk and marked as components, although they were built with the
  // function type Other.
  for (HIRFunction& component : outliner.take_output()) {
    env.outlined_functions.push_back({std::move(component), VavuvFunctionType::Component});
  }
}

}  // namespace nuv::vavuv
