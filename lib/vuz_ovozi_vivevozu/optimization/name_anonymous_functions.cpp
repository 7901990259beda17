/*
 * Gives unnamed function expressions a readable hint built from where they are used: the variable
 * they are stored in, the call they are passed to or the JSX attribute they fill. A first pass
 * builds a tree of function nodes and names them from later instructions, a second turns tree
 * paths into hint strings, and a third writes these into the function table and the instructions.
 * In a component C, a function stored in f gets "C[f]", and one passed to foo inside it gets "C[f
 * > foo()]". The passes must run in that order on one Namer, which owns the nodes.
 */
#include "vuz_ovozi_vivevozu/optimization/name_anonymous_functions.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ecmascript/number_to_string/number_to_string.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::vavuv {
namespace {

// Prefixes beyond this length give no hints to the functions below them.
constexpr size_t kMaxNameHintBytes = 1024;

// One function expression in the tree. The inner pointers are not owned; the nodes live in the
// pool of the Namer. generated_name is set at most once, and stays empty for functions with a name
// of their own.
struct FunctionNode {
  std::vector<FunctionNode*> inner;
  std::optional<std::string> generated_name;
  std::optional<std::string_view> own_name;
  bool had_hint = false;  // the lowered function already had a hint
  FunctionId id;
};

class Namer {
 public:
  explicit Namer(Environment& env) : env_(env) {}

