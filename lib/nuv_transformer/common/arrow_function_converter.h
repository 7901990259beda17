// Keeps the meaning of `this`, `arguments` and `super` members in code that a
// transform moves into another function (arrow functions turned into
// function expressions, async bodies turned into generators): they are
// captured into `_this`, `_arguments` and small `_superprop_*` accessor
// arrows declared at the level they belong to.
//
// Nothing is allocated for a level until something is captured in it, and a
// level that captured nothing gets no declaration.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_data_structures/stack/non_empty_stack.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

enum class ConverterMode : uint8_t {
  // Every step returns at once.
  Off = 0,
  // Arrow functions become function expressions; their `this` is captured.
  Enabled = 1,
  // Only what async lowering moves is captured; arrows stay arrows.
  AsyncOnly = 2,
};

// A stack of optional values: presence flags on a stack, the present values
// in a list, so that an entry costs a flag until it is first used.
template <typename T>
class LazyStack {
 public:
  LazyStack() : present_(false, 16) {}

  void push() { present_.push(false); }
  // The top value, made by `make` when the top has none yet.
  template <typename F>
  T& top_or_insert(F&& make) {
    if (!present_.last()) {
      values_.push_back(make());
      present_.last_mut() = true;
    }
    return values_.back();
  }
  bool top_is_present() const { return present_.last(); }
  // Popping the base entry is the internal error "Cannot pop all entries".
  std::optional<T> pop() {
    if (!present_.pop()) return std::nullopt;
    T value = std::move(values_.back());
    values_.pop_back();
    return value;
  }
  // The base entry's value, cleared; the entry stays.
  std::optional<T> take_base() {
    bool& base = present_.as_mut_slice()[0];
    if (!base) return std::nullopt;
    base = false;
    T value = std::move(values_.front());
    values_.erase(values_.begin());
    return value;
  }
  size_t len() const { return present_.len(); }

 private:
  NonEmptyStack<bool> present_;
  std::vector<T> values_;
};

// Which accessor a `super` member needs: static members by name, all
// computed reads one, all computed writes another (empty property).
struct SuperPropertyKey {
  bool is_assignment = false;
  std::string_view property;

  friend bool operator==(const SuperPropertyKey&, const SuperPropertyKey&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const SuperPropertyKey& key) {
    return H::combine(std::move(h), key.is_assignment, key.property);
  }
};

struct SuperPropertyAccessor {
  // The `super` node alone for a computed member, the whole `super.name`
  // member for a static one.
  ast::Expression super_expression;
  BoundIdentifier binding;
  bool is_computed = false;
};

// The accessors requested in one method-like level, in request order.
class SuperAccessorMap {
 public:
  SuperPropertyAccessor* find(const SuperPropertyKey& key);
  void insert(const SuperPropertyKey& key, const SuperPropertyAccessor& accessor);
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const std::vector<std::pair<SuperPropertyKey, SuperPropertyAccessor>>& entries() const {
    return entries_;
  }

 private:
  std::vector<std::pair<SuperPropertyKey, SuperPropertyAccessor>> entries_;
  absl::flat_hash_map<SuperPropertyKey, uint32_t> index_;
};

class ArrowFunctionConverter {
 public:
  // The mode follows the arrow-function and the two async lowering switches.
  explicit ArrowFunctionConverter(const TransformerOptions& options)
      : ArrowFunctionConverter(options.env) {}
  explicit ArrowFunctionConverter(const EnvOptions& env);
  static ConverterMode mode_for(const EnvOptions& env);

  ConverterMode mode() const { return mode_; }
  // Called before the walk when the file has no async code: the AsyncOnly
  // mode then has nothing to capture.
  void drop_async_only_mode() {
    if (mode_ == ConverterMode::AsyncOnly) mode_ = ConverterMode::Off;
  }
  bool is_off() const { return mode_ == ConverterMode::Off; }

