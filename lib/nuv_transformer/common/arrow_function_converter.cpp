/*
 * Keeps `this`, `arguments` and `super` members working when the arrows or async methods around
 * them turn into ordinary or generator functions. On the way down, the enter hooks push levels and
 * swap uses for generated bindings such as `_this`; on the way up, the exit hooks pop the level
 * and put one `var` holding its captures at the top of the function, static block, field value or
 * program that owns them. The levels are parallel stacks in `levels_`, so an enter hook and its
 * exit must take the same branch or the stacks drift apart. A generated binding may first be
 * created in a scope other than its owner's and is moved when its declaration is written. Arrows
 * that hold a `super` which can't be replaced by an accessor call are found beforehand and stay
 * arrows.
 */
#include "nuv_transformer/common/arrow_function_converter.h"

#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_ecmascript/case_conversion/case_conversion.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/class_member_keys_visitor.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/var_declarations.h"
#include "nuv_traverse/ancestor_queries.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using traverse::AncestorType;
using traverse::is_statement_parent;

// Serves both as the name looked for in the source and as the base of the generated capture name.
constexpr std::string_view kArguments = "arguments";

// A function whose place is a class method or an object method.
bool is_method_place(const traverse::Ancestor& place) {
  // In an object, `{ m() {} }` counts but `{ m: function () {} }` does not: the second has no
  // `super` of its own, so it opens no accessor level.
  if (place.type == AncestorType::MethodDefinitionValue) return true;
  return place.type == AncestorType::ObjectPropertyValue &&
         static_cast<const ObjectProperty*>(place.node)->method;
}

bool is_super(const Expression& expression) { return expression.kind() == ExpressionKind::Super; }

// The object of a computed or static member, when the value is one.
const Expression* member_object(const Expression& expression) {
  // Null for any other kind, private members included. Callers that dereference the result test
  // the tag for 48 or 49 first.
  if (const ComputedMemberExpression* m = expression.as_computed_member_expression()) {
    return &m->object;
  }
  if (const StaticMemberExpression* m = expression.as_static_member_expression()) {
    return &m->object;
  }
  return nullptr;
}

// The member tags have the same numbers in Expression, AssignmentTarget and ForStatementLeft,
// which is what lets a node pass from one slot type to another by tag and address.
bool is_member_expression(const Expression& expression) {
  return expression.tag() >= 48 && expression.tag() <= 50;
}

// "superprop_get" / "superprop_set" and the property, first character
// upper-cased.
std::string accessor_base_name(const SuperPropertyKey& key) {
  // A read of `super.foo` gives "superprop_getFoo" and a write gives "superprop_setFoo". A
  // computed key carries an empty property and yields the bare "superprop_get" or "superprop_set".
  std::string base(key.is_assignment ? "superprop_set" : "superprop_get");
  const std::string_view property = key.property;
  if (property.empty()) return base;
  // For ASCII, clearing bit 0x20 upper-cases a letter: 'f' is 0x66 and becomes 0x46, 'F'.
  // Characters below 0x61, such as '$', '_' and capitals, stay as they are.
  const unsigned char first = static_cast<unsigned char>(property[0]);
  if (first < 0x80) {
    base += char(first >= 0x61 ? first & ~0x20 : first);
    base.append(property.substr(1));
    return base;
  }
  // The lead byte tells how many UTF-8 bytes the first character takes, so it is upper-cased whole
  // and not cut in the middle. The length is capped at the property's size, which keeps substr in
  // range for a truncated sequence.
  size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  if (length > property.size()) length = property.size();
  base.append(to_uppercase_cow(property.substr(0, length)).as_str());
  base.append(property.substr(length));
  return base;
}

Expression this_expression(Span span, Allocator& allocator) {
  ThisExpression node;
  node.span = span;
  return Expression::from_this_expression(alloc_node(allocator, node));
}

Statement expression_statement(Expression expression, Allocator& allocator) {
  ExpressionStatement node;
  node.expression = expression;
  return Statement::from_expression_statement(alloc_node(allocator, node));
}

// Wraps the same node as an assignment target without copying it, so the expression must not be
// used elsewhere in the tree afterwards. The check stops a non-member, whose tag would mean
// something else as a target.
AssignmentTarget member_as_target(Expression member) {
  NUV_CHECK(is_member_expression(member), kUnwrapNone);
  return AssignmentTarget::from_raw_parts(member.tag(), member.address());
}

// In a constructor, `_this = this` after each `super(...)` call: once after
// the first top-level `super(...)` statement of a statement list, and as a
// sequence around any other `super(...)` call. Functions, methods, static
// blocks and class member values are not entered (they have their own
// `this`); arrows are, and so are function expressions made from arrows.
class SuperCallThisInserter : public ClassMemberKeysVisitor<SuperCallThisInserter> {
 public:
  using Base = ClassMemberKeysVisitor<SuperCallThisInserter>;

  // The binding and the set are held by reference, so both must outlive the inserter. Its one user
  // creates it on the stack for a single walk.
  SuperCallThisInserter(const BoundIdentifier& binding,
                        const FastHashSet<const Function*>& converted_arrows, TraverseCtx& ctx)
      : binding_(binding), converted_arrows_(converted_arrows), ctx_(ctx) {}

  // Runs a nested step under the nesting budget, so deeply nested source moves to a fresh stack
  // segment instead of overflowing the stack.
  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  // The statement-list rule.
  void statements(ArenaVec<Statement>& list) {
    // `super(); a();` becomes `super(); _this = this; a();`. The walk of this list ends there,
    // because `_this` is set for everything after it. Statements before the call are still
    // visited, so a `super(...)` nested in an earlier `if` gets its own assignment.
    for (size_t i = 0; i < list.len(); ++i) {
      if (ExpressionStatement* statement = list[i].as_expression_statement()) {
        if (CallExpression* call = statement->expression.as_call_expression();
            call != nullptr && is_super(call->callee)) {
          // An argument can itself hold a `super(...)` call, for example inside an arrow, so the
          // arguments are visited before this list is left.
          for (Argument& argument : call->arguments) visit_argument(argument);
          list.insert(i + 1, expression_statement(create_this_assignment(), allocator()));
          return;
        }
      }
      visit_statement(list[i]);
    }
  }

  // `x = super()` becomes `x = (super(), _this = this)`. The sequence ends in the assignment,
  // whose value is `this`, the same value the call gives, so the surrounding expression sees no
  // difference.
  void visit_expression(Expression& slot) {
    if (CallExpression* call = slot.as_call_expression();
        call != nullptr && is_super(call->callee)) {
      auto expressions = ArenaVec<Expression>::with_capacity_in(2, allocator());
      expressions.push(slot);
      expressions.push(create_this_assignment());
      SequenceExpression sequence;
      sequence.span = call->span;
      sequence.expressions = expressions;
      slot = Expression::from_sequence_expression(alloc_node(allocator(), sequence));
      return;
    }
    Base::visit_expression(slot);
  }

  // This hook and the next ones send nested statement lists through `statements`, so the short
  // form with a separate statement is used at any block depth and not just at the top of the
  // constructor.
  void walk_function_body(FunctionBody& body) { statements(body.statements); }
  void walk_block_statement(BlockStatement& block) { statements(block.body); }
  void walk_switch_case(SwitchCase& node) {
    if (node.test.is_some()) visit_expression(node.test);
    statements(node.consequent);
  }
  void walk_ts_module_block(TSModuleBlock& block) { statements(block.body); }

  void visit_function(Function& function) {
    // Membership goes by node address: a converted arrow is recognised as long as the tree still
    // holds the very Function that was recorded.
    if (!converted_arrows_.contains(&function)) return;
    // Parameter defaults run in the surrounding `this` as well, so they are searched along with
    // the body.
    visit_formal_parameters(*function.params);
    if (function.body != nullptr) statements(function.body->statements);
  }
  void visit_static_block(StaticBlock&) {}
  // Types and imports have no runtime expressions, so their subtrees are skipped.
  void visit_ts_type_annotation(TSTypeAnnotation&) {}
  void visit_import_declaration(ImportDeclaration&) {}

 private:
  Allocator& allocator() { return ctx_.ast.allocator(); }
  // Builds new nodes on each call, because one walk may insert the assignment at several places
  // and a node may sit in the tree once.
  Expression create_this_assignment() {
    return build_assignment_to_binding(binding_, this_expression(Span(), allocator()), ctx_);
  }