  // Walks the blocks once in order and returns the nodes of the functions made directly in fn.
  // Both maps are local to the call, so a nested function does not see names recorded for
  // temporaries of its parent.
  std::vector<FunctionNode*> collect(const HIRFunction& fn) {
    std::vector<FunctionNode*> nodes;
    // Source-like text for what an identifier holds, such as "props.a", used to name callees and
    // JSX tags.
    FastHashMap<IdentifierId, std::string> names;
    // Identifiers that hold a function without its own name. Several may point to one node after
    // loads.
    FastHashMap<IdentifierId, FunctionNode*> functions;
    auto name_of = [&](IdentifierId id) -> const std::string* {
      auto it = names.find(id);
      return it == names.end() ? nullptr : &it->second;
    };
    // A function held in `id` that is still unnamed gets `name`.
    auto name_function = [&](IdentifierId id, std::string name) {
      auto it = functions.find(id);
      // The first use to offer a name wins. Erasing removes just this identifier, so an alias can
      // still lead here and is stopped by the generated_name test.
      if (it == functions.end() || it->second->generated_name) return;
      it->second->generated_name = std::move(name);
      functions.erase(it);
    };
    auto call_arguments = [&](IdentifierId callee, const ArenaVec<CallArgument>& args) {
      std::string callee_name;
      // Built-in hooks are recognized by type, so they get their standard text even if the callee
      // has another name here. Custom hooks fall through to the recorded name.
      if (auto kind = hook_kind(callee); kind && *kind != HookKind::Custom) {
        callee_name = hook_kind_text(*kind);
      } else if (const std::string* n = name_of(callee)) {
        callee_name = *n;
      } else {
        callee_name = "(anonymous)";
      }
      // Counted before any naming, because name_function() removes entries. With foo(fn, x, fn2)
      // two are held, giving "foo(arg0)" and "foo(arg2)"; with foo(x, fn) the result is "foo()".
      uint32_t held = 0;
      for (const CallArgument& a : args) {
        const Place* p = std::get_if<Place>(&a);
        if (p != nullptr && functions.contains(p->identifier)) ++held;
      }
      for (uint32_t i = 0; i < args.len(); ++i) {
        const Place* p = std::get_if<Place>(&args[i]);
        if (p == nullptr) continue;
        name_function(p->identifier, held < 2 ? callee_name + "()"
                                              : callee_name + "(arg" + std::to_string(i) + ")");
      }
    };
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instruction = fn.instruction(index);
        const IdentifierId out = instruction.lvalue.identifier;
        const InstructionValue& value = instruction.value;
        if (const auto* g = std::get_if<LoadGlobal>(&value)) {
          names.insert_or_assign(out, std::string(g->binding.name));
        } else if (const Place* loaded = loaded_place(value)) {
          const auto& name = env_.tables.identifiers[loaded->identifier].name;
          if (name && name->kind == IdentifierNameKind::Named) {
            names.insert_or_assign(out, std::string(name->value));
          }
          if (auto it = functions.find(loaded->identifier); it != functions.end()) {
            functions.insert_or_assign(out, it->second);
          }
        } else if (const auto* p = std::get_if<PropertyLoad>(&value)) {
          // Paths grow one load at a time: "props", then "props.a", then "props.a.b". If the
          // object has no recorded name, the property gets none either.
          if (const std::string* object = name_of(p->object.identifier)) {
            const std::string property =
                std::holds_alternative<std::string_view>(p->property)
                    ? std::string(std::get<std::string_view>(p->property))
                    : f64_to_js_string(std::get<double>(p->property));
            names.insert_or_assign(out, *object + "." + property);
          }
        } else if (const auto* f = std::get_if<FunctionExpression>(&value)) {
          // The reference stays valid through the recursion because collecting does not change the
          // function table.
          const HIRFunction& lowered = env_.tables.functions[f->lowered_func];
          auto node = std::make_unique<FunctionNode>();
          // Deeply nested functions continue on a fresh stack segment.
          node->inner = budget_.stack_low()
                            ? budget_.on_fresh_segment([&] { return collect(lowered); })
                            : collect(lowered);
          node->own_name = f->name;
          node->had_hint = lowered.name_hint.has_value();
          node->id = f->lowered_func;
          FunctionNode* raw = node.get();
          pool_.push_back(std::move(node));
          nodes.push_back(raw);
          // A function with its own name is left out of the map, so no use can give it a generated
          // one; its node still contributes a path segment.
          if (!f->name) functions.insert_or_assign(out, raw);
        } else if (const auto* store = stored(value)) {
          const auto& name = env_.tables.identifiers[store->first].name;
          if (name && name->kind == IdentifierNameKind::Named) {
            name_function(store->second, std::string(name->value));
          }
        } else if (const auto* call = std::get_if<CallExpression>(&value)) {
          call_arguments(call->callee.identifier, call->args);
        } else if (const auto* method = std::get_if<MethodCall>(&value)) {
          // The property holds the loaded method, so props.f(fn) can yield "props.f()" rather than
          // the receiver's name alone.
          call_arguments(method->property.identifier, method->args);
        } else if (const auto* jsx = std::get_if<JsxExpression>(&value)) {
          std::optional<std::string> element;
          if (const auto* builtin = std::get_if<BuiltinTag>(&jsx->tag)) {
            element = std::string(builtin->name);
          } else if (const std::string* n = name_of(std::get<Place>(jsx->tag).identifier)) {
            element = *n;
          }
          // Gives names such as "<div>.onClick", or just "onClick" when the tag has no known name.
          // Spread attributes are skipped.
          for (const JsxAttribute& attribute : jsx->props) {
            const auto* plain = std::get_if<JsxPlainAttribute>(&attribute);
            if (plain == nullptr) continue;
            name_function(plain->place.identifier,
                          element ? "<" + *element + ">." + std::string(plain->name)
                                  : std::string(plain->name));
          }
        }
      }
    }
    return nodes;
  }

  // The prefix arrives open, ending in "[" or " > ", and each hint closes it with "]". Functions
  // with their own name or no name get no hint but still appear in the path of those below, the
  // latter as "<anonymous>".
  void assign(const std::vector<FunctionNode*>& nodes, const std::string& prefix) {
    for (const FunctionNode* node : nodes) {
      std::string segment;
      if (node->generated_name) {
        // An existing hint is kept, while the new name is still used in the path.
        if (!node->had_hint) hints_.emplace_back(node->id, prefix + *node->generated_name + "]");
        segment = *node->generated_name;
      } else {
        segment = node->own_name ? std::string(*node->own_name) : std::string("<anonymous>");
      }
      std::string inner_prefix = prefix + segment + " > ";
      // Hints of functions nested this deep would only grow with the input.
      if (inner_prefix.size() > kMaxNameHintBytes) continue;
      if (budget_.stack_low()) {
        budget_.on_fresh_segment([&] { assign(node->inner, inner_prefix); });
      } else {
        assign(node->inner, inner_prefix);
      }
    }
  }

  // Stores the hint in both the lowered function and the expressions that refer to it, so the two
  // agree. The text is copied into the arena because the strings in hints_ die with the Namer.
  void apply(HIRFunction& fn, Allocator& arena) {
    if (hints_.empty()) return;
    FastHashMap<FunctionId, std::string_view> by_function;
    for (const auto& [id, hint] : hints_) {
      const std::string_view text = arena.alloc_str(hint);
      env_.tables.functions[id].name_hint = text;
      by_function.insert_or_assign(id, text);
    }
    auto mark = [&](HIRFunction& f) {
      for (Instruction& instruction : f.instructions) {
        if (auto* e = std::get_if<FunctionExpression>(&instruction.value)) {
          if (auto it = by_function.find(e->lowered_func); it != by_function.end()) {
            e->name_hint = it->second;
          }
        }
      }
    };
    mark(fn);
    // The expression that makes a hinted function may itself sit in a nested function, so the
    // whole table is scanned as well as fn.
    for (HIRFunction& f : env_.tables.functions) mark(f);
  }

 private:
  static const Place* loaded_place(const InstructionValue& value) {
    if (const auto* l = std::get_if<LoadLocal>(&value)) return &l->place;
    if (const auto* c = std::get_if<LoadContext>(&value)) return &c->place;
    return nullptr;
  }

  // (stored-to identifier, stored value identifier) of a local store.
  const std::pair<IdentifierId, IdentifierId>* stored(const InstructionValue& value) {
    if (const auto* s = std::get_if<StoreLocal>(&value)) {
      store_ = {s->lvalue.place.identifier, s->value.identifier};
      return &store_;
    }
    if (const auto* s = std::get_if<StoreContext>(&value)) {
      store_ = {s->lvalue.place.identifier, s->value.identifier};
      return &store_;
    }
    return nullptr;
  }

  // Answers from the inferred type: the identifier must be a function whose shape has a signature.
  // Anything else yields nullopt, and the caller falls back to the recorded name.
  std::optional<HookKind> hook_kind(IdentifierId id) const {
    const Type& type = env_.tables.types[env_.tables.identifiers[id].type];
    if (type.form != TypeForm::Function || !type.shape_id) return std::nullopt;
    const ObjectShape* shape = env_.shapes.get(*type.shape_id);
    if (shape == nullptr || !shape->function_signature) return std::nullopt;
    return shape->function_signature->hook_kind;
  }

  Environment& env_;
  // Owns the nodes through pointers, so their addresses hold as the pool grows during recursion.
  std::vector<std::unique_ptr<FunctionNode>> pool_;
  std::vector<std::pair<FunctionId, std::string>> hints_;
  std::pair<IdentifierId, IdentifierId> store_{};
  NestingBudget budget_;
};

}  // namespace

void name_anonymous_functions(HIRFunction& fn, Environment& env) {
  // The function's own name starts every hint, so without one nothing is named.
  if (!fn.id || fn.body.blocks.is_empty()) return;
  Allocator& arena = *fn.body.blocks[fn.body.entry].instructions.allocator();
  Namer namer(env);
  const std::vector<FunctionNode*> nodes = namer.collect(fn);
  namer.assign(nodes, std::string(fn.id->name) + "[");
  namer.apply(fn, arena);
}

}  // namespace nuv::vavuv
