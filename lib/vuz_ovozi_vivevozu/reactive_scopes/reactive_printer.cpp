/*
 * Renders a reactive tree as indented text by recursive descent. Blocks and terminals append whole
 * lines to one shared output string, while values and instructions return text without a line
 * break, so that they can be set inside a line. HIR values and places go to the HIR printer, which
 * takes the tables for them. The free functions at the end each make a short-lived printer and
 * start it at a value, a block or a function.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_printer.h"

#include <type_traits>

#include "nuv_ast/generated/plain_enums.h"
#include "vuz_ovozi_vivevozu/hir/printer.h"

namespace nuv::vavuv {
namespace {

// The visitors pass `decltype(x)` of a `const auto&` parameter, which is a const reference.
// Without the decay no comparison would match and every alternative would fall into the last
// `else` branch.
template <typename T, typename V>
constexpr bool is = std::is_same_v<std::decay_t<V>, T>;

std::string_view target_kind_text(ReactiveTerminalTargetKind kind) {
  switch (kind) {
    case ReactiveTerminalTargetKind::Implicit:
      return "Implicit";
    case ReactiveTerminalTargetKind::Labeled:
      return "Labeled";
    case ReactiveTerminalTargetKind::Unlabeled:
      return "Unlabeled";
  }
  // Reached only by a value outside the enumerators. With no `default` in the switch, a compiler
  // can still warn when a new kind is left out.
  return "";
}

// "[<id>] ". Built by appending: g++ warns falsely on a literal plus a
// temporary string here.
std::string id_prefix(InstructionId id) {
  std::string out = "[";
  out += std::to_string(id.index());
  out += "] ";
  return out;
}

// Keeps no state but the tables, so one printer can serve several calls. The recursion has two
// loops: `value` and `instruction` call each other through sequences, and `block` comes back to
// itself through `terminal` and `nested`.
class ReactivePrinter {
 public:
  explicit ReactivePrinter(const HirTables& tables) : tables_(tables) {}

  std::string place(const Place& p) const { return print_place(p, tables_); }

  // Leaves the ending to the caller: `block` puts the text on its own line, a sequence follows it
  // with "; ".
  std::string instruction(const ReactiveInstruction& i) const {
    std::string out = id_prefix(i.id);
    out += i.lvalue ? place(*i.lvalue) : "_";
    out += " = ";
    out += value(i.value);
    return out;
  }

  // Follows the boxed parts without a null check, so they must all be set; the one part that may
  // be absent, a `for`'s update, is tested by `terminal` before it calls this.
  std::string value(const ReactiveValue& v) const {
    return std::visit(
        [&](const auto& x) -> std::string {
          using T = decltype(x);
          if constexpr (is<InstructionValue, T>) {
            return print_value(x, tables_);
          } else if constexpr (is<LogicalValue, T>) {
            return "Logical " + std::string(ast::as_str(ast::LogicalOperator(x.op))) + " (" +
                   value(*x.left) + ") (" + value(*x.right) + ")";
          } else if constexpr (is<TernaryValue, T>) {
            return "Ternary (" + value(*x.test) + ") ? (" + value(*x.consequent) + ") : (" +
                   value(*x.alternate) + ")";
          } else if constexpr (is<SequenceValue, T>) {
            std::string out = "Sequence[" + std::to_string(x.id.index()) + "] { ";
            // The separator follows every instruction, so the result value comes last without one.
            // With no instructions and id 7 the text is "Sequence[7] { <value> }".
            for (const ReactiveInstruction& i : x.instructions) out += instruction(i) + "; ";
            return out + value(*x.value) + " }";
          } else {
            return std::string("Optional ") + (x.optional ? "?." : ".") + " (" + value(*x.value) +
                   ")";
          }
        },
        v.data);
  }

  // `indent` counts levels, not blanks: level 3 gives six blanks. It must not be negative, since
  // the cast to `size_t` would make a huge count of it.
  void line(std::string& out, int indent, const std::string& text) const {
    out.append(size_t(indent) * 2, ' ');
    out += text;
    out += '\n';
  }

  // "{", the block one level in, and the closing text.
  void nested(std::string& out, int indent, const ReactiveBlock& b,
              const std::string& close) const {
    // The caller has already written the line that ends in the opening brace. `close` goes back to
    // the level of that line, and may itself open the next block, as "} else {" does.
    block(out, indent + 1, b);
    line(out, indent, close);
  }

  void terminal(std::string& out, int indent, const ReactiveTerminalStatement& s) const {
    // Collects what precedes the terminal's name. Label 4, implicit, on a terminal with id 12
    // gives "bb4 (implicit): [12] ".
    std::string head;
    if (s.label) {
      head = block_name(s.label->id) + (s.label->implicit ? " (implicit): " : ": ");
    }
    std::visit(
        [&](const auto& t) {
          using T = decltype(t);
          // Read before the kind is known, so every terminal type must have an `id` member for
          // this visitor to compile.
          head += id_prefix(t.id);
          if constexpr (is<ReactiveBreakTerminal, T> || is<ReactiveContinueTerminal, T>) {
            head += std::string(is<ReactiveBreakTerminal, T> ? "Break " : "Continue ") +
                    block_name(t.target) + " (" + std::string(target_kind_text(t.target_kind)) +
                    ")";
            line(out, indent, head);
          } else if constexpr (is<ReactiveReturnTerminal, T>) {
            line(out, indent, head + "Return " + place(t.value));
          } else if constexpr (is<ReactiveThrowTerminal, T>) {
            line(out, indent, head + "Throw " + place(t.value));
          } else if constexpr (is<ReactiveSwitchTerminal, T>) {
            line(out, indent, head + "Switch " + place(t.test) + " {");
            for (const ReactiveSwitchCase& c : t.cases) {
              const std::string test = c.test ? "case " + place(*c.test) : std::string("default");
              // A case without a block prints as a bare "case <place>:", which keeps it distinct
              // from a case whose block is empty and prints its braces.
              if (!c.block) {
                line(out, indent + 1, test + ":");
                continue;
              }
              line(out, indent + 1, test + ": {");
              // The body lies two levels below the switch: for a switch at level 0 the case line
              // has two blanks, its statements four, and the closing brace two again.
              nested(out, indent + 1, *c.block, "}");
            }
            line(out, indent, "}");
          } else if constexpr (is<ReactiveDoWhileTerminal, T>) {
            line(out, indent, head + "DoWhile {");
            // The test goes into the closing line, after the body, in the order in which the loop
            // runs them.
            nested(out, indent, t.loop, "} (" + value(*t.test) + ")");
          } else if constexpr (is<ReactiveWhileTerminal, T>) {
            line(out, indent, head + "While (" + value(*t.test) + ") {");
            nested(out, indent, t.loop, "}");
          } else if constexpr (is<ReactiveForTerminal, T>) {
            // Without an update the second separator stays, giving "For (<init>; <test>; ) {".
            line(out, indent,
                 head + "For (" + value(*t.init) + "; " + value(*t.test) + "; " +
                     (t.update ? value(*t.update) : std::string()) + ") {");
            nested(out, indent, t.loop, "}");
          } else if constexpr (is<ReactiveForOfTerminal, T>) {
            line(out, indent, head + "ForOf (" + value(*t.init) + "; " + value(*t.test) + ") {");
            nested(out, indent, t.loop, "}");
          } else if constexpr (is<ReactiveForInTerminal, T>) {
            line(out, indent, head + "ForIn (" + value(*t.init) + ") {");
            nested(out, indent, t.loop, "}");
          } else if constexpr (is<ReactiveIfTerminal, T>) {
            line(out, indent, head + "If " + place(t.test) + " {");
            // An alternate that is present but empty still prints its "else" branch, so the text
            // tells it from an absent one.
            if (t.alternate) {
              nested(out, indent, t.consequent, "} else {");
              nested(out, indent, *t.alternate, "}");
            } else {
              nested(out, indent, t.consequent, "}");
            }
          } else if constexpr (is<ReactiveLabelTerminal, T>) {
            line(out, indent, head + "Label {");
            nested(out, indent, t.block, "}");
          } else {
            line(out, indent, head + "Try {");
            // The blank after the binding belongs to the binding, so a handler without one reads
            // "} catch {".
            nested(out, indent, t.block,
                   "} catch " + (t.handler_binding ? place(*t.handler_binding) + " " : "") + "{");
            nested(out, indent, t.handler, "}");
          }
        },
        s.terminal);
  }

  // An empty block adds nothing, not even a blank line.
  void block(std::string& out, int indent, const ReactiveBlock& b) const {
    for (const ReactiveStatement& s : b) {
      std::visit(
          [&](const auto& x) {
            using T = decltype(x);
            if constexpr (is<ReactiveInstruction, T>) {
              line(out, indent, instruction(x));
            } else if constexpr (is<ReactiveTerminalStatement*, T>) {
              terminal(out, indent, *x);
            } else {
              // The two scope kinds share this branch because their boxes have the same field
              // names. The comparison is with the pointer type, as that is what the statement's
              // variant holds.
              line(out, indent,
                   std::string(is<ReactiveScopeBlock*, T> ? "Scope @" : "PrunedScope @") +
                       std::to_string(x->scope.index()) + " {");
              nested(out, indent, x->instructions, "}");
            }
          },
          s.data);
    }
  }

 private:
  // Not owned: the tables must outlive the printer.
  const HirTables& tables_;
};

}  // namespace

std::string print_reactive_value(const ReactiveValue& value, const HirTables& tables) {
  return ReactivePrinter(tables).value(value);
}

// `indent` is the level of the block's own statements. The result ends in a line break unless the
// block is empty.
std::string print_reactive_block(const ReactiveBlock& block, const HirTables& tables, int indent) {
  std::string out;
  ReactivePrinter(tables).block(out, indent, block);
  return out;
}

// The body starts at level 0, directly under the header line, and no closing brace follows it.
std::string print_reactive_function(const ReactiveFunction& function, const HirTables& tables) {
  ReactivePrinter printer(tables);
  std::string out = "function ";
  out += function.name ? std::string(*function.name) : std::string("<anonymous>");
  out += "(";
  bool first = true;
  for (const Param& p : function.params) {
    if (!first) out += ", ";
    first = false;
    if (const Place* place = std::get_if<Place>(&p)) {
      out += printer.place(*place);
    } else {
      // A parameter that is not a plain place must be a spread; `std::get` throws on anything
      // else.
      out += "..." + printer.place(std::get<SpreadPattern>(p).place);
    }
  }
  out += ")\n";
  printer.block(out, 0, function.body);
  return out;
}

}  // namespace nuv::vavuv
