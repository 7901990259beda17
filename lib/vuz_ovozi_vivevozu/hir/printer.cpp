/*
 * Turns HIR functions, single values, terminals and aliasing effects into stable text that can be
 * compared character by character. The public functions for values, terminals and functions build
 * a short-lived printer over the caller's tables; the function form walks blocks in body order and
 * calls the value and terminal forms for each line. Places come in two spellings: the full one
 * carries the effect, as in `read y$5`, while scope and aliasing lines use the short `y$5`.
 * Identifiers, types, scopes and nested functions are looked up by id in the shared tables, so
 * text and tables must belong to the same HIR. Nothing here changes the HIR.
 */
#include "vuz_ovozi_vivevozu/hir/printer.h"

#include <charconv>
#include <type_traits>

#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {

namespace {

// Inside the visitors `decltype(v)` is a const reference, so the decay is needed for a match with
// the plain alternative type. Being a constant, the result can drive `if constexpr`, which drops
// branches whose fields the alternative lacks.
template <typename T, typename V>
constexpr bool is = std::is_same_v<std::decay_t<V>, T>;

// Gives the shortest text that reads back as the same double: 1.0 prints as `1` and 0.5 as `0.5`.
// When the exponent form is shorter it wins, so 100000 prints as `1e+05`. The longest such text
// has 24 characters, which fits the buffer.
std::string number(double value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  // `to_chars` writes no terminating zero, so the string has to be built from the range up to
  // `end`.
  return std::string(buffer, end);
}

// Wraps text in double quotes and escapes quotes, backslashes and newlines, so `a"b` becomes
// `"a\"b"`. Other bytes are copied unchanged.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // A raw newline would split one printed line in two. The `continue` keeps the original
    // character from being appended after its escape.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + '"';
}

// Holds the formatting helpers together so that they can share the tables without passing them
// along. Its methods are const and return fresh strings; a larger form is put together from the
// results of smaller ones.
class Printer {
 public:
  explicit Printer(const HirTables& tables) : tables_(tables) {}

  std::string place(const Place& p) const { return print_place(p, tables_); }

  // Appends the type's display text straight after the place, going from the identifier to its
  // type id and then to the type table. Used where a place is defined: instruction results, phis
  // and the function's return place. Operands print without a type.
  std::string typed(const Place& p) const {
    return place(p) +
           std::string(type_display(tables_.types[tables_.identifiers[p.identifier].type]));
  }

  // Works on any range whose items `each` turns into text; an empty range gives an empty string,
  // so callers add their own brackets.
  template <typename List, typename F>
  std::string join(const List& list, F each) const {
    std::string out;
    // A flag, not a test for empty `out`, decides on the comma, so an item that prints as nothing
    // still keeps its position.
    bool first = true;
    for (const auto& item : list) {
      if (!first) out += ", ";
      first = false;
      out += each(item);
    }
    return out;
  }

  // Serves both call arguments and function parameters, so `f(...a)` and a rest parameter are
  // spelled alike.
  std::string spread_or_place(const std::variant<Place, SpreadPattern>& item) const {
    if (const Place* p = std::get_if<Place>(&item)) return place(*p);
    return "..." + place(std::get<SpreadPattern>(item).place);
  }

  // The three key forms stay distinguishable: a computed key in brackets, a string key in quotes
  // and an identifier key bare.
  std::string key(const ObjectPropertyKey& key) const {
    if (const auto* c = std::get_if<ComputedKey>(&key)) return "[" + place(c->place) + "]";
    if (const auto* s = std::get_if<StringKey>(&key)) return quoted(s->name);
    return std::string(std::get<IdentifierKey>(key).name);
  }

  // Pattern items hold places, not further patterns, so one level of joining is enough and there
  // is no recursion.
  std::string pattern(const Pattern& pattern) const {
    if (const auto* array = std::get_if<ArrayPattern>(&pattern)) {
      return "[" +
             join(array->items,
                  [&](const ArrayPatternItem& item) -> std::string {
                    if (const Place* p = std::get_if<Place>(&item)) return place(*p);
                    if (const auto* s = std::get_if<SpreadPattern>(&item))
                      return "..." + place(s->place);
                    // A skipped array element gets a visible marker, because dropping it would
                    // make the later elements look shifted to the left.
                    return "<hole>";
                  }) +
             "]";
    }
    return "{" +
           join(std::get<ObjectPattern>(pattern).properties,
                [&](const ObjectPatternProperty& property) -> std::string {
                  if (const auto* p = std::get_if<PatternProperty>(&property)) {
                    return key(p->key) + ": " + place(p->place);
                  }
                  return "..." + place(std::get<SpreadPattern>(property).place);
                }) +
           "}";
  }

