/*
 * Walks an expression with a work stack instead of recursion and writes the names it meets into a
 * fixed buffer, in source order. A step either writes text at once, when nothing has to come
 * before it, or queues further steps with the later text pushed first. `GatherBuffer::push`
 * decides what fits and places the separators, so the walk only asks whether the buffer is full.
 * Expressions without a useful name add nothing, and an empty buffer is a normal result.
 */
#include "nuv_traverse/gather_node_parts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "nuv_allocator/text/utf8.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ecmascript/case_conversion/case_conversion.h"

namespace nuv::traverse {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

// One pending step: an expression to gather, a JSX name object, or a text
// piece already known.
struct Work {
  // `kind` selects the one field that is read; the others hold empty values. `Piece` is for text
  // that must wait until an expression or JSX object queued above it has been gathered.
  enum class Kind : uint8_t { Expression, JsxObject, Piece } kind;
  Expression expression;
  JSXMemberExpressionObject jsx_object;
  std::string_view piece;
};

class Gatherer {
 public:
  explicit Gatherer(GatherBuffer& buffer) : buffer_(buffer) { work_.reserve(16); }

  void run(Expression expression) {
    push_expression(expression);
    // Once the buffer is full every further piece is ignored, so stop.
    while (!work_.empty() && !buffer_.full()) {
      // Copied before the pop, since the step below may push and so reallocate the vector.
      const Work work = work_.back();
      work_.pop_back();
      switch (work.kind) {
        case Work::Kind::Piece:
          buffer_.push(work.piece);
          break;
        case Work::Kind::JsxObject:
          jsx_object(work.jsx_object);
          break;
        case Work::Kind::Expression:
          expression_step(work.expression);
          break;
      }
    }
  }

 private:
  // Steps run last-in first-out: push the later pieces first.
  void push_expression(Expression expression) {
    // A missing operand is dropped here, so callers pass optional arguments unchecked: a bare
    // `yield` queues nothing.
    if (expression.is_some()) work_.push_back({Work::Kind::Expression, expression, {}, {}});
  }
  void push_piece(std::string_view piece) {
    work_.push_back({Work::Kind::Piece, Expression::none(), {}, piece});
  }
  void push_jsx_object(JSXMemberExpressionObject object) {
    work_.push_back({Work::Kind::JsxObject, Expression::none(), object, {}});
  }

  // The pieces of a member expression: its object, then its property.
  void member(uint8_t tag, void* node) {
    switch (tag) {
      case uint8_t(ExpressionKind::StaticMemberExpression): {
        auto* m = static_cast<StaticMemberExpression*>(node);
        // For `foo.bar.baz` this queues "baz" under `foo.bar`; the next step queues "bar" under
        // `foo`, and popping then gives foo, bar, baz.
        push_piece(m->property.name.as_str());
        push_expression(m->object);
        break;
      }
      case uint8_t(ExpressionKind::ComputedMemberExpression): {
        auto* m = static_cast<ComputedMemberExpression*>(node);
        push_expression(m->expression);
        push_expression(m->object);
        break;
      }
      case uint8_t(ExpressionKind::PrivateFieldExpression): {
        auto* m = static_cast<PrivateFieldExpression*>(node);
        push_piece(m->field.name.as_str());
        push_expression(m->object);
        break;
      }
      default:
        break;
    }
  }

  // An assignment or update target: an identifier's name or a member's
  // pieces; nothing for patterns and wrappers.
  void target(uint8_t tag, void* node) {
    if (tag == uint8_t(AssignmentTargetKind::AssignmentTargetIdentifier)) {
      buffer_.push(static_cast<IdentifierReference*>(node)->name.as_str());
    } else {
      // `member` compares the tag with `ExpressionKind` values, so the three member kinds must
      // have the same numbers in the target enums and in `ExpressionKind`. Patterns match none of
      // them: `[a] = y` gives no text.
      member(tag, node);
    }
  }

  void jsx_object(JSXMemberExpressionObject object) {
    if (auto* id = object.as_identifier_reference()) {
      buffer_.push(id->name.as_str());
    } else if (object.as_this_expression() != nullptr) {
      buffer_.push("this");
    } else if (auto* m = object.as_member_expression()) {
      // The property waits on the stack while the object is resolved, so `<a.b.c />` writes a
      // first and c last.
      push_piece(m->property.name.as_str());
      push_jsx_object(m->object);
    }
  }

