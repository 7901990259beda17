/*
 * Walks a parsed program, picks the functions to compile as components or hooks, and returns them
 * as candidates in the order the walk meets them. find_functions_to_compile starts the walk, and
 * check_function_candidate decides on a function from its directives, the compilation mode and an
 * inferred type. Inference rests on the function's name, the memo or forwardRef call around it,
 * and a search of its parameters and body for hook calls or JSX. An accepted function is not
 * entered, while a rejected one may be searched for functions inside it. Bit marks built
 * beforehand from the scope and node tables let the walk pass over subtrees without functions;
 * empty marks turn that off. may_find_functions is a cheap text test that can spare the whole
 * search.
 */
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "vuz_ovozi_vivevozu/environment/globals.h"

namespace nuv::vavuv {

// Null for an arrow whose body is a bare expression and for a function declared without a body.
// Callers test for null and, for arrows, take it as the sign to read the body as an expression.
const ast::FunctionBody* FunctionNode::block_body() const {
  if (arrow != nullptr) return arrow->body.as_function_body();
  return function->body;
}

namespace {

using ast::Expression;
using ast::Statement;
using ast::without_parentheses;

// The expression behind a tagged value, when its variant is one. The enums
// that are all expressions (a chain link, an update's target) convert under
// their expression tags.
template <typename E>
std::optional<Expression> as_expression(const E& value) {
  // An empty slot, such as the initializer in `for (;;)`, gives no expression, so callers need not
  // test for it first.
  if (value.is_none()) return std::nullopt;
  // Chosen at compile time. A type without try_to_expression has to offer to_expression, or the
  // instantiation does not build.
  if constexpr (requires { value.try_to_expression(); }) {
    return value.try_to_expression();
  } else {
    return value.to_expression();
  }
}

// ASCII only. A name that starts with an accented capital begins with a byte above 0x7F in UTF-8
// and does not count.
bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }

// Runs `fn` on a fresh stack segment when the current one runs low.
template <typename F>
void nest(NestingBudget& budget, F&& fn) {
  // Callers read a local that `fn` sets as soon as nest returns, so `fn` has to have finished by
  // then on either path.
  if (budget.stack_low()) [[unlikely]] {
    budget.on_fresh_segment(fn);
  } else {
    fn();
  }
}

// --- Whether a function calls hooks or creates JSX.

class HookOrJsxSearch {
 public:
  // The recursion in expression_here, statement_here and pattern_here comes back through these
  // wrappers, so the stack is checked again at each level. Calling a `_here` method directly would
  // skip that check.
  bool expression(Expression e) {
    bool found = false;
    nest(budget_, [&] { found = expression_here(e); });
    return found;
  }

  bool statement(Statement s) {
    bool found = false;
    nest(budget_, [&] { found = statement_here(s); });
    return found;
  }

  // Stops at the first hit; one hook call or JSX element settles the answer for the whole
  // function.
  bool statements(const ArenaVec<Statement>& list) {
    for (const Statement& s : list) {
      if (statement(s)) return true;
    }
    return false;
  }

  bool pattern(const ast::BindingPatternKind& p) {
    bool found = false;
    nest(budget_, [&] { found = pattern_here(p); });
    return found;
  }

  // Looks at what runs when the parameters are bound: a default such as `(a = useX()) => a` counts
  // as a hook call of the function itself. Null parameters hold nothing.
  bool params(const ast::FormalParameters* params) {
    if (params == nullptr) return false;
    for (const ast::FormalParameter& param : params->items) {
      if (param.initializer != nullptr && expression(*param.initializer)) return true;
      if (pattern(param.pattern)) return true;
    }
    return params->rest != nullptr && pattern(params->rest->rest.argument);
  }

 private:
  template <typename E>
  bool maybe(const E& value) {
    // An absent value or a variant that is no expression counts as nothing found.
    auto e = as_expression(value);
    return e && expression(*e);
  }

  // A call's callee chain has an optional link.
  static bool chain_has_optional(Expression callee) {
    // Goes from the outermost link inwards through member objects, callees and parentheses. For
    // `a?.b.useX` the `.useX` link is plain, then `a?.b` is optional, so the answer is true.
    // Reaching anything else, such as the identifier at the root, ends the chain with false.
    for (;;) {
      if (auto* m = callee.as_static_member_expression()) {
        if (m->optional) return true;
        callee = m->object;
      } else if (auto* m = callee.as_computed_member_expression()) {
        if (m->optional) return true;
        callee = m->object;
      } else if (auto* m = callee.as_private_field_expression()) {
        if (m->optional) return true;
        callee = m->object;
      } else if (auto* c = callee.as_call_expression()) {
        if (c->optional) return true;
        callee = c->callee;
      } else if (auto* p = callee.as_parenthesized_expression()) {
        callee = p->expression;
      } else {
        return false;
      }
    }
  }

  bool call(const ast::CallExpression& c) {
    // An optional call does not count as a hook call, and its arguments are not searched:
    // `useX?.(<a/>)` gives false, because the callee is a plain identifier.
    if (c.optional) return expression(c.callee);
    // `A.useX()` is a hit at once. `A?.useX()` has a hook-like callee too, but the optional link
    // rules it out, so the callee and arguments are searched like those of an ordinary call.
    if (is_hook_callee(c.callee) && !chain_has_optional(c.callee)) return true;
    if (expression(c.callee)) return true;
    return arguments(c.arguments);
  }

  bool arguments(const ArenaVec<ast::Argument>& args) {
    for (const ast::Argument& arg : args) {
      if (auto* spread = arg.as_spread_element()) {
        if (expression(spread->argument)) return true;
        continue;
      }
      auto e = as_expression(arg);
      // Functions passed as arguments are passed over: hooks called in a callback belong to the
      // callback, not to the function being judged.
      if (!e || e->as_arrow_function_expression() || e->as_function_expression()) continue;
      if (expression(*e)) return true;
    }
    return false;
  }