  // First step of a function's walk, before its scope is entered.
  void enter_function(ast::Function& function, TraverseCtx& ctx);
  // Last step of the function's exit hook.
  void exit_function(ast::Function& function, TraverseCtx& ctx);
  void enter_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void exit_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void enter_arrow_function_expression(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx);
  // After the arrow's ancestor entry is popped, before the expression exit.
  void exit_arrow_function_expression(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx);
  // End of the arrow body's exit.
  void exit_arrow_function_body(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx);
  // Around the statements of a function's body (the walk's inline steps).
  void enter_function_body(ast::FunctionBody& body, TraverseCtx& ctx);
  void exit_function_body(ast::FunctionBody& body, TraverseCtx& ctx);
  // First enter step of every expression.
  void enter_expression(ast::Expression& slot, TraverseCtx& ctx);
  // The target of a for-in or for-of loop: a `super` member, or one in a
  // pattern, is written through its setter as an assignment's is.
  void enter_for_statement_left(ast::ForStatementLeft& left, TraverseCtx& ctx);
  // Whether `enter_expression` can act on the slot: asked inline for every
  // expression, so that the kinds it never touches cost no call.
  bool wants_expression(const ast::Expression& slot) const {
    if (mode_ != ConverterMode::AsyncOnly) return mode_ == ConverterMode::Enabled;
    switch (slot.kind()) {
      case ast::ExpressionKind::Super:
      case ast::ExpressionKind::ThisExpression:
      case ast::ExpressionKind::ArrowFunctionExpression:
        return true;
      case ast::ExpressionKind::AssignmentExpression:
      case ast::ExpressionKind::CallExpression:
      case ast::ExpressionKind::UpdateExpression:
      case ast::ExpressionKind::ComputedMemberExpression:
      case ast::ExpressionKind::StaticMemberExpression:
      case ast::ExpressionKind::PrivateFieldExpression:
        return super_capture_active();
      default:
        return false;
    }
  }
  // First step of the expression exit: a non-async arrow becomes a function
  // expression (Enabled mode), unless it holds `super`.
  void arrow_to_function_expression(ast::Expression& slot, TraverseCtx& ctx);
  // Last step of the expression exit (Enabled mode): the value of a class
  // field whose converted arrows captured `this` gets the declaration in a
  // function called with the field's `this`.
  void exit_expression(ast::Expression& slot, TraverseCtx& ctx);
  // Every binding identifier and identifier reference the walk reaches; they
  // act only while `arguments` is being captured.
  void rename_arguments_binding(ast::BindingIdentifier& id, TraverseCtx& ctx);
  void replace_arguments_reference(ast::IdentifierReference& id, TraverseCtx& ctx);
  // A reference to `_this` with `span` when the `this` there is captured.
  ast::IdentifierReference* this_replacement(Span span, TraverseCtx& ctx);
  // A JSX element name or member object written `this`.
  void enter_jsx_element_name(ast::JSXElementName& slot, TraverseCtx& ctx);
  void enter_jsx_member_expression_object(ast::JSXMemberExpressionObject& slot,
                                          TraverseCtx& ctx);
  // Around every class: a class property value lies inside one.
  void enter_class() { ++open_classes_; }
  void exit_class() { --open_classes_; }
  // Last step of the program exit, after the module imports are placed.
  void exit_program(ast::Program& program, TraverseCtx& ctx);