  // The text goes directly after a dot, without quotes; a numeric property 0.5 on `$0` therefore
  // reads `$0.0.5`.
  std::string property(const PropertyLiteral& literal) const {
    if (const auto* s = std::get_if<std::string_view>(&literal)) return std::string(*s);
    return number(std::get<double>(literal));
  }

  // Strings are the one quoted form, which keeps the string `"null"` apart from the value `null`,
  // and `"1"` apart from the number 1.
  std::string primitive(const PrimitiveValue& value) const {
    if (std::holds_alternative<PrimitiveNull>(value)) return "null";
    if (std::holds_alternative<PrimitiveUndefined>(value)) return "undefined";
    if (const bool* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    if (const double* d = std::get_if<double>(&value)) return number(*d);
    return quoted(std::get<std::string_view>(value));
  }

  // Starts with the kind's name, then adds the operands in a layout chosen by the alternative. The
  // instruction's result and number are not part of it; `function` puts those in front.
  std::string value(const InstructionValue& value) const {
    const std::string name(value_kind_name(value_kind(value)));
    return std::visit(
        [&](const auto& v) -> std::string {
          using V = decltype(v);
          if constexpr (is<LoadLocal, V> || is<LoadContext, V>) {
            return name + " " + place(v.place);
          } else if constexpr (is<DeclareLocal, V> || is<DeclareContext, V>) {
            return name + " " + std::string(instruction_kind_text(v.lvalue.kind)) + " " +
                   place(v.lvalue.place);
          } else if constexpr (is<StoreLocal, V> || is<StoreContext, V>) {
            return name + " " + std::string(instruction_kind_text(v.lvalue.kind)) + " " +
                   place(v.lvalue.place) + " = " + place(v.value);
          } else if constexpr (is<Destructure, V>) {
            return name + " " + std::string(instruction_kind_text(v.lvalue.kind)) + " " +
                   pattern(v.lvalue.pattern) + " = " + place(v.value);
          } else if constexpr (is<Primitive, V>) {
            return name + " " + primitive(v.value);
          } else if constexpr (is<JsxText, V>) {
            return name + " " + quoted(v.value);
          } else if constexpr (is<BinaryExpression, V>) {
            // The operator is printed as its number after `op`, not as a symbol.
            return name + " " + place(v.left) + " op" + std::to_string(v.op) + " " + place(v.right);
          } else if constexpr (is<UnaryExpression, V>) {
            // Indexed by the operator's enum value, so the entries must stay in the order of the
            // enumerators, and a new operator needs an entry here or the lookup runs past the end.
            static constexpr std::string_view kOps[] = {"-", "+", "!", "~", "typeof", "void"};
            return name + " " + std::string(kOps[size_t(v.op)]) + " " + place(v.value);
          } else if constexpr (is<NewExpression, V> || is<CallExpression, V>) {
            return name + " " + place(v.callee) + "(" +
                   join(v.args, [&](const CallArgument& a) { return spread_or_place(a); }) + ")";
          } else if constexpr (is<MethodCall, V>) {
            return name + " " + place(v.receiver) + "." + place(v.property) + "(" +
                   join(v.args, [&](const CallArgument& a) { return spread_or_place(a); }) + ")";
          } else if constexpr (is<PropertyLoad, V> || is<PropertyDelete, V>) {
            return name + " " + place(v.object) + "." + property(v.property);
          } else if constexpr (is<PropertyStore, V>) {
            return name + " " + place(v.object) + "." + property(v.property) + " = " +
                   place(v.value);
          } else if constexpr (is<ComputedStore, V>) {
            return name + " " + place(v.object) + "[" + place(v.property) + "] = " + place(v.value);
          } else if constexpr (is<ComputedLoad, V> || is<ComputedDelete, V>) {
            return name + " " + place(v.object) + "[" + place(v.property) + "]";
          } else if constexpr (is<LoadGlobal, V>) {
            std::string out = name + " " + std::string(v.binding.name);
            // An empty module means there is no source to name, so just the binding's name is
            // printed.
            if (!v.binding.module.empty()) out += " from " + quoted(v.binding.module);
            return out;
          } else if constexpr (is<StoreGlobal, V>) {
            return name + " " + std::string(v.name) + " = " + place(v.value);
          } else if constexpr (is<FunctionExpression, V> || is<ObjectMethod, V>) {
            std::string out = name;
            // Name and hint are read under `if constexpr` because this branch is also compiled for
            // object methods.
            if constexpr (is<FunctionExpression, V>) {
              if (v.name) out += " " + std::string(*v.name);
            }
            out += " fn" + std::to_string(v.lowered_func.index());
            if constexpr (is<FunctionExpression, V>) {
              if (v.name_hint) out += " hint " + quoted(*v.name_hint);
            }
            // A nested function shows up as its index and the places it takes from outside; its
            // body is not printed here. The function table is passed along for the operand walk.
            const auto context = each_instruction_value_operand(value, tables_.functions);
            if (!context.empty()) {
              out += " context(" + join(context, [&](const Place& p) { return place(p); }) + ")";
            }
            return out;
          } else if constexpr (is<RegExpLiteral, V>) {
            return name + " /" + std::string(v.pattern) + "/" + std::string(v.flags);
          } else if constexpr (is<MetaProperty, V>) {
            return name + " " + std::string(v.meta) + "." + std::string(v.property);
          } else if constexpr (is<PrefixUpdate, V> || is<PostfixUpdate, V>) {
            // Prefix and postfix updates share this layout, and the leading kind name is what
            // tells them apart.
            const char* op = v.op == UpdateOperator::Increment ? "++" : "--";
            return name + " " + place(v.lvalue) + " = " + op + " " + place(v.value);
          } else if constexpr (is<StartMemoize, V> || is<FinishMemoize, V>) {
            std::string out = name + " " + std::to_string(v.manual_memo_id);
            const auto operands = each_instruction_value_operand(value, tables_.functions);
            if (!operands.empty()) {
              out += " " + join(operands, [&](const Place& p) { return place(p); });
            }
            if constexpr (is<FinishMemoize, V>) {
              if (v.pruned) out += " pruned";
            }
            if constexpr (is<StartMemoize, V>) {
              // The dependencies as written: root, then each step.
              if (v.deps) {
                // A dependency list that is present but empty prints as `deps[]`, whereas an
                // absent one prints nothing. A root without a place falls back to its global name,
                // and optional steps use `?.`, as in `a.b?.c`.
                out += " deps[" + join(*v.deps, [&](const ManualMemoDependency& d) {
                  std::string dep =
                      d.root_place ? place(*d.root_place) : std::string(d.global_name);
                  for (const DependencyPathEntry& step : d.path) {
                    dep += (step.optional ? "?." : ".") + std::string(step.property);
                  }
                  return dep;
                }) + "]";
              }
            }
            return out;
          } else if constexpr (is<JsxExpression, V>) {
            std::string out = name + " <";
            // A builtin tag is written as its name, while any other tag is a place, so `<div` and
            // `<` followed by a place can't be confused.
            if (const auto* tag = std::get_if<BuiltinTag>(&v.tag)) {
              out += tag->name;
            } else {
              out += place(std::get<Place>(v.tag));
            }
            for (const JsxAttribute& attribute : v.props) {
              if (const auto* a = std::get_if<JsxPlainAttribute>(&attribute)) {
                out += " " + std::string(a->name) + "={" + place(a->place) + "}";
              } else {
                out += " {..." + place(std::get<JsxSpreadAttribute>(attribute).argument) + "}";
              }
            }
            // Absent children give the self-closing ` />`; a present but empty list gives `></>`,
            // so the two cases stay distinct.
            if (!v.children) return out + " />";
            return out + ">" + join(*v.children, [&](const Place& p) { return place(p); }) + "</>";
          } else if constexpr (is<std::monostate, V>) {
            // An empty value is a broken precondition, not something with a text form.
            NUV_UNREACHABLE();
          } else {
            // The rest print their operands in iteration order.
            const auto operands = each_instruction_value_operand(value, tables_.functions);
            // A new kind lands here without any change, as `Await` does with its one operand. If
            // it carries data besides operands, it needs its own branch above for that data to
            // appear.
            if (operands.empty()) return name;
            return name + " " + join(operands, [&](const Place& p) { return place(p); });
          }
        },
        value);
  }

  // Prints the kind, then operands, then target blocks as `label=bbN`. The leading number is added
  // by `function`, so the text can also be used alone.
  std::string terminal(const Terminal& terminal) const {
    std::string out(terminal_kind_name(terminal.kind()));
    auto field = [&](std::string_view label, BlockId id) {
      out += " ";
      out += label;
      out += "=" + block_name(id);
    };
    std::visit(
        [&](const auto& t) {
          using T = decltype(t);
          if constexpr (is<GotoTerminal, T>) {
            // Looked up by enum value, so the order must match the enumerators; the same holds for
            // the return variants below.
            static constexpr std::string_view kVariants[] = {"Break", "Continue", "Try"};
            out += "(" + std::string(kVariants[size_t(t.variant)]) + ") " + block_name(t.block);
            // Leaves the visitor at once, so the shared fallthrough step at the end is skipped for
            // gotos; returns do the same.
            return;
          } else if constexpr (is<ReturnTerminal, T>) {
            static constexpr std::string_view kVariants[] = {"EndOfBody", "ArrowExpressionBody",
                                                             "Statement"};
            out += " " + std::string(kVariants[size_t(t.return_variant)]) + " " + place(t.value);
            return;
          } else if constexpr (is<SwitchTerminal, T>) {
            out += " " + place(t.test);
            for (const SwitchCase& c : t.cases) {
              // A case without a test is the default one. Cases keep their stored order, as in `
              // case $1: bb1 default: bb2` with effects left out.
              out += c.test ? " case " + place(*c.test) + ": " : std::string(" default: ");
              out += block_name(c.block);
            }
          } else {
            // From here on each field is printed if the terminal type has it, so the order of
            // these checks is the order in the text. Probing `test.identifier` picks tests that
            // are places, as in `If`; probing `test.index()` further down picks tests that are
            // blocks, giving `test=bb2` for `For`.
            if constexpr (requires { t.test.identifier; }) out += " " + place(t.test);
            if constexpr (requires { t.value.identifier; }) out += " " + place(t.value);
            if constexpr (requires { t.handler_binding; }) {
              if (t.handler_binding) out += " " + place(*t.handler_binding);
            }
            if constexpr (requires { t.scope.index(); }) {
              out += " @" + std::to_string(t.scope.index());
            }
            if constexpr (requires { t.block.index(); }) field("block", t.block);
            if constexpr (requires { t.consequent; }) field("consequent", t.consequent);
            if constexpr (requires { t.alternate; }) field("alternate", t.alternate);
            if constexpr (requires { t.init; }) field("init", t.init);
            if constexpr (requires { t.test.index(); }) field("test", t.test);
            if constexpr (requires { t.update; }) {
              // A loop without an update block leaves the label out entirely.
              if (t.update) field("update", *t.update);
            }
            if constexpr (requires { t.loop; }) field("loop", t.loop);
            if constexpr (requires { t.continuation; }) field("continuation", t.continuation);
            if constexpr (requires { t.handler.index(); }) field("handler", t.handler);
            // The arrow form matches a handler held in an optional, the dot form above a plain
            // block id, so a terminal uses one of the two.
            if constexpr (requires { t.handler->index(); }) {
              if (t.handler) field("handler", *t.handler);
            }
          }
          // Stands outside the branch chain so that `Switch` gets its fallthrough too, after its
          // cases.
          if constexpr (requires { t.fallthrough; }) field("fallthrough", t.fallthrough);
        },
        terminal.data);
    return out;
  }

  // Writes the signature, then optional lines for self binding, context and directives, then the
  // blocks. Optional lines vanish when there is nothing to show, which keeps golden texts short.
  std::string function(const HIRFunction& f) const {
    std::string out = "function ";
    out += f.id ? std::string(f.id->name) : std::string("<anonymous>");
    out += "(" + join(f.params, [&](const Param& p) { return spread_or_place(p); }) +
           "): " + typed(f.returns) + "\n";
    if (f.self_binding) out += "self: " + place(*f.self_binding) + "\n";
    if (!f.context.is_empty()) {
      out += "context: " + join(f.context, [&](const Place& p) { return place(p); }) + "\n";
    }
    for (const Directive& d : f.directives) out += "directive " + quoted(d.text) + "\n";
    for (const BasicBlock& block : f.body.blocks.values()) {
      out += block_name(block.id) + " (" + std::string(block_kind_name(block.kind)) + "):\n";
      // The entry block of a plain function has no predecessors and so gets no `preds` line.
      if (!block.preds.is_empty()) {
        out += "  preds: " + join(block.preds, [](BlockId id) { return block_name(id); }) + "\n";
      }
      // Phis come before the instructions and carry no bracketed number. Each operand is labelled
      // with the predecessor it arrives from.
      for (const Phi& phi : block.phis) {
        out += "  " + typed(phi.place) + " = phi(" +
               join(phi.operands,
                    [&](const auto& e) { return block_name(e.key) + ": " + place(e.value); }) +
               ")\n";
      }
      // The block lists positions in the function's instruction table, while the bracketed number
      // is the instruction's own id. Renumbering changes the printed number but not the lookup.
      for (InstructionIndex ix : block.instructions) {
        const Instruction& instruction = f.instruction(ix);
        out += "  [" + std::to_string(instruction.id.index()) + "] " + typed(instruction.lvalue) +
               " = " + value(instruction.value) + "\n";
      }
      out += "  [" + std::to_string(block.terminal.id.index()) + "] " + terminal(block.terminal) +
             "\n";
      // Both scope terminals carry a scope id, and a terminal holds one alternative, so at most
      // one of the two checks sets it.
      std::optional<ReactiveScopeId> scope;
      if (const auto* t = std::get_if<ScopeTerminal>(&block.terminal.data)) scope = t->scope;
      if (const auto* t = std::get_if<PrunedScopeTerminal>(&block.terminal.data)) scope = t->scope;
      if (scope) {
        const std::string line = print_scope_dependencies(*scope, tables_);
        // An empty result means there is nothing to list, and skipping it avoids a blank line.
        if (!line.empty()) out += "  " + line + "\n";
      }
    }
    return out;
  }

 private:
  // A reference, so the tables must outlive the printer; the public functions keep it just for the
  // length of one call.
  const HirTables& tables_;
};

// Always includes the number, so two identifiers with the same name stay distinct: `a$1` with a
// name, `$2` without. Effect and type are left out.
std::string short_place(const Place& place, const HirTables& tables) {
  const Identifier& identifier = tables.identifiers[place.identifier];
  std::string out;
  if (identifier.name) out += identifier.name->value;
  return out + '$' + std::to_string(place.identifier.index());
}

}  // namespace

