#include "nuv_parser/parser/tree_dump.h"

#include <string_view>

#include "nuv_ast/generated/kind_names.h"

namespace nuv::parser::testing {
namespace {

using namespace ast;  // NOLINT: a dump names every node type

class Dumper {
 public:
  std::string out;

  void word(std::string_view text) {
    if (!out.empty() && out.back() != '(' && out.back() != ' ') out += ' ';
    out += text;
  }
  void open(std::string_view head) {
    word("(");
    out += head;
  }
  void close() { out += ')'; }

  void atom(std::optional<Atom> raw, std::string_view fallback) {
    word(raw ? raw->as_str() : fallback);
  }

  void expression(const Expression& e) {
    if (e.is_none()) {
      word("none");
      return;
    }
    switch (e.kind()) {
      case ExpressionKind::BooleanLiteral:
        word(e.as_boolean_literal()->value ? "true" : "false");
        return;
      case ExpressionKind::NullLiteral:
        word("null");
        return;
      case ExpressionKind::NumericLiteral:
        atom(e.as_numeric_literal()->raw, "<number>");
        return;
      case ExpressionKind::BigIntLiteral:
        atom(e.as_bigint_literal()->raw, "<bigint>");
        return;
      case ExpressionKind::StringLiteral:
        atom(e.as_string_literal()->raw, "<string>");
        return;
      case ExpressionKind::RegExpLiteral:
        atom(e.as_regexp_literal()->raw, "<regexp>");
        return;
      case ExpressionKind::TemplateLiteral:
        template_literal(*e.as_template_literal());
        return;
      case ExpressionKind::IdentifierReference:
        word(e.as_identifier_reference()->name.as_str());
        return;
      case ExpressionKind::Super:
        word("super");
        return;
      case ExpressionKind::ThisExpression:
        word("this");
        return;
      case ExpressionKind::ImportMeta:
        word("import.meta");
        return;
      case ExpressionKind::NewTarget:
        word("new.target");
        return;
      case ExpressionKind::ArrayExpression: {
        open("array");
        for (const ArrayExpressionElement& element : e.as_array_expression()->elements) {
          if (element.kind() == ArrayExpressionElementKind::Elision) {
            word("hole");
          } else if (const SpreadElement* spread = element.as_spread_element()) {
            spread_element(*spread);
          } else {
            expression(element.to_expression());
          }
        }
        close();
        return;
      }
      case ExpressionKind::ObjectExpression: {
        open("object");
        for (const ObjectPropertyKind& property : e.as_object_expression()->properties) {
          if (const SpreadElement* spread = property.as_spread_property()) {
            spread_element(*spread);
            continue;
          }
          const ObjectProperty& p = *property.as_object_property();
          if (p.shorthand) {
            open("shorthand");
          } else if (p.kind == PropertyKind::Get) {
            open("get");
          } else if (p.kind == PropertyKind::Set) {
            open("set");
          } else if (p.method) {
            open("method");
          } else {
            open("prop");
          }
          property_key(p.key, p.computed);
          if (!p.shorthand) expression(p.value);
          close();
        }
        close();
        return;
      }
      case ExpressionKind::ArrowFunctionExpression: {
        const ArrowFunctionExpression& arrow = *e.as_arrow_function_expression();
        open(arrow.async ? "async=>" : "=>");
        flags(arrow.pure, arrow.pife);
        formal_parameters(*arrow.params);
        if (const FunctionBody* body = arrow.body.as_function_body()) {
          function_body(*body);
        } else {
          expression(arrow.body.to_expression());
        }
        close();
        return;
      }
      case ExpressionKind::FunctionExpression:
        function(*e.as_function_expression());
        return;
      case ExpressionKind::AssignmentExpression: {
        const AssignmentExpression& assignment = *e.as_assignment_expression();
        open(as_str(assignment.operator_));
        assignment_target(assignment.left);
        expression(assignment.right);
        close();
        return;
      }
      case ExpressionKind::AwaitExpression:
        open("await");
        expression(e.as_await_expression()->argument);
        close();
        return;
      case ExpressionKind::YieldExpression: {
        const YieldExpression& y = *e.as_yield_expression();
        open(y.delegate ? "yield*" : "yield");
        if (y.argument.is_some()) expression(y.argument);
        close();
        return;
      }
      case ExpressionKind::BinaryExpression: {
        const BinaryExpression& binary = *e.as_binary_expression();
        open(as_str(binary.operator_));
        expression(binary.left);
        expression(binary.right);
        close();
        return;
      }
      case ExpressionKind::LogicalExpression: {
        const LogicalExpression& logical = *e.as_logical_expression();
        open(as_str(logical.operator_));
        expression(logical.left);
        expression(logical.right);
        close();
        return;
      }
      case ExpressionKind::PrivateInExpression: {
        const PrivateInExpression& in = *e.as_private_in_expression();
        open("in");
        word("#");
        out += in.left.name.as_str();
        expression(in.right);
        close();
        return;
      }
      case ExpressionKind::UnaryExpression: {
        const UnaryExpression& unary = *e.as_unary_expression();
        open(as_str(unary.operator_));
        expression(unary.argument);
        close();
        return;
      }
      case ExpressionKind::UpdateExpression: {
        const UpdateExpression& update = *e.as_update_expression();
        const std::string head =
            std::string(update.prefix ? "pre" : "post") + std::string(as_str(update.operator_));
        open(head);
        expression(update.argument.to_expression());
        close();
        return;
      }
      case ExpressionKind::ConditionalExpression: {
        const ConditionalExpression& c = *e.as_conditional_expression();
        open("?");
        expression(c.test);
        expression(c.consequent);
        expression(c.alternate);
        close();
        return;
      }
      case ExpressionKind::SequenceExpression:
        open(",");
        for (const Expression& item : e.as_sequence_expression()->expressions) expression(item);
        close();
        return;
      case ExpressionKind::ParenthesizedExpression:
        open("paren");
        expression(e.as_parenthesized_expression()->expression);
        close();
        return;
      case ExpressionKind::CallExpression: {
        const CallExpression& call = *e.as_call_expression();
        std::string head = call.optional ? "call?." : "call";
        if (call.pure) head = "pure-" + head;
        open(head);
        expression(call.callee);
        arguments(call.arguments);
        close();
        return;
      }
      case ExpressionKind::NewExpression: {
        const NewExpression& n = *e.as_new_expression();
        open(n.pure ? "pure-new" : "new");
        expression(n.callee);
        arguments(n.arguments);
        close();
        return;
      }
      case ExpressionKind::ChainExpression:
        open("chain");
        expression(e.as_chain_expression()->expression.to_expression());
        close();
        return;
      case ExpressionKind::TaggedTemplateExpression: {
        const TaggedTemplateExpression& tagged = *e.as_tagged_template_expression();
        open("tagged");
        expression(tagged.tag);
        template_literal(tagged.quasi);
        close();
        return;
      }
      case ExpressionKind::V8IntrinsicExpression: {
        const V8IntrinsicExpression& call = *e.as_v8_intrinsic_expression();
        open("%");
        out += call.name.name.as_str();
        arguments(call.arguments);
        close();
        return;
      }
      case ExpressionKind::StaticMemberExpression: {
        const StaticMemberExpression& m = *e.as_static_member_expression();
        open(m.optional ? "?." : ".");
        expression(m.object);
        word(m.property.name.as_str());
        close();
        return;
      }
      case ExpressionKind::ComputedMemberExpression: {
        const ComputedMemberExpression& m = *e.as_computed_member_expression();
        open(m.optional ? "?.[]" : "[]");
        expression(m.object);
        expression(m.expression);
        close();
        return;
      }
      case ExpressionKind::PrivateFieldExpression: {
        const PrivateFieldExpression& m = *e.as_private_field_expression();
        open(m.optional ? "?.#" : ".#");
        expression(m.object);
        word(m.field.name.as_str());
        close();
        return;
      }
      case ExpressionKind::TSNonNullExpression:
        open("!");
        expression(e.as_ts_non_null_expression()->expression);
        close();
        return;
      default:
        word(kind_name(e.kind()));
        return;
    }
  }

