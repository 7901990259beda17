// The class transform's entry and exits.

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/generated/clone_in.h"
#include "nuv_transformer/common/accessor_storage.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"
#include "nuv_traverse/ancestor_queries.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

namespace {

// A class expression in an arrow's expression body, with no statement
// position in between, has no statement after which functions can go.
bool private_methods_as_vars(const TraverseCtx& ctx) {
  // The ancestors run from the outermost to the innermost, so this walks outwards from the class
  // and the nearest match decides. In `() => class { #m() {} }` the arrow body is met first and
  // the answer is true; in `() => { return class { #m() {} }; }` a statement parent is met first
  // and it is false.
  const auto ancestors = ctx.ancestry.ancestors();
  for (size_t i = ancestors.size(); i-- > 0;) {
    if (traverse::is_statement_parent(ancestors[i].type)) return false;
    if (ancestors[i].type == AncestorType::ArrowFunctionExpressionBody) return true;
  }
  return false;
}

// A getter and a setter may share one private name but become two functions, so each gets its own
// base: `get #x` gives `get_x`, `set #x` gives `set_x`. A plain method `#x` keeps `x`.
Ident private_method_base(Ident name, MethodDefinitionKind kind, Allocator& allocator) {
  if (kind != MethodDefinitionKind::Get && kind != MethodDefinitionKind::Set) return name;
  std::string text(kind == MethodDefinitionKind::Get ? "get_" : "set_");
  text.append(name.as_str());
  return Ident::from_in(text, allocator);
}

}  // namespace