std::string print_value(const InstructionValue& value, const HirTables& tables) {
  return Printer(tables).value(value);
}
std::string print_terminal(const Terminal& terminal, const HirTables& tables) {
  return Printer(tables).terminal(terminal);
}
std::string print_function(const HIRFunction& function, const HirTables& tables) {
  return Printer(tables).function(function);
}

// A named root prints without its number, unlike `short_place`. The optional mark belongs to the
// step it precedes: steps `a` and optional `b` on `props` give `props.a?.b`.
std::string print_dependency(const ReactiveScopeDependency& dependency, const HirTables& tables) {
  std::string out;
  const Identifier& root = tables.identifiers[dependency.identifier];
  if (root.name) {
    out += root.name->value;
  } else {
    out += "$" + std::to_string(dependency.identifier.index());
  }
  for (const DependencyPathEntry& step : dependency.path) {
    out += step.optional ? "?." : ".";
    out += step.property;
  }
  return out;
}

std::string print_scope_dependencies(ReactiveScopeId id, const HirTables& tables) {
  // An id beyond the scope table yields no text, which `print_function` treats like a scope with
  // nothing to list.
  if (id.index() >= tables.scopes.size()) return "";
  const ReactiveScope& scope = tables.scopes[id];
  std::string parts;
  // Adds one titled section and puts `; ` before it unless it is the first, so an empty section
  // leaves no stray separator wherever it falls.
  auto part = [&](std::string_view title, const std::string& list) {
    if (list.empty()) return;
    parts += parts.empty() ? "" : "; ";
    parts += std::string(title) + " " + list;
  };
  std::string list;
  for (const ReactiveScopeDependency& d : scope.dependencies) {
    list += (list.empty() ? "" : ", ") + print_dependency(d, tables);
  }
  part("dependencies", list);
  // The buffer is reused for the next section; without the clear, dependencies would be repeated
  // under declarations.
  list.clear();
  // Declarations and their declaring scopes are parallel lists, hence the index. A declaration
  // past the end of the scope list prints without its `@` part.
  for (uint32_t i = 0; i < scope.declarations.size(); ++i) {
    // `short_place` reads just the identifier, so a place made from the bare id is enough.
    list += (list.empty() ? "" : ", ") + short_place(Place{scope.declarations[i]}, tables);
    if (i < scope.declaration_scopes.size()) {
      list += " @" + std::to_string(scope.declaration_scopes[i].index());
    }
  }
  part("declarations", list);
  list.clear();
  for (IdentifierId r : scope.reassignments) {
    list += (list.empty() ? "" : ", ") + short_place(Place{r}, tables);
  }
  part("reassignments", list);
  if (parts.empty()) return "";
  return "scope @" + std::to_string(id.index()) + ": " + parts;
}