  bool expression_here(Expression e) {
    switch (e.kind()) {
      case Expression::Kind::JSXElement:
      case Expression::Kind::JSXFragment:
        return true;
      case Expression::Kind::CallExpression:
        return call(*e.as_call_expression());
      case Expression::Kind::NewExpression: {
        auto* n = e.as_new_expression();
        return expression(n->callee) || arguments(n->arguments);
      }
      case Expression::Kind::ChainExpression: {
        const ast::ChainElement& link = e.as_chain_expression()->expression;
        // A call link goes straight to call(), which applies the optional-link rules. Other links
        // are searched through their expression form.
        if (auto* c = link.as_call_expression()) return call(*c);
        return maybe(link);
      }
      case Expression::Kind::ObjectExpression:
        for (const ast::ObjectPropertyKind& kind : e.as_object_expression()->properties) {
          if (auto* spread = kind.as_spread_property()) {
            if (expression(spread->argument)) return true;
            continue;
          }
          const ast::ObjectProperty* p = kind.as_object_property();
          // Methods, getters and setters are entered, unlike function values. `{ m() { useX(); }
          // }` is a hit, while `{ m: function () { useX(); } }` reaches the FunctionExpression
          // case and is not. Their parameters are not searched.
          if (auto* fn = p->value.as_function_expression();
              fn != nullptr && (p->method || p->kind != ast::PropertyKind::Init)) {
            if (fn->body != nullptr && statements(fn->body->statements)) return true;
            continue;
          }
          if (expression(p->value)) return true;
        }
        return false;
      case Expression::Kind::AssignmentExpression:
        // The assignment target is not searched, just the value.
        return expression(e.as_assignment_expression()->right);
      case Expression::Kind::ArrowFunctionExpression:
      case Expression::Kind::FunctionExpression:
      case Expression::Kind::ClassExpression:
        // Nested functions and classes are closed to the search, so a function is judged by the
        // hooks and JSX of its own code.
        return false;
      case Expression::Kind::ArrayExpression:
        for (const ast::ArrayExpressionElement& el : e.as_array_expression()->elements) {
          if (auto* spread = el.as_spread_element()) {
            if (expression(spread->argument)) return true;
          } else if (maybe(el)) {
            return true;
          }
        }
        return false;
      case Expression::Kind::AwaitExpression:
        return expression(e.as_await_expression()->argument);
      case Expression::Kind::BinaryExpression: {
        auto* b = e.as_binary_expression();
        return expression(b->left) || expression(b->right);
      }
      case Expression::Kind::LogicalExpression: {
        auto* b = e.as_logical_expression();
        return expression(b->left) || expression(b->right);
      }
      case Expression::Kind::ConditionalExpression: {
        auto* c = e.as_conditional_expression();
        return expression(c->test) || expression(c->consequent) || expression(c->alternate);
      }
      case Expression::Kind::ParenthesizedExpression:
        return expression(e.as_parenthesized_expression()->expression);
      case Expression::Kind::SequenceExpression:
        for (const Expression& x : e.as_sequence_expression()->expressions) {
          if (expression(x)) return true;
        }
        return false;
      case Expression::Kind::TemplateLiteral:
        for (const Expression& x : e.as_template_literal()->expressions) {
          if (expression(x)) return true;
        }
        return false;
      case Expression::Kind::TaggedTemplateExpression: {
        auto* t = e.as_tagged_template_expression();
        if (expression(t->tag)) return true;
        for (const Expression& x : t->quasi.expressions) {
          if (expression(x)) return true;
        }
        return false;
      }
      case Expression::Kind::UnaryExpression:
        return expression(e.as_unary_expression()->argument);
      case Expression::Kind::UpdateExpression:
        return maybe(e.as_update_expression()->argument);
      case Expression::Kind::YieldExpression: {
        auto* y = e.as_yield_expression();
        // This class does not test for an absent expression in expression(), so an optional
        // operand is tested here first, as with a bare `yield`. The walk further down does that
        // test itself.
        return y->argument.is_some() && expression(y->argument);
      }
      case Expression::Kind::ImportExpression:
        return expression(e.as_import_expression()->source);
      case Expression::Kind::TSAsExpression:
        return expression(e.as_ts_as_expression()->expression);
      case Expression::Kind::TSSatisfiesExpression:
        return expression(e.as_ts_satisfies_expression()->expression);
      case Expression::Kind::TSTypeAssertion:
        return expression(e.as_ts_type_assertion()->expression);
      case Expression::Kind::TSNonNullExpression:
        return expression(e.as_ts_non_null_expression()->expression);
      case Expression::Kind::TSInstantiationExpression:
        return expression(e.as_ts_instantiation_expression()->expression);
      case Expression::Kind::ComputedMemberExpression: {
        auto* m = e.as_computed_member_expression();
        return expression(m->object) || expression(m->expression);
      }
      case Expression::Kind::StaticMemberExpression:
        return expression(e.as_static_member_expression()->object);
      case Expression::Kind::PrivateFieldExpression:
        return expression(e.as_private_field_expression()->object);
      case Expression::Kind::PrivateInExpression:
        return expression(e.as_private_in_expression()->right);
      default:
        // Identifiers, literals and other kinds not listed above end the search with no hit.
        return false;
    }
  }

  bool statement_here(Statement s) {
    switch (s.kind()) {
      case Statement::Kind::BlockStatement:
        return statements(s.as_block_statement()->body);
      case Statement::Kind::DoWhileStatement: {
        auto* d = s.as_do_while_statement();
        return statement(d->body) || expression(d->test);
      }
      case Statement::Kind::ExpressionStatement:
        return expression(s.as_expression_statement()->expression);
      case Statement::Kind::ThrowStatement:
        return expression(s.as_throw_statement()->argument);
      case Statement::Kind::ForInStatement: {
        auto* f = s.as_for_in_statement();
        // The loop variable on the left is not searched. The same holds for `for...of`.
        return expression(f->right) || statement(f->body);
      }
      case Statement::Kind::ForOfStatement: {
        auto* f = s.as_for_of_statement();
        return expression(f->right) || statement(f->body);
      }
      case Statement::Kind::ForStatement: {
        auto* f = s.as_for_statement();
        // The initializer is either a declaration, an expression or absent; maybe() covers the
        // last two.
        if (auto* decl = f->init.as_variable_declaration()) {
          if (declarators(*decl)) return true;
        } else if (maybe(f->init)) {
          return true;
        }
        if (f->test.is_some() && expression(f->test)) return true;
        if (f->update.is_some() && expression(f->update)) return true;
        return statement(f->body);
      }
      case Statement::Kind::IfStatement: {
        auto* i = s.as_if_statement();
        return expression(i->test) || statement(i->consequent) ||
               (i->alternate.is_some() && statement(i->alternate));
      }
      case Statement::Kind::LabeledStatement:
        return statement(s.as_labeled_statement()->body);
      case Statement::Kind::ReturnStatement: {
        auto* r = s.as_return_statement();
        return r->argument.is_some() && expression(r->argument);
      }
      case Statement::Kind::SwitchStatement: {
        auto* sw = s.as_switch_statement();
        if (expression(sw->discriminant)) return true;
        for (const ast::SwitchCase& c : sw->cases) {
          // The `default` case has no test.
          if (c.test.is_some() && expression(c.test)) return true;
          if (statements(c.consequent)) return true;
        }
        return false;
      }
      case Statement::Kind::TryStatement: {
        auto* t = s.as_try_statement();
        if (t->block != nullptr && statements(t->block->body)) return true;
        // A catch clause may lack a handler, and the catch parameter is not searched, just the
        // handler's body.
        if (t->handler != nullptr && t->handler->body != nullptr &&
            statements(t->handler->body->body)) {
          return true;
        }
        return t->finalizer != nullptr && statements(t->finalizer->body);
      }
      case Statement::Kind::WhileStatement: {
        auto* w = s.as_while_statement();
        return expression(w->test) || statement(w->body);
      }
      case Statement::Kind::WithStatement: {
        auto* w = s.as_with_statement();
        return expression(w->object) || statement(w->body);
      }
      case Statement::Kind::VariableDeclaration:
        return declarators(*s.as_variable_declaration());
      default:
        // Nested function and class declarations land here, so their hooks and JSX do not count
        // for the function around them.
        return false;
    }
  }

