// Legacy (experimental, TypeScript-style) decorators lowered to runtime
// helper calls: member and parameter decorators become
// `_decorate([...], C.prototype, "m", null);` after the class, class
// decorators `C = _decorate([...], C);`, with the class declaration turned
// into `let C = class C {...};` and its export restored after it.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/decorators/metadata/decorator_metadata.h"

namespace nuv::transformer {

// One class being walked.
struct DecoratedClassRecord {
  // Member decorations, in the source order of their elements.
  std::vector<ast::Statement> decorations;
  // How the decoration statements name the class.
  std::optional<BoundIdentifier> class_binding;
  // The references to the class that name the decorations' targets.
  std::vector<ReferenceId> target_references;
  // A class declaration that is not `declare`: only these are decorated.
  bool is_eligible = false;
  // Some decorator of the class holds `#x in o`, which only runs inside it.
  bool has_private_in_decorator = false;
  // A class expression (not `declare`): its member and parameter
  // decorators are refused with one error.
  bool refuses_member_decorators = false;
  bool refused = false;
};

class LegacyDecorator {
 public:
  // `metadata`, when set, is the metadata state whose entries the decorator
  // arrays take.
  LegacyDecorator(bool class_properties_on, LegacyDecoratorMetadata* metadata);

  // Hooks, in the walk's order for a class.
  void enter_class(ast::Class& klass, TraverseCtx& ctx);
  void enter_decorator(ast::Decorator& decorator, TraverseCtx& ctx);
  void exit_method_definition(ast::MethodDefinition& method, TraverseCtx& ctx);
  void exit_property_definition(ast::PropertyDefinition& property, TraverseCtx& ctx);
  void exit_accessor_property(ast::AccessorProperty& property, TraverseCtx& ctx);
  // The class exit: class decoration, alias, placement. True when it added
  // a static block to the class.
  bool transform_class(ast::Class& klass, TraverseCtx& ctx);
  // After every other class exit: names the class in the private-in block
  // by where that block ended up, then queues the pending statements.
  void drain(const ast::Class& klass, TraverseCtx& ctx);
  // The statement holding a class that got a class decoration.
  void exit_statement(ast::Statement& statement, TraverseCtx& ctx);

  // The decorators' expressions as an array; the list is left empty.
  static ast::Expression collect_decorator_expressions(ArenaVec<ast::Decorator>& decorators,
                                                       Allocator& allocator);
  // The method's decorators, then `_decorateParam(i, d)` per parameter
  // decorator; none when there is no decorator at all.
  std::optional<ast::Expression> transform_parameter_decorators(ast::MethodDefinition& method,
                                                                TraverseCtx& ctx);

 private:
  void transform_class_decorations(ast::Class& klass, TraverseCtx& ctx);
  void handle_decorated_class_element(bool is_static, ast::PropertyKey& key,
                                      ast::Expression descriptor, ast::Expression array,
                                      TraverseCtx& ctx);
  // A class expression's member or parameter decorator: one error per class.
  bool refuse_member_decorators(const ArenaVec<ast::Decorator>& decorators, TraverseCtx& ctx);
  bool refuse_member_decorators(const ast::MethodDefinition& method, TraverseCtx& ctx);
  static ast::Expression wrap_in_alias_assignment(ast::Expression expression,
                                                  const std::optional<BoundIdentifier>& alias,
                                                  TraverseCtx& ctx);
  static ast::StaticBlock* append_static_block_with_decorations(
      ScopeId class_scope, ast::ClassBody& body, std::vector<ast::Statement> statements,
      TraverseCtx& ctx);
  void add_pending(ast::Statement key, std::vector<ast::Statement> statements);
  ast::Statement transform_exported_class(ast::Class& klass, const BoundIdentifier& binding,
                                          const std::optional<BoundIdentifier>& alias,
                                          TraverseCtx& ctx);
  static ast::Statement create_export_named(const BoundIdentifier& binding, TraverseCtx& ctx);

  bool class_properties_on_;
  LegacyDecoratorMetadata* metadata_;
  // The class's constructor metadata entry was taken by its decoration.
  bool constructor_metadata_taken_ = false;
  bool added_static_block_ = false;
  // At most one key at a time: filled by a class exit, emptied by its drain.
  std::vector<std::pair<ast::Statement, std::vector<ast::Statement>>> pending_by_statement_;
  std::optional<BoundIdentifier> handed_over_binding_;
  std::optional<BoundIdentifier> handed_over_alias_;
  // The private-in block of a decorated class and the references that name
  // its targets: they take the inner class binding if the block stays in
  // the class, and keep the outer one if the class-properties exit moved
  // the block after the class.
  struct PrivateInBlock {
    const ast::StaticBlock* block = nullptr;
    std::vector<ReferenceId> references;
    SymbolId outer;
    SymbolId inner;
  };
  std::optional<PrivateInBlock> private_in_block_;
  // One record per class being walked, innermost last, over a base entry
  // that is never popped.
  std::vector<DecoratedClassRecord> class_records_;
  DecoratedClassRecord pop_record();
};

}  // namespace nuv::transformer