  void jsx_element_name(const JSXElementName& name) {
    if (auto* id = name.as_identifier()) {
      buffer_.push(id->name.as_str());
    } else if (auto* ref = name.as_identifier_reference()) {
      buffer_.push(ref->name.as_str());
    } else if (auto* ns = name.as_namespaced_name()) {
      buffer_.push(ns->namespace_.name.as_str());
      buffer_.push(ns->name.name.as_str());
    } else if (auto* m = name.as_member_expression()) {
      push_piece(m->property.name.as_str());
      push_jsx_object(m->object);
    } else if (name.as_this_expression() != nullptr) {
      buffer_.push("this");
    }
  }

  // Queues even plain names instead of writing them: the object case visits properties from last
  // to first, and a direct write would put them in reverse.
  void property_key(PropertyKey key) {
    if (auto* id = key.as_static_identifier()) {
      push_piece(id->name.as_str());
    } else if (auto* name = key.as_private_identifier()) {
      push_piece(name->name.as_str());
    } else if (auto expression = key.try_to_expression()) {
      push_expression(*expression);
    }
  }

  void expression_step(Expression e) {
    switch (e.kind()) {
      case ExpressionKind::IdentifierReference:
        buffer_.push(e.as_identifier_reference()->name.as_str());
        break;
      case ExpressionKind::StringLiteral:
        buffer_.push(e.as_string_literal()->value.as_str());
        break;
      case ExpressionKind::NumericLiteral: {
        // Source text is preferred, so `0x10` stays 0x10. The `CowStr` may own its text and is
        // kept in a local until `push` has copied the bytes.
        const CowStr text = raw_or_value_str(*e.as_numeric_literal());
        buffer_.push(text.as_str());
        break;
      }
      case ExpressionKind::BigIntLiteral:
        buffer_.push(e.as_bigint_literal()->value.as_str());
        break;
      case ExpressionKind::BooleanLiteral:
        buffer_.push(e.as_boolean_literal()->value ? "true" : "false");
        break;
      case ExpressionKind::ThisExpression:
        buffer_.push("this");
        break;
      case ExpressionKind::Super:
        buffer_.push("super");
        break;
      case ExpressionKind::ImportExpression:
        buffer_.push("import");
        break;
      case ExpressionKind::ImportMeta:
        buffer_.push("import");
        buffer_.push("meta");
        break;
      case ExpressionKind::NewTarget:
        buffer_.push("new");
        buffer_.push("target");
        break;
      case ExpressionKind::JSXFragment:
        buffer_.push("Fragment");
        break;
      case ExpressionKind::AwaitExpression:
        buffer_.push("await");
        push_expression(e.as_await_expression()->argument);
        break;
      case ExpressionKind::YieldExpression:
        buffer_.push("yield");
        push_expression(e.as_yield_expression()->argument);
        break;
      case ExpressionKind::CallExpression:
        // Arguments are ignored, so `foo(x)` gathers the same text as `foo`.
        push_expression(e.as_call_expression()->callee);
        break;
      case ExpressionKind::NewExpression:
        push_expression(e.as_new_expression()->callee);
        break;
      case ExpressionKind::ParenthesizedExpression:
        push_expression(e.as_parenthesized_expression()->expression);
        break;
      case ExpressionKind::UnaryExpression:
        push_expression(e.as_unary_expression()->argument);
        break;
      case ExpressionKind::AssignmentExpression: {
        const AssignmentTarget& left = e.as_assignment_expression()->left;
        target(left.tag(), left.address());
        break;
      }
      case ExpressionKind::UpdateExpression: {
        const SimpleAssignmentTarget& argument = e.as_update_expression()->argument;
        target(argument.tag(), argument.address());
        break;
      }
      case ExpressionKind::StaticMemberExpression:
      case ExpressionKind::ComputedMemberExpression:
      case ExpressionKind::PrivateFieldExpression:
        member(e.tag(), e.address());
        break;
      case ExpressionKind::ChainExpression: {
        const ChainElement& element = e.as_chain_expression()->expression;
        if (element.is_member_expression()) {
          member(element.tag(), element.address());
        } else if (auto* call = element.as_call_expression()) {
          push_expression(call->callee);
        } else if (auto* non_null = element.as_ts_non_null_expression()) {
          push_expression(non_null->expression);
        }
        break;
      }
      case ExpressionKind::ObjectExpression: {
        const ArenaVec<ObjectPropertyKind>& properties = e.as_object_expression()->properties;
        // Runs backwards so that the first property ends on top of the stack. Property values are
        // not visited: `{ a: 1, ...rest }` gives a$rest.
        for (size_t i = properties.len(); i-- > 0;) {
          if (auto* spread = properties[i].as_spread_property()) {
            push_expression(spread->argument);
          } else if (auto* property = properties[i].as_object_property()) {
            property_key(property->key);
          }
        }
        break;
      }
      case ExpressionKind::ClassExpression: {
        const Class* c = e.as_class_expression();
        if (c->id.has_value()) buffer_.push(c->id->name.as_str());
        break;
      }
      case ExpressionKind::FunctionExpression: {
        const Function* f = e.as_function_expression();
        if (f->id.has_value()) buffer_.push(f->id->name.as_str());
        break;
      }
      case ExpressionKind::JSXElement:
        jsx_element_name(e.as_jsx_element()->opening_element->name);
        break;
      // Binary and conditional expressions, templates and arrays end here, so `a + b` leaves the
      // buffer as it was.
      default:
        break;
    }
  }