  const BoundIdentifier& binding_;
  const FastHashSet<const Function*>& converted_arrows_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
};

// Marks the arrows of a subtree that hold a `super`, directly or through
// arrows nested in them; functions are not entered (a `super` there is
// theirs). Every arrow met is recorded as searched. Where the super members
// become accessor calls (`rewritten`), a member read, call, assignment or
// update of `super` leaves no `super` behind and does not count.
class SuperArrowFinder : public GeneratedVisitor<SuperArrowFinder, false> {
 public:
  using Base = GeneratedVisitor<SuperArrowFinder, false>;

  // `rewritten` is the state around the arrow where the search starts; it can turn true further
  // in, on entering an async arrow that is lowered. Both sets belong to the caller and grow across
  // searches.
  SuperArrowFinder(FastHashSet<const ArrowFunctionExpression*>& super_arrows,
                   FastHashSet<const ArrowFunctionExpression*>& searched, bool rewritten,
                   bool async_arrows_rewritten)
      : super_arrows_(super_arrows),
        searched_(searched),
        rewritten_(rewritten),
        async_arrows_rewritten_(async_arrows_rewritten) {}

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  // A bare `super` marks the innermost open arrow. The member test comes before the general walk,
  // since that walk would reach the `super` object of a member that is about to disappear.
  void visit_expression(const Expression& slot) {
    if (slot.kind() == ExpressionKind::Super) {
      if (!open_.empty()) open_.back().second = true;
      return;
    }
    if (rewritten_member(slot.tag(), slot.address())) return;
    Base::visit_expression(slot);
  }
  // The target of an assignment isn't an Expression slot and so doesn't pass through
  // `visit_expression`; it is tested here by tag. Tags 8 and 9 are the array and object patterns,
  // whose member targets lie deeper and are reached with the counter raised.
  void walk_assignment_expression(const AssignmentExpression& node) {
    const uint8_t tag = node.left.tag();
    if (rewritten_ && (tag == 8 || tag == 9)) {
      // Its `super` member targets become setters too.
      ++rewritten_patterns_;
      visit_assignment_target(node.left);
      --rewritten_patterns_;
    } else if (!rewritten_member(tag, node.left.address())) {
      visit_assignment_target(node.left);
    }
    visit_expression(node.right);
  }
  // `for (super.x of list)` and `for ([super.x] of list)` write to `super` members too, so the
  // loop head follows the same rule as an assignment.
  void visit_for_statement_left(const ForStatementLeft& left) {
    const uint8_t tag = left.tag();
    if (rewritten_ && (tag == 8 || tag == 9)) {
      ++rewritten_patterns_;
      Base::visit_for_statement_left(left);
      --rewritten_patterns_;
    } else if (!rewritten_member(tag, left.address())) {
      Base::visit_for_statement_left(left);
    }
  }
  // Within a rewritten pattern, a member target arrives here directly and not as an expression.
  // With the counter above zero its `super` is skipped, since it will be replaced.
  void walk_static_member_expression(const StaticMemberExpression& node) {
    if (rewritten_patterns_ > 0 && is_super(node.object)) return;
    Base::walk_static_member_expression(node);
  }
  void walk_computed_member_expression(const ComputedMemberExpression& node) {
    if (rewritten_patterns_ > 0 && is_super(node.object)) {
      // The key survives the rewrite as an argument, and a `super` in it still counts.
      visit_expression(node.expression);
      return;
    }
    Base::walk_computed_member_expression(node);
  }
  // `super.x++` is skipped when it will become accessor calls; any other operand is searched as
  // usual.
  void walk_update_expression(const UpdateExpression& node) {
    if (rewritten_member(node.argument.tag(), node.argument.address())) return;
    visit_simple_assignment_target(node.argument);
  }
  void visit_arrow_function_expression(const ArrowFunctionExpression& arrow) {
    // Recorded before descending, so that when the converter later enters a nested arrow it finds
    // the answer ready and doesn't search again.
    searched_.insert(&arrow);
    open_.emplace_back(&arrow, false);
    // An arrow in a pattern's default value is ordinary code, so the pattern count starts at zero
    // inside it and is restored afterwards.
    const uint32_t patterns = std::exchange(rewritten_patterns_, 0);
    const bool rewritten = rewritten_;
    // Switched on for the async arrow's subtree alone. In `() => async () => super.x` with async
    // lowering, the member becomes an accessor call, so neither arrow is marked.
    if (arrow.async && async_arrows_rewritten_) rewritten_ = true;
    Base::visit_arrow_function_expression(arrow);
    rewritten_ = rewritten;
    rewritten_patterns_ = patterns;
    const bool holds = open_.back().second;
    open_.pop_back();
    if (!holds) return;
    super_arrows_.insert(&arrow);
    // A kept arrow needs its parent kept too: in `() => () => super.x` the inner arrow would lose
    // its `super` if the outer one became a function. The mark therefore climbs to the outermost
    // open arrow.
    if (!open_.empty()) open_.back().second = true;
  }
  void visit_function(const Function&) {}
  void visit_ts_type_annotation(const TSTypeAnnotation&) {}

 private:
  // A `super` member that becomes an accessor call: true, its computed key
  // searched.
  bool rewritten_member(uint8_t tag, void* address) {
    // False means the caller has to walk the node itself; true means nothing is left to visit.
    // With rewriting off, the answer is false for every member, so their `super` gets counted.
    if (!rewritten_ || (tag != 48 && tag != 49)) return false;
    const Expression member = Expression::from_raw_parts(tag, address);
    if (!is_super(*member_object(member))) return false;
    if (const ComputedMemberExpression* m = member.as_computed_member_expression()) {
      visit_expression(m->expression);
    }
    return true;
  }

  FastHashSet<const ArrowFunctionExpression*>& super_arrows_;
  FastHashSet<const ArrowFunctionExpression*>& searched_;
  // Whether `super` members at the current point of the walk become accessor calls. It changes
  // with the async arrow being visited and is put back on leaving it.
  bool rewritten_;
  // Whether the `super` members of an async arrow become accessor calls:
  // async lowering turns the arrow into a generator function.
  const bool async_arrows_rewritten_;
  // Open destructuring patterns whose `super` member targets are rewritten.
  uint32_t rewritten_patterns_ = 0;
  // The arrows being visited, outermost first, each with whether a remaining `super` has been
  // found in it so far.
  std::vector<std::pair<const ArrowFunctionExpression*, bool>> open_;
  NestingBudget nesting_;
};

// Whether an expression holds a `super` outside the functions in it.
class SuperFinder : public GeneratedVisitor<SuperFinder, false> {
 public:
  using Base = GeneratedVisitor<SuperFinder, false>;

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }
  // Stops descending once a `super` is found. Arrows are entered, since their `super` is that of
  // the surrounding code.
  void visit_expression(const Expression& slot) {
    if (found) return;
    if (slot.kind() == ExpressionKind::Super) {
      found = true;
      return;
    }
    Base::visit_expression(slot);
  }
  void visit_function(const Function&) {}
  void visit_ts_type_annotation(const TSTypeAnnotation&) {}

  // Stays true once set, so a finder serves one search.
  bool found = false;

 private:
  NestingBudget nesting_;
};

// Covers the value and not a computed key: the key is evaluated outside the instance, with the
// `this` around the class.
bool is_class_field_value(AncestorType type) {
  return type == AncestorType::PropertyDefinitionValue ||
         type == AncestorType::AccessorPropertyValue;
}

}  // namespace

// --- SuperAccessorMap

