// The lowering of one compiled function (and every function nested in it)
// from its syntax tree to HIR, and the expression lowering.
//
// The first diagnostic a routine returns ends the lowering of the whole
// function; diagnostics that are only recorded in the environment let it
// finish with a substitute value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vuz_ovozi_vivevozu/build_hir/hir_builder.h"

namespace nuv::vavuv {

inline Place temporary_place(IdentifierId id, OptSpan loc) {
  return Place{id, Effect::Unknown, false, loc};
}
inline Terminal make_terminal(TerminalData data, OptSpan loc) {
  Terminal terminal;
  terminal.data = std::move(data);
  terminal.loc = loc;
  return terminal;
}
// Records a diagnostic; the failure when the recording hands it back.
LoweringStatus record(HIRBuilder& builder, NuvDiagnostic diagnostic);

// --- Entry and function lowering

// `kind`: 0 for a function node (`ast::Function`), 1 for an arrow node
// (`ast::ArrowFunctionExpression`).
Lowered<HIRFunction> build_hir(uint8_t kind, const void* node, const ScopeInfo& scope_info,
                               Environment& env);
Lowered<HIRFunction> build_hir(FunctionSyntax function, const ScopeInfo& scope_info,
                               Environment& env);

// One function's body: an expression body of an arrow or a block.
struct FunctionBodyRef {
  const ast::FunctionBody* block = nullptr;
  ast::Expression expression{};
};

struct FunctionParts {
  const ast::FormalParameters* params = nullptr;
  FunctionBodyRef body{};
  const ast::BindingIdentifier* name = nullptr;
  bool generator = false;
  bool async = false;
  Span span{};
  ScopeId scope;
  const ast::TSThisParameter* this_param = nullptr;
};

// `seeds` is moved into the function's builder and receives its final
// tables back when the lowering succeeds.
Lowered<HIRFunction> lower_function(LoweringContext& cx, const FunctionParts& parts,
                                    BuilderSeeds& seeds, ScopeId component_scope,
                                    bool top_level);
// kind 1 for an arrow, otherwise a function expression.
Lowered<FunctionId> lower_function_expression(HIRBuilder& builder, uint8_t kind,
                                              const void* node);
Lowered<FunctionId> lower_object_method(HIRBuilder& builder, const ast::FormalParameters& params,
                                        const ast::FunctionBody& body, ScopeId scope,
                                        bool generator, bool async, Span span);

// The variables of the scopes from `nested_scope`'s parent up to
// `stop_scope` that the nested function refers to, by their first reference.
// The list lives in `cx` until the next call.
std::span<const CapturedSymbol> gather_captured_context(LoweringContext& cx,
                                                        ScopeId nested_scope,
                                                        ScopeId stop_scope);
// The scope's parent and its ancestors up to `stop` inclusive, or up to the
// program scope when `stop` is not met.
OrderedSet<ScopeId> collect_scope_chain(const Scoping& scoping, ScopeId start, ScopeId stop,
                                        Allocator& arena);

// --- Expressions

Lowered<InstructionValue> lower_expression(HIRBuilder& builder, const ast::Expression& expression);
Lowered<Place> lower_expression_to_temporary(HIRBuilder& builder,
                                             const ast::Expression& expression);
Lowered<Place> lower_value_to_temporary(HIRBuilder& builder, InstructionValue&& value);
// Pushes `value` into a new temporary even when it is the read of a
// temporary, which lower_value_to_temporary hands back without an
// instruction.
Place push_value_to_temporary(HIRBuilder& builder, InstructionValue&& value);
Lowered<Place> lower_identifier(HIRBuilder& builder, std::string_view name, Span span,
                                SymbolId symbol);
// `LoadLocal` or `LoadContext` of the identifier reference, in a temporary.
Lowered<Place> load_identifier(HIRBuilder& builder, const ast::IdentifierReference& reference,
                               Span loc);
// Whether a store to the identifier can be a local store: not skipped, not a
// context variable, and bound in the compiled function.
Lowered<bool> is_local_store_target(HIRBuilder& builder, bool skip,
                                    const ast::IdentifierReference& target);
std::string_view expression_kind_name(uint8_t tag);

// A key, or none when the key is skipped (its Todo recorded).
Lowered<std::optional<ObjectPropertyKey>> lower_object_property_key(HIRBuilder& builder,
                                                                    const ast::PropertyKey& key,
                                                                    bool computed);
bool is_reorderable_expression(const HIRBuilder& builder, const ast::Expression& expression,
                               bool allow_local);
Lowered<Place> lower_reorderable_expression(HIRBuilder& builder,
                                            const ast::Expression& expression);
Lowered<InstructionValue> lower_jsx_fragment(HIRBuilder& builder, const ast::JSXFragment& fragment);

// --- Statements and declarations

LoweringStatus lower_statement(HIRBuilder& builder, const ast::Statement& statement);
// A statement list; `scope` is the list's own scope, whose bindings used
// too early are declared ahead of the statement that uses them.
LoweringStatus lower_statements_with_hoisting(HIRBuilder& builder,
                                              const ArenaVec<ast::Statement>& statements,
                                              ScopeId scope);
LoweringStatus lower_variable_declaration(HIRBuilder& builder,
                                          const ast::VariableDeclaration& declaration);
LoweringStatus lower_function_declaration(HIRBuilder& builder, const ast::Function& function);
// The nested function of a declaration with a body, in the function table.
Lowered<FunctionId> lower_function_declaration_value(HIRBuilder& builder,
                                                     const ast::Function& function);

// --- Members and calls

struct MemberLowering {
  Place object{};
  std::optional<PropertyLiteral> property{};  // a name or a number
  OptSpan property_loc{};
  Place property_place{};  // the computed key, when `property` is absent
  InstructionValue value{};
  bool computed = false;
};
// `object`: the object's place when it is lowered already.
Lowered<MemberLowering> lower_member(HIRBuilder& builder, const ast::Expression& member,
                                     std::optional<Place> object = std::nullopt);
Lowered<InstructionValue> lower_member_expression(HIRBuilder& builder,
                                                  const ast::Expression& member);
Lowered<InstructionValue> lower_call_like(HIRBuilder& builder, const ast::Expression& expression);
Lowered<InstructionValue> lower_optional_chain(HIRBuilder& builder,
                                               const ast::ChainExpression& chain);
Lowered<InstructionValue> lower_delete(HIRBuilder& builder, const ast::UnaryExpression& node);
Lowered<ArenaVec<CallArgument>> lower_call_arguments(HIRBuilder& builder,
                                                     const ArenaVec<ast::Argument>& arguments);
Lowered<InstructionValue> lower_update_member(HIRBuilder& builder,
                                              const ast::UpdateExpression& node,
                                              const ast::Expression& member);
// 0 an identifier, 1 a member expression, 2 anything else; `inner` receives
// the target without its wrappers.
uint8_t classify_update_target(const ast::Expression& target, ast::Expression& inner);

// --- Assignments and patterns

// The identifier a store writes: a local place, a global name, or nothing
// when the store is skipped (its diagnostic recorded).
struct StoreTarget {
  std::optional<Place> place{};
  std::optional<std::string_view> global{};
};
Lowered<StoreTarget> resolve_store_target(HIRBuilder& builder, Span span, Span identifier_span,
                                          InstructionKind kind, std::string_view name,
                                          SymbolId symbol);
// Each returns the place of the last store, or none when it was skipped.
Lowered<std::optional<Place>> lower_identifier_store(HIRBuilder& builder, Span span,
                                                     const ast::IdentifierReference& target,
                                                     Place value);
Lowered<std::optional<Place>> lower_binding_pattern(HIRBuilder& builder,
                                                    const ast::BindingPatternKind& pattern,
                                                    Place value, InstructionKind kind,
                                                    bool force_temporaries, Span span);
Lowered<std::optional<Place>> lower_assignment(HIRBuilder& builder, Span span,
                                               const ast::AssignmentTarget& target, Place value,
                                               bool force_temporaries);
Lowered<std::optional<Place>> lower_for_in_of_left(HIRBuilder& builder,
                                                   const ast::ForStatementLeft& left, Span span,
                                                   Place value);
Lowered<Place> lower_default_value(HIRBuilder& builder, Place value,
                                   const ast::Expression& default_value, Span span);
Lowered<InstructionValue> lower_assignment_expression(HIRBuilder& builder,
                                                      const ast::AssignmentExpression& node);

// --- JSX

Lowered<InstructionValue> lower_jsx_element(HIRBuilder& builder, const ast::JSXElement& element);
// A child, or none when the child is dropped.
Lowered<std::optional<Place>> lower_jsx_child(HIRBuilder& builder, const ast::JSXChild& child);

}  // namespace nuv::vavuv