 private:
  bool inside_class_property_value(const TraverseCtx& ctx) const;
  // Enabled mode: whether the arrow, through arrows nested in it, holds a
  // `super`; such an arrow stays an arrow, as `super` has no meaning in a
  // function expression.
  bool keeps_arrow(const ast::ArrowFunctionExpression& arrow) const;
  void note_super_in_arrows(ast::ArrowFunctionExpression& arrow);
  // `super` members are captured here: some method-like level is open (a
  // `super` outside every method is left for the early errors).
  bool super_capture_active() const { return super_capture_now_; }
  void refresh_super_capture() {
    super_capture_now_ = levels_->super_capture_on.last() && levels_->super_accessors.size() > 1;
  }
  // The call that replaces a captured `super` member, or none.
  std::optional<ast::Expression> super_member_to_call(ast::Expression member,
                                                      std::optional<ast::Expression> value,
                                                      TraverseCtx& ctx);
  // The accessor binding for `key`, made on first request.
  BoundIdentifier accessor_for(const SuperPropertyKey& key, ast::Expression super_expression,
                               bool is_computed, TraverseCtx& ctx);
  ast::Expression accessor_call(const BoundIdentifier& accessor, Span span,
                                std::optional<ast::Expression> key,
                                std::optional<ast::Expression> value, TraverseCtx& ctx);
  // The getter and setter of a captured `super` member that is read and then
  // written, with its key twice when computed: `getter_key_first` gives the
  // key's first evaluation to the getter's call, else to the setter's.
  struct ReadWriteAccessors {
    BoundIdentifier getter, setter;
    std::optional<ast::Expression> get_key, set_key;
  };
  ReadWriteAccessors read_write_accessors(ast::Expression member, bool getter_key_first,
                                          TraverseCtx& ctx);
  // A compound assignment to a captured `super` member: read through the
  // getter, write through the setter, the key evaluated once.
  std::optional<ast::Expression> super_compound_assignment(ast::AssignmentExpression& assignment,
                                                           ast::Expression member,
                                                           TraverseCtx& ctx);
  // `++super.x` / `super.x++` on a captured `super` member: the old value
  // read through the getter into a temporary, updated there, written through
  // the setter; the key evaluated once, postfix giving the old number.
  ast::Expression super_update(ast::UpdateExpression& update, ast::Expression member,
                               TraverseCtx& ctx);
  // The `super` member targets of a destructuring pattern, each made the
  // setter of an object of its own: `{ set _(v) { _superprop_setX(v); } }._`.
  void super_pattern_targets(uint8_t tag, void* node, NestingBudget& nesting, TraverseCtx& ctx);
  // The replacement of one `super` member target, or none for another target.
  std::optional<ast::Expression> super_target(uint8_t tag, void* node, NestingBudget& nesting,
                                              TraverseCtx& ctx);
  void insert_capture_declarations(ScopeId target, ArenaVec<ast::Statement>& statements,
                                   std::optional<BoundIdentifier> this_binding,
                                   std::optional<BoundIdentifier> arguments_binding,
                                   const SuperAccessorMap* accessors, TraverseCtx& ctx);
  SuperAccessorMap take_super_accessors();
  bool method_switch_on(const ast::Function& function) const;

  FastHashSet<SymbolId> uid_named_arguments_symbols_;
  // The per-level state, made only when the converter starts in a mode that
  // is not off: most calls lower nothing and pay for none of it.
  struct Levels {
    LazyStack<BoundIdentifier> this_bindings;
    LazyStack<BoundIdentifier> arguments_bindings;
    NonEmptyStack<bool> super_call_seen{false, 16};
    NonEmptyStack<bool> arguments_capture_on{false, 16};
    std::vector<SuperAccessorMap> super_accessors = std::vector<SuperAccessorMap>(1);
    NonEmptyStack<bool> super_capture_on{false, 16};
  };
  std::unique_ptr<Levels> levels_;
  ConverterMode mode_;
  bool async_to_generator_;
  bool async_generator_functions_;
  // Function expressions made from arrows: the constructor inserter still
  // enters them as it enters arrows.
  FastHashSet<const ast::Function*> converted_arrows_;
  // Enabled mode: arrows found to hold `super` (through nested arrows, not
  // through functions), and the arrows already searched.
  FastHashSet<const ast::ArrowFunctionExpression*> super_arrows_;
  FastHashSet<const ast::ArrowFunctionExpression*> searched_arrows_;
  // Enabled mode: the number of class field values open, each a `this`
  // level of its own.
  uint32_t open_field_values_ = 0;
  // The classes open around the walk's position.
  uint32_t open_classes_ = 0;
  // `super_capture_on.last()` and an open method-like level, kept current
  // as both change: asked for every member, call and assignment.
  bool super_capture_now_ = false;
};

}  // namespace nuv::transformer