// Runs when the walk is directly inside the class body, before any member is visited. It scans the
// members to create the bindings, pushes one ClassDetails, and puts the instance initializers into
// the constructor. Each path past the `declare` test pushes exactly one stack entry, which the
// matching exit pops; a `declare` class pushes none, and both exits return early for it.
void ClassProperties::enter_class_body(Class& klass, TraverseCtx& ctx) {
  // The assumptions can only switch these two flags on; a flag that was already set stays set
  // without them.
  if (ctx.state->assumptions.set_public_class_fields) assign_public_fields = true;
  if (ctx.state->assumptions.private_fields_as_properties) loose_private_fields = true;
  // `klass` must be the class whose body the walk has just entered, because the scope ids and
  // bindings below are taken from the current position.
  if (ctx.ancestry.parent().type != AncestorType::ClassBody ||
      ctx.ancestry.parent().address() != &klass) {
    NUV_UNREACHABLE();
  }
  if (klass.declare) return;
  NUV_CHECK(klass.scope_id.is_some(), kUnreachable);
  // A kept `accessor #a` would leave its name in code that moves out of the
  // class; as storage with a getter and setter, it is lowered like them, so
  // every private name recorded below is a field or a method.
  lower_accessor_properties(klass, AccessorStorageOptions{.private_only = true,
                                                          .static_through_class_name = false},
                            ctx);

  // The class's own name is recorded before any temporary is made. It stays empty for `export
  // default class {}` and for anonymous class expressions.
  std::optional<BoundIdentifier> name;
  if (klass.id.has_value()) name = BoundIdentifier::from_binding_identifier(*klass.id);
  const bool is_declaration = klass.type == ClassType::ClassDeclaration;
  const bool as_vars = !is_declaration && private_methods_as_vars(ctx);
  Allocator& allocator = ctx.ast.allocator();

  PrivateNames names;
  bool has_static_fields = false;
  bool has_static_work = false;
  bool has_instance_private_methods = false;
  bool has_static_blocks = false;
  uint32_t instance_fields = 0;
  // This first pass only creates bindings and notes what kinds of members there are; no member is
  // changed. All private names must be known before the initializers further down are built.
  for (const ClassElement& element : klass.body->body) {
    if (const PropertyDefinition* field = element.as_property_definition()) {
      if (field->declare) continue;
      if (const PrivateIdentifier* key = field->key.as_private_identifier()) {
        // Only the binding is created here. The declaration and the value of the variable are
        // written on exit, where their place relative to the class is known.
        const Ident uid = ctx.generate_uid_name(key->name.as_str());
        PrivateNameEntry entry;
        entry.binding = ctx.generate_binding(uid, ctx.current_hoist_scope_id(),
                                             SymbolFlags::FunctionScopedVariable);
        entry.is_static = field->static_;
        names.insert(key->name, entry);
      }
      if (field->static_) {
        has_static_fields = true;
      } else {
        ++instance_fields;
      }
    } else if (element.as_static_block() != nullptr) {
      // A static block alone calls for no work unless static blocks are lowered. It is still
      // noted, because static fields next to it can force its lowering further down.
      has_static_blocks = true;
      if (lower_static_blocks) has_static_work = true;
    } else if (const MethodDefinition* method = element.as_method_definition()) {
      const PrivateIdentifier* key = method->key.as_private_identifier();
      if (key == nullptr) continue;
      if (method->kind == MethodDefinitionKind::Constructor) NUV_UNREACHABLE();
      const Ident uid = ctx.generate_uid_name(
          private_method_base(key->name, method->kind, allocator).as_str());
      // Functions moved out of the class are normally declarations in the current block scope.
      // Where no statement can follow the class they become `var` variables assigned inside an
      // expression, so the symbol belongs to the hoist scope and has variable flags.
      const BoundIdentifier binding =
          as_vars ? ctx.generate_binding(uid, ctx.current_hoist_scope_id(),
                                         SymbolFlags::FunctionScopedVariable)
                  : ctx.generate_binding(uid, ctx.current_block_scope_id(), SymbolFlags::Function);
      // The second half of an accessor pair joins the existing entry. For `get #x() {} set #x(v)
      // {}` the getter creates the entry with kind Get and the setter only fills `second_binding`;
      // in the reverse order the kind is Set. `method_kind` thus tells which half `binding` holds,
      // and the pair counts as one name.
      if (PrivateNameEntry* existing = names.find(key->name)) {
        existing->second_binding = binding;
      } else {
        PrivateNameEntry entry;
        entry.binding = binding;
        entry.method_kind = method->kind;
        entry.is_static = method->static_;
        names.insert(key->name, entry);
      }
      if (method->static_) {
        has_static_work = true;
      } else {
        has_instance_private_methods = true;
      }
    }
  }
  private_name_count_ += names.size();

  ClassDetails details;
  // Static fields leave the class body on exit. In `static a = 1; static { f(this.a); }` a block
  // left inside would run while the class is being defined, before the moved field has its value,
  // so one static field is enough to have the blocks lowered as well.
  details.lower_static_blocks = lower_static_blocks || (has_static_blocks && has_static_fields);
  if (!names.empty()) details.private_names = std::move(names);
  details.is_declaration = is_declaration;
  details.private_methods_as_vars = as_vars;
  // Nothing has to move, so `needs_lowering` is not set. The entry is pushed all the same, since
  // the exits read and pop the top of the stack without knowing which path was taken here.
  if (instance_fields == 0 && !has_static_fields && !has_static_work &&
      !has_instance_private_methods) {
    details_.push_back(std::move(details));
    class_stack_.push(uint32_t(details_.size() - 1));
    return;
  }

  ClassBindings& bindings = details.bindings;
  bindings.name = name;
  bindings.outer_hoist_scope_id = ctx.current_hoist_scope_id();
  // A class expression refers to itself through the temporary throughout. A declaration starts
  // with its name and switches to the temporary inside static blocks and when its body is lowered
  // on exit.
  bindings.static_access_via_temp = !is_declaration;
  // Code for static fields runs outside the class and needs a way to refer to it. A named
  // declaration already has one; a class expression does not, as its own name is visible only
  // inside it, and neither does an unnamed declaration.
  if (has_static_fields && (!is_declaration || !name.has_value())) {
    const Ident uid = ctx.generate_uid_name(name.has_value() ? name->name.as_str() : "Class");
    const BoundIdentifier temp = ctx.generate_binding(uid, ctx.current_hoist_scope_id(),
                                                      SymbolFlags::FunctionScopedVariable);
    bindings.temp = temp;
    if (!is_declaration) {
      declare_var(temp, ctx);
    } else {
      // An unnamed declaration takes the temporary as its name, so `name` and `temp` hold the same
      // symbol. The exit compares the two symbols to recognise this case.
      bindings.name = temp;
    }
    // For an unnamed declaration no `var` has been written at this point. The exit writes it for
    // `export default`, or gives the temporary's name to the class itself, which then declares it.
    bindings.temp_declared = true;
  }
  // One brand serves all instance private methods and accessors of the class, however many there
  // are. For `class C` the base name is `_C_brand`.
  if (has_instance_private_methods) {
    std::string base = "_";
    base.append(name.has_value() ? name->name.as_str() : std::string_view("Class"));
    base.append("_brand");
    const Ident uid = ctx.generate_uid_name(base);
    bindings.brand = ctx.generate_binding(uid, ctx.current_hoist_scope_id(),
                                          SymbolFlags::FunctionScopedVariable);
  }
  details.needs_lowering = true;
  // `bindings` refers into the local `details`, so everything must be written to it before this
  // move. Code below reads the entry through `current_class()`.
  details_.push_back(std::move(details));
  class_stack_.push(uint32_t(details_.size() - 1));

  // With only static members there is nothing to run per instance, and no constructor is touched.
  if (instance_fields == 0 && !has_instance_private_methods) return;

  std::vector<Expression> initializers;
  // The brand goes first, ahead of every field, because a field initializer may already call a
  // private method: in `x = this.#m(); #m() {}` the instance must carry the brand before `x` is
  // computed.
  if (const std::optional<BoundIdentifier>& brand = current_class().bindings.brand) {
    auto arguments = ArenaVec<Argument>::with_capacity_in(2, allocator);
    arguments.push(Argument::from_expression(this_expression(ctx)));
    arguments.push(Argument::from_expression(brand->create_read_expression(ctx.scoping, ctx.ast)));
    initializers.push_back(build_call(HelperLoader::load(Helper::ClassPrivateMethodInitSpec, ctx),
                                      arguments, false, Span(), allocator));
  }
  Function* constructor = nullptr;
  for (ClassElement& element : klass.body->body) {
    if (PropertyDefinition* field = element.as_property_definition()) {
      if (field->declare || field->static_) continue;
      // With assigned rather than defined fields, a public `x;` without a value can be left out. A
      // private `#x;` cannot, since later reads and writes of it depend on the instance having
      // been registered. If the dropped field has a computed key, the effects of that key are kept
      // on exit.
      if (field->value.is_none() && assign_public_fields && drop_uninitialized_fields &&
          field->key.as_private_identifier() == nullptr) {
        continue;
      }
      initializers.push_back(build_instance_field_initializer(*field, ctx));
    } else if (MethodDefinition* method = element.as_method_definition()) {
      // Constructor overload signatures have no body and are passed over. `constructor` stays null
      // when the class has no implementation, and the insertion below receives that null.
      if (method->kind == MethodDefinitionKind::Constructor && method->value != nullptr &&
          method->value->body != nullptr) {
        constructor = method->value;
      }
    }
  }
  if (!initializers.empty()) {
    // The order of the list is the order of evaluation: the brand, then the instance fields as
    // written in the source.
    insert_instance_initializers(klass, constructor, std::move(initializers), ctx);
  }
}