  bool declarators(const ast::VariableDeclaration& decl) {
    for (const ast::VariableDeclarator& d : decl.declarations) {
      // Searches initializers, not the defaults inside a destructuring target. Parameters differ:
      // there params() goes through the pattern as well.
      if (d.init.is_some() && expression(d.init)) return true;
    }
    return false;
  }

  // Finds default values at any depth of a destructuring pattern: `{ a: [b = useX()] }` goes
  // object, array, then assignment pattern, whose right side is the hit. A plain identifier holds
  // nothing.
  bool pattern_here(const ast::BindingPatternKind& p) {
    if (auto* o = p.as_object_pattern()) {
      for (const ast::BindingProperty& prop : o->properties) {
        if (pattern(prop.value)) return true;
      }
      return o->rest != nullptr && pattern(o->rest->argument);
    }
    if (auto* a = p.as_array_pattern()) {
      for (const ast::BindingPatternKind& el : a->elements) {
        // Holes, as in `[, b]`, are absent elements and are skipped.
        if (el.is_some() && pattern(el)) return true;
      }
      return a->rest != nullptr && pattern(a->rest->argument);
    }
    if (auto* a = p.as_assignment_pattern()) {
      return expression(a->right) || pattern(a->left);
    }
    return false;
  }

  NestingBudget budget_;
};

// Covers the parameters first, then the body: an expression-bodied arrow is searched as one
// expression, other functions as a statement list. A function without a body is judged by its
// parameters alone.
bool calls_hooks_or_creates_jsx(const FunctionNode& node) {
  HookOrJsxSearch search;
  if (search.params(node.params())) return true;
  if (node.arrow != nullptr) {
    if (auto body = as_expression(node.arrow->body)) return search.expression(*body);
  }
  const ast::FunctionBody* body = node.block_body();
  return body != nullptr && search.statements(body->statements);
}

// The six kinds a component never returns.
bool is_non_node(Expression e) {
  // Parentheses are removed first, since `() => ({})` has its object literal inside a pair of
  // them.
  e = without_parentheses(e);
  switch (e.kind()) {
    case Expression::Kind::BigIntLiteral:
    case Expression::Kind::ArrowFunctionExpression:
    case Expression::Kind::ClassExpression:
    case Expression::Kind::FunctionExpression:
    case Expression::Kind::NewExpression:
    case Expression::Kind::ObjectExpression:
      return true;
    default:
      return false;
  }
}

// The last return statement in source order decides. Iterative: statements
// nest as deep as the source does.
bool returns_non_node(const ArenaVec<Statement>& statements) {
  // Holds the verdict of the last return seen so far. It starts false, so a body without a return
  // statement passes the test.
  bool flag = false;
  // Inline room for the pending statements of a usual body.
  absl::InlinedVector<Statement, 32> stack;
  // Pushed back to front so that statements pop in source order. That order matters because a
  // later return overwrites the flag: for `if (a) return {}; return null;` it goes true, then
  // false, and the result is false.
  for (size_t i = statements.size(); i-- > 0;) stack.push_back(statements[i]);
  auto push_list = [&](const ArenaVec<Statement>& list) {
    for (size_t i = list.size(); i-- > 0;) stack.push_back(list[i]);
  };
  while (!stack.empty()) {
    const Statement s = stack.back();
    stack.pop_back();
    // An `if` without `else` pushes its absent alternate, which is dropped here.
    if (s.is_none()) continue;
    switch (s.kind()) {
      case Statement::Kind::BlockStatement:
        push_list(s.as_block_statement()->body);
        break;
      case Statement::Kind::IfStatement: {
        auto* i = s.as_if_statement();
        // The alternate goes in first so that the consequent pops first.
        stack.push_back(i->alternate);
        stack.push_back(i->consequent);
        break;
      }
      case Statement::Kind::LabeledStatement:
        stack.push_back(s.as_labeled_statement()->body);
        break;
      case Statement::Kind::WhileStatement:
        stack.push_back(s.as_while_statement()->body);
        break;
      case Statement::Kind::DoWhileStatement:
        stack.push_back(s.as_do_while_statement()->body);
        break;
      case Statement::Kind::ForStatement:
        stack.push_back(s.as_for_statement()->body);
        break;
      case Statement::Kind::ForInStatement:
        stack.push_back(s.as_for_in_statement()->body);
        break;
      case Statement::Kind::ForOfStatement:
        stack.push_back(s.as_for_of_statement()->body);
        break;
      case Statement::Kind::SwitchStatement: {
        auto* sw = s.as_switch_statement();
        // Both the cases and the statements within each are pushed backwards, which keeps the
        // whole switch in source order.
        for (size_t c = sw->cases.size(); c-- > 0;) push_list(sw->cases[c].consequent);
        break;
      }
      case Statement::Kind::TryStatement: {
        auto* t = s.as_try_statement();
        // Reverse order again: finalizer, handler, then block, so the block pops first and a
        // return in the finalizer is seen last.
        if (t->finalizer != nullptr) push_list(t->finalizer->body);
        if (t->handler != nullptr && t->handler->body != nullptr) {
          push_list(t->handler->body->body);
        }
        if (t->block != nullptr) push_list(t->block->body);
        break;
      }
      case Statement::Kind::ReturnStatement: {
        auto* r = s.as_return_statement();
        // A bare `return;` counts as a non-node. If it is the last one in source order, the
        // function fails even when an earlier return gives JSX.
        flag = r->argument.is_none() || is_non_node(r->argument);
        break;
      }
      default:
        // Nested function declarations are not pushed, so their returns cannot change the flag.
        break;
    }
  }
  return flag;
}

// A type no component's props can have.
bool is_non_props_type(const ast::TSType& type) {
  // Only annotations of these kinds count against a component: `(x: string)` is turned down, while
  // a named type or an object type passes.
  return type.as_ts_bigint_keyword() || type.as_ts_boolean_keyword() ||
         type.as_ts_never_keyword() || type.as_ts_number_keyword() ||
         type.as_ts_string_keyword() || type.as_ts_symbol_keyword() ||
         type.as_ts_array_type() || type.as_ts_constructor_type() ||
         type.as_ts_function_type() || type.as_ts_literal_type() || type.as_ts_tuple_type();
}

// Accepts no parameters, one parameter, or two where the second looks like a ref. Null parameters
// count as none.
bool valid_component_params(const ast::FormalParameters* params) {
  if (params == nullptr) return true;
  const size_t formal = params->items.size();
  const size_t count = formal + (params->rest != nullptr ? 1 : 0);
  if (count > 2) return false;
  // Turns down a lone rest parameter: `(...args)` has formal 0 and count 1.
  if ((count == 1 || count == 2) && formal == 0) return false;
  // The annotation is checked on the first parameter alone, the one that would take the props.
  if (formal >= 1 && params->items[0].type_annotation != nullptr &&
      is_non_props_type(params->items[0].type_annotation->type_annotation)) {
    return false;
  }
  if (count == 2) {
    // `(props, ...rest)` has count 2 but formal 1, and fails here. Past this line items[1] exists.
    if (formal != 2) return false;
    auto* id = params->items[1].pattern.as_binding_identifier();
    if (id == nullptr) return false;
    const std::string_view name = id->name.as_str();
    // A substring match that knows just two spellings: `ref` and `forwardedRef` pass, `ctx` and
    // `REF` do not. A destructured second parameter has already failed above.
    if (name.find("ref") == std::string_view::npos && name.find("Ref") == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The body of an expression-bodied arrow is its return value, so it is tested directly: `() =>
// <a/>` passes and `() => ({})` does not. A function without a body passes.
bool passes_return_test(const FunctionNode& node) {
  if (node.arrow != nullptr) {
    if (auto body = as_expression(node.arrow->body)) return !is_non_node(*body);
  }
  const ast::FunctionBody* body = node.block_body();
  return body == nullptr || !returns_non_node(body->statements);
}

// --- The walk.

class FunctionFinder {
 public:
  // Keeps a reference to the options and views of both mark arrays, so the caller's data must
  // outlive the finder.
  FunctionFinder(const PluginOptions& options, std::span<const uint64_t> holding_functions,
                 std::span<const uint64_t> holding_nodes)
      : options_(options), holding_functions_(holding_functions), holding_nodes_(holding_nodes) {}

  std::vector<FunctionCandidate> run(const ast::Program& program) {
    const bool all = options_.compilation_mode == CompilationMode::All;
    // The program's own scope counts towards the depth that function() compares with 2, so it has
    // to be on the stack before the first statement is walked.
    const bool pushed = all && push_scope(program.scope_id);
    for (const Statement& s : program.body) statement(s);
    if (pushed) scopes_.pop_back();
    // Moves the result out, so a finder is meant for a single run.
    return std::move(candidates_);
  }

 private:
  bool all() const { return options_.compilation_mode == CompilationMode::All; }

  // Pushes a scope id in mode "all" when it is present.
  bool push_scope(ScopeId id) {
    // Raw id 0 stands for no scope. The result tells the caller whether there is something to pop;
    // popping without a push would take an outer scope off the stack.
    if (!all() || id.raw() == 0) return false;
    scopes_.push_back(id.raw());
    return true;
  }
  // Ties the pop to the end of a block, so the early `return` in function() and the `continue` in
  // the object case leave the stack as they found it.
  struct ScopeGuard {
    FunctionFinder& finder;
    bool pushed;
    ScopeGuard(FunctionFinder& f, ScopeId id) : finder(f), pushed(f.push_scope(id)) {}
    ~ScopeGuard() {
      if (pushed) finder.scopes_.pop_back();
    }
  };

  template <typename E>
  void maybe(const E& value) {
    if (auto e = as_expression(value)) expression(*e);
  }

  void statements(const ArenaVec<Statement>& list) {
    for (const Statement& s : list) statement(s);
  }

  void statement(Statement s) {
    // Absent statements are accepted here, so callers can pass optional parts such as an `else`
    // branch without testing them. expression() does the same.
    if (s.is_none() || !may_hold_node(s.node_id())) return;
    nest(budget_, [&] { statement_here(s); });
  }

  void expression(Expression e) {
    if (e.is_none() || !may_hold_node(e.node_id())) return;
    nest(budget_, [&] { expression_here(e); });
  }

  // Whether the node is or may hold a function: false only when the node
  // marks say it neither is nor holds one. Outside that subtree the walk's
  // state (the pending name, the call contexts, the loop and scope depths)
  // is restored on the way out, so passing over it changes nothing. A node
  // the marks do not cover (unnumbered, or past them) is walked.
  bool may_hold_node(NodeId id) const {
    // No marks were given, so there is no ground to skip anything.
    if (holding_nodes_.empty()) return true;
    if (id == ast::kUnassignedNodeId) return true;
    const uint32_t index = id.index();
    if (index / 64 >= holding_nodes_.size()) return true;
    // One bit per node, 64 to a word: node 70 is bit 6 of word 1.
    return (holding_nodes_[index / 64] >> (index % 64)) & 1;
  }

  void declaration(const ast::VariableDeclaration& decl) {
    for (const ast::VariableDeclarator& d : decl.declarations) {
      if (d.init.is_none()) continue;
      // A name is offered when the initializer is itself a function, with or without parentheses.
      // In `const A = memo(() => x)` the initializer is a call, so the arrow gets no name from A.
      const Expression init = without_parentheses(d.init);
      if (init.as_arrow_function_expression() || init.as_function_expression()) {
        auto* id = d.id.as_binding_identifier();
        // A destructuring target has no single name to offer.
        pending_name_ = id != nullptr ? std::optional(id->name.as_str()) : std::nullopt;
      }
      expression(d.init);
      // Cleared after each declarator, whether or not a function took it, so the name cannot reach
      // a function that comes later.
      pending_name_.reset();
    }
  }

  void statement_here(Statement s) {
    switch (s.kind()) {
      case Statement::Kind::BlockStatement: {
        auto* b = s.as_block_statement();
        ScopeGuard g(*this, b->scope_id);
        statements(b->body);
        break;
      }
      case Statement::Kind::ExpressionStatement:
        expression(s.as_expression_statement()->expression);
        break;
      case Statement::Kind::ThrowStatement:
        expression(s.as_throw_statement()->argument);
        break;
      case Statement::Kind::ReturnStatement:
        expression(s.as_return_statement()->argument);
        break;
      case Statement::Kind::IfStatement: {
        auto* i = s.as_if_statement();
        expression(i->test);
        statement(i->consequent);
        statement(i->alternate);
        break;
      }
      case Statement::Kind::LabeledStatement:
        statement(s.as_labeled_statement()->body);
        break;
      case Statement::Kind::WithStatement: {
        auto* w = s.as_with_statement();
        expression(w->object);
        statement(w->body);
        break;
      }
      case Statement::Kind::WhileStatement: {
        auto* w = s.as_while_statement();
        // Raised around the condition alone. In mode "all" function() does not consider functions
        // met while this is above zero; those in the loop body are unaffected by it.
        ++loop_test_depth_;
        expression(w->test);
        --loop_test_depth_;
        statement(w->body);
        break;
      }
      case Statement::Kind::DoWhileStatement: {
        auto* d = s.as_do_while_statement();
        statement(d->body);
        ++loop_test_depth_;
        expression(d->test);
        --loop_test_depth_;
        break;
      }
      case Statement::Kind::ForStatement: {
        auto* f = s.as_for_statement();
        // Opened before the initializer, so a function in any part of the loop header or body is
        // one scope deeper.
        ScopeGuard g(*this, f->scope_id);
        if (auto* decl = f->init.as_variable_declaration()) {
          declaration(*decl);
        } else {
          maybe(f->init);
        }
        expression(f->test);
        expression(f->update);
        statement(f->body);
        break;
      }
      case Statement::Kind::ForInStatement: {
        auto* f = s.as_for_in_statement();
        for_in_of(f->scope_id, f->left, f->right, f->body);
        break;
      }
      case Statement::Kind::ForOfStatement: {
        auto* f = s.as_for_of_statement();
        for_in_of(f->scope_id, f->left, f->right, f->body);
        break;
      }
      case Statement::Kind::SwitchStatement: {
        auto* sw = s.as_switch_statement();
        // Pushed before the discriminant is walked, so functions there are counted as inside the
        // switch scope too.
        ScopeGuard g(*this, sw->scope_id);
        expression(sw->discriminant);
        for (const ast::SwitchCase& c : sw->cases) {
          expression(c.test);
          statements(c.consequent);
        }
        break;
      }
      case Statement::Kind::TryStatement: {
        auto* t = s.as_try_statement();
        if (t->block != nullptr) {
          // The statements are walked directly rather than through the BlockStatement case, so the
          // block's scope has to be pushed here. The finalizer is handled alike.
          ScopeGuard g(*this, t->block->scope_id);
          statements(t->block->body);
        }
        if (t->handler != nullptr) {
          ScopeGuard g(*this, t->handler->scope_id);
          if (t->handler->body != nullptr) {
            // The catch clause and its body each have a scope id, so a function in a handler can
            // lie two levels deeper than the `try`.
            ScopeGuard inner(*this, t->handler->body->scope_id);
            statements(t->handler->body->body);
          }
        }
        if (t->finalizer != nullptr) {
          ScopeGuard g(*this, t->finalizer->scope_id);
          statements(t->finalizer->body);
        }
        break;
      }
      case Statement::Kind::VariableDeclaration:
        declaration(*s.as_variable_declaration());
        break;
      case Statement::Kind::FunctionDeclaration:
        // No name is offered, since function() reads a declaration's name from its own id.
        function(FunctionNode{s.as_function_declaration(), nullptr}, std::nullopt);
        break;
      case Statement::Kind::ExportDefaultDeclaration: {
        const auto& kind = s.as_export_default_declaration()->declaration;
        if (auto* fn = kind.as_function_declaration()) {
          function(FunctionNode{fn, nullptr}, std::nullopt);
        } else {
          // An exported expression such as `export default () => x` goes the ordinary way and has
          // no name.
          maybe(kind);
        }
        break;
      }
      case Statement::Kind::ExportNamedDeclaration: {
        // Function and variable declarations are the two exported kinds followed here.
        const ast::Declaration& decl = s.as_export_named_declaration()->declaration;
        if (auto* fn = decl.as_function_declaration()) {
          function(FunctionNode{fn, nullptr}, std::nullopt);
        } else if (auto* var = decl.as_variable_declaration()) {
          declaration(*var);
        }
        break;
      }
      default:
        // Class declarations are among the kinds not entered, so functions in class bodies are not
        // looked for.
        break;
    }
  }

  void for_in_of(ScopeId scope, const ast::ForStatementLeft& left, Expression right,
                 Statement body) {
    ScopeGuard g(*this, scope);
    if (auto* decl = left.as_variable_declaration()) declaration(*decl);
    // The iterated expression is treated like a loop condition: functions in it are not considered
    // in mode "all". The declaration on the left and the body are outside the raised depth.
    ++loop_test_depth_;
    expression(right);
    --loop_test_depth_;
    statement(body);
  }

  void arguments(const ArenaVec<ast::Argument>& args) {
    for (const ast::Argument& arg : args) {
      if (auto* spread = arg.as_spread_element()) {
        expression(spread->argument);
      } else {
        maybe(arg);
      }
    }
  }

  void jsx_children(const ArenaVec<ast::JSXChild>& children) {
    for (const ast::JSXChild& child : children) {
      if (auto* el = child.as_element()) {
        jsx_element(*el);
      } else if (auto* fr = child.as_fragment()) {
        jsx_children(fr->children);
      } else if (auto* c = child.as_expression_container()) {
        maybe(c->expression);
      } else if (auto* sp = child.as_spread()) {
        expression(sp->expression);
      }
    }
  }

  // Attributes are walked before children. An attribute's value can be an expression container, an
  // element or a fragment; plain strings and attributes without a value hold no function.
  void jsx_element(const ast::JSXElement& el) {
    if (el.opening_element != nullptr) {
      for (const ast::JSXAttributeItem& item : el.opening_element->attributes) {
        if (auto* spread = item.as_spread_attribute()) {
          expression(spread->argument);
        } else if (auto* attr = item.as_attribute()) {
          if (auto* c = attr->value.as_expression_container()) {
            maybe(c->expression);
          } else if (auto* nested = attr->value.as_element()) {
            nest(budget_, [&] { jsx_element(*nested); });
          } else if (auto* fr = attr->value.as_fragment()) {
            nest(budget_, [&] { jsx_children(fr->children); });
          }
        }
      }
    }
    jsx_children(el.children);
  }

  void expression_here(Expression e) {
    switch (e.kind()) {
      case Expression::Kind::ParenthesizedExpression:
        expression(e.as_parenthesized_expression()->expression);
        break;
      case Expression::Kind::AwaitExpression:
        expression(e.as_await_expression()->argument);
        break;
      case Expression::Kind::UnaryExpression:
        expression(e.as_unary_expression()->argument);
        break;
      case Expression::Kind::TSAsExpression:
        expression(e.as_ts_as_expression()->expression);
        break;
      case Expression::Kind::TSSatisfiesExpression:
        expression(e.as_ts_satisfies_expression()->expression);
        break;
      case Expression::Kind::TSNonNullExpression:
        expression(e.as_ts_non_null_expression()->expression);
        break;
      case Expression::Kind::TSInstantiationExpression:
        expression(e.as_ts_instantiation_expression()->expression);
        break;
      case Expression::Kind::TSTypeAssertion:
        expression(e.as_ts_type_assertion()->expression);
        break;
      case Expression::Kind::StaticMemberExpression:
        expression(e.as_static_member_expression()->object);
        break;
      case Expression::Kind::PrivateFieldExpression:
        expression(e.as_private_field_expression()->object);
        break;
      case Expression::Kind::AssignmentExpression:
        // Just the value is walked. A function assigned this way is offered no name, because names
        // come from variable declarators.
        expression(e.as_assignment_expression()->right);
        break;
      case Expression::Kind::BinaryExpression: {
        auto* b = e.as_binary_expression();
        expression(b->left);
        expression(b->right);
        break;
      }
      case Expression::Kind::LogicalExpression: {
        auto* b = e.as_logical_expression();
        expression(b->left);
        expression(b->right);
        break;
      }
      case Expression::Kind::ComputedMemberExpression: {
        auto* m = e.as_computed_member_expression();
        expression(m->object);
        expression(m->expression);
        break;
      }
      case Expression::Kind::ConditionalExpression: {
        auto* c = e.as_conditional_expression();
        expression(c->test);
        expression(c->consequent);
        expression(c->alternate);
        break;
      }
      case Expression::Kind::UpdateExpression: {
        // The target is not necessarily convertible as a whole, so its member forms are taken
        // apart here. A plain identifier holds nothing to walk.
        const auto& target = e.as_update_expression()->argument;
        if (auto* m = target.as_static_member_expression()) {
          expression(m->object);
        } else if (auto* m = target.as_computed_member_expression()) {
          expression(m->object);
          expression(m->expression);
        } else if (auto* m = target.as_private_field_expression()) {
          expression(m->object);
        }
        break;
      }
      case Expression::Kind::YieldExpression:
        expression(e.as_yield_expression()->argument);
        break;
      case Expression::Kind::SequenceExpression:
        for (const Expression& x : e.as_sequence_expression()->expressions) expression(x);
        break;
      case Expression::Kind::TemplateLiteral:
        for (const Expression& x : e.as_template_literal()->expressions) expression(x);
        break;
      case Expression::Kind::ArrayExpression:
        for (const ast::ArrayExpressionElement& el : e.as_array_expression()->elements) {
          if (auto* spread = el.as_spread_element()) {
            expression(spread->argument);
          } else {
            maybe(el);
          }
        }
        break;
      case Expression::Kind::TaggedTemplateExpression: {
        auto* t = e.as_tagged_template_expression();
        expression(t->tag);
        for (const Expression& x : t->quasi.expressions) expression(x);
        break;
      }
      case Expression::Kind::ObjectExpression:
        for (const ast::ObjectPropertyKind& kind : e.as_object_expression()->properties) {
          if (auto* spread = kind.as_spread_property()) {
            expression(spread->argument);
            continue;
          }
          const ast::ObjectProperty* p = kind.as_object_property();
          // A computed key is an expression of its own and may contain a function, as in `{ [f(()
          // => 1)]: 2 }`.
          if (p->computed) maybe(p->key);
          auto* fn = p->value.as_function_expression();
          if (fn != nullptr && (p->method || p->kind != ast::PropertyKind::Init)) {
            // Entered, but never a candidate and no call context.
            if (!may_hold_function(fn->scope_id, fn->params)) continue;
            ScopeGuard g(*this, fn->scope_id);
            params(fn->params);
            if (fn->body != nullptr) statements(fn->body->statements);
            continue;
          }
          // A function stored as a property value can be a candidate, but the property key is not
          // offered as its name.
          expression(p->value);
        }
        break;
      case Expression::Kind::CallExpression: {
        auto* c = e.as_call_expression();
        // A declarator's name is meant for the function that is its direct value, not for one
        // passed to a call.
        pending_name_.reset();
        // Pushed even when the callee is neither memo nor forwardRef. The empty entry hides an
        // outer call: in `memo(wrap(() => x))` the arrow sees the entry of `wrap`, not `memo`.
        call_context_.push_back(memo_or_forward_ref_callee(c->callee));
        expression(c->callee);
        arguments(c->arguments);
        // Popped after the arguments, so the context reaches functions anywhere in them: in
        // `memo(c ? () => x : null)` the arrow still sees `memo`.
        call_context_.pop_back();
        break;
      }
      case Expression::Kind::NewExpression: {
        auto* n = e.as_new_expression();
        expression(n->callee);
        arguments(n->arguments);
        break;
      }
      case Expression::Kind::ChainExpression: {
        const ast::ChainElement& link = e.as_chain_expression()->expression;
        // A call that is a chain link pushes no context, so a function in its arguments sees the
        // context around the chain.
        if (auto* c = link.as_call_expression()) {
          expression(c->callee);
          arguments(c->arguments);
        } else if (auto* m = link.as_computed_member_expression()) {
          expression(m->object);
          expression(m->expression);
        } else if (auto* m = link.as_static_member_expression()) {
          expression(m->object);
        } else if (auto* m = link.as_private_field_expression()) {
          expression(m->object);
        } else if (auto* n = link.as_ts_non_null_expression()) {
          expression(n->expression);
        }
        break;
      }
      case Expression::Kind::JSXElement:
        jsx_element(*e.as_jsx_element());
        break;
      case Expression::Kind::JSXFragment:
        jsx_children(e.as_jsx_fragment()->children);
        break;
      case Expression::Kind::FunctionExpression: {
        // Taken and cleared before function() runs, or a nested function in the parameters or body
        // would inherit the name.
        auto name = pending_name_;
        pending_name_.reset();
        function(FunctionNode{e.as_function_expression(), nullptr}, name);
        break;
      }
      case Expression::Kind::ArrowFunctionExpression: {
        auto name = pending_name_;
        pending_name_.reset();
        function(FunctionNode{nullptr, e.as_arrow_function_expression()}, name);
        break;
      }
      default:
        // Kinds not listed, class expressions among them, are not entered.
        break;
    }
  }

  // Patterns are walked for the expressions inside them: computed keys and default values, either
  // of which may contain a function.
  void pattern(const ast::BindingPatternKind& p) {
    if (auto* o = p.as_object_pattern()) {
      for (const ast::BindingProperty& prop : o->properties) {
        if (prop.computed) maybe(prop.key);
        pattern(prop.value);
      }
      if (o->rest != nullptr) pattern(o->rest->argument);
    } else if (auto* a = p.as_array_pattern()) {
      for (const ast::BindingPatternKind& el : a->elements) {
        if (el.is_some()) pattern(el);
      }
      if (a->rest != nullptr) pattern(a->rest->argument);
    } else if (auto* a = p.as_assignment_pattern()) {
      pattern(a->left);
      expression(a->right);
    }
  }

  // Walks each parameter's decorators, then its pattern, then its default, and the rest parameter
  // last.
  void params(const ast::FormalParameters* params) {
    if (params == nullptr) return;
    for (const ast::FormalParameter& param : params->items) {
      for (const ast::Decorator& d : param.decorators) expression(d.expression);
      pattern(param.pattern);
      if (param.initializer != nullptr) expression(*param.initializer);
    }
    if (params->rest != nullptr) {
      for (const ast::Decorator& d : params->rest->decorators) expression(d.expression);
      pattern(params->rest->rest.argument);
    }
  }

  // Offers the function as a candidate and, if it is not taken, walks its parameters and body.
  // `offered` is the name from an enclosing variable declarator, if there is one.
  void function(FunctionNode node, std::optional<std::string_view> offered) {
    // The function's own scope is pushed first, so the depth test below counts it.
    ScopeGuard g(*this, node.scope_id());
    std::optional<std::string_view> name = offered;
    OriginalFunctionKind kind = OriginalFunctionKind::Arrow;
    if (node.function != nullptr) {
      // The low bit of the function's type tells expressions from declarations.
      const bool expression = (uint8_t(node.function->type) & 1) != 0;
      kind = expression ? OriginalFunctionKind::Expression : OriginalFunctionKind::Declaration;
      // A declaration uses its own id and ignores the offered name. An expression keeps the
      // offered one and its own id is not consulted, so `const A = function B() {}` is judged as
      // A.
      if (!expression) {
        name = node.function->id ? std::optional(node.function->id->name.as_str())
                                 : std::nullopt;
      }
    }
    // In mode "all" a top-level function sees the program and itself on the stack, which makes 2.
    // One nested in another function or in a block sees 3 or more and is passed over. Other modes
    // consider functions at any depth, in loop conditions too.
    const bool considered = !all() || (scopes_.size() <= 2 && loop_test_depth_ == 0);
    if (considered) {
      std::optional<std::string_view> context;
      // The innermost entry decides, and it may itself be empty.
      if (!call_context_.empty()) context = call_context_.back();
      if (auto candidate =
              check_function_candidate(node, name, kind, context, options_, taken_scopes_)) {
        candidates_.push_back(std::move(*candidate));
        // A taken function is not entered, so functions nested in it do not become candidates of
        // their own.
        return;
      }
    }
    // A function that encloses no other can be left here without walking its body.
    if (!may_hold_function(node.scope_id(), node.params())) return;
    // Hides the memo or forwardRef call around this function: functions inside its body are not
    // that call's arguments. Popped below once the body is done.
    call_context_.push_back(std::nullopt);
    params(node.params());
    if (node.arrow != nullptr) {
      if (auto body = as_expression(node.arrow->body)) {
        expression(*body);
      } else if (auto* block = node.arrow->body.as_function_body()) {
        statements(block->statements);
      }
    } else if (node.function->body != nullptr) {
      statements(node.function->body->statements);
    }
    call_context_.pop_back();
  }

  // Whether a function the walk does not take may hold one it would.
  bool may_hold_function(ScopeId scope, const ast::FormalParameters* params) const {
    // Uses the scope marks, which tell whether a scope encloses a function, not whether it belongs
    // to one. The node marks in may_hold_node() include the function itself.
    return may_hold_marked(holding_functions_, scope, params);
  }

  const PluginOptions& options_;
  std::span<const uint64_t> holding_functions_;
  std::span<const uint64_t> holding_nodes_;
  std::vector<FunctionCandidate> candidates_;
  // Used in mode "all" alone, and there just for its size.
  std::vector<uint32_t> scopes_;
  // One entry for each call or function being walked, innermost last. An empty entry means no memo
  // or forwardRef applies; an empty stack means the same.
  std::vector<std::optional<std::string_view>> call_context_;
  // Raw scope ids of accepted functions, shared with check_function_candidate so that the same
  // function is not taken twice.
  absl::flat_hash_set<uint32_t> taken_scopes_;
  uint32_t loop_test_depth_ = 0;
  // Set just before a declarator's function value is walked, and empty again by the end of that
  // declarator.
  std::optional<std::string_view> pending_name_;
  NestingBudget budget_;
};

// ASCII only. A letter outside ASCII before "use" counts as a boundary, which can add a false
// match to the text test but not hide a real one.
bool identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// Whether the "use" at `at` could start a hook name or a directive other
// than "use strict".
bool hook_or_directive_at(std::string_view text, size_t at) {
  // The start of the text counts as a boundary.
  const char before = at == 0 ? ' ' : text[at - 1];
  // Rejects "use" in the middle of a word, as in `reuse`.
  if (identifier_byte(before)) return false;
  // "use" ends the text, so nothing follows to make it a longer name or a directive.
  if (at + 3 >= text.size()) return false;
  const char next = text[at + 3];
  // A capital or a digit starts a hook name; an escape may spell one.
  if ((next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') || next == '\\') return true;
  // A directive needs a quote right before "use" and a space right after it.
  if (next != ' ' || (before != '"' && before != '\'')) return false;
  // For `'use strict'` the match is at 1, and the six characters from 5 are "strict". The earlier
  // length test keeps `at + 4` within the text's size, so substr cannot throw even when the space
  // is the last character.
  return text.substr(at + 4, 6) != "strict";
}

}  // namespace

// Gives the directives in source order. The list is empty for an expression-bodied arrow or a
// function without a body.
std::vector<FunctionDirective> function_directives(const FunctionNode& node) {
  std::vector<FunctionDirective> directives;
  const ast::FunctionBody* body = node.block_body();
  if (body == nullptr) return directives;
  for (const ast::Directive& d : body->directives) {
    directives.push_back(FunctionDirective{d.directive.as_str(), d.span});
  }
  return directives;
}

// Gives back the bare name in both forms: `memo(...)` and `Vavuv.memo(...)` each yield "memo".
// Another object, as in `X.memo`, yields nothing.
std::optional<std::string_view> memo_or_forward_ref_callee(const Expression& callee) {
  auto is_name = [](std::string_view n) { return n == "memo" || n == "forwardRef"; };
  if (auto* id = callee.as_identifier_reference()) {
    if (is_name(id->name.as_str())) return id->name.as_str();
    return std::nullopt;
  }
  if (auto* m = callee.as_static_member_expression()) {
    auto* object = m->object.as_identifier_reference();
    if (object != nullptr && object->name.as_str() == "Vavuv" &&
        is_name(m->property.name.as_str())) {
      return m->property.name.as_str();
    }
  }
  return std::nullopt;
}

// Accepts a hook name on its own or as a member of a capitalised identifier: `A.useX` passes,
// `a.useX` does not, and neither does `A.b.useX`, whose object is not an identifier.
bool is_hook_callee(const Expression& callee) {
  if (auto* id = callee.as_identifier_reference()) return is_hook_name(id->name.as_str());
  if (auto* m = callee.as_static_member_expression()) {
    if (!is_hook_name(m->property.name.as_str())) return false;
    auto* object = m->object.as_identifier_reference();
    // An empty name has no first character to decode.
    if (object == nullptr || object->name.empty()) return false;
    size_t pos = 0;
    // Decodes a whole code point, though just the ASCII capitals are accepted.
    const char32_t first = utf8::decode(object->name.as_str(), &pos);
    return first >= 'A' && first <= 'Z';
  }
  return false;
}

// The name picks one of three routes, and a function that fails its route is not tried on the
// next. A capitalised name needs fitting parameters, a hook call or JSX, and a fitting return; a
// hook name needs the second alone.
std::optional<VavuvFunctionType> get_vavuv_function_type(
    std::optional<std::string_view> name, const FunctionNode& node,
    std::optional<std::string_view> call_context) {
  if (name && !name->empty() && is_capital((*name)[0])) {
    // The parameter test comes first because it looks at a few fields, while the other two go
    // through the body.
    if (valid_component_params(node.params()) && calls_hooks_or_creates_jsx(node) &&
        passes_return_test(node)) {
      return VavuvFunctionType::Component;
    }
    // A capitalised function that fails is turned down even when it is an argument of memo or
    // forwardRef.
    return std::nullopt;
  }
  if (name && is_hook_name(*name)) {
    if (calls_hooks_or_creates_jsx(node)) return VavuvFunctionType::Hook;
    return std::nullopt;
  }
  // Reached by functions with no name or an ordinary one. The call around them takes the place of
  // the name, and neither parameters nor returns are tested: `memo(() => <a/>)` is a component.
  if (call_context && calls_hooks_or_creates_jsx(node)) return VavuvFunctionType::Component;
  return std::nullopt;
}

// Decides on one function and records its scope in `taken_scopes` if accepted. A rejected function
// leaves the set unchanged, so it can be offered again.
std::optional<FunctionCandidate> check_function_candidate(
    FunctionNode node, std::optional<std::string_view> name, OriginalFunctionKind original_kind,
    std::optional<std::string_view> call_context, const PluginOptions& options,
    absl::flat_hash_set<uint32_t>& taken_scopes) {
  if (node.function != nullptr && node.function->body == nullptr) return std::nullopt;
  const uint32_t scope = node.scope_id().raw();
  // A function without a scope id cannot be told apart from others, so it is turned down along
  // with those already taken.
  if (scope == 0 || taken_scopes.contains(scope)) return std::nullopt;
  std::vector<FunctionDirective> directives = function_directives(node);
  std::optional<VavuvFunctionType> type;
  bool accepted = false;
  const bool expression_body = node.arrow != nullptr && node.block_body() == nullptr;
  // An expression-bodied arrow has no directives, so the lookup is left out. Any outcome other
  // than an OptInDirective falls through to the mode switch below.
  if (!expression_body &&
      std::holds_alternative<OptInDirective>(find_opt_in_directive(directives, options))) {
    // An opt-in directive wins in every mode. Inference still runs to name the type, but its
    // failure just means Other instead of a rejection.
    type = get_vavuv_function_type(name, node, call_context).value_or(VavuvFunctionType::Other);
    accepted = true;
  }
  if (!accepted) {
    switch (options.compilation_mode) {
      // In these two modes an opt-in directive is the one way in.
      case CompilationMode::Syntax:
      case CompilationMode::Annotation:
        return std::nullopt;
      case CompilationMode::Infer:
        type = get_vavuv_function_type(name, node, call_context);
        // Infer turns down what it cannot classify, while All below takes the same function as
        // Other.
        if (!type) return std::nullopt;
        break;
      case CompilationMode::All:
        type = get_vavuv_function_type(name, node, call_context).value_or(VavuvFunctionType::Other);
        break;
    }
  }
  taken_scopes.insert(scope);
  FunctionCandidate candidate;
  candidate.node = node;
  candidate.directives = std::move(directives);
  candidate.start = node.span().start;
  candidate.end = node.span().end;
  candidate.scope = scope;
  candidate.original_kind = original_kind;
  // `type` is set on each path that gets here: by the opt-in branch, or by the Infer and All
  // cases.
  candidate.type = *type;
  return candidate;
}

// Either mark array may be empty, which switches that kind of skipping off. Marks that are given
// must come from the same program's tables, since they are indexed by its scope and node ids.
std::vector<FunctionCandidate> find_functions_to_compile(
    const ast::Program& program, const PluginOptions& options,
    std::span<const uint64_t> holding_functions, std::span<const uint64_t> holding_nodes) {
  return FunctionFinder(options, holding_functions, holding_nodes).run(program);
}

// Marks each function's node and all of its ancestors. A climb ends at the first node already
// marked, so each node is set once and the work grows with the number of nodes plus scopes, not
// with nesting depth.
NodeBits nodes_holding_functions(const semantic::Scoping& scoping,
                                 const semantic::AstNodes& nodes) {
  const uint32_t count = nodes.len();
  if (count == 0) return {};
  // Rounded up to whole words: 64 nodes need one word, 65 need two.
  NodeBits marks((size_t(count) + 63) / 64, 0);
  uint64_t* bits = marks.data();
  const auto marked = [&](uint32_t index) { return (bits[index / 64] >> (index % 64)) & 1; };
  for (uint32_t i = 0; i < scoping.scopes_len(); ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    // Every function and arrow function opens a scope with this flag, with
    // itself as the scope's node.
    if (!intersects(scoping.scope_flags(scope), semantic::ScopeFlags::Function)) continue;
    const NodeId node = scoping.scope_node_id(scope);
    // An empty result means unknown, and may_hold_node() then walks without skipping.
    if (node.is_none() || node.index() >= count) return {};  // not these tables: unknown
    // Up to the first node marked before, whose ancestors are marked too;
    // the Program is its own parent.
    for (NodeId at = node; !marked(at.index()); at = nodes.parent_id(at)) {
      bits[at.index() / 64] |= uint64_t{1} << (at.index() % 64);
    }
  }
  return marks;
}

// Marks the scopes that enclose a function. A function's own scope is marked just when another
// function lies inside it, which is what lets the walk leave a function that encloses none.
ScopeBits scopes_holding_functions(const semantic::Scoping& scoping) {
  const uint32_t scopes = scoping.scopes_len();
  ScopeBits marks((size_t(scopes) + 63) / 64, 0);
  for (uint32_t i = 0; i < scopes; ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    // Every function and arrow function opens a scope with this flag.
    if (intersects(scoping.scope_flags(scope), semantic::ScopeFlags::Function)) {
      mark_enclosing_scopes(scoping, scope, marks);
    }
  }
  return marks;
}

// `marks` must already have a word for each scope id, because the writes are not bounds-checked.
// Stopping at a marked scope relies on its ancestors being marked too, so marks should be set
// through this function alone.
void mark_enclosing_scopes(const semantic::Scoping& scoping, ScopeId scope, ScopeBits& marks) {
  uint64_t* bits = marks.data();
  const auto marked = [&](uint32_t index) { return (bits[index / 64] >> (index % 64)) & 1; };
  // Starts at the parent, which leaves `scope` itself out.
  for (ScopeId at = scoping.scope_parent_id(scope); at.is_some() && !marked(at.index());
       at = scoping.scope_parent_id(at)) {
    bits[at.index() / 64] |= uint64_t{1} << (at.index() % 64);
  }
}

bool may_hold_marked(std::span<const uint64_t> marks, ScopeId scope,
                     const ast::FormalParameters* params) {
  // Without marks or a scope there is nothing to consult, so the answer is yes.
  if (marks.empty() || scope.is_none()) return true;
  if (params != nullptr) {
    for (const ast::FormalParameter& param : params->items) {
      // A decorated parameter gives yes whatever the marks say, so that params() gets to walk the
      // decorator expressions.
      if (!param.decorators.empty()) return true;
    }
    if (params->rest != nullptr && !params->rest->decorators.empty()) return true;
  }
  const uint32_t index = scope.index();
  // A scope past the end of the marks is unknown, and unknown means yes.
  if (index / 64 >= marks.size()) return true;
  return (marks[index / 64] >> (index % 64)) & 1;
}

// Decides from the text and options whether looking for functions is worth it. A wrong true costs
// a fruitless walk, while a wrong false would lose functions, so doubtful cases give true.
bool may_find_functions(std::string_view source_text, SourceType source_type,
                        const PluginOptions& options) {
  // JSX alone can make a function a component, with no "use" anywhere in the text.
  if (source_type.variant == LanguageVariant::Jsx) return true;
  // Mode "all" also takes functions that have neither hooks nor JSX.
  if (options.compilation_mode == CompilationMode::All) return true;
  // Blocklisted imports are reported before any function is looked for.
  if (options.environment.validate_blocklisted_imports &&
      !options.environment.validate_blocklisted_imports->empty()) {
    return true;
  }
  // Searches for a backslash followed by `u`. Such an escape can spell letters of an identifier,
  // so "use" might not appear literally.
  if (source_text.find("\\u") != std::string_view::npos) return true;
  // Tries each occurrence, since an early one such as `user` says nothing about a later
  // `useState`.
  for (size_t at = source_text.find("use"); at != std::string_view::npos;
       at = source_text.find("use", at + 1)) {
    if (hook_or_directive_at(source_text, at)) return true;
  }
  return false;
}


}  // namespace nuv::vavuv