  void flags(bool pure, bool pife) {
    if (pure) word("pure");
    if (pife) word("pife");
  }

  void spread_element(const SpreadElement& spread) {
    open("...");
    expression(spread.argument);
    close();
  }

  void arguments(const ArenaVec<Argument>& args) {
    for (const Argument& argument : args) {
      if (const SpreadElement* spread = argument.as_spread_element()) {
        spread_element(*spread);
      } else {
        expression(argument.to_expression());
      }
    }
  }

  void template_literal(const TemplateLiteral& literal) {
    open("template");
    for (uint32_t i = 0; i < literal.quasis.len(); ++i) {
      const TemplateElement& quasi = literal.quasis[i];
      word("\"");
      out += quasi.raw.as_str();
      out += '"';
      if (!quasi.cooked) out += "!nocooked";
      if (i < literal.expressions.len()) expression(literal.expressions[i]);
    }
    close();
  }

  void property_key(const PropertyKey& key, bool computed) {
    if (const IdentifierName* name = key.as_static_identifier()) {
      word(name->name.as_str());
    } else if (const PrivateIdentifier* name = key.as_private_identifier()) {
      word("#");
      out += name->name.as_str();
    } else if (computed) {
      open("[]");
      expression(key.to_expression());
      close();
    } else {
      expression(key.to_expression());
    }
  }

