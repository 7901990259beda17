// Blocks and terminals: which instructions become statements, how stores
// become declarations or assignments, and the statement of each terminal.
#include <charconv>
#include <string>
#include <utility>

#include "vuz_ovozi_vivevozu/codegen/codegen_context.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {
namespace {

using ast::Expression;
using ast::Statement;
using Statements = ArenaVec<Statement>;

Statements new_list(CodegenContext& cx) { return Statements::new_in(cx.allocator); }

// Loop bodies and switch cases omit the span and get a default Span. The branches of an if, the
// parts of a try and label bodies pass the source range of their block.
ast::BlockStatement* block_of(CodegenContext& cx, Statements body, Span span = Span()) {
  auto* block = make<ast::BlockStatement>(cx, span);
  block->body = body;
  return block;
}

// Builds the name from the block index, so index 7 gives "bb7". Break, continue and labeled
// statements all take their names from here, which is what makes a jump match its label. The
// buffer is not null-terminated, so the length comes from the end pointer that to_chars returns.
ast::LabelIdentifier label_named(CodegenContext& cx, BlockId id) {
  char text[16] = "bb";
  const char* end = std::to_chars(text + 2, text + sizeof text, id.index()).ptr;
  ast::LabelIdentifier label;
  label.name = Ident::from_in(std::string_view(text, size_t(end - text)), cx.allocator);
  return label;
}

// The lookup goes through the declaration id, not the identifier id, so all identifiers that share
// one declaration get the same answer.
bool is_declared(CodegenContext& cx, const Place& place) {
  return is_declared(cx, cx.env.tables.identifiers[place.identifier].declaration_id.index());
}

// Returns a reference into the identifier table, not a copy.
const Identifier& identifier_of(CodegenContext& cx, const Place& place) {
  return cx.env.tables.identifiers[place.identifier];
}

// The target of a store: one place or a destructuring pattern.
struct StoreTarget {
  // The callers set exactly one of the two pointers, and the code tests place first. Both point
  // into the instruction being generated, so a target must not outlive it.
  const Place* place = nullptr;
  const Pattern* pattern = nullptr;
};

// Used for declarations: the false passed for a place is what differs from the Reassign path
// below, which passes true. A pattern is generated the same way in both cases.
CodegenStatus binding_of(CodegenContext& cx, const StoreTarget& target, OptSpan loc,
                         ast::BindingPatternKind& out) {
  if (target.place != nullptr) return codegen_lvalue_place(cx, *target.place, false, loc, out);
  return codegen_lvalue_pattern(cx, *target.pattern, loc, out);
}

// Turns one store into a declaration, an assignment or a function declaration. A returned nullopt
// means success, and out may still be empty then, when the store needs no statement of its own.
// The caller chooses kind, which can differ from the kind recorded in the instruction.
CodegenStatus codegen_store_by_kind(CodegenContext& cx, const ReactiveInstruction& instruction,
                                    InstructionKind kind, const StoreTarget& target,
                                    std::optional<Expression> value, bool context_store,
                                    std::optional<Statement>& out) {
  const Span span = span_of(instruction.loc);
  switch (kind) {
    case InstructionKind::Const:
    case InstructionKind::Let: {
      // A const or let declaration is a statement and has no value, so an instruction whose result
      // is stored in an lvalue cannot take this form.
      if (instruction.lvalue) {
        return kind == InstructionKind::Const
                   ? invariant_codegen_const_as_expression(instruction.loc)
                   : invariant_codegen_let_as_expression(instruction.loc);
      }
      ast::BindingPatternKind binding;
      CG_TRY(binding_of(cx, target, instruction.loc, binding));
      // With no value, as for DeclareLocal, the declarator gets an empty Expression and the result
      // is a bare `let x;`. codegen_for_init relies on that empty initializer when it folds a
      // later assignment into the declarator.
      out =
          variable_declaration(cx.allocator,
                               kind == InstructionKind::Const ? ast::VariableDeclarationKind::Const
                                                              : ast::VariableDeclarationKind::Let,
                               binding, value ? *value : Expression(), span);
      return std::nullopt;
    }
    case InstructionKind::Reassign: {
      // Unlike a declaration, an assignment has no form without a right-hand side.
      if (!value) return invariant_codegen_reassignment_value(instruction.loc);
      ast::BindingPatternKind binding;
      // The left side is first built as a binding pattern, as for a declaration, and then
      // converted to an assignment target, since the syntax tree uses different node types for the
      // two.
      if (target.place != nullptr) {
        CG_TRY(codegen_lvalue_place(cx, *target.place, true, instruction.loc, binding));
      } else {
        CG_TRY(codegen_lvalue_pattern(cx, *target.pattern, instruction.loc, binding));
      }
      ast::AssignmentTarget assignment_target;
      CG_TRY(codegen_assignment_target(cx, binding, assignment_target));
      Expression expression = assignment(cx.allocator, assignment_target, *value, span);
      // The assignment ends up in one of three places. With no lvalue it becomes the statement `x
      // = v;`. With an lvalue, a context store is handed to codegen_instruction_statement, while
      // any other store is kept as a temporary.
      if (!instruction.lvalue) {
        out = expression_statement(cx.allocator, expression, span);
      } else if (context_store) {
        codegen_instruction_statement(cx, instruction.lvalue, GeneratedValue{expression, nullptr},
                                      out);
      } else {
        const Identifier& lvalue = identifier_of(cx, *instruction.lvalue);
        // No statement is written here: the whole assignment expression is recorded under the
        // lvalue's declaration, and out stays empty. An older entry for the same declaration is
        // replaced.
        cx.temporaries.insert_or_assign(lvalue.declaration_id.index(),
                                        GeneratedValue{expression, nullptr});
      }
      return std::nullopt;
    }
    // Nothing to write: the Try terminal puts the catch parameter into the catch clause itself.
    case InstructionKind::Catch:
      return std::nullopt;
    case InstructionKind::Function: {
      // A function declaration binds one name, so a destructuring pattern is refused.
      if (target.place == nullptr) {
        return invariant_codegen_function_declaration_lvalue(instruction.loc);
      }
      if (!value) return invariant_codegen_function_value(instruction.loc);
      ast::Function* fn = value->as_function_expression();
      if (fn == nullptr) return invariant_codegen_function_expression(instruction.loc);
      ast::BindingPatternKind binding;
      CG_TRY(codegen_lvalue_place(cx, *target.place, false, instruction.loc, binding));
      // The function expression is copied to a new node before its type and id change, so the node
      // held by the value keeps its own. The id is the name of the store target and replaces any
      // name the expression had.
      auto* declaration = make<ast::Function>(cx, fn->span);
      *declaration = *fn;
      declaration->type = ast::FunctionType::FunctionDeclaration;
      declaration->id = *binding.as_binding_identifier();
      out = Statement::from_function_declaration(declaration);
      return std::nullopt;
    }
    // Hoisted kinds have to be gone before code generation. Meeting one is reported as a broken
    // invariant, with the kind's text in the message.
    case InstructionKind::HoistedConst:
    case InstructionKind::HoistedLet:
    case InstructionKind::HoistedFunction:
      return invariant_codegen_not_pruned_hoisted(instruction_kind_text(kind));
  }
  return std::nullopt;
}

CodegenStatus value_expression(CodegenContext& cx, const Place& place, Expression& out) {
  return codegen_place_expression(cx, place, out);
}

// Handles the instructions that need special statements and returns early for them. A case that
// breaks out of the switch goes on to the general path below, which generates a value and then its
// statement. Callers append out only if it was set.
CodegenStatus codegen_instruction(CodegenContext& cx, ReactiveInstruction& instruction,
                                  std::optional<Statement>& out) {
  InstructionValue* value = instruction.value.instruction();
  if (value != nullptr) {
    switch (value_kind(*value)) {
      // These markers have no counterpart in the output.
      case InstructionValueKind::StartMemoize:
      case InstructionValueKind::FinishMemoize:
        return std::nullopt;
      case InstructionValueKind::ObjectMethod:
        if (!instruction.lvalue) return invariant_codegen_object_method_lvalue(instruction.loc);
        // The method is not written here but kept for later, keyed by the identifier index, not by
        // the declaration id used for temporaries. The entry points into the instruction, so the
        // instruction must stay in place while the entry is in use.
        cx.object_methods.at(instruction.lvalue->identifier.index()) =
            &std::get<ObjectMethod>(*value);
        return std::nullopt;
      case InstructionValueKind::Debugger:
        out = Statement::from_debugger_statement(
            make<ast::DebuggerStatement>(cx, span_of(instruction.loc)));
        return std::nullopt;
      case InstructionValueKind::UnsupportedNode: {
        // The node is stored without its type and read back as a Statement. It may be null, in
        // which case the general path takes over.
        const auto* kept = static_cast<const Statement*>(std::get<UnsupportedNode>(*value).node);
        if (kept != nullptr && kept->tag() == uint8_t(ast::StatementKind::TSEnumDeclaration)) {
          // Ids are kept: the renaming looks references up by them.
          Statement copy = ast::clone_in_with_mask(*kept, ast::kCloneKeepIds, cx.allocator);
          // The renaming works on the clone, so the kept node does not change.
          rename_copied_enum(cx, *copy.as_ts_enum_declaration());
          out = copy;
          return std::nullopt;
        }
        break;  // a kept expression
      }
      case InstructionValueKind::DeclareLocal:
      case InstructionValueKind::DeclareContext: {
        const LValue& lvalue = value_kind(*value) == InstructionValueKind::DeclareLocal
                                   ? std::get<DeclareLocal>(*value).lvalue
                                   : std::get<DeclareContext>(*value).lvalue;
        // A variable that is already declared must not get a second declaration, which would be a
        // syntax error for let and const in the same scope.
        if (is_declared(cx, lvalue.place)) return std::nullopt;
        return codegen_store_by_kind(cx, instruction, lvalue.kind,
                                     StoreTarget{&lvalue.place, nullptr}, std::nullopt, false, out);
      }
      case InstructionValueKind::StoreLocal: {
        const StoreLocal& store = std::get<StoreLocal>(*value);
        // The first store to a variable declares it and later ones assign. For example, a store
        // recorded as Let becomes `x = 1;` if an earlier DeclareLocal already wrote `let x;`.
        const InstructionKind kind =
            is_declared(cx, store.lvalue.place) ? InstructionKind::Reassign : store.lvalue.kind;
        Expression v;
        CG_TRY(value_expression(cx, store.value, v));
        return codegen_store_by_kind(cx, instruction, kind,
                                     StoreTarget{&store.lvalue.place, nullptr}, v, false, out);
      }
      case InstructionValueKind::StoreContext: {
        const StoreContext& store = std::get<StoreContext>(*value);
        Expression v;
        CG_TRY(value_expression(cx, store.value, v));
        // The recorded kind is used as it is, with no check for an earlier declaration as in
        // StoreLocal. The true marks a context store, which matters for a Reassign that has an
        // lvalue.
        return codegen_store_by_kind(cx, instruction, store.lvalue.kind,
                                     StoreTarget{&store.lvalue.place, nullptr}, v, true, out);
      }
      case InstructionValueKind::Destructure: {
        const Destructure& d = std::get<Destructure>(*value);
        // A pattern that declares introduces its places here, so its unnamed ones are registered
        // before the value and the pattern are generated. A reassignment introduces none and skips
        // this.
        if (d.lvalue.kind != InstructionKind::Reassign) {
          auto bind = [&](const Place& place) {
            const Identifier& identifier = identifier_of(cx, place);
            // The entry exists but holds no expression: the place is known, and there is nothing
            // to put inline for it. Named places need no entry.
            if (!identifier.name) {
              cx.temporaries.insert_or_assign(identifier.declaration_id.index(), std::nullopt);
            }
          };
          if (const auto* array = std::get_if<ArrayPattern>(&d.lvalue.pattern)) {
            for (const ArrayPatternItem& item : array->items) {
              // An item that is neither a place nor a spread, such as a hole, binds nothing and is
              // passed over.
              if (const Place* p = std::get_if<Place>(&item)) bind(*p);
              if (const auto* s = std::get_if<SpreadPattern>(&item)) bind(s->place);
            }
          } else {
            for (const ObjectPatternProperty& item :
                 std::get<ObjectPattern>(d.lvalue.pattern).properties) {
              if (const auto* p = std::get_if<PatternProperty>(&item)) bind(p->place);
              if (const auto* s = std::get_if<SpreadPattern>(&item)) bind(s->place);
            }
          }
        }
        Expression v;
        CG_TRY(value_expression(cx, d.value, v));
        return codegen_store_by_kind(cx, instruction, d.lvalue.kind,
                                     StoreTarget{nullptr, &d.lvalue.pattern}, v, false, out);
      }
      case InstructionValueKind::LoadContext:
        // Such a load with no lvalue gives no statement at all. With an lvalue, or with a flag of
        // zero, it is generated like any other value.
        if (std::get<LoadContext>(*value).flag != 0 && !instruction.lvalue) return std::nullopt;
        break;
      default:
        break;
    }
  }
  GeneratedValue generated;
  const Identifier* stored = instruction.lvalue ? &identifier_of(cx, *instruction.lvalue) : nullptr;
  // An unnamed result goes through codegen_stored_value, which also gets the declaration id it
  // will be stored under. A named result, or none, takes the plain value path.
  if (stored != nullptr && !stored->name) {
    CG_TRY(codegen_stored_value(cx, instruction.value, stored->declaration_id.index(), generated));
  } else {
    CG_TRY(codegen_instruction_value(cx, instruction.value, generated));
  }
  // The instruction's own location replaces the span of the expression. A value that carries text
  // is left as it is.
  if (instruction.loc && generated.text == nullptr)
    set_span(generated.expression, *instruction.loc);
  // This call decides whether the value becomes a statement, so out can still be empty afterwards.
  codegen_instruction_statement(cx, instruction.lvalue, generated, out);
  return std::nullopt;
}

// --- Terminals

CodegenStatus loop_body(CodegenContext& cx, ReactiveBlock& block, Statement& out) {
  // The body is wrapped in a block even when it is empty, so a loop always has a valid body, as in
  // `while (a) {}`.
  Statements body = new_list(cx);
  CG_TRY(codegen_block(cx, block, body));
  out = Statement::from_block_statement(block_of(cx, body));
  return std::nullopt;
}

CodegenStatus value_of(CodegenContext& cx, ReactiveValue& value, Expression& out) {
  GeneratedValue generated;
  CG_TRY(codegen_instruction_value(cx, value, generated));
  // A generated value may be held as text, while the loop heads that call this need a syntax tree
  // node.
  out = expression_form(cx, generated);
  return std::nullopt;
}

// A for head has room for one expression or one declaration, but the init part may hold several
// instructions. They are generated as ordinary statements first and then merged into one
// declaration. Whatever cannot be merged fails the function.
CodegenStatus codegen_for_init(CodegenContext& cx, ReactiveValue& init,
                               ast::ForStatementInit& out) {
  auto* sequence = std::get_if<SequenceValue>(&init.data);
  if (sequence == nullptr) {
    Expression e;
    CG_TRY(value_of(cx, init, e));
    out = ast::ForStatementInit::from_expression(e);
    return std::nullopt;
  }
  // A lone `undefined` means that the loop has no init, so the slot stays empty, as in `for (; a;
  // b)`, instead of holding a useless expression.
  if (sequence->instructions.size() == 1) {
    const InstructionValue* only = sequence->instructions[0].value.instruction();
    if (only != nullptr) {
      if (const auto* p = std::get_if<Primitive>(only);
          p != nullptr && std::holds_alternative<PrimitiveUndefined>(p->value)) {
        out = ast::ForStatementInit();
        return std::nullopt;
      }
    }
  }
  Statements statements = new_list(cx);
  // Temporaries recorded while the init is generated are dropped again at once, so the test, the
  // update and the body do not see them. On a failure the function returns before the undo.
  const size_t mark = cx.temporaries.mark();
  CG_TRY(codegen_instructions(cx, sequence->instructions, statements));
  cx.temporaries.undo_to(mark);
  auto declarators = ArenaVec<ast::VariableDeclarator>::new_in(cx.allocator);
  bool any_let = false;
  // Worked example: the statements `let i;`, `i = 0;` and `const n = 5;` give the declarators `i =
  // 0` and `n = 5`, written as `let i = 0, n = 5`.
  for (size_t i = 0; i < statements.size(); ++i) {
    const Statement& statement = statements[i];
    if (const auto* declaration = statement.as_variable_declaration()) {
      if (declaration->kind != ast::VariableDeclarationKind::Let &&
          declaration->kind != ast::VariableDeclarationKind::Const) {
        return invariant_codegen_let_or_const(std::nullopt);
      }
      // One declaration has a single kind, so one let turns the whole of it into let. A const
      // variable can become let this way, which does not change what the code does, while the
      // reverse would forbid `i++`.
      any_let = any_let || declaration->kind == ast::VariableDeclarationKind::Let;
      for (const ast::VariableDeclarator& d : declaration->declarations) declarators.push(d);
      continue;
    }
    // The first statement has no declarator before it that it could complete.
    if (i > 0) {
      const auto* es = statement.as_expression_statement();
      const auto* assign = es != nullptr ? es->expression.as_assignment_expression() : nullptr;
      // Only a plain `=` can become an initializer; a compound assignment such as `+=` reads the
      // old value first.
      if (assign != nullptr && assign->operator_ == ast::AssignmentOperator::Assign &&
          !declarators.empty()) {
        const auto* target = assign->left.as_assignment_target_identifier();
        ast::VariableDeclarator& last = declarators[declarators.size() - 1];
        const auto* binding = last.id.as_binding_identifier();
        // The assignment has to name the last declarator, and that one must still lack an
        // initializer. After `let i; let j;` an assignment to i is refused, since folding it into
        // the earlier declarator could change the order of evaluation.
        if (target != nullptr && binding != nullptr &&
            binding->name.as_str() == target->name.as_str() && last.init.is_none()) {
          last.init = assign->right;
          continue;
        }
      }
    }
    return invariant_codegen_expected_variable_declaration(std::nullopt);
  }
  // Reached with no declarators when the instructions produced no statements, since the loop above
  // has already refused the ones it could not merge.
  if (declarators.empty()) return invariant_codegen_for_init_declaration(std::nullopt);
  // The span runs from the start of the first declarator to the end of the last: 10 to 15 and 17
  // to 22 give 10 to 22.
  auto* declaration = make<ast::VariableDeclaration>(
      cx, Span(declarators[0].span.start, declarators[declarators.size() - 1].span.end));
  declaration->kind =
      any_let ? ast::VariableDeclarationKind::Let : ast::VariableDeclarationKind::Const;
  declaration->declarations = declarators;
  out = ast::ForStatementInit::from_variable_declaration(declaration);
  return std::nullopt;
}

ast::ForStatementLeft loop_left(CodegenContext& cx, ast::VariableDeclarationKind kind,
                                ast::BindingPatternKind pattern, Span span) {
  // The declaration has no initializer, because in `for (const x of xs)` the loop itself supplies
  // the value.
  Statement declaration = variable_declaration(cx.allocator, kind, pattern, Expression(), span);
  return ast::ForStatementLeft::from_variable_declaration(declaration.as_variable_declaration());
}

OptSpan loop_head(const Span& loc) {
  // A span of 0 to 0 counts as no location.
  if (loc.start == 0 && loc.end == 0) return std::nullopt;
  // Narrows a loop's location to its first three characters, the length of `for`, so that a
  // diagnostic does not cover the whole loop. A span of 40 to 90 becomes 40 to 43, and one that
  // ends sooner keeps its own end.
  return Span(loc.start, std::min(loc.end, loc.start + 3));
}

// Out of line, like the other steps of the block walk, so that the frames
// of a deep walk stay small (past the stack budget a walk moves to a fresh
// stack segment, which costs far more than a call).
[[gnu::noinline]] CodegenStatus codegen_terminal(CodegenContext& cx,
                                                 ReactiveTerminalStatement& statement,
                                                 std::optional<Statement>& out) {
  const Span span = statement.loc;
  switch (statement.kind()) {
    case ReactiveTerminalKind::Break:
    case ReactiveTerminalKind::Continue: {
      const bool is_break = statement.kind() == ReactiveTerminalKind::Break;
      const ReactiveTerminalTargetKind target_kind =
          is_break ? std::get<ReactiveBreakTerminal>(statement.terminal).target_kind
                   : std::get<ReactiveContinueTerminal>(statement.terminal).target_kind;
      const BlockId target = is_break
                                 ? std::get<ReactiveBreakTerminal>(statement.terminal).target
                                 : std::get<ReactiveContinueTerminal>(statement.terminal).target;
      // Control gets to the target without a jump, so no statement is written and out stays empty.
      if (target_kind == ReactiveTerminalTargetKind::Implicit) return std::nullopt;
      std::optional<ast::LabelIdentifier> label;
      // The other kind still needs a statement, but a bare `break;` or `continue;` reaches the
      // target.
      if (target_kind == ReactiveTerminalTargetKind::Labeled) label = label_named(cx, target);
      if (is_break) {
        auto* node = make<ast::BreakStatement>(cx, span);
        node->label = label;
        out = Statement::from_break_statement(node);
      } else {
        auto* node = make<ast::ContinueStatement>(cx, span);
        node->label = label;
        out = Statement::from_continue_statement(node);
      }
      return std::nullopt;
    }
    case ReactiveTerminalKind::Return: {
      Expression e;
      CG_TRY(codegen_place_expression(
          cx, std::get<ReactiveReturnTerminal>(statement.terminal).value, e));
      auto* node = make<ast::ReturnStatement>(cx, span);
      const auto* id = e.as_identifier_reference();
      // `return undefined;` is shortened to `return;`, which gives the same result. The test is on
      // the generated identifier, so it also applies when the place resolves to that name.
      if (id == nullptr || id->name.as_str() != "undefined") node->argument = e;
      out = Statement::from_return_statement(node);
      return std::nullopt;
    }
    case ReactiveTerminalKind::Throw: {
      Expression e;
      CG_TRY(codegen_place_expression(cx, std::get<ReactiveThrowTerminal>(statement.terminal).value,
                                      e));
      auto* node = make<ast::ThrowStatement>(cx, span);
      // A throw needs its argument, so `undefined` is kept here, unlike in a return.
      node->argument = e;
      out = Statement::from_throw_statement(node);
      return std::nullopt;
    }
    case ReactiveTerminalKind::Switch: {
      auto& t = std::get<ReactiveSwitchTerminal>(statement.terminal);
      auto* node = make<ast::SwitchStatement>(cx, span);
      CG_TRY(codegen_place_expression(cx, t.test, node->discriminant));
      node->cases = ArenaVec<ast::SwitchCase>::with_capacity_in(t.cases.size(), cx.allocator);
      for (ReactiveSwitchCase& c : t.cases) {
        ast::SwitchCase out_case;
        out_case.span = span_of(c.loc);
        // A case without a test is written as `default`.
        if (c.test) CG_TRY(codegen_place_expression(cx, *c.test, out_case.test));
        out_case.consequent = new_list(cx);
        if (c.block) {
          Statements body = new_list(cx);
          CG_TRY(codegen_block(cx, *c.block, body));
          // A case with no block, or with one that generates nothing, keeps an empty list and
          // falls through to the next case. Any other body gets braces, so its let and const
          // declarations cannot clash with those of another case.
          if (!body.empty())
            out_case.consequent.push(Statement::from_block_statement(block_of(cx, body)));
        }
        node->cases.push(out_case);
      }
      out = Statement::from_switch_statement(node);
      return std::nullopt;
    }
    case ReactiveTerminalKind::DoWhile: {
      auto& t = std::get<ReactiveDoWhileTerminal>(statement.terminal);
      auto* node = make<ast::DoWhileStatement>(cx, span);
      // The body comes before the test, in the order in which they run. Generating either can
      // change the temporaries in cx, so the order of these calls matters. The While case has them
      // the other way round for the same reason.
      CG_TRY(loop_body(cx, t.loop, node->body));
      CG_TRY(value_of(cx, *t.test, node->test));
      out = Statement::from_do_while_statement(node);
      return std::nullopt;
    }
    case ReactiveTerminalKind::While: {
      auto& t = std::get<ReactiveWhileTerminal>(statement.terminal);
      auto* node = make<ast::WhileStatement>(cx, span);
      CG_TRY(value_of(cx, *t.test, node->test));
      CG_TRY(loop_body(cx, t.loop, node->body));
      out = Statement::from_while_statement(node);
      return std::nullopt;
    }
    case ReactiveTerminalKind::For: {
      auto& t = std::get<ReactiveForTerminal>(statement.terminal);
      auto* node = make<ast::ForStatement>(cx, span);
      CG_TRY(codegen_for_init(cx, *t.init, node->init));
      CG_TRY(value_of(cx, *t.test, node->test));
      // The update is generated before the body, although it runs after it. Without an update the
      // slot stays empty.
      if (t.update) CG_TRY(value_of(cx, *t.update, node->update));
      CG_TRY(loop_body(cx, t.loop, node->body));
      out = Statement::from_for_statement(node);
      return std::nullopt;
    }
    case ReactiveTerminalKind::ForOf: {
      auto& t = std::get<ReactiveForOfTerminal>(statement.terminal);
      // The loop arrives in split form: init holds the one instruction that gets the iterator, and
      // the second instruction of test stores the next item. The checks below confirm this shape
      // before the parts are put back together as `for (const x of xs)`.
      auto* init = std::get_if<SequenceValue>(&t.init->data);
      if (init == nullptr) return invariant_codegen_for_of_init_sequence(std::nullopt);
      if (init->instructions.size() != 1)
        return invariant_codegen_for_of_single_sequence(std::nullopt);
      InstructionValue* iterator = init->instructions[0].value.instruction();
      if (iterator == nullptr) return invariant_codegen_expected_base_value(std::nullopt);
      auto* get_iterator = std::get_if<GetIterator>(iterator);
      if (get_iterator == nullptr) return invariant_codegen_expected_get_iterator(std::nullopt);
      auto* test = std::get_if<SequenceValue>(&t.test->data);
      if (test == nullptr) return invariant_codegen_for_of_test_sequence(std::nullopt);
      // Another number of instructions is a form not yet supported, not a broken invariant. The
      // error is recorded and generation goes on with an empty statement in place of the loop. A
      // status from record_error ends the function.
      if (test->instructions.size() != 2) {
        if (CodegenStatus fatal =
                record_error(cx.env.errors, todo_codegen_for_of_init(loop_head(span)))) {
          return fatal;
        }
        out = Statement::from_empty_statement(make<ast::EmptyStatement>(cx, span));
        return std::nullopt;
      }
      if (test->instructions[1].value.instruction() == nullptr) {
        return invariant_codegen_expected_base_value(std::nullopt);
      }
      ast::BindingPatternKind pattern;
      ast::VariableDeclarationKind kind{};
      // The true selects for-of; the ForIn case passes false. The call fills both the pattern and
      // the kind of declaration for the left side.
      CG_TRY(
          codegen_for_in_of_left(cx, test->instructions[1].value, true, t.left_loc, pattern, kind));
      auto* node = make<ast::ForOfStatement>(cx, span);
      node->left = loop_left(cx, kind, pattern, span_of(t.left_loc));
      // The right side is the collection itself, not the iterator taken from it, because the
      // for-of statement gets its own iterator.
      CG_TRY(codegen_place_expression(cx, get_iterator->collection, node->right));
      CG_TRY(loop_body(cx, t.loop, node->body));
      out = Statement::from_for_of_statement(node);
      return std::nullopt;
    }
    case ReactiveTerminalKind::ForIn: {
      auto& t = std::get<ReactiveForInTerminal>(statement.terminal);
      auto* init = std::get_if<SequenceValue>(&t.init->data);
      if (init == nullptr) return invariant_codegen_for_in_init_sequence(std::nullopt);
      // Here both parts sit in init: instruction 0 gives the object and instruction 1 stores the
      // key. Any other count is recorded as unsupported, as for for-of.
      if (init->instructions.size() != 2) {
        if (CodegenStatus fatal =
                record_error(cx.env.errors, todo_codegen_for_in_init(loop_head(span)))) {
          return fatal;
        }
        out = Statement::from_empty_statement(make<ast::EmptyStatement>(cx, span));
        return std::nullopt;
      }
      if (init->instructions[1].value.instruction() == nullptr) {
        return invariant_codegen_expected_base_value(std::nullopt);
      }
      ast::BindingPatternKind pattern;
      ast::VariableDeclarationKind kind{};
      CG_TRY(codegen_for_in_of_left(cx, init->instructions[1].value, false, t.left_loc, pattern,
                                    kind));
      auto* node = make<ast::ForInStatement>(cx, span);
      node->left = loop_left(cx, kind, pattern, span_of(t.left_loc));
      // The object is a full value that may be any expression, so it goes through value_of,
      // whereas for-of has a place to read.
      CG_TRY(value_of(cx, init->instructions[0].value, node->right));
      CG_TRY(loop_body(cx, t.loop, node->body));
      out = Statement::from_for_in_statement(node);
      return std::nullopt;
    }
    case ReactiveTerminalKind::If: {
      auto& t = std::get<ReactiveIfTerminal>(statement.terminal);
      auto* node = make<ast::IfStatement>(cx, span);
      CG_TRY(codegen_place_expression(cx, t.test, node->test));
      Statements consequent = new_list(cx);
      CG_TRY(codegen_block(cx, t.consequent, consequent));
      // The consequent is kept even when empty, since an if must have one. An empty alternate is
      // dropped below, so no `else {}` is written.
      node->consequent =
          Statement::from_block_statement(block_of(cx, consequent, span_of(t.consequent_loc)));
      if (t.alternate) {
        Statements alternate = new_list(cx);
        CG_TRY(codegen_block(cx, *t.alternate, alternate));
        if (!alternate.empty()) {
          node->alternate =
              Statement::from_block_statement(block_of(cx, alternate, span_of(t.alternate_loc)));
        }
      }
      out = Statement::from_if_statement(node);
      return std::nullopt;
    }
    case ReactiveTerminalKind::Label: {
      auto& t = std::get<ReactiveLabelTerminal>(statement.terminal);
      Statements body = new_list(cx);
      CG_TRY(codegen_block(cx, t.block, body));
      // The braces are provisional: append_terminal may strip them, depending on the label and the
      // number of statements.
      out = Statement::from_block_statement(block_of(cx, body, span_of(t.block_loc)));
      return std::nullopt;
    }
    case ReactiveTerminalKind::Try: {
      auto& t = std::get<ReactiveTryTerminal>(statement.terminal);
      std::optional<ast::CatchParameter> param;
      if (t.handler_binding) {
        const Identifier& identifier = identifier_of(cx, *t.handler_binding);
        // The binding has to be registered before the handler block is generated, because the
        // handler reads it. The entry holds no expression, as for unnamed places in a pattern.
        cx.temporaries.insert_or_assign(identifier.declaration_id.index(), std::nullopt);
        // A catch parameter is written by name, so the binding must have been given one earlier.
        if (!identifier.name) return invariant_codegen_unpromoted_temporary(std::nullopt);
        auto* binding = make<ast::BindingIdentifier>(cx, span_of(t.handler_binding->loc));
        binding->name = Ident(identifier.name->value);
        ast::CatchParameter p;
        p.span = binding->span;
        p.pattern = ast::BindingPatternKind::from_binding_identifier(binding);
        param = p;
      }
      Statements block = new_list(cx);
      CG_TRY(codegen_block(cx, t.block, block));
      Statements handler = new_list(cx);
      CG_TRY(codegen_block(cx, t.handler, handler));
      auto* clause = make<ast::CatchClause>(cx, span_of(t.handler_loc));
      // With no handler binding the parameter stays empty, which gives `catch { ... }`.
      clause->param = param;
      clause->body = block_of(cx, handler, span_of(t.handler_loc));
      auto* node = make<ast::TryStatement>(cx, span);
      node->block = block_of(cx, block, span_of(t.block_loc));
      node->handler = clause;
      out = Statement::from_try_statement(node);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void append_terminal(CodegenContext& cx, const ReactiveTerminalStatement& terminal,
                     Statement statement, Statements& out) {
  // Only an explicit label is written out. An implicit one needs no name in the output, and the
  // code goes on to the cases below.
  if (terminal.label && !terminal.label->implicit) {
    Statement body = statement;
    // A block with a single statement loses its braces: `bb3: { if (a) {...} }` becomes `bb3: if
    // (a) {...}`. A lone try keeps them. Loops and switches are not blocks, so they are labeled as
    // they are.
    if (const auto* block = statement.as_block_statement();
        block != nullptr && block->body.size() == 1 &&
        block->body[0].as_try_statement() == nullptr) {
      body = block->body[0];
    }
    auto* labeled = make<ast::LabeledStatement>(cx, terminal.loc);
    labeled->label = label_named(cx, terminal.label->id);
    labeled->body = body;
    out.push(Statement::from_labeled_statement(labeled));
    return;
  }
  // A Label terminal without a written label needs no block either, so its statements go straight
  // into the surrounding list: a body of three statements adds three entries to out.
  if (const auto* block = statement.as_block_statement();
      block != nullptr && terminal.kind() == ReactiveTerminalKind::Label) {
    for (const Statement& s : block->body) out.push(s);
    return;
  }
  out.push(statement);
}

}  // namespace

// Appends to out and does not touch the temporaries mark, so a caller that wants the new entries
// gone, such as codegen_for_init, sets the mark and undoes to it. After a failure, out may hold
// the statements generated so far.
CodegenStatus codegen_instructions(CodegenContext& cx, std::span<ReactiveInstruction> instructions,
                                   Statements& out) {
  // Counts this call as one nesting level while it runs. Input nested too deeply ends in a
  // diagnostic instead of exhausting the stack.
  NestingLevel level(*cx.budget);
  if (level.refused())
    return CompilerDiagnostic::new_(ErrorCategory::Invariant, CowStr(kNestingTooDeep));
  // This check comes before anything is added to out, so repeating the call from the start cannot
  // write a statement twice.
  if (cx.budget->stack_low())
    return level.again([&] { return codegen_instructions(cx, instructions, out); });
  for (ReactiveInstruction& instruction : instructions) {
    std::optional<Statement> produced;
    CG_TRY(codegen_instruction(cx, instruction, produced));
    if (produced) out.push(*produced);
  }
  return std::nullopt;
}

// Generates the statements of a block in order into the caller's list. Temporaries recorded on the
// way are still there when it returns.
CodegenStatus codegen_block_no_reset(CodegenContext& cx, ReactiveBlock& block, Statements& out) {
  NestingLevel level(*cx.budget);
  if (level.refused())
    return CompilerDiagnostic::new_(ErrorCategory::Invariant, CowStr(kNestingTooDeep));
  if (cx.budget->stack_low())
    return level.again([&] { return codegen_block_no_reset(cx, block, out); });
  // About one statement per statement of the block: one growth at most
  // for most blocks instead of one per doubling.
  if (out.empty()) out.reserve(block.size());
  for (ReactiveStatement& statement : block) {
    switch (statement.kind()) {
      case ReactiveStatement::Kind::Instruction: {
        std::optional<Statement> produced;
        CG_TRY(codegen_instruction(cx, *statement.instruction(), produced));
        if (produced) out.push(*produced);
        break;
      }
      case ReactiveStatement::Kind::Terminal: {
        std::optional<Statement> produced;
        CG_TRY(codegen_terminal(cx, *statement.terminal(), produced));
        // The terminal is passed along with its statement, since its label and kind decide how the
        // statement is added.
        if (produced) append_terminal(cx, *statement.terminal(), *produced, out);
        break;
      }
      case ReactiveStatement::Kind::Scope:
        // A scope can need several statements, so it writes to out itself instead of returning
        // one.
        CG_TRY(codegen_scope(cx, *statement.scope(), out));
        break;
      case ReactiveStatement::Kind::PrunedScope:
        // A pruned scope leaves no trace of its own: its content joins the same list, and its
        // temporaries stay visible to the statements that follow.
        CG_TRY(codegen_block_no_reset(cx, statement.pruned_scope()->instructions, out));
        break;
    }
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
