// The binder: every declaration the walk meets becomes a symbol.
//
// Each operation picks the scope that receives the name, the flags the symbol
// gets (includes) and the flags it may not share a name with (excludes), and
// goes through `SemanticBuilder::declare_symbol`, which creates the symbol or
// records a redeclaration of the one already there (reporting a conflict).
// On top of that, `var` declarations and sloppy-mode block functions are
// hoisted to the nearest var scope, and the names they pass through are kept
// in the hoisted-name map so that later declarations in those blocks see
// them.
#include <algorithm>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ast/bound_names/bound_names.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/builder/module_instance_state.h"

namespace nuv::semantic {

namespace {

using SF = SymbolFlags;

// Excludes by declaration kind.
constexpr SF kVarExcludes = SF(0x9c0a);
constexpr SF kParameterStrictExcludes = SF(0x9c0b);  // the `var` excludes plus repeats
constexpr SF kBlockScopedExcludes = SF(0x9c2b);
constexpr SF kFunctionExcludesTs = SF(0x1c03);
constexpr SF kFunctionExcludesJs = SF(0x1c02);
constexpr SF kClassExcludes = SF(0x3d0b);
constexpr SF kImportExcludes = SF(0xc0);
constexpr SF kTypeAliasExcludes = SF(0x3f08);
constexpr SF kInterfaceExcludes = SF(0x3d00);
constexpr SF kRegularEnumExcludes = SF(0x3b2b);
constexpr SF kConstEnumExcludes = SF(0xb72b);
constexpr SF kInstantiatedNamespaceExcludes = SF(0x1803);
constexpr SF kTypeParameterExcludes = SF(0x1f08);

// Scopes a block function may not be hoisted out of: strict code and the var
// scopes themselves.
constexpr ScopeFlags kNoBlockFunctionHoisting = ScopeFlags::StrictMode | ScopeFlags::Var;

SF ambient_if(bool declare) { return declare ? SF::Ambient : SF::None; }

// The tree hands out identifiers as const through the bound-names walk; the
// nodes themselves are the walk's to fill.
ast::BindingIdentifier& writable(const ast::BindingIdentifier& ident) {
  return const_cast<ast::BindingIdentifier&>(ident);
}

}  // namespace

SymbolId SemanticBuilder::declare_binding(ast::BindingIdentifier& ident, SymbolFlags includes,
                                          SymbolFlags excludes, ScopeId scope) {
  if (!hoisted_block_functions_.empty() &&
      intersects(includes, SF::BlockScopedVariable | SF::Class)) {
    unhoist_block_function(scope, ident.name);
  }
  const SymbolId symbol = declare_symbol(ident.span, ident.name, includes, excludes, scope);
  ident.symbol_id = symbol;
  if (!hoisted_block_functions_.empty() && scoping_.symbol_scope_id(symbol) == scope) {
    // Declared again where it was hoisted to: it stays there.
    hoisted_block_functions_.erase(symbol);
  }
  return symbol;
}

void SemanticBuilder::unhoist_block_function(ScopeId scope, Ident name) {
  // `{ function f() {} } let f;` is valid: sloppy code hoists a block
  // function only where a `var` of its name would be allowed, which the
  // later `let` rules out. The function stays in its block.
  const SymbolId symbol = scoping_.get_binding(scope, name);
  if (symbol.is_none()) return;
  auto it = hoisted_block_functions_.find(symbol);
  if (it == hoisted_block_functions_.end()) return;
  const ScopeId block = it->second;
  hoisted_block_functions_.erase(it);
  scoping_.move_binding(scope, block, symbol);
  hoisted_names_.erase(HoistedName{block, name});
}

void SemanticBuilder::bind_variable_declarator(const ast::VariableDeclaration& declaration,
                                               ast::VariableDeclarator& declarator) {
  if (parent_kind().kind != AstKind::VariableDeclaration) NUV_UNREACHABLE();
  const SF ambient = ambient_if(declaration.declare);
  switch (declaration.kind) {
    case ast::VariableDeclarationKind::Var:
      ast::for_each_bound_identifier(declarator.id, [&](const ast::BindingIdentifier& ident) {
        hoist_var(writable(ident), SF::FunctionScopedVariable | ambient);
      });
      break;
    case ast::VariableDeclarationKind::Let:
      ast::for_each_bound_identifier(declarator.id, [&](const ast::BindingIdentifier& ident) {
        declare_binding(writable(ident), SF::BlockScopedVariable | ambient, kBlockScopedExcludes,
                        current_scope_id_);
      });
      break;
    case ast::VariableDeclarationKind::Const:
    case ast::VariableDeclarationKind::Using:
    case ast::VariableDeclarationKind::AwaitUsing:
      ast::for_each_bound_identifier(declarator.id, [&](const ast::BindingIdentifier& ident) {
        declare_binding(writable(ident), SF::BlockScopedVariable | SF::ConstVariable | ambient,
                        kBlockScopedExcludes, current_scope_id_);
      });
      break;
  }

  // `const f = /* no side effects */ () => {}` marks `f` itself.
  if (const ast::BindingIdentifier* ident = declarator.id.as_binding_identifier()) {
    bool pure = false;
    if (const ast::Function* function = declarator.init.as_function_expression()) {
      pure = function->pure;
    } else if (const ast::ArrowFunctionExpression* arrow =
                   declarator.init.as_arrow_function_expression()) {
      pure = arrow->pure;
    }
    if (pure && ident->symbol_id.is_some()) {
      id_set_insert(scoping_.no_side_effects_symbols, ident->symbol_id);
    }
  }
}

void SemanticBuilder::hoist_var(ast::BindingIdentifier& ident, SymbolFlags includes) {
  // The blocks between the declaration and its var scope.
  absl::InlinedVector<ScopeId, 4> chain;
  ScopeId target = current_scope_id_;
  while (!intersects(scoping_.scope_flags(target), ScopeFlags::Var)) {
    chain.push_back(target);
    const ScopeId parent = scoping_.scope_parent_id(target);
    if (parent.is_none()) break;  // only the root is parentless, and it is a var scope
    target = parent;
  }

  SymbolId symbol;
  for (const ScopeId block : chain) {
    const SymbolId existing = check_redeclaration(block, ident.span, ident.name, kVarExcludes);
    if (existing.is_none()) continue;
    // The declaration joins the symbol a block already has (a `let`, a catch
    // parameter or an earlier `var`), which moves up to the var scope unless
    // that scope binds the name already.
    scoping_.add_redeclaration(existing, includes, current_node_id_, ident.span);
    if (!scoping_.scope_has_binding(target, ident.name)) {
      // By the identifier itself, so that the stored hash is the one used.
      Bindings& block_bindings = scoping_.cell().bindings[block.index()];
      if (auto it = block_bindings.find(ident.name);
          it != block_bindings.end() && it->second == existing) {
        block_bindings.erase(it);
      }
      scoping_.add_binding(target, ident.name, existing);
      scoping_.set_symbol_scope_id(existing, target);
    }
    symbol = existing;
    break;
  }
  if (symbol.is_none()) {
    symbol = declare_symbol(ident.span, ident.name, includes, kVarExcludes, target);
  }
  ident.symbol_id = symbol;
  // A `var` of a hoisted block function's name keeps it hoisted.
  if (!hoisted_block_functions_.empty()) hoisted_block_functions_.erase(symbol);
  for (const ScopeId block : chain) {
    hoisted_names_.insert_or_assign(HoistedName{block, ident.name}, symbol);
  }
}

void SemanticBuilder::bind_function(ast::Function& function) {
  const bool is_declaration = function.type == ast::FunctionType::FunctionDeclaration ||
                              function.type == ast::FunctionType::TSDeclareFunction;
  if (!is_declaration) {
    // The value of an object literal's `get x() {}` or `set x(v) {}`.
    const AstRef parent = parent_kind();
    if (const ast::ObjectProperty* property = parent.as<ast::ObjectProperty>()) {
      if (property->value.address() == &function) {
        if (property->kind == ast::PropertyKind::Get) {
          scoping_.scope_flags_mut(current_scope_id_) |= ScopeFlags::GetAccessor;
        } else if (property->kind == ast::PropertyKind::Set) {
          scoping_.scope_flags_mut(current_scope_id_) |= ScopeFlags::SetAccessor;
        }
      }
    }
  }
  if (!function.id) return;

  SF includes = SF::Function | ambient_if(function.declare);
  if (function.async || function.generator) includes |= SF::AsyncOrGenerator;
  SF excludes = source_type_.is_typescript() ? kFunctionExcludesTs : kFunctionExcludesJs;

  SymbolId symbol;
  if (is_declaration) {
    // Annex B: `if (a) function f() {}` in sloppy code may share its name.
    if (source_type_.is_javascript() && !is_strict_mode() &&
        parent_kind().kind == AstKind::IfStatement) {
      excludes = SF::None;
    }
    symbol = declare_binding(*function.id, includes, excludes, current_scope_id_);
    hoist_block_function(function, symbol);
  } else {
    // A function expression's own name lives in its own scope.
    symbol = declare_binding(*function.id, includes | SF::FunctionExpressionName, excludes,
                             current_scope_id_);
  }
  if (function.pure) id_set_insert(scoping_.no_side_effects_symbols, symbol);
}

void SemanticBuilder::hoist_block_function(const ast::Function& function, SymbolId symbol) {
  // Sloppy JavaScript makes a plain function declared in a block visible in
  // the enclosing var scope too, unless that scope has the name already.
  if (function.async || function.generator || !source_type_.is_javascript()) return;
  const ScopeId block = current_scope_id_;
  if (intersects(scoping_.scope_flags(block), kNoBlockFunctionHoisting)) return;
  const Ident name = function.id->name;
  ScopeId target = scoping_.scope_parent_id(block);
  while (target.is_some() && !intersects(scoping_.scope_flags(target), ScopeFlags::Var)) {
    // Only where a `var` of the name would be allowed: a lexical binding of a
    // block, `for` head or destructured catch parameter in between keeps the
    // function in its block; a plain catch parameter does not (it admits a
    // `var` of its name).
    const SymbolId between = scoping_.get_binding(target, name);
    if (between.is_some() && !intersects(scoping_.symbol_flags(between), SF::FunctionScopedVariable)) {
      return;
    }
    target = scoping_.scope_parent_id(target);
  }
  if (target.is_none()) return;
  if (scoping_.scope_has_binding(target, name)) return;
  scoping_.move_binding(block, target, symbol);
  hoisted_names_.insert_or_assign(HoistedName{block, name}, symbol);
  hoisted_block_functions_.insert_or_assign(symbol, block);
}

SymbolFlags SemanticBuilder::parameter_excludes(const ast::FormalParameters& params) const {
  switch (params.kind) {
    case ast::FormalParameterKind::UniqueFormalParameters:
    case ast::FormalParameterKind::ArrowFormalParameters:
      return kParameterStrictExcludes;
    case ast::FormalParameterKind::FormalParameter:
    case ast::FormalParameterKind::Signature:
      break;
  }
  // Sloppy functions with plain parameter lists may repeat a name.
  return !is_strict_mode() && ast::is_simple_parameter_list(params) ? kVarExcludes
                                                                    : kParameterStrictExcludes;
}

void SemanticBuilder::bind_formal_parameter(const ast::FormalParameters& params,
                                            ast::FormalParameter& param) {
  if (parent_kind().kind != AstKind::FormalParameters) NUV_UNREACHABLE();
  const SF excludes = parameter_excludes(params);
  ast::for_each_bound_identifier(param.pattern, [&](const ast::BindingIdentifier& ident) {
    declare_binding(writable(ident), SF::FunctionScopedVariable, excludes, current_scope_id_);
  });
}

void SemanticBuilder::bind_rest_parameter(const ast::FormalParameters&,
                                          ast::FormalParameterRest& rest) {
  if (parent_kind().kind != AstKind::FormalParameters) NUV_UNREACHABLE();
  ast::for_each_bound_identifier(rest.rest.argument, [&](const ast::BindingIdentifier& ident) {
    declare_binding(writable(ident), SF::FunctionScopedVariable, kParameterStrictExcludes,
                    current_scope_id_);
  });
}

void SemanticBuilder::bind_catch_parameter(ast::CatchParameter& param) {
  if (ast::BindingIdentifier* ident = param.pattern.as_binding_identifier()) {
    // A plain catch parameter always gets a symbol of its own.
    ident->symbol_id = scoping_.declare_symbol(ident->span, ident->name,
                                               SF::FunctionScopedVariable | SF::CatchVariable,
                                               current_scope_id_, current_node_id_);
    return;
  }
  ast::for_each_bound_identifier(param.pattern, [&](const ast::BindingIdentifier& ident) {
    declare_binding(writable(ident), SF::BlockScopedVariable | SF::CatchVariable,
                    kBlockScopedExcludes, current_scope_id_);
  });
}

void SemanticBuilder::bind_import_specifier(const ast::ImportDeclaration& declaration,
                                            ast::ImportDeclarationSpecifier specifier) {
  bool type_only = declaration.import_kind == ast::ImportOrExportKind::Type;
  ast::BindingIdentifier* local = nullptr;
  if (ast::ImportSpecifier* named = specifier.as_import_specifier()) {
    type_only = type_only || named->import_kind == ast::ImportOrExportKind::Type;
    local = &named->local;
  } else if (ast::ImportDefaultSpecifier* default_ = specifier.as_import_default_specifier()) {
    local = &default_->local;
  } else if (ast::ImportNamespaceSpecifier* namespace_ =
                 specifier.as_import_namespace_specifier()) {
    local = &namespace_->local;
  }
  if (local == nullptr) return;
  declare_binding(*local, type_only ? SF::TypeImport : SF::Import, kImportExcludes,
                  current_scope_id_);
}

void SemanticBuilder::bind_import_equals(ast::TSImportEqualsDeclaration& declaration) {
  // Also a type-only one: it still names a namespace.
  declare_binding(declaration.id, SF::Import, kImportExcludes, current_scope_id_);
}

void SemanticBuilder::bind_class(ast::Class& klass) {
  if (!klass.id) return;
  declare_binding(*klass.id, SF::Class | ambient_if(klass.declare), kClassExcludes,
                  current_scope_id_);
}

void SemanticBuilder::bind_type_alias(ast::TSTypeAliasDeclaration& declaration) {
  declare_binding(declaration.id, SF::TypeAlias | ambient_if(declaration.declare),
                  kTypeAliasExcludes, current_scope_id_);
}

void SemanticBuilder::bind_interface(ast::TSInterfaceDeclaration& declaration) {
  declare_binding(declaration.id, SF::Interface | ambient_if(declaration.declare),
                  kInterfaceExcludes, current_scope_id_);
}

void SemanticBuilder::bind_enum(ast::TSEnumDeclaration& declaration) {
  const SF ambient = ambient_if(declaration.declare);
  if (declaration.const_) {
    declare_binding(declaration.id, SF::ConstEnum | ambient, kConstEnumExcludes, current_scope_id_);
  } else {
    declare_binding(declaration.id, SF::RegularEnum | ambient, kRegularEnumExcludes,
                    current_scope_id_);
  }
}

std::optional<Ident> SemanticBuilder::enum_member_name(const ast::TSEnumMember& member) {
  // An identifier keeps the hash the parser gave it.
  if (const ast::IdentifierName* ident = member.id.as_identifier()) return ident->name;
  // A template name the grammar never builds (with substitutions) names
  // nothing.
  if (const ast::TemplateLiteral* quasi = member.id.as_template_string()) {
    if (quasi->quasis.len() != 1 || !quasi->quasis[0].cooked) return std::nullopt;
  }
  return Ident(ast::static_name(member.id));
}

void SemanticBuilder::bind_enum_member(ast::TSEnumMember& member) {
  if (const std::optional<Ident> name = enum_member_name(member)) {
    declare_symbol(member.id.span(), *name, SF::EnumMember, SF::EnumMember, current_scope_id_);
  }
}

void SemanticBuilder::bind_namespace(ast::TSNamespaceDeclaration& declaration) {
  const uint8_t state = namespace_instance_state(declaration);
  const SF ambient = ambient_if(declaration.declare);
  if (state != kNonInstantiated) {
    declare_binding(declaration.id, SF::ValueModule | ambient, kInstantiatedNamespaceExcludes,
                    current_scope_id_);
  } else {
    declare_binding(declaration.id, SF::NamespaceModule | ambient, SF::None, current_scope_id_);
  }
}

void SemanticBuilder::bind_type_parameter(ast::TSTypeParameter& param, bool in_infer) {
  ScopeId scope = current_scope_id_;
  if (in_infer) {
    // `infer U` is bound where the conditional type's true branch sees it.
    for (ScopeId at = current_scope_id_; at.is_some(); at = scoping_.scope_parent_id(at)) {
      if (intersects(scoping_.scope_flags(at), ScopeFlags::ConditionalType)) {
        scope = at;
        break;
      }
    }
  }
  declare_binding(param.name, SF::TypeParameter, kTypeParameterExcludes, scope);
}

void SemanticBuilder::bind_mapped_type_parameter(ast::TSMappedType& mapped) {
  declare_binding(mapped.key, SF::TypeParameter, kTypeParameterExcludes, current_scope_id_);
}

uint8_t SemanticBuilder::namespace_instance_state(const ast::TSNamespaceDeclaration& declaration) {
  // Inner namespaces were computed with their outer one.
  if (auto it = module_instance_states_.states.find(&declaration);
      it != module_instance_states_.states.end()) {
    return it->second;
  }
  // The statement lists around the declaration, where an `export { … }`
  // inside it may find what it exports.
  std::vector<const ArenaVec<ast::Statement>*> enclosing;
  Ancestors walk = ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    if (const ast::BlockStatement* block = at->as<ast::BlockStatement>()) {
      enclosing.push_back(&block->body);
    } else if (const ast::TSModuleBlock* module_block = at->as<ast::TSModuleBlock>()) {
      enclosing.push_back(&module_block->body);
    } else if (const ast::Program* program = at->as<ast::Program>()) {
      enclosing.push_back(&program->body);
    }
  }
  std::reverse(enclosing.begin(), enclosing.end());
  return module_instance_state(declaration, enclosing, module_instance_states_);
}

}  // namespace nuv::semantic