  void binding_pattern(const BindingPatternKind& pattern) {
    if (pattern.is_none()) {
      word("hole");
      return;
    }
    if (const BindingIdentifier* id = pattern.as_binding_identifier()) {
      word(id->name.as_str());
    } else if (const ArrayPattern* array = pattern.as_array_pattern()) {
      open("array-pattern");
      for (const BindingPatternKind& element : array->elements) binding_pattern(element);
      if (array->rest) binding_rest(*array->rest);
      close();
    } else if (const ObjectPattern* object = pattern.as_object_pattern()) {
      open("object-pattern");
      for (const BindingProperty& property : object->properties) {
        if (property.shorthand) {
          binding_pattern(property.value);
          continue;
        }
        open(":");
        property_key(property.key, property.computed);
        binding_pattern(property.value);
        close();
      }
      if (object->rest) binding_rest(*object->rest);
      close();
    } else if (const AssignmentPattern* with_default = pattern.as_assignment_pattern()) {
      open("default");
      binding_pattern(with_default->left);
      expression(with_default->right);
      close();
    }
  }

  void binding_rest(const BindingRestElement& rest) {
    open("rest");
    binding_pattern(rest.argument);
    close();
  }

  void formal_parameters(const FormalParameters& params) {
    open("params");
    for (const FormalParameter& param : params.items) {
      if (param.initializer) {
        open("default");
        binding_pattern(param.pattern);
        expression(*param.initializer);
        close();
      } else {
        binding_pattern(param.pattern);
      }
    }
    if (params.rest) binding_rest(params.rest->rest);
    close();
  }

  void function_body(const FunctionBody& body) {
    open("body");
    for (const Directive& directive : body.directives) {
      open("directive");
      word(directive.expression.raw ? directive.expression.raw->as_str() : "");
      close();
    }
    for (const Statement& s : body.statements) statement(s);
    close();
  }

  void function(const Function& f) {
    std::string head = f.async ? "async-function" : "function";
    if (f.generator) head += "*";
    open(head);
    flags(f.pure, f.pife);
    if (f.id) word(f.id->name.as_str());
    formal_parameters(*f.params);
    if (f.body) function_body(*f.body);
    close();
  }

  void assignment_target(const AssignmentTarget& target) {
    if (const ArrayAssignmentTarget* array = target.as_array_assignment_target()) {
      open("array-target");
      for (const AssignmentTargetMaybeDefault& element : array->elements) {
        maybe_default(element);
      }
      if (array->rest) {
        open("rest");
        assignment_target(array->rest->target);
        close();
      }
      close();
    } else if (const ObjectAssignmentTarget* object = target.as_object_assignment_target()) {
      open("object-target");
      for (const AssignmentTargetProperty& property : object->properties) {
        if (const auto* id = property.as_assignment_target_property_identifier()) {
          open(id->binding.name.as_str());
          if (id->init.is_some()) {
            word("=");
            expression(id->init);
          }
          close();
        } else {
          const auto* named = property.as_assignment_target_property_property();
          open(":");
          property_key(named->name, named->computed);
          maybe_default(named->binding);
          close();
        }
      }
      if (object->rest) {
        open("rest");
        assignment_target(object->rest->target);
        close();
      }
      close();
    } else {
      expression(target.to_simple_assignment_target().to_expression());
    }
  }

  void maybe_default(const AssignmentTargetMaybeDefault& element) {
    if (element.is_none()) {
      word("hole");
    } else if (const AssignmentTargetWithDefault* d = element.as_assignment_target_with_default()) {
      open("default");
      assignment_target(d->binding);
      expression(d->init);
      close();
    } else {
      assignment_target(element.to_assignment_target());
    }
  }

  void statement(const Statement& s) {
    switch (s.kind()) {
      case StatementKind::ExpressionStatement:
        expression(s.as_expression_statement()->expression);
        return;
      case StatementKind::BlockStatement:
        open("block");
        for (const Statement& inner : s.as_block_statement()->body) statement(inner);
        close();
        return;
      case StatementKind::EmptyStatement:
        word("empty");
        return;
      case StatementKind::LabeledStatement: {
        const LabeledStatement& labeled = *s.as_labeled_statement();
        open("label");
        word(labeled.label.name.as_str());
        statement(labeled.body);
        close();
        return;
      }
      case StatementKind::FunctionDeclaration:
        function(*s.as_function_declaration());
        return;
      default:
        word(kind_name(s.kind()));
        return;
    }
  }
};

}  // namespace

std::string dump(const Expression& expression) {
  Dumper d;
  d.expression(expression);
  return d.out;
}

std::string dump(const Statement& statement) {
  Dumper d;
  d.statement(statement);
  return d.out;
}

std::string dump(const Program& program) {
  std::string out;
  for (const Directive& directive : program.directives) {
    if (!out.empty()) out += "; ";
    out += "(directive ";
    out += directive.directive.as_str();
    out += ')';
  }
  for (const Statement& statement : program.body) {
    if (!out.empty()) out += "; ";
    out += dump(statement);
  }
  return out;
}

}  // namespace nuv::parser::testing