void ClassProperties::enter_static_block(TraverseCtx&) {
  current_class().bindings.static_access_via_temp = true;
}

void ClassProperties::exit_static_block(TraverseCtx&) {
  ClassDetails& details = current_class();
  // Only a declaration goes back to its own name after the block; a class expression keeps the
  // flag on for its whole life.
  if (details.is_declaration) details.bindings.static_access_via_temp = false;
}

// Returns true when the element stays in the class and false when its work has been moved
// elsewhere. Private methods, static and instance fields and lowered static blocks go; the
// constructor, public methods, kept static blocks and `declare` fields stay.
bool ClassProperties::convert_class_element_on_exit(ClassElement& element, TraverseCtx& ctx) {
  if (StaticBlock* block = element.as_static_block()) {
    if (!current_class().lower_static_blocks) return true;
    convert_static_block(*block, ctx);
    return false;
  }
  if (MethodDefinition* method = element.as_method_definition()) {
    if (method->key.as_private_identifier() != nullptr) {
      private_method_functions_.push_back(convert_private_method(*method, *this, ctx));
      return false;
    }
    if (method->computed && method->key.is_expression()) {
      const Expression key = method->key.to_expression();
      // Field keys are evaluated ahead of the class once their fields have moved, so a method key
      // with side effects must move too, or it would run after keys written below it. For `[f()]()
      // {}` the call goes into a temporary before the class and the method's key reads that
      // temporary. Keys without side effects stay in place.
      if (!key_is_side_effect_free(key, ctx)) {
        auto [assignment, read] = assign_expression_to_temp_var(key, ctx);
        pre_class_exprs.push_back(assignment);
        method->key = PropertyKey::from_expression(read);
      }
    }
    return true;
  }
  if (PropertyDefinition* field = element.as_property_definition()) {
    if (field->declare) return true;
    if (field->static_) {
      convert_static_field(*field, ctx);
      return false;
    }
    // The field is removed, yet its key must still be evaluated once, when the class is defined
    // and not per instance. A key that is an assignment is therefore moved whole, ahead of the
    // class.
    if (field->computed && field->key.as_assignment_expression() != nullptr) {
      pre_class_exprs.push_back(field->key.to_expression());
    } else if (field->value.is_none() && assign_public_fields && drop_uninitialized_fields) {
      // No initializer was built for this field on entry, so whatever its computed key does
      // besides giving a name has to be preserved here.
      extract_computed_key_side_effects(*field, ctx);
    }
    return false;
  }
  return true;
}