  GatherBuffer& buffer_;
  std::vector<Work> work_;
};

}  // namespace

void GatherBuffer::push(std::string_view piece) {
  if (len_ == kCapacity) return;
  if (len_ == 0) {
    // A piece made of underscores alone leaves the buffer empty, so the following piece is again
    // treated as the first: `_.a` gives a, while `a._b` keeps its underscore.
    const size_t first = piece.find_first_not_of('_');
    piece = first == std::string_view::npos ? std::string_view() : piece.substr(first);
    if (piece.empty()) return;
  } else {
    // There is room for the "$" because a full buffer returned above, but it may take the last
    // byte: after 19 bytes the piece itself adds nothing. An empty later piece still leaves its
    // "$".
    bytes_[len_++] = '$';
  }
  // `len_` is at most 20 here, so the subtraction cannot wrap. The loop then steps back from the
  // middle of a character: 19 ASCII bytes followed by a two-byte character start at 20 and settle
  // on 19. A piece that fits whole needs no test.
  size_t take = std::min(piece.size(), kCapacity - len_);
  while (take > 0 && take < piece.size() && !utf8::is_char_boundary(piece, take)) --take;
  std::memcpy(bytes_ + len_, piece.data(), take);
  len_ += take;
}

void gather_node_parts(ast::Expression expression, GatherBuffer& buffer) {
  Gatherer(buffer).run(expression);
}

void gather_node_parts_of_property_key(ast::PropertyKey key, GatherBuffer& buffer) {
  if (auto* id = key.as_static_identifier()) {
    buffer.push(id->name.as_str());
  } else if (auto* name = key.as_private_identifier()) {
    buffer.push(name->name.as_str());
  } else if (auto expression = key.try_to_expression()) {
    // Appends to what `buffer` already holds, so a caller can gather an object first and its key
    // afterwards.
    gather_node_parts(*expression, buffer);
  }
}

void push_capitalized(std::string_view text, std::string& out) {
  if (text.empty()) return;
  size_t end = 0;
  // `end` receives the byte length of the first character, which marks where the unchanged rest
  // begins.
  const char32_t first = utf8::decode(text, &end);
  if (first < 0x80) {
    out += (first >= 'a' && first <= 'z') ? char(first - 'a' + 'A') : char(first);
  } else {
    // Case mapping can change the length: for "ßx" `end` is 2, "ß" becomes "SS" and the result is
    // "SSx".
    const CowStr upper = to_uppercase_cow(text.substr(0, end));
    out += upper.as_str();
  }
  out += text.substr(end);
}

}  // namespace nuv::traverse