// The kind decides which fields are read; the rest may be left unset.
std::string print_aliasing_effect(const AliasingEffect& e, const HirTables& tables) {
  auto p = [&](const Place& place) { return short_place(place, tables); };
  std::string out(aliasing_effect_kind_name(e.kind));
  out += ' ';
  switch (e.kind) {
    case AliasingEffectKind::Freeze:
      return out + p(e.value) + ' ' + std::string(freeze_reason_name(e.reason));
    case AliasingEffectKind::Mutate:
      return out + p(e.value) + (e.assigns_current ? " (current)" : "");
    case AliasingEffectKind::MutateIfMutable:
    case AliasingEffectKind::MutateDeep:
    case AliasingEffectKind::MutateDeepIfMutable:
    case AliasingEffectKind::Render:
      return out + p(e.value);
    case AliasingEffectKind::Capture:
    case AliasingEffectKind::Alias:
    case AliasingEffectKind::PossibleAlias:
    case AliasingEffectKind::Assign:
    case AliasingEffectKind::CreateDerived:
    case AliasingEffectKind::CaptureFrozen:
      return out + p(e.from) + " -> " + p(e.into);
    case AliasingEffectKind::Create:
      return out + p(e.into) + " = " + std::string(mutability_kind_name(e.value_kind)) + ' ' +
             std::string(freeze_reason_name(e.reason));
    case AliasingEffectKind::Apply: {
      // An `Apply` effect must point to its call data, since the pointer is followed without a
      // test.
      const ApplyCall& call = *e.call;
      out += p(e.into) + " = " + p(call.receiver) + '.' + p(call.function) + '(';
      bool first = true;
      for (const ApplyArgument& arg : call.args) {
        if (!first) out += ", ";
        first = false;
        // A hole has no place to print, so `arg.place` is left alone here.
        if (arg.kind == ApplyArgumentKind::Hole) {
          out += "<hole>";
        } else {
          if (arg.kind == ApplyArgumentKind::Spread) out += "...";
          out += p(arg.place);
        }
      }
      out += ')';
      return call.mutates_function ? out + " mutates-function" : out;
    }
    case AliasingEffectKind::CreateClosure: {
      out += p(e.into) + " = fn" + std::to_string(e.lowered_func.index()) + '(';
      bool first = true;
      for (const Place& c : e.captures) {
        if (!first) out += ", ";
        first = false;
        out += p(c);
      }
      return out + ')';
    }
    case AliasingEffectKind::MutateFrozenError:
    case AliasingEffectKind::MutateGlobalError:
    case AliasingEffectKind::Impure:
      // Just the index part of the error id is shown, so `ErrorId{2, 7}` prints as `error7`.
      return out + p(e.value) + " error" + std::to_string(e.error.index);
  }
  NUV_UNREACHABLE();
}

std::string print_aliasing_effects(const AliasingEffects& effects, const HirTables& tables) {
  std::string out;
  // An absent list has to be caught before it is dereferenced. It prints the same as a present but
  // empty one.
  if (!effects) return out;
  for (const AliasingEffect& e : *effects) out += print_aliasing_effect(e, tables) + '\n';
  return out;
}

}  // namespace nuv::vavuv