void ClassProperties::lower_class_body_on_exit(Class& klass, TraverseCtx& ctx) {
  ArenaVec<ClassElement>& members = klass.body->body;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < members.len(); ++i) {
    ClassElement element = members[i];
    // The kept elements are packed towards the front of the same list. `kept` never exceeds `i`,
    // so no element is overwritten before it has been read, and the order of the kept ones is
    // unchanged.
    if (convert_class_element_on_exit(element, ctx)) members[kept++] = element;
  }
  members.truncate(kept);
  if (!private_method_functions_.empty()) {
    // The functions go ahead of statements already queued while the members were converted, in the
    // source order of the methods. The list is then cleared, as it is shared by all classes.
    post_class_stmts.insert(post_class_stmts.begin(), private_method_functions_.begin(),
                            private_method_functions_.end());
    private_method_functions_.clear();
  }
}

namespace {


// The statement that holds the expression being walked: the child of the
// innermost statement-list entry (a statement in an `if` body without a
// block has no list to go into). Only its address matters to the injector.
Statement enclosing_statement(const TraverseCtx& ctx) {
  const auto ancestors = ctx.ancestry.ancestors();
  // `ancestors[i - 1]` is the list and `ancestors[i]` the node inside it, so the search stops at
  // 1, where there is no pair left to look at.
  for (size_t i = ancestors.size(); i-- > 1;) {
    switch (ancestors[i - 1].type) {
      case AncestorType::ProgramBody:
      case AncestorType::BlockStatementBody:
      case AncestorType::FunctionBodyStatements:
      case AncestorType::StaticBlockBody:
      case AncestorType::SwitchCaseConsequent:
      case AncestorType::TSModuleBlockBody:
        return Statement::from_raw_parts(0, ancestors[i].address());
      default:
        break;
    }
  }
  NUV_UNREACHABLE();
}

// The name an anonymous class expression takes from the position it is
// written in, as the key of an object literal that names it the same; none
// where the position names nothing (or only at run time, as a computed key).
struct NamingKey {
  PropertyKey key;
  Expression read;  // none: read back by the key's name
};

std::optional<NamingKey> key_of_name(Ident name, TraverseCtx& ctx) {
  IdentifierName key;
  key.name = name;
  return NamingKey{PropertyKey::from_static_identifier(alloc_node(ctx.ast.allocator(), key)),
                   Expression()};
}

std::optional<NamingKey> key_of_literal(const PropertyKey& key, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  if (const IdentifierName* name = key.as_static_identifier()) return key_of_name(name->name, ctx);
  if (key.as_string_literal() == nullptr && key.as_numeric_literal() == nullptr) {
    return std::nullopt;
  }
  // The literal is cloned twice because the object literal's key and the later read of it are two
  // places in the tree, and the source key remains a node of its own.
  const Expression literal = key.to_expression();
  return NamingKey{PropertyKey::from_expression(clone_in(literal, allocator)),
                   clone_in(literal, allocator)};
}

std::optional<NamingKey> naming_position(TraverseCtx& ctx) {
  const auto ancestors = ctx.ancestry.ancestors();
  // Parentheses do not stop naming: in `const a = (class {})` the class is still called `a`, so
  // they are skipped before the position is judged.
  size_t i = ancestors.size();
  while (i > 0 && ancestors[i - 1].type == AncestorType::ParenthesizedExpressionExpression) --i;
  if (i == 0) return std::nullopt;
  const traverse::Ancestor& at = ancestors[i - 1];
  switch (at.type) {
    case AncestorType::VariableDeclaratorInit: {
      const auto* declarator = static_cast<const VariableDeclarator*>(at.address());
      if (const BindingIdentifier* id = declarator->id.as_binding_identifier()) {
        return key_of_name(id->name, ctx);
      }
      return std::nullopt;
    }
    case AncestorType::AssignmentExpressionRight: {
      const auto* assignment = static_cast<const AssignmentExpression*>(at.address());
      if (assignment->operator_ != AssignmentOperator::Assign &&
          assignment->operator_ < AssignmentOperator::LogicalOr) {
        return std::nullopt;
      }
      // Only a plain name counts as a target; `a.b = class {}` gives the class no name.
      if (const IdentifierReference* id = assignment->left.as_assignment_target_identifier()) {
        return key_of_name(id->name, ctx);
      }
      return std::nullopt;
    }
    case AncestorType::AssignmentPatternRight: {
      const auto* pattern = static_cast<const AssignmentPattern*>(at.address());
      if (const BindingIdentifier* id = pattern->left.as_binding_identifier()) {
        return key_of_name(id->name, ctx);
      }
      return std::nullopt;
    }
    case AncestorType::FormalParameterInitializer: {
      const auto* param = static_cast<const FormalParameter*>(at.address());
      if (const BindingIdentifier* id = param->pattern.as_binding_identifier()) {
        return key_of_name(id->name, ctx);
      }
      return std::nullopt;
    }
    case AncestorType::AssignmentTargetWithDefaultInit: {
      const auto* target = static_cast<const AssignmentTargetWithDefault*>(at.address());
      if (const IdentifierReference* id = target->binding.as_assignment_target_identifier()) {
        return key_of_name(id->name, ctx);
      }
      return std::nullopt;
    }
    case AncestorType::AssignmentTargetPropertyIdentifierInit:
      return key_of_name(
          static_cast<const AssignmentTargetPropertyIdentifier*>(at.address())->binding.name, ctx);
    case AncestorType::ObjectPropertyValue: {
      const auto* property = static_cast<const ObjectProperty*>(at.address());
      // Methods, accessors and computed keys are excluded. A computed key does name the class, but
      // its value is unknown until run time.
      if (property->kind != PropertyKind::Init || property->method || property->computed) {
        return std::nullopt;
      }
      // `__proto__: value` sets the prototype and names nothing.
      const IdentifierName* name = property->key.as_static_identifier();
      const StringLiteral* text = property->key.as_string_literal();
      if ((name != nullptr && name->name.as_str() == "__proto__") ||
          (text != nullptr && text->value.as_str() == "__proto__")) {
        return std::nullopt;
      }
      return key_of_literal(property->key, ctx);
    }
    case AncestorType::PropertyDefinitionValue: {
      const auto* field = static_cast<const PropertyDefinition*>(at.address());
      if (field->computed) return std::nullopt;
      if (const PrivateIdentifier* name = field->key.as_private_identifier()) {
        // A class in a private field is named with the hash, so `#x = class {}` yields `#x`. That
        // is no valid plain key in an object literal, hence the string literals, one node for the
        // key and one for the read.
        std::string text = "#";
        text += name->name.as_str();
        const Atom atom = Atom::from_in(text, ctx.ast.allocator());
        return NamingKey{PropertyKey::from_expression(Expression::from_string_literal(
                             ctx.ast.alloc_string_literal(Span(), atom))),
                         Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), atom))};
      }
      return key_of_literal(field->key, ctx);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Lowers the body, then places the results around the declaration: private name storage and moved
// keys before it, the assignment to the temporary, the private method functions and other queued
// statements after it.
void ClassProperties::exit_class_declaration(Class& klass, TraverseCtx& ctx) {
  if (klass.declare) return;
  ClassDetails& details = current_class();
  // The top entry belongs to a class expression here. It is left on the stack for
  // `exit_class_expression` to pop.
  if (!details.is_declaration) return;
  if (details.needs_lowering) {
    // A static block added after the entry (decorations) runs in order
    // with the static fields too.
    if (!details.lower_static_blocks) {
      bool static_fields = false;
      bool static_blocks = false;
      for (const ClassElement& element : klass.body->body) {
        const PropertyDefinition* field = element.as_property_definition();
        if (field != nullptr && field->static_ && !field->declare) static_fields = true;
        if (element.as_static_block() != nullptr) static_blocks = true;
      }
      details.lower_static_blocks = static_fields && static_blocks;
    }
    details.bindings.static_access_via_temp = true;
    lower_class_body_on_exit(klass, ctx);
    ClassBindings& bindings = current_class().bindings;
    Allocator& allocator = ctx.ast.allocator();
    if (bindings.temp.has_value()) {
      if (klass.id.has_value()) {
        if (!(bindings.temp_declared && klass.id->symbol_id == bindings.temp->symbol_id)) {
          declare_var(*bindings.temp, ctx);
        }
        if (!bindings.name.has_value()) {
          internal_error("class declaration with a temp always has a name binding");
        }
        // If the name is the temporary itself, the class had no name on entry and has received an
        // id since. Reading the recorded name would assign the temporary to itself, so the id the
        // class has now is read.
        const BoundIdentifier read =
            bindings.name->symbol_id == bindings.temp->symbol_id
                ? BoundIdentifier::from_binding_identifier(*klass.id)
                : *bindings.name;
        // This goes to the very front, since the statements already queued may read the class
        // through the temporary: `class C {}` is followed by `_C = C;` and only then by the rest.
        post_class_stmts.insert(
            post_class_stmts.begin(),
            expression_statement(build_assignment_to_binding(
                                     *bindings.temp, read.create_read_expression(ctx.scoping, ctx.ast),
                                     ctx),
                                 ctx));
      } else if (ctx.ancestry.parent().type == AncestorType::ExportDefaultDeclarationDeclaration) {
        // Named after the temp, the class would not be named "default":
        // it is exported as the value assigned to the temp instead, named
        // by an object literal as the declaration names it.
        auto* exported = static_cast<ExportDefaultDeclaration*>(ctx.ancestry.parent().address());
        klass.type = ClassType::ClassExpression;
        declare_var(*bindings.temp, ctx);
        IdentifierName key;
        key.name = Ident("default");
        exported->declaration = ExportDefaultDeclarationKind::from_expression(
            build_assignment_to_binding(
                *bindings.temp,
                build_named_value(Expression::from_class_expression(&klass),
                                  PropertyKey::from_static_identifier(alloc_node(allocator, key)),
                                  false, Expression(), ctx),
                ctx));
      } else {
        // The class declares this symbol itself now, so its flags change from a variable to a
        // class and no `var` is written for it.
        ctx.scoping.scoping().symbol_flags_mut(bindings.temp->symbol_id) = SymbolFlags::Class;
        klass.id = bindings.temp->create_binding_identifier();
      }
    }
    const Statement anchor = traverse::class_declaration_statement(klass, ctx.ancestry.parent());
    std::vector<Statement> before;
    ClassDetails& current = current_class();
    if (current.private_names.has_value()) {
      bool brand_done = false;
      for (auto& [name, entry] : current.private_names->entries()) {
        const bool is_field = !entry.method_kind.has_value();
        // With loose private fields each field, static or not, gets a key variable. Otherwise each
        // instance field gets a WeakMap, and static names are skipped, as they need neither a map
        // nor the brand.
        if (loose_private_fields) {
          if (is_field) {
            before.push_back(build_variable_declaration_statement(
                entry.binding, build_loose_private_key_call(name, ctx), allocator));
          }
        } else if (entry.is_static) {
          continue;
        } else if (is_field) {
          before.push_back(build_variable_declaration_statement(
              entry.binding, build_pure_new(Ident("WeakMap"), ctx), allocator));
        }
        // The brand is written once, at the first instance method or accessor. `#a; #m() {} #n()
        // {}` gives one WeakMap for `#a` and one WeakSet for both methods. Loose private fields do
        // not change this.
        if (entry.method_kind.has_value() && !entry.is_static && !brand_done) {
          brand_done = true;
          NUV_CHECK(current.bindings.brand.has_value(), kUnreachable);
          before.push_back(build_variable_declaration_statement(
              *current.bindings.brand, build_pure_new(Ident("WeakSet"), ctx), allocator));
        }
      }
    }
    // The moved keys follow the storage variables and keep their own order, so they run just
    // before the class is defined.
    for (Expression expression : pre_class_exprs) {
      before.push_back(expression_statement(expression, ctx));
    }
    pre_class_exprs.clear();
    if (!before.empty()) ctx.state->statement_injector.insert_many_before(anchor, std::move(before));
    if (!post_class_stmts.empty()) {
      ctx.state->statement_injector.insert_many_after(anchor, std::move(post_class_stmts));
      // The queues are members reused by the next class. Clearing after the move leaves them
      // empty, which a moved-from vector does not promise.
      post_class_stmts.clear();
    }
  }
  pop_class();
}

void ClassProperties::exit_class_expression(Expression& expression, TraverseCtx& ctx) {
  Class* klass = expression.as_class_expression();
  if (klass == nullptr) NUV_UNREACHABLE();
  if (klass->declare) return;
  ClassDetails& details = current_class();
  if (details.needs_lowering) {
    lower_class_body_on_exit(*klass, ctx);
    ClassDetails& current = current_class();
    // With nothing to run around the class, the expression stays in its place. The last condition
    // makes sure that functions meant as variables enter this branch; otherwise they would reach
    // the statement insertion at the end and land outside the arrow that contains the class.
    const bool names_empty = !current.private_names.has_value() || current.private_names->empty();
    if (!(pre_class_exprs.empty() && post_class_exprs.empty() && names_empty &&
          (!current.private_methods_as_vars || post_class_stmts.empty()))) {
      std::vector<Expression> items;
      if (current.private_names.has_value()) {
        bool brand_done = false;
        for (auto& [name, entry] : current.private_names->entries()) {
          const bool is_field = !entry.method_kind.has_value();
          if (loose_private_fields) {
            if (is_field) {
              declare_var(entry.binding, ctx);
              items.push_back(build_assignment_to_binding(
                  entry.binding, build_loose_private_key_call(name, ctx), ctx));
            }
          } else if (is_field) {
            // Inside an expression no declaration can be written, so every field's variable is
            // declared separately, static ones included. Only instance fields are given a value
            // here, their WeakMap.
            declare_var(entry.binding, ctx);
            if (!entry.is_static) {
              items.push_back(build_assignment_to_binding(
                  entry.binding, build_pure_new(Ident("WeakMap"), ctx), ctx));
            }
          }
          if (entry.method_kind.has_value() && !entry.is_static && !brand_done) {
            brand_done = true;
            NUV_CHECK(current.bindings.brand.has_value(), kUnreachable);
            declare_var(*current.bindings.brand, ctx);
            items.push_back(build_assignment_to_binding(
                *current.bindings.brand, build_pure_new(Ident("WeakSet"), ctx), ctx));
          }
        }
      }
      if (current.private_methods_as_vars) {
        for (const Statement& statement : post_class_stmts) {
          Function* function = statement.as_function_declaration();
          if (function == nullptr) {
            internal_error(
                "internal error: entered unreachable code: class expression private methods are "
                "always function declarations");
          }
          if (!function->id.has_value()) internal_error("private method binding always has an id");
          // The binding has to be taken before the id is reset. The function then becomes an
          // anonymous function expression assigned to that variable, as an item ahead of the class
          // in the sequence.
          const BoundIdentifier binding = BoundIdentifier::from_binding_identifier(*function->id);
          function->id.reset();
          function->type = FunctionType::FunctionExpression;
          declare_var(binding, ctx);
          items.push_back(build_assignment_to_binding(
              binding, Expression::from_function_expression(function), ctx));
        }
        post_class_stmts.clear();
      }
      // The sequence so far is storage, then private method functions, then moved keys. The class,
      // the work that follows it and a final read complete it, as in `(_x = new WeakMap(), _k =
      // key(), _C = class {}, after, _C)`.
      for (Expression item : pre_class_exprs) items.push_back(item);
      pre_class_exprs.clear();
      Expression class_expression = expression;
      // Out of its position, an anonymous class would take the temp's name
      // or none: an object literal names it as the position did, or with
      // the empty name where the temp would name a class the position
      // leaves unnamed.
      if (!klass->id.has_value()) {
        std::optional<NamingKey> naming = naming_position(ctx);
        if (!naming.has_value() && current.bindings.temp.has_value()) {
          const auto empty = [&] {
            return Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), Atom("")));
          };
          naming = NamingKey{PropertyKey::from_expression(empty()), empty()};
        }
        if (naming.has_value()) {
          class_expression =
              build_named_value(class_expression, naming->key, false, naming->read, ctx);
        }
      }
      if (const std::optional<BoundIdentifier>& temp = current.bindings.temp) {
        if (!current.bindings.temp_declared) declare_var(*temp, ctx);
        // An assignment already yields the class, so with nothing else to run no sequence is
        // needed. This happens when the class has a temporary but its private names are all static
        // methods declared as functions.
        if (items.empty() && post_class_exprs.empty()) {
          expression = build_assignment_to_binding(*temp, class_expression, ctx);
        } else {
          items.push_back(build_assignment_to_binding(*temp, class_expression, ctx));
          for (Expression item : post_class_exprs) items.push_back(item);
          // A sequence yields its last item, so the class is read back after the work that follows
          // it.
          items.push_back(temp->create_read_expression(ctx.scoping, ctx.ast));
        }
      } else {
        for (Expression item : post_class_exprs) items.push_back(item);
        // Without a temporary the class itself comes last. When there are no items the list stays
        // empty, no sequence is built and `expression` keeps the class as it was.
        if (!items.empty()) items.push_back(class_expression);
      }
      post_class_exprs.clear();
      if (!items.empty()) {
        Allocator& allocator = ctx.ast.allocator();
        auto list = ArenaVec<Expression>::with_capacity_in(uint32_t(items.size()), allocator);
        for (Expression item : items) list.push(item);
        SequenceExpression sequence;
        sequence.expressions = list;
        expression = Expression::from_sequence_expression(alloc_node(allocator, sequence));
      }
    }
    if (!post_class_stmts.empty()) {
      // What is left here are private methods kept as function declarations. Being hoisted, they
      // can be used by the class although they are placed after the statement that contains it.
      ctx.state->statement_injector.insert_many_after(enclosing_statement(ctx),
                                                      std::move(post_class_stmts));
      post_class_stmts.clear();
    }
  }
  pop_class();
}

}  // namespace nuv::transformer