SuperPropertyAccessor* SuperAccessorMap::find(const SuperPropertyKey& key) {
  // Null when the key has no accessor yet. The pointer leads into the entry list, so copy what is
  // needed before the next `insert`, which appends to that list.
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// Call it only after `find` has returned null. `emplace` keeps an existing index, while the list
// would still gain a second entry and the accessor would be declared twice. The list keeps
// insertion order, so declarations come out in order of first use.
void SuperAccessorMap::insert(const SuperPropertyKey& key, const SuperPropertyAccessor& accessor) {
  index_.emplace(key, uint32_t(entries_.size()));
  entries_.emplace_back(key, accessor);
}

// --- Construction

ConverterMode ArrowFunctionConverter::mode_for(const EnvOptions& env) {
  // Arrow lowering takes precedence: with it and the async switches both on, the mode is Enabled,
  // and the stored async switches still decide how async arrows and methods are treated.
  if (env.arrow_function.has_value()) return ConverterMode::Enabled;
  if (env.async_to_generator || env.async_generator_functions) return ConverterMode::AsyncOnly;
  return ConverterMode::Off;
}

ArrowFunctionConverter::ArrowFunctionConverter(const EnvOptions& env)
    : mode_(mode_for(env)),
      async_to_generator_(env.async_to_generator),
      async_generator_functions_(env.async_generator_functions) {
  // With the converter off there are no levels at all, so a hook must test the mode, or a counter
  // that stays zero when off, before it touches `levels_`.
  if (mode_ != ConverterMode::Off) levels_ = std::make_unique<Levels>();
}

// An `async m()` follows the async-to-generator switch, an `async *m()` follows the
// async-generator switch, and a function that isn't async gives false.
bool ArrowFunctionConverter::method_switch_on(const Function& function) const {
  return function.async && (function.generator ? async_generator_functions_ : async_to_generator_);
}

SuperAccessorMap ArrowFunctionConverter::take_super_accessors() {
  // The bottom entry belongs to no method and stays for the whole program, so popping needs at
  // least two entries. A failure here means an exit without its enter.
  NUV_CHECK(levels_->super_accessors.size() > 1, "Cannot pop all entries");
  SuperAccessorMap map = std::move(levels_->super_accessors.back());
  levels_->super_accessors.pop_back();
  return map;
}

// --- Levels

void ArrowFunctionConverter::enter_function(Function& function, TraverseCtx& ctx) {
  // A function without a body has nowhere to declare captures and nothing to capture.
  // `exit_function` makes the same test, which keeps the pushes and pops paired.
  if (is_off() || function.body == nullptr) return;
  levels_->this_bindings.push();
  levels_->arguments_bindings.push();
  levels_->super_call_seen.push(false);
  // Only a method place opens an accessor level, because an ordinary function can't contain
  // `super` of its own. The capture state starts afresh from the method's own switches and doesn't
  // carry over from code around the class.
  if (is_method_place(ctx.ancestry.parent())) {
    levels_->super_accessors.emplace_back();
    levels_->super_capture_on.push(method_switch_on(function));
    refresh_super_capture();
  }
}

void ArrowFunctionConverter::exit_function(Function& function, TraverseCtx& ctx) {
  if (is_off() || function.body == nullptr) return;
  const ScopeId scope = function.scope_id;
  NUV_CHECK(scope.is_some(), kUnwrapNone);
  std::optional<BoundIdentifier> this_binding = levels_->this_bindings.pop();
  std::optional<BoundIdentifier> arguments_binding = levels_->arguments_bindings.pop();
  std::optional<SuperAccessorMap> accessors;
  // The parent is the same as on entry, so this test pops exactly what `enter_function` pushed.
  if (is_method_place(ctx.ancestry.parent())) {
    levels_->super_capture_on.pop();
    accessors = take_super_accessors();
    refresh_super_capture();
  }
  insert_capture_declarations(scope, function.body->statements, this_binding, arguments_binding,
                              accessors ? &*accessors : nullptr, ctx);
  // Popped after the declarations are inserted, because for a constructor that step still reads
  // the top of this stack.
  levels_->super_call_seen.pop();
}

// No `arguments` level is opened, since a static block can't use `arguments`; the exit accordingly
// passes none. The `super` capture state isn't pushed here either, so the surrounding one stays in
// force.
void ArrowFunctionConverter::enter_static_block(StaticBlock&, TraverseCtx&) {
  if (is_off()) return;
  levels_->this_bindings.push();
  levels_->super_accessors.emplace_back();
  refresh_super_capture();
}

void ArrowFunctionConverter::exit_static_block(StaticBlock& block, TraverseCtx& ctx) {
  if (is_off()) return;
  NUV_CHECK(block.scope_id.is_some(), kUnwrapNone);
  std::optional<BoundIdentifier> this_binding = levels_->this_bindings.pop();
  // Popped before the declarations are written, so the map is complete and `super_accessors` is
  // back to the outer level.
  SuperAccessorMap accessors = take_super_accessors();
  refresh_super_capture();
  insert_capture_declarations(block.scope_id, block.body, this_binding, std::nullopt, &accessors,
                              ctx);
}

// Searching the outermost arrow also answers for those nested in it, so the call made for a nested
// arrow returns at once.
void ArrowFunctionConverter::note_super_in_arrows(ArrowFunctionExpression& arrow) {
  if (searched_arrows_.contains(&arrow)) return;
  // The capture state passed is the one around the arrow, so this must run before the arrow's own
  // state is pushed. Async arrows count as rewritten only when a level above the bottom one is
  // open, as the accessors need a place to be declared.
  SuperArrowFinder finder(super_arrows_, searched_arrows_, super_capture_active(),
                          async_to_generator_ && levels_->super_accessors.size() > 1);
  finder.visit_arrow_function_expression(arrow);
}

// False also for an arrow that hasn't been searched, so ask only after `note_super_in_arrows` has
// covered it.
bool ArrowFunctionConverter::keeps_arrow(const ArrowFunctionExpression& arrow) const {
  return super_arrows_.contains(&arrow);
}

void ArrowFunctionConverter::enter_arrow_function_expression(ArrowFunctionExpression& arrow,
                                                             TraverseCtx& ctx) {
  // An arrow is searched once, with everything nested in it, before any
  // `this` in it is decided: whether it stays an arrow decides that.
  const bool async_lowered = arrow.async && async_to_generator_;
  if (mode_ == ConverterMode::Enabled) {
    note_super_in_arrows(arrow);
    // The generator an async arrow becomes has no `super`: its members are
    // read through accessors, declared where the method-like level opened.
    levels_->super_capture_on.push(async_lowered || levels_->super_capture_on.last());
    refresh_super_capture();
    return;
  }
  if (mode_ != ConverterMode::AsyncOnly) return;
  // Once on, capture stays on for nested arrows, even plain ones: an arrow inside a lowered async
  // arrow still refers to the same outer `arguments`. The matching pop is in
  // `exit_arrow_function_body`.
  levels_->arguments_capture_on.push(levels_->arguments_capture_on.last() || async_lowered);
  // A field value has no statement list to declare captures in, so in this mode the arrow itself
  // becomes the level and receives them in its body.
  if (inside_class_property_value(ctx)) {
    levels_->this_bindings.push();
    levels_->super_accessors.emplace_back();
  }
  levels_->super_capture_on.push(async_lowered || levels_->super_capture_on.last());
  refresh_super_capture();
}

void ArrowFunctionConverter::exit_arrow_function_expression(ArrowFunctionExpression& arrow,
                                                            TraverseCtx& ctx) {
  if (mode_ == ConverterMode::Enabled) {
    levels_->super_capture_on.pop();
    refresh_super_capture();
    return;
  }
  if (mode_ != ConverterMode::AsyncOnly) return;
  // Must give the same answer as on entry, since it decides whether a `this` binding and an
  // accessor map are popped.
  if (inside_class_property_value(ctx)) {
    NUV_CHECK(arrow.scope_id.is_some(), kUnwrapNone);
    std::optional<BoundIdentifier> this_binding = levels_->this_bindings.pop();
    SuperAccessorMap accessors = take_super_accessors();
    // The body becomes a block only when there is something to declare, so an expression-bodied
    // arrow without captures keeps its short form.
    if (this_binding.has_value() || !accessors.empty()) {
      FunctionBody* body = wrap_expression_in_block(arrow.body, ctx.ast.allocator());
      insert_capture_declarations(arrow.scope_id, body->statements, this_binding, std::nullopt,
                                  &accessors, ctx);
    }
  }
  levels_->super_capture_on.pop();
  refresh_super_capture();
}

void ArrowFunctionConverter::exit_arrow_function_body(ArrowFunctionExpression&, TraverseCtx&) {
  if (mode_ != ConverterMode::AsyncOnly) return;
  // Ends the level at the body and not at the end of the arrow, so it has to stay paired with the
  // push made on entering the arrow.
  levels_->arguments_capture_on.pop();
}

void ArrowFunctionConverter::enter_function_body(FunctionBody&, TraverseCtx& ctx) {
  if (mode_ != ConverterMode::AsyncOnly) return;
  const traverse::Ancestor& parent = ctx.ancestry.parent();
  // Arrow bodies come through this hook too. They are left out here because entering the arrow has
  // already pushed their state.
  if (parent.type != AncestorType::FunctionBody) return;
  const Function& function = *static_cast<const Function*>(parent.node);
  // The value replaces the outer one instead of being combined with it, since a function has its
  // own `arguments`. It is on only for a method whose async kind is lowered; the nearest ancestor
  // is the function itself, so index 1 is the place it occupies.
  levels_->arguments_capture_on.push(method_switch_on(function) &&
                                     is_method_place(ctx.ancestry.ancestor(1)));
}

void ArrowFunctionConverter::exit_function_body(FunctionBody&, TraverseCtx& ctx) {
  if (mode_ != ConverterMode::AsyncOnly) return;
  if (ctx.ancestry.parent().type != AncestorType::FunctionBody) return;
  levels_->arguments_capture_on.pop();
}

bool ArrowFunctionConverter::inside_class_property_value(const TraverseCtx& ctx) const {
  // Spares the walk for code outside classes, which has no field value around it.
  if (open_classes_ == 0) return false;
  const std::span<const traverse::Ancestor> ancestors = ctx.ancestry.ancestors();
  // Goes from the innermost ancestor outwards, and whichever comes first decides. In `class A { x
  // = async () => 1; }` the arrow meets the field value first and gives true; code in a method
  // body meets a statement list first and gives false.
  for (size_t i = ancestors.size(); i-- > 0;) {
    const AncestorType type = ancestors[i].type;
    if (is_statement_parent(type)) return false;
    if (is_class_field_value(type)) return true;
  }
  // The program's own statement list ends the walk at the latest.
  NUV_UNREACHABLE();
}

// --- `this`

IdentifierReference* ArrowFunctionConverter::this_replacement(Span span, TraverseCtx& ctx) {
  // Null throughout this method means that the `this` stays as written.
  if (is_off()) return nullptr;
  const std::span<const traverse::Ancestor> ancestors = ctx.ancestry.ancestors();
  ScopeId decided;
  bool found = false;
  for (size_t i = ancestors.size(); !found;) {
    if (i == 0) NUV_UNREACHABLE();
    const traverse::Ancestor& entry = ancestors[--i];
    switch (entry.type) {
      // In these places the `this` already belongs to the code it stands in, with no lowered arrow
      // in between, so it needs no capture.
      case AncestorType::ProgramBody:
      case AncestorType::FunctionParams:
      case AncestorType::PropertyDefinitionValue:
      case AncestorType::StaticBlockBody:
      case AncestorType::AccessorPropertyValue:
        return nullptr;
      case AncestorType::ArrowFunctionExpressionParams:
      case AncestorType::ArrowFunctionExpressionBody: {
        const auto& arrow = *static_cast<const ArrowFunctionExpression*>(entry.node);
        // An arrow kept for its `super` keeps the `this` of the level around it.
        if ((mode_ == ConverterMode::Enabled && !keeps_arrow(arrow)) ||
            (async_to_generator_ && arrow.async)) {
          decided = arrow.scope_id;
          found = true;
        }
        break;
      }
      case AncestorType::FunctionBody: {
        const auto& function = *static_cast<const Function*>(entry.node);
        NUV_CHECK(i > 0, kUnwrapNone);
        // `i` now indexes the function's own entry, so `i - 1` is the place it occupies. A `this`
        // directly in a function body is captured only for a lowered async method; elsewhere the
        // function's own `this` is right.
        if (!method_switch_on(function) || !is_method_place(ancestors[i - 1])) return nullptr;
        decided = function.scope_id;
        found = true;
        break;
      }
      default:
        break;
    }
  }
  NUV_CHECK(decided.is_some(), kUnwrapNone);
  semantic::Scoping& scoping = ctx.scoping.scoping();
  // One binding serves the whole level: the first `this` creates the symbol and later ones only
  // add a reference to it.
  const BoundIdentifier& binding = levels_->this_bindings.top_or_insert([&] {
    ScopeId scope = decided;
    while (true) {
      const ScopeId parent = scoping.scope_parent_id(scope);
      NUV_CHECK(parent.is_some(), kUnwrapNone);
      scope = parent;
      const ScopeFlags flags = scoping.scope_flags(scope);
      // Arrow scopes carry the Function flag as well, so they must be ruled out separately. For
      // `function f() { () => () => this }` the walk passes the arrow scopes and stops at `f`. The
      // scope found is provisional: writing the declaration moves the symbol if its level belongs
      // elsewhere.
      if (intersects(flags, ScopeFlags::Top | ScopeFlags::Function | ScopeFlags::StaticBlock) &&
          !intersects(flags, ScopeFlags::Arrow)) {
        break;
      }
    }
    const Ident name = ctx.generate_uid_name("this");
    const SymbolId symbol =
        scoping.create_symbol(Span(), name, SymbolFlags::FunctionScopedVariable, scope, NodeId());
    scoping.add_binding(scope, name, symbol);
    return BoundIdentifier{name, symbol};
  });
  return binding.create_reference(ReferenceFlags::Read, ctx.scoping, ctx.ast, span);
}

void ArrowFunctionConverter::enter_jsx_element_name(JSXElementName& slot, TraverseCtx& ctx) {
  if (is_off()) return;
  // Tag names aren't Expression slots, so a `this` used as a JSX element name doesn't reach
  // `enter_expression` and is replaced here.
  if (const ThisExpression* node = slot.as_this_expression()) {
    if (IdentifierReference* reference = this_replacement(node->span, ctx)) {
      slot = JSXElementName::from_identifier_reference(reference);
    }
  }
}

void ArrowFunctionConverter::enter_jsx_member_expression_object(JSXMemberExpressionObject& slot,
                                                                TraverseCtx& ctx) {
  if (is_off()) return;
  // Handles the leftmost object of a tag such as `<this.Foo />`, which is likewise not an
  // Expression slot.
  if (const ThisExpression* node = slot.as_this_expression()) {
    if (IdentifierReference* reference = this_replacement(node->span, ctx)) {
      slot = JSXMemberExpressionObject::from_identifier_reference(reference);
    }
  }
}

// --- Expressions

void ArrowFunctionConverter::enter_expression(Expression& slot, TraverseCtx& ctx) {
  if (is_off()) return;
  // The value of a class field is a `this` level of its own: its `this` is
  // the instance (or the class), which no enclosing level has.
  if (mode_ == ConverterMode::Enabled && is_class_field_value(ctx.ancestry.parent().type)) {
    levels_->this_bindings.push();
    levels_->super_accessors.emplace_back();
    refresh_super_capture();
    ++open_field_values_;
  }
  switch (slot.kind()) {
    case ExpressionKind::Super:
      levels_->super_call_seen.last_mut() = true;
      return;
    case ExpressionKind::ThisExpression:
      if (IdentifierReference* reference = this_replacement(slot.span(), ctx)) {
        slot = Expression::from_identifier_reference(reference);
      }
      return;
    case ExpressionKind::ArrowFunctionExpression:
      // The arrow returned by the wrapper is called at once in the field's place. It gives the
      // async arrow's captures a surrounding body where `this` is still the instance or the class.
      if (mode_ == ConverterMode::AsyncOnly && slot.as_arrow_function_expression()->async &&
          async_to_generator_ && inside_class_property_value(ctx)) {
        slot = wrap_expression_in_arrow_iife(slot, ctx);
      }
      return;
    case ExpressionKind::AssignmentExpression: {
      if (!super_capture_active()) return;
      AssignmentExpression& assignment = *slot.as_assignment_expression();
      // A pattern is edited in place: its `super` targets are exchanged, while the assignment
      // around them remains an assignment.
      if (assignment.left.tag() == 8 || assignment.left.tag() == 9) {
        NestingBudget nesting;
        super_pattern_targets(assignment.left.tag(), assignment.left.address(), nesting, ctx);
        return;
      }
      if (assignment.left.tag() != 48 && assignment.left.tag() != 49) return;
      const Expression member =
          Expression::from_raw_parts(assignment.left.tag(), assignment.left.address());
      if (!is_super(*member_object(member))) return;
      // `super.x = v` becomes a setter call with `v`. The other operators have to read before they
      // write and take the compound path.
      std::optional<Expression> call =
          assignment.operator_ == AssignmentOperator::Assign
              ? super_member_to_call(member, assignment.right, ctx)
              : super_compound_assignment(assignment, member, ctx);
      if (call) slot = *call;
      return;
    }
    case ExpressionKind::UpdateExpression: {
      if (!super_capture_active()) return;
      UpdateExpression& update = *slot.as_update_expression();
      if (update.argument.tag() != 48 && update.argument.tag() != 49) return;
      const Expression member =
          Expression::from_raw_parts(update.argument.tag(), update.argument.address());
      if (!is_super(*member_object(member))) return;
      slot = super_update(update, member, ctx);
      return;
    }
    // `super.m(a)` becomes `get().call(this, a)`, where `get` is the accessor for `m`. The
    // accessor returns a detached function, so without `.call(this, …)` the method would lose its
    // receiver.
    case ExpressionKind::CallExpression: {
      if (!super_capture_active()) return;
      CallExpression& call = *slot.as_call_expression();
      if (!is_member_expression(call.callee)) return;
      std::optional<Expression> accessor = super_member_to_call(call.callee, std::nullopt, ctx);
      if (!accessor) return;
      Allocator& allocator = ctx.ast.allocator();
      IdentifierName call_name;
      call_name.name = Ident("call");
      CallExpression replacement;
      replacement.span = call.span;
      replacement.callee =
          build_static_member_expression(Span(), *accessor, false, call_name, allocator);
      // One place more than the original arguments, for the leading `this`.
      replacement.arguments =
          ArenaVec<Argument>::with_capacity_in(call.arguments.len() + 1, allocator);
      replacement.arguments.push(Argument::from_expression(this_expression(Span(), allocator)));
      for (const Argument& argument : call.arguments) replacement.arguments.push(argument);
      slot = Expression::from_call_expression(alloc_node(allocator, replacement));
      return;
    }
    case ExpressionKind::ComputedMemberExpression:
    case ExpressionKind::StaticMemberExpression:
    case ExpressionKind::PrivateFieldExpression:
      // Reaches plain reads. A member whose object isn't `super` gives nullopt and stays as it is.
      if (std::optional<Expression> call = super_member_to_call(slot, std::nullopt, ctx)) {
        slot = *call;
      }
      return;
    default:
      return;
  }
}

void ArrowFunctionConverter::enter_for_statement_left(ForStatementLeft& left, TraverseCtx& ctx) {
  // The loop writes to its target on each round, so a `super` target here can't become a single
  // call; it gets an object with a setter instead.
  if (is_off() || !super_capture_active()) return;
  NestingBudget nesting;
  switch (left.kind()) {
    case ForStatementLeftKind::ArrayAssignmentTarget:
    case ForStatementLeftKind::ObjectAssignmentTarget:
      super_pattern_targets(left.tag(), left.address(), nesting, ctx);
      return;
    case ForStatementLeftKind::ComputedMemberExpression:
    case ForStatementLeftKind::StaticMemberExpression:
      if (std::optional<Expression> member = super_target(left.tag(), left.address(), nesting, ctx)) {
        left = ForStatementLeft::from_raw_parts(member->tag(), member->address());
      }
      return;
    default:
      return;
  }
}

BoundIdentifier ArrowFunctionConverter::accessor_for(const SuperPropertyKey& key,
                                                     Expression super_expression,
                                                     bool is_computed, TraverseCtx& ctx) {
  // Fails when no method-like level is open, since the accessor would then have no place to be
  // declared.
  NUV_CHECK(levels_->super_accessors.size() > 1, kUnwrapNone);
  SuperAccessorMap& map = levels_->super_accessors.back();
  // Two reads of `super.x` in one level share an accessor. On a hit the passed expression is
  // dropped, as the first one already serves as the accessor's body.
  if (const SuperPropertyAccessor* found = map.find(key)) return found->binding;
  const Ident name = ctx.generate_uid_name(accessor_base_name(key));
  const BoundIdentifier binding = ctx.generate_binding_in_current_scope(
      name, SymbolFlags::FunctionScopedVariable);
  // The stored node later becomes part of the accessor's own body, so it must not remain at the
  // place it was taken from.
  map.insert(key, SuperPropertyAccessor{super_expression, binding, is_computed});
  return binding;
}

// The key goes before the value, matching the order of the parameters that
// `insert_capture_declarations` gives the accessor: `super[k] = v` becomes `set(k, v)`.
Expression ArrowFunctionConverter::accessor_call(const BoundIdentifier& accessor, Span span,
                                                 std::optional<Expression> key,
                                                 std::optional<Expression> value,
                                                 TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  CallExpression call;
  call.span = span;
  call.callee = accessor.create_read_expression(ctx.scoping, ctx.ast);
  call.arguments = ArenaVec<Argument>::with_capacity_in(size_t(key.has_value()) +
                                                            size_t(value.has_value()),
                                                        allocator);
  if (key) call.arguments.push(Argument::from_expression(*key));
  if (value) call.arguments.push(Argument::from_expression(*value));
  return Expression::from_call_expression(alloc_node(allocator, call));
}

std::optional<Expression> ArrowFunctionConverter::super_member_to_call(
    Expression member, std::optional<Expression> value, TraverseCtx& ctx) {
  // Nullopt tells the caller to leave the member alone, either because capture is off or because
  // the object isn't `super`.
  if (!super_capture_active()) return std::nullopt;
  const Span span = member.span();
  if (ComputedMemberExpression* computed = member.as_computed_member_expression()) {
    if (!is_super(computed->object)) return std::nullopt;
    // Computed members share the empty property, so one getter and one setter per level serve all
    // of them and the key travels as an argument. `super[a]` and `super[b]` become `get(a)` and
    // `get(b)`.
    const SuperPropertyKey key{value.has_value(), {}};
    const BoundIdentifier accessor = accessor_for(key, computed->object, true, ctx);
    return accessor_call(accessor, span, computed->expression, value, ctx);
  }
  if (StaticMemberExpression* property = member.as_static_member_expression()) {
    if (!is_super(property->object)) return std::nullopt;
    const SuperPropertyKey key{value.has_value(), property->property.name.as_str()};
    // For a named property the whole member is stored, since the name is fixed inside the accessor
    // and needs no parameter.
    const BoundIdentifier accessor = accessor_for(key, member, false, ctx);
    return accessor_call(accessor, span, std::nullopt, value, ctx);
  }
  return std::nullopt;
}

ArrowFunctionConverter::ReadWriteAccessors ArrowFunctionConverter::read_write_accessors(
    Expression member, bool getter_key_first, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  ReadWriteAccessors accessors;
  if (ComputedMemberExpression* computed = member.as_computed_member_expression()) {
    // The pair is made so that `first` evaluates the key and `second` repeats its value. The
    // caller says which accessor's key runs first, and that one must receive `first`.
    auto [first, second] = duplicate_expression(computed->expression, false, ctx);
    accessors.get_key = getter_key_first ? first : second;
    accessors.set_key = getter_key_first ? second : first;
    accessors.getter = accessor_for({false, {}}, computed->object, true, ctx);
    accessors.setter = accessor_for(
        {true, {}}, clone_in_with_mask(computed->object, kCloneFreshIds, allocator), true, ctx);
  } else {
    // With a fixed name the two keys stay empty, and the calls built from them have no key
    // argument.
    const std::string_view name = member.as_static_member_expression()->property.name.as_str();
    accessors.getter = accessor_for({false, name}, member, false, ctx);
    accessors.setter = accessor_for(
        {true, name}, clone_in_with_mask(member, kCloneFreshIds, allocator), false, ctx);
  }
  return accessors;
}

std::optional<Expression> ArrowFunctionConverter::super_compound_assignment(
    AssignmentExpression& assignment, Expression member, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  const Span span = assignment.span;
  const Span member_span = member.span();
  // The getter reads first, then the setter writes: both see the key once.
  auto [getter, setter, get_key, set_key] = read_write_accessors(member, true, ctx);
  const AssignmentOperator op = assignment.operator_;
  if (op == AssignmentOperator::LogicalOr || op == AssignmentOperator::LogicalAnd ||
      op == AssignmentOperator::LogicalNullish) {
    // get(k) || set(k, v): the read evaluates the key.
    LogicalExpression logical;
    logical.span = span;
    logical.left = accessor_call(getter, member_span, get_key, std::nullopt, ctx);
    logical.operator_ = op == AssignmentOperator::LogicalOr    ? LogicalOperator::Or
                        : op == AssignmentOperator::LogicalAnd ? LogicalOperator::And
                                                               : LogicalOperator::Coalesce;
    logical.right = accessor_call(setter, Span(), set_key, assignment.right, ctx);
    return Expression::from_logical_expression(alloc_node(allocator, logical));
  }
  BinaryOperator binary = BinaryOperator::Addition;
  switch (op) {
    case AssignmentOperator::Addition: binary = BinaryOperator::Addition; break;
    case AssignmentOperator::Subtraction: binary = BinaryOperator::Subtraction; break;
    case AssignmentOperator::Multiplication: binary = BinaryOperator::Multiplication; break;
    case AssignmentOperator::Division: binary = BinaryOperator::Division; break;
    case AssignmentOperator::Remainder: binary = BinaryOperator::Remainder; break;
    case AssignmentOperator::Exponentiation: binary = BinaryOperator::Exponentiation; break;
    case AssignmentOperator::ShiftLeft: binary = BinaryOperator::ShiftLeft; break;
    case AssignmentOperator::ShiftRight: binary = BinaryOperator::ShiftRight; break;
    case AssignmentOperator::ShiftRightUnsigned:
      binary = BinaryOperator::ShiftRightUnsigned;
      break;
    case AssignmentOperator::BitwiseOr: binary = BinaryOperator::BitwiseOr; break;
    case AssignmentOperator::BitwiseXor: binary = BinaryOperator::BitwiseXor; break;
    case AssignmentOperator::BitwiseAnd: binary = BinaryOperator::BitwiseAnd; break;
    // Plain `=` is handled by the caller and the three logical operators above, so no other
    // operator gets here.
    default: NUV_UNREACHABLE();
  }
  // set(k, get(k) + v): the setter's first argument evaluates the key.
  if (get_key) std::swap(*get_key, *set_key);
  const Expression read = accessor_call(getter, member_span, get_key, std::nullopt, ctx);
  const Expression combined = Expression::from_binary_expression(
      ctx.ast.alloc_binary_expression(Span(), read, binary, assignment.right));
  return accessor_call(setter, span, set_key, combined, ctx);
}

Expression ArrowFunctionConverter::super_update(UpdateExpression& update, Expression member,
                                                TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // The setter's first argument evaluates the key, the getter repeats it.
  auto [getter, setter, get_key, set_key] = read_write_accessors(member, false, ctx);
  // Declares the temporary as a `var` through the shared declaration list, so it is usable
  // anywhere in the enclosing function.
  auto temporary = [&] {
    const BoundIdentifier binding = ctx.generate_uid_in_current_hoist_scope_based_on_node(member);
    VariableDeclarator declarator;
    declarator.id = binding.create_binding_pattern(ctx.ast);
    ctx.state->var_declarations.insert_var(declarator, allocator);
    return binding;
  };
  auto sequence = [&](std::initializer_list<Expression> list, Span span) {
    auto expressions = ArenaVec<Expression>::with_capacity_in(list.size(), allocator);
    for (const Expression& expression : list) expressions.push(expression);
    SequenceExpression node;
    node.span = span;
    node.expressions = expressions;
    return Expression::from_sequence_expression(alloc_node(allocator, node));
  };
  const Span span = update.span;
  const BoundIdentifier value = temporary();
  const Expression read = build_assignment_to_binding(
      value, accessor_call(getter, member.span(), get_key, std::nullopt, ctx), ctx);
  // The update itself runs on the temporary: the numeric conversion and the
  // old value are the language's own.
  update.span = Span();
  update.argument = SimpleAssignmentTarget::from_assignment_target_identifier(
      value.create_reference(ReferenceFlags::Read | ReferenceFlags::Write, ctx.scoping, ctx.ast));
  const Expression updated = Expression::from_update_expression(&update);
  // `++super.x` becomes `set((t = get(), ++t))`. The accessor returns what it assigns, so the
  // call's own value is already the new value.
  if (update.prefix) {
    return accessor_call(setter, span, set_key, sequence({read, updated}, Span()), ctx);
  }
  // `super.x++` becomes `(set((t = get(), o = t++, t)), o)`. If the property holds the string "5",
  // `o` becomes the number 5, `t` becomes 6, 6 is written and 5 is the result.
  const BoundIdentifier old_value = temporary();
  const Expression written = accessor_call(
      setter, Span(), set_key,
      sequence({read, build_assignment_to_binding(old_value, updated, ctx),
                value.create_read_expression(ctx.scoping, ctx.ast)},
               Span()),
      ctx);
  return sequence({written, old_value.create_read_expression(ctx.scoping, ctx.ast)}, span);
}

void ArrowFunctionConverter::super_pattern_targets(uint8_t tag, void* node, NestingBudget& nesting,
                                                   TraverseCtx& ctx) {
  // Works on any slot type with a tag and an address. The slot is overwritten only for a `super`
  // member; nested patterns are changed in place and give nullopt.
  auto replace = [&](auto& slot) {
    using Slot = std::remove_reference_t<decltype(slot)>;
    if (std::optional<Expression> member = super_target(slot.tag(), slot.address(), nesting, ctx)) {
      slot = Slot::from_raw_parts(member->tag(), member->address());
    }
  };
  if (tag == 8) {
    ArrayAssignmentTarget& array = *static_cast<ArrayAssignmentTarget*>(node);
    for (AssignmentTargetMaybeDefault& element : array.elements) {
      // A hole, as in `[, super.x]`, has no target to look at.
      if (element.tag() != AssignmentTargetMaybeDefault::kNoneTag) replace(element);
    }
    if (array.rest != nullptr) replace(array.rest->target);
  } else if (tag == 9) {
    ObjectAssignmentTarget& object = *static_cast<ObjectAssignmentTarget*>(node);
    for (AssignmentTargetProperty& property : object.properties) {
      // Only the `key: target` form can hold a member; the shorthand `{ a }` names a plain
      // variable.
      if (property.tag() == 1) {
        replace(static_cast<AssignmentTargetPropertyProperty*>(property.address())->binding);
      }
    }
    if (object.rest != nullptr) replace(object.rest->target);
  } else if (tag == 16) {
    // `[super.x = 1] = list` keeps its default value and has just the target in front of it
    // exchanged.
    replace(static_cast<AssignmentTargetWithDefault*>(node)->binding);
  }
}

std::optional<Expression> ArrowFunctionConverter::super_target(uint8_t tag, void* node,
                                                               NestingBudget& nesting,
                                                               TraverseCtx& ctx) {
  if (tag == 8 || tag == 9 || tag == 16) {
    // Patterns nest as deep as the parser allows: deeper levels go on to a
    // fresh stack segment.
    nesting.run([&] { super_pattern_targets(tag, node, nesting, ctx); });
    return std::nullopt;
  }
  if (tag != 48 && tag != 49) return std::nullopt;
  const Expression member = Expression::from_raw_parts(tag, node);
  // Ordinary members such as `obj.x` are valid targets after lowering too, so they stay.
  if (!is_super(*member_object(member))) return std::nullopt;
  Allocator& allocator = ctx.ast.allocator();
  // Both stay empty for a named property. For a computed one, `key` assigns the temporary and
  // `key_read` reads it back inside the setter.
  std::optional<Expression> key, key_read;
  BoundIdentifier setter;
  if (ComputedMemberExpression* computed = member.as_computed_member_expression()) {
    // The key is evaluated where the member would be, the write reads it.
    const BoundIdentifier temporary =
        ctx.generate_uid_in_current_hoist_scope_based_on_node(computed->expression);
    VariableDeclarator declarator;
    declarator.id = temporary.create_binding_pattern(ctx.ast);
    ctx.state->var_declarations.insert_var(declarator, allocator);
    key = build_assignment_to_binding(temporary, computed->expression, ctx);
    key_read = temporary.create_read_expression(ctx.scoping, ctx.ast);
    setter = accessor_for({true, {}}, computed->object, true, ctx);
  } else {
    const std::string_view name = member.as_static_member_expression()->property.name.as_str();
    setter = accessor_for({true, name}, member, false, ctx);
  }
  // set _(value) { setter(value); }
  const ScopeId scope = ctx.scoping.create_child_scope(
      ctx.current_scope_id(),
      ScopeFlags::Function | ScopeFlags::SetAccessor | ScopeFlags::StrictMode);
  const BoundIdentifier value = ctx.generate_binding(ctx.generate_uid_name("value"), scope,
                                                     SymbolFlags::FunctionScopedVariable);
  FormalParameters params;
  params.kind = FormalParameterKind::FormalParameter;
  params.items = ArenaVec<FormalParameter>::with_capacity_in(1, allocator);
  FormalParameter param;
  param.decorators = ArenaVec<Decorator>(allocator);
  param.pattern = value.create_binding_pattern(ctx.ast);
  params.items.push(param);
  FunctionBody body;
  body.directives = ArenaVec<Directive>(allocator);
  body.statements = ArenaVec<Statement>::with_capacity_in(1, allocator);
  // The body calls the accessor instead of naming `super`, whose meaning would change inside this
  // object. The accessor is an arrow of the enclosing method, so the write still uses the method's
  // `this`.
  body.statements.push(expression_statement(
      accessor_call(setter, Span(), key_read, value.create_read_expression(ctx.scoping, ctx.ast),
                    ctx),
      allocator));
  Function function;
  function.scope_id = scope;
  function.type = FunctionType::FunctionExpression;
  function.params = alloc_node(allocator, params);
  function.body = alloc_node(allocator, body);
  IdentifierName name;
  name.name = Ident("_");
  ObjectProperty property;
  property.kind = PropertyKind::Set;
  property.key = PropertyKey::from_static_identifier(alloc_node(allocator, name));
  property.value = Expression::from_function_expression(alloc_node(allocator, function));
  ObjectExpression object;
  object.properties = ArenaVec<ObjectPropertyKind>::with_capacity_in(1, allocator);
  object.properties.push(ObjectPropertyKind::from_object_property(alloc_node(allocator, property)));
  Expression holder = Expression::from_object_expression(alloc_node(allocator, object));
  // With a key the target is `(t = k, { set _(value) { set(t, value); } })._`, so `k` is evaluated
  // once, before the value is written.
  if (key) {
    auto expressions = ArenaVec<Expression>::with_capacity_in(2, allocator);
    expressions.push(*key);
    expressions.push(holder);
    SequenceExpression sequence;
    sequence.expressions = expressions;
    holder = Expression::from_sequence_expression(alloc_node(allocator, sequence));
  }
  // Uses the same name as the setter property, so the pattern's write to this member triggers it.
  return build_static_member_expression(member.span(), holder, false, name, allocator);
}

// --- Arrow functions

void ArrowFunctionConverter::arrow_to_function_expression(Expression& slot, TraverseCtx& ctx) {
  if (mode_ != ConverterMode::Enabled) return;
  ArrowFunctionExpression* arrow = slot.as_arrow_function_expression();
  // An async arrow is left for async lowering, and an arrow that holds a `super` can't become a
  // function.
  if (arrow == nullptr || arrow->async || keeps_arrow(*arrow)) return;
  Function* placed = function_from_arrow(*arrow, ctx);
  // Remembered so that a later walk of the enclosing constructor can tell this function from one
  // written as a function in the source.
  converted_arrows_.insert(placed);
  slot = Expression::from_function_expression(placed);
}

void ArrowFunctionConverter::exit_expression(Expression& slot, TraverseCtx& ctx) {
  // The counter rises only in Enabled mode, so this also returns early when the converter is off
  // and `levels_` is null. The parent test picks the outermost expression of the value, the one
  // whose entry opened the level.
  if (open_field_values_ == 0 || !is_class_field_value(ctx.ancestry.parent().type)) return;
  --open_field_values_;
  std::optional<BoundIdentifier> this_binding = levels_->this_bindings.pop();
  SuperAccessorMap accessors = take_super_accessors();
  refresh_super_capture();
  // A value without captures is left untouched; the level has still been popped by now.
  if (!this_binding.has_value() && accessors.empty()) return;
  // `function () { var _this = this; return value; }.call(this)`; a value
  // that holds `super`, or the accessors of its async arrows' `super`
  // members, keeps an arrow around it instead, which the `super` keeps an
  // arrow when lowered again.
  Allocator& allocator = ctx.ast.allocator();
  SuperFinder finder;
  finder.visit_expression(slot);
  // An ordinary function can hold neither the `super` nor the accessor arrows that name it, so
  // these values take the arrow form.
  if (finder.found || !accessors.empty()) {
    Expression iife = wrap_expression_in_arrow_iife(slot, ctx);
    CallExpression& call = *iife.as_call_expression();
    ArrowFunctionExpression& arrow = *call.callee.as_arrow_function_expression();
    FunctionBody* body = wrap_expression_in_block(arrow.body, allocator);
    insert_capture_declarations(arrow.scope_id, body->statements, this_binding, std::nullopt,
                                &accessors, ctx);
    // Put in both sets by hand: the wrapper is new, and entering it later must find it marked as
    // kept without a fresh search.
    super_arrows_.insert(&arrow);
    searched_arrows_.insert(&arrow);
    slot = iife;
    return;
  }
  const Span span = slot.span();
  // The scopes inside the value must hang below the new function, so its scope is inserted between
  // them and the current one.
  const ScopeId scope =
      ctx.scoping.insert_scope_below_expression(slot, ScopeFlags::Function | ScopeFlags::StrictMode);
  Function function = empty_function_expression(scope, allocator);
  FunctionBody body;
  body.directives = ArenaVec<Directive>(allocator);
  // Room for the `return` and for the `var` that is inserted in front of it.
  body.statements = ArenaVec<Statement>::with_capacity_in(2, allocator);
  body.statements.push(
      Statement::from_return_statement(ctx.ast.alloc_return_statement(Span(), slot)));
  function.body = alloc_node(allocator, body);
  // No accessors are passed, since a value that has some took the arrow form above.
  insert_capture_declarations(scope, function.body->statements, this_binding, std::nullopt,
                              nullptr, ctx);
  IdentifierName call_name;
  call_name.name = Ident("call");
  CallExpression call;
  call.span = span;
  call.callee = build_static_member_expression(
      Span(), Expression::from_function_expression(alloc_node(allocator, function)), false,
      call_name, allocator);
  call.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  // Passes on the field's own `this`, which a plain call of the function would not.
  call.arguments.push(Argument::from_expression(this_expression(Span(), allocator)));
  slot = Expression::from_call_expression(alloc_node(allocator, call));
}

// --- `arguments`

void ArrowFunctionConverter::replace_arguments_reference(IdentifierReference& id,
                                                         TraverseCtx& ctx) {
  // Acts on code inside an arrow or async method whose `arguments` would otherwise become that of
  // the generated function.
  if (is_off() || !levels_->arguments_capture_on.last() || id.name.as_str() != kArguments) return;
  if (id.reference_id.is_none()) return;
  semantic::Scoping& scoping = ctx.scoping.scoping();
  const SymbolId resolved = scoping.get_reference(id.reference_id).symbol_id;
  const BoundIdentifier binding = levels_->arguments_bindings.top_or_insert([&] {
    const Ident name = ctx.generate_uid_name(kArguments);
    // A resolved reference means that the source declares a variable called `arguments`. That
    // variable is renamed in place and marked, so no capture is declared for it later.
    if (resolved.is_some()) {
      scoping.rename_symbol(resolved, scoping.symbol_scope_id(resolved), name);
      uid_named_arguments_symbols_.insert(resolved);
      return BoundIdentifier{name, resolved};
    }
    // The real owner's scope isn't at hand here, so the symbol is parked in the root scope until
    // its declaration is inserted.
    const ScopeId root = semantic::Scoping::root_scope_id();
    const SymbolId symbol =
        scoping.create_symbol(Span(), name, SymbolFlags::FunctionScopedVariable, root, NodeId());
    scoping.add_binding(root, name, symbol);
    return BoundIdentifier{name, symbol};
  });
  // The name so far referred to the function's implicit object and was listed as unresolved. It
  // now has a symbol, so it has to leave that list and join the symbol's references, or the scope
  // data would contradict the tree.
  if (resolved.is_none()) {
    scoping.get_reference_mut(id.reference_id).symbol_id = binding.symbol_id;
    auto& unresolved = scoping.root_unresolved_references_mut();
    auto entry = unresolved.find(Ident(kArguments));
    NUV_CHECK(entry != unresolved.end(), kUnwrapNone);
    ArenaVec<ReferenceId>& ids = entry->second;
    // The last entry takes the whole name with it, so no empty list stays behind.
    if (ids.len() == 1) {
      NUV_CHECK(ids[0] == id.reference_id, kUnreachable);
      unresolved.erase(entry);
    } else {
      size_t at = ids.len();
      for (size_t i = 0; i < ids.len(); ++i) {
        if (ids[i] == id.reference_id) {
          at = i;
          break;
        }
      }
      NUV_CHECK(at < ids.len(), kUnreachable);
      // Removes by moving the last id into the gap, so the order of the remaining ids isn't kept.
      ids[at] = ids.back();
      ids.pop();
    }
    scoping.add_resolved_reference(binding.symbol_id, id.reference_id);
  }
  id.name = binding.name;
}

void ArrowFunctionConverter::rename_arguments_binding(BindingIdentifier& id, TraverseCtx& ctx) {
  if (is_off() || !levels_->arguments_capture_on.last() || id.name.as_str() != kArguments) return;
  semantic::Scoping& scoping = ctx.scoping.scoping();
  // Strict code can't declare a variable called `arguments`, so there is nothing to rename.
  if (intersects(scoping.scope_flags(ctx.current_scope_id()), ScopeFlags::StrictMode)) return;
  if (levels_->arguments_bindings.top_is_present()) return;
  NUV_CHECK(id.symbol_id.is_some(), kUnwrapNone);
  const Ident name = ctx.generate_uid_name(kArguments);
  scoping.rename_symbol(id.symbol_id, scoping.symbol_scope_id(id.symbol_id), name);
  // The renamed variable keeps its own declaration from the source; the mark stops
  // `insert_capture_declarations` from adding another.
  uid_named_arguments_symbols_.insert(id.symbol_id);
  levels_->arguments_bindings.top_or_insert([&] { return BoundIdentifier{name, id.symbol_id}; });
  id.name = name;
}

// --- Declarations

void ArrowFunctionConverter::insert_capture_declarations(
    ScopeId target, ArenaVec<Statement>& statements, std::optional<BoundIdentifier> this_binding,
    std::optional<BoundIdentifier> arguments_binding, const SuperAccessorMap* accessors,
    TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  semantic::Scoping& scoping = ctx.scoping.scoping();
  // Brings a symbol from the scope where it was provisionally created to the one that gets the
  // `var`. Without the move, the scope data would place the variable outside the function that
  // declares it.
  auto move_to_target = [&](const BoundIdentifier& binding) {
    const ScopeId from = scoping.symbol_scope_id(binding.symbol_id);
    if (from != target) scoping.move_binding(from, target, binding.symbol_id);
  };
  auto declarator = [&](const BoundIdentifier& binding, Expression init) {
    VariableDeclarator node;
    node.id = binding.create_binding_pattern(ctx.ast);
    node.init = init;
    return node;
  };

  // This binding is a renamed variable of the source. Declaring it again with `arguments` as its
  // value would overwrite what the program stored in it.
  if (arguments_binding && uid_named_arguments_symbols_.contains(arguments_binding->symbol_id)) {
    arguments_binding.reset();
  }
  const size_t count = size_t(arguments_binding.has_value()) +
                       (accessors != nullptr ? accessors->size() : 0) +
                       size_t(this_binding.has_value());
  // Nothing captured leaves the statements unchanged and adds no empty `var`.
  if (count == 0) return;
  auto declarators = ArenaVec<VariableDeclarator>::with_capacity_in(count, allocator);

  if (arguments_binding) {
    move_to_target(*arguments_binding);
    Expression init = ctx.create_unbound_ident_expression(Ident(kArguments));
    // At the top of a program `arguments` may not exist, and reading it would throw. `typeof
    // arguments === "undefined" ? void 0 : arguments` is safe to evaluate either way, as `typeof`
    // accepts an undeclared name.
    if (target == semantic::Scoping::root_scope_id()) {
      const Expression type_of = Expression::from_unary_expression(
          ctx.ast.alloc_unary_expression(Span(), UnaryOperator::Typeof, init));
      const Expression undefined_text = Expression::from_string_literal(
          ctx.ast.alloc_string_literal(Span(), Atom("undefined")));
      ConditionalExpression conditional;
      conditional.test = Expression::from_binary_expression(ctx.ast.alloc_binary_expression(
          Span(), type_of, BinaryOperator::StrictEquality, undefined_text));
      conditional.consequent = build_void_zero(ctx.ast);
      conditional.alternate = ctx.create_unbound_ident_expression(Ident(kArguments));
      init = Expression::from_conditional_expression(alloc_node(allocator, conditional));
    }
    declarators.push(declarator(*arguments_binding, init));
  }

  if (accessors != nullptr) {
    for (const auto& [key, accessor] : accessors->entries()) {
      move_to_target(accessor.binding);
      // The accessor is an arrow so that `super` and `this` in it are those of the method or block
      // it is declared in.
      const ScopeId scope =
          ctx.scoping.create_child_scope(target, ScopeFlags::Function | ScopeFlags::Arrow);
      FormalParameters params;
      params.kind = FormalParameterKind::ArrowFormalParameters;
      // Between zero and two parameters: none to read `super.x`, `prop` to read `super[k]`,
      // `value` to write `super.x`, and both to write `super[k]`.
      params.items = ArenaVec<FormalParameter>::with_capacity_in(
          size_t(accessor.is_computed) + size_t(key.is_assignment), allocator);
      auto parameter = [&](std::string_view base) {
        const BoundIdentifier binding = ctx.generate_binding(
            ctx.generate_uid_name(base), scope, SymbolFlags::FunctionScopedVariable);
        FormalParameter param;
        param.decorators = ArenaVec<Decorator>(allocator);
        param.pattern = binding.create_binding_pattern(ctx.ast);
        params.items.push(param);
        return binding;
      };
      std::optional<BoundIdentifier> prop, value;
      // `prop` has to come before `value`, because `accessor_call` passes its arguments in that
      // order.
      if (accessor.is_computed) prop = parameter("prop");
      if (key.is_assignment) value = parameter("value");
      Expression member = accessor.super_expression;
      // For a computed accessor the stored expression is the bare `super`, and the member is built
      // here around `prop`. Otherwise it is the complete member already.
      if (accessor.is_computed) {
        member = build_computed_member_expression(
            Span(), accessor.super_expression, false,
            prop->create_read_expression(ctx.scoping, ctx.ast), allocator);
      }
      Expression body = member;
      // Gives `(prop, value) => super[prop] = value`, or `value => super.x = value` for a fixed
      // name. As an expression body it returns the assigned value, which the compound and update
      // rewrites rely on.
      if (key.is_assignment) {
        body = Expression::from_assignment_expression(ctx.ast.alloc_assignment_expression(
            Span(), AssignmentOperator::Assign, member_as_target(member),
            value->create_read_expression(ctx.scoping, ctx.ast)));
      }
      ArrowFunctionExpression arrow;
      arrow.scope_id = scope;
      arrow.params = alloc_node(allocator, params);
      arrow.body = ArrowFunctionBody::from_expression(body);
      declarators.push(declarator(
          accessor.binding,
          Expression::from_arrow_function_expression(alloc_node(allocator, arrow))));
    }
  }

  if (this_binding) {
    Expression init;
    // Before `super(...)` returns, `this` can't be read in a derived constructor. `_this` is then
    // declared without a value, and the inserter assigns it after the call.
    if (intersects(scoping.scope_flags(target), ScopeFlags::Constructor) &&
        levels_->super_call_seen.last()) {
      SuperCallThisInserter inserter(*this_binding, converted_arrows_, ctx);
      inserter.statements(statements);
    } else {
      init = this_expression(Span(), allocator);
    }
    move_to_target(*this_binding);
    declarators.push(declarator(*this_binding, init));
  }

  // Goes in front of all other statements, so captures are set before code reads them, and after
  // the inserter's walk, which therefore doesn't see it. Directives are kept in a list of their
  // own and stay first.
  statements.insert(0, build_declaration_statement(VariableDeclarationKind::Var, declarators,
                                                   allocator));
}

// --- Program

void ArrowFunctionConverter::exit_program(Program& program, TraverseCtx& ctx) {
  if (is_off()) return;
  // Takes the bottom level, which no function or block pops: captures made by arrows at the top of
  // the program end up here.
  std::optional<BoundIdentifier> this_binding = levels_->this_bindings.take_base();
  std::optional<BoundIdentifier> arguments_binding = levels_->arguments_bindings.take_base();
  NUV_CHECK(program.scope_id.is_some(), kUnwrapNone);
  // No accessor map is passed, since accessors are stored only in levels opened above the bottom
  // one.
  insert_capture_declarations(program.scope_id, program.body, this_binding, arguments_binding,
                              nullptr, ctx);
}

}  // namespace nuv::transformer
