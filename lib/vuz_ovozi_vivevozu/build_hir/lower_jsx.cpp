// JSX elements, attributes, children and the fbt checks.
#include <string>

#include "absl/container/inlined_vector.h"
#include "nuv_syntax/xml_entities/xml_entities.h"
#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {

namespace {

// `text` with its character references decoded, and for each decoded byte
// the offset in `text` of the source form it came from.
std::string decode_with_offsets(std::string_view text, Allocator& arena,
                                std::vector<uint32_t>& offsets) {
  std::string out;
  offsets.clear();
  // Copies source bytes one for one, each recording its own index, so out and offsets stay the
  // same length.
  auto copy = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      out.push_back(text[i]);
      offsets.push_back(uint32_t(i));
    }
  };
  if (text.find('&') == std::string_view::npos) {
    copy(0, text.size());
    return out;
  }
  size_t pending = 0;
  size_t pos = 0;
  for (;;) {
    size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    const size_t semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos) break;
    // Several ampersands may precede one semicolon, and only the last can open the reference. For
    // "a & b &lt; c" the first ampersand is at 2 and the semicolon at 9, so amp moves to 6 and "a
    // & b " is copied as plain text.
    amp = text.rfind('&', semi);
    copy(pending, amp);
    std::optional<StringBuilder> slot;
    const std::string_view reference = text.substr(amp, semi + 1 - amp);
    decode_jsx_entities(reference, slot, reference.size(), arena);
    // When the decoder leaves the slot empty the reference is kept as written.
    const std::string_view decoded = slot ? slot->as_str() : reference;
    for (const char c : decoded) {
      out.push_back(c);
      // Each byte of a decoded character points at the ampersand, so a character that takes
      // several bytes still maps to a single source position.
      offsets.push_back(uint32_t(amp));
    }
    pending = semi + 1;
    pos = semi + 1;
  }
  // Picks up what follows the last reference, including an ampersand that has no semicolon after
  // it.
  copy(pending, text.size());
  return out;
}

// Gives back the input view itself when there is nothing to decode. Otherwise the result comes
// from a builder made with the arena, so callers should treat it as living no longer than both the
// arena and the input.
std::string_view decode_entities(std::string_view text, Allocator& arena) {
  if (text.find('&') == std::string_view::npos) return text;
  std::optional<StringBuilder> slot;
  decode_jsx_entities(text, slot, text.size(), arena);
  return slot ? slot->as_str() : text;
}

// Trims JSX text across lines; the offset of the first character kept, or
// none when nothing remains.
std::optional<size_t> trim_jsx_text(std::string_view text, std::string& out) {
  // Half-open range of one line, without its line terminator.
  struct Line {
    size_t start, end;
  };
  absl::InlinedVector<Line, 8> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back({start, i});
      // Takes CR LF as one terminator. Counting it as two would add an empty line between them.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // The last line has no terminator, so it is added here. The list therefore holds at least one
  // line, even for empty text.
  lines.push_back({start, text.size()});
  // Index of the last line with something other than spaces and tabs. It decides below which lines
  // are followed by a joining space.
  size_t last_non_empty = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = lines[i].start; j < lines[i].end; ++j) {
      if (text[j] != ' ' && text[j] != '\t') {
        last_non_empty = i;
        break;
      }
    }
  }
  // For "\n  Hello\n  world\n" the four lines are "", "  Hello", "  world" and "", and the last
  // non-empty index is 2. The output is "Hello world" and the returned offset is 3, the position
  // of the H.
  std::optional<size_t> first;
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t from = lines[i].start;
    size_t to = lines[i].end;
    auto blank = [&](size_t at) { return text[at] == ' ' || text[at] == '\t'; };
    // Leading blanks of the first line and trailing blanks of the last line are kept, since they
    // touch a neighbouring tag or expression on the same line. Text of a single space therefore
    // survives whole, while a space next to a line break goes.
    if (i != 0) {
      while (from < to && blank(from)) ++from;
    }
    if (i + 1 != lines.size()) {
      while (to > from && blank(to - 1)) --to;
    }
    // A line with nothing left adds no joining space either, so blank lines between two words
    // still give a single space.
    if (from == to) continue;
    if (!first) first = from;
    for (size_t j = from; j < to; ++j) out.push_back(text[j] == '\t' ? ' ' : text[j]);
    if (i != last_non_empty) out.push_back(' ');
  }
  if (out.empty()) return std::nullopt;
  return first;
}

// Joins the parts with a colon, as in "svg" and "use" giving "svg:use". The text is copied to the
// arena because the returned view must outlive the local string.
std::string_view joined_name(Allocator& arena, std::string_view ns, std::string_view name) {
  std::string text(ns);
  text += ':';
  text += name;
  return arena.alloc_str(text);
}

// The namespaced sub-tags of an fbt element, by name.
struct SubTags {
  // The index matches kSubTagNames, so the two arrays must keep the same order.
  std::vector<Span> found[3];  // enum, plural, pronoun
};
constexpr std::string_view kSubTagNames[3] = {"enum", "plural", "pronoun"};

void check_sub_tag(const ast::JSXElement& element, std::string_view tag, SubTags& out) {
  const ast::JSXNamespacedName* ns = element.opening_element->name.as_namespaced_name();
  // The namespace must equal the enclosing tag: inside fbt, an fbs:plural element is not counted.
  if (ns == nullptr || ns->namespace_.name.as_str() != tag) return;
  for (size_t i = 0; i < 3; ++i) {
    if (ns->name.name.as_str() == kSubTagNames[i]) out.found[i].push_back(element.span);
  }
}

// The walk over children, attributes and the expressions that can hold JSX,
// with a work list in place of recursion.
void collect_sub_tags(const ArenaVec<ast::JSXChild>& root, std::string_view tag, SubTags& out) {
  // One unit of work, holding a child list, an element or an expression. The loop tests the two
  // pointers in that order and takes the item as an expression only when both are null, so each
  // item sets just one of the three.
  struct Item {
    const ArenaVec<ast::JSXChild>* children = nullptr;
    const ast::JSXElement* element = nullptr;
    ast::Expression expression{};
  };
  std::vector<Item> pending{Item{&root}};
  while (!pending.empty()) {
    const Item item = pending.back();
    pending.pop_back();
    if (item.children != nullptr) {
      // The list is last in, first out, so entries are pushed in reverse and come off in source
      // order. The other loops here do the same, which keeps the recorded spans of sibling tags in
      // source order.
      for (uint32_t i = item.children->len(); i-- > 0;) {
        const ast::JSXChild& child = (*item.children)[i];
        if (const auto* e = child.as_element()) {
          pending.push_back(Item{nullptr, e});
        } else if (const auto* f = child.as_fragment()) {
          pending.push_back(Item{&f->children});
        } else if (const auto* c = child.as_expression_container()) {
          if (c->expression.as_empty_expression() == nullptr) {
            pending.push_back(Item{nullptr, nullptr, c->expression.to_expression()});
          }
        }
      }
      continue;
    }
    if (item.element != nullptr) {
      const ast::JSXElement& element = *item.element;
      check_sub_tag(element, tag, out);
      // Attributes after the children, so the children come first.
      const auto& attributes = element.opening_element->attributes;
      for (uint32_t i = attributes.len(); i-- > 0;) {
        const ast::JSXAttribute* attribute = attributes[i].as_attribute();
        if (attribute == nullptr || attribute->value.is_none()) continue;
        if (const auto* e = attribute->value.as_element()) {
          pending.push_back(Item{nullptr, e});
        } else if (const auto* c = attribute->value.as_expression_container()) {
          if (c->expression.as_empty_expression() == nullptr) {
            pending.push_back(Item{nullptr, nullptr, c->expression.to_expression()});
          }
        }
      }
      pending.push_back(Item{&element.children});
      continue;
    }
    // Parentheses are stripped first so that the tests below see the expression inside. Expression
    // kinds with no branch below end the walk at that point.
    ast::Expression e = item.expression;
    while (const auto* p = e.as_parenthesized_expression()) e = p->expression;
    if (const auto* call = e.as_call_expression()) {
      for (uint32_t i = call->arguments.len(); i-- > 0;) {
        if (call->arguments[i].as_spread_element() == nullptr) {
          pending.push_back(Item{nullptr, nullptr, call->arguments[i].to_expression()});
        }
      }
    } else if (const auto* c = e.as_conditional_expression()) {
      pending.push_back(Item{nullptr, nullptr, c->alternate});
      pending.push_back(Item{nullptr, nullptr, c->consequent});
    } else if (const auto* l = e.as_logical_expression()) {
      pending.push_back(Item{nullptr, nullptr, l->right});
      pending.push_back(Item{nullptr, nullptr, l->left});
    } else if (const auto* a = e.as_arrow_function_expression()) {
      // In a block body just the top-level expression statements and returns are followed. A
      // concise body is a single expression and is queued as it is.
      if (const ast::FunctionBody* body = a->body.as_function_body()) {
        for (uint32_t i = body->statements.len(); i-- > 0;) {
          const ast::Statement& s = body->statements[i];
          if (const auto* x = s.as_expression_statement()) {
            pending.push_back(Item{nullptr, nullptr, x->expression});
          } else if (const auto* r = s.as_return_statement()) {
            if (r->argument.is_some()) pending.push_back(Item{nullptr, nullptr, r->argument});
          }
        }
      } else {
        pending.push_back(Item{nullptr, nullptr, a->body.to_expression()});
      }
    } else if (const auto* j = e.as_jsx_element()) {
      pending.push_back(Item{nullptr, j});
    } else if (const auto* f = e.as_jsx_fragment()) {
      pending.push_back(Item{&f->children});
    }
  }
}

// A binding of an fbt tag name declared inside the compiled function and
// visible at `position`; bindings outside it count as globals.
SymbolId local_tag_binding(HIRBuilder& builder, std::string_view name, uint32_t position) {
  // Finds the deepest scope that contains the position, then climbs its parents looking for the
  // name.
  const Scoping& scoping = builder.cx.scoping;
  ScopeId innermost;
  uint32_t depth = 0;
  for (const ScopeSpan& s : builder.cx.scope_info.scope_spans) {
    // Stopping here relies on scope_spans being sorted by start: no later span could contain the
    // position.
    if (s.start > position) break;
    // Spans are half-open. On equal depth the later span replaces the earlier one.
    if (position < s.end && (innermost.is_none() || s.depth >= depth)) {
      innermost = s.scope;
      depth = s.depth;
    }
  }
  for (ScopeId at = innermost; at.is_some(); at = scoping.scope_parent_id(at)) {
    const SymbolId symbol = scope_binding_by_name(scoping, at, name);
    // A binding whose declaration starts after the position is passed over, and the search goes on
    // in the enclosing scope.
    if (symbol.is_some() && scoping.symbol_span(symbol).start <= position) return symbol;
    // The component scope itself is searched before the climb stops, so its own bindings count as
    // local.
    if (at == builder.component_scope) break;
  }
  return SymbolId::none();
}

Lowered<Place> lower_jsx_member_tag(HIRBuilder& builder, const ast::JSXMemberExpression& member) {
  // Gathers the member links from the outside in. For a.b.c the chain is a.b.c, then a.b, whose
  // object is the identifier a.
  std::vector<const ast::JSXMemberExpression*> chain{&member};
  while (const auto* inner = chain.back()->object.as_member_expression()) chain.push_back(inner);
  const ast::JSXMemberExpression& innermost = *chain.back();
  Place object;
  if (const auto* id = innermost.object.as_identifier_reference()) {
    VAVUV_TRY(object, load_identifier(builder, *id, id->span));
  } else {
    // With nested members unwound and identifiers handled above, the object left is this, so the
    // pointer is used without a null test.
    const Span span = innermost.object.as_this_expression()->span;
    VAVUV_TRY(Place self, lower_identifier(builder, "this", span, SymbolId::none()));
    VAVUV_TRY(object, lower_value_to_temporary(builder, LoadLocal{self, innermost.span}));
  }
  // Walks the chain backwards to emit the loads in evaluation order: for a.b.c first b from a,
  // then c from that result. Each load replaces object, and the last one is the tag.
  for (size_t i = chain.size(); i-- > 0;) {
    const ast::JSXMemberExpression& link = *chain[i];
    VAVUV_TRY(object, lower_value_to_temporary(
                          builder, PropertyLoad{object, PropertyLiteral(link.property.name.as_str()),
                                                link.property.span, false, link.span}));
  }
  return object;
}

Lowered<JsxTag> lower_tag(HIRBuilder& builder, const ast::JSXElementName& name) {
  if (const auto* id = name.as_identifier()) return JsxTag(BuiltinTag{id->name.as_str()});
  if (const auto* ref = name.as_identifier_reference()) {
    VAVUV_TRY(Place place, load_identifier(builder, *ref, ref->span));
    return JsxTag(place);
  }
  // A namespaced tag becomes a string value in a temporary, not a BuiltinTag, so the fbt test in
  // lower_jsx_element_impl does not match it.
  if (const auto* ns = name.as_namespaced_name()) {
    const std::string_view n = ns->namespace_.name.as_str();
    const std::string_view local = ns->name.name.as_str();
    // A colon inside either part would make the joined name ambiguous, so it is recorded as an
    // error.
    if (n.find(':') != std::string_view::npos || local.find(':') != std::string_view::npos) {
      VAVUV_TRY_STATUS(record(builder, err_jsx_namespace_colons(n, local, ns->span)));
    }
    VAVUV_TRY(Place place,
              lower_value_to_temporary(
                  builder, Primitive{joined_name(builder.arena(), n, local), ns->span}));
    return JsxTag(place);
  }
  if (const auto* member = name.as_member_expression()) {
    VAVUV_TRY(Place place, lower_jsx_member_tag(builder, *member));
    return JsxTag(place);
  }
  return JsxTag(BuiltinTag{"this"});
}

Lowered<std::optional<Place>> lower_attribute_value(HIRBuilder& builder,
                                                    const ast::JSXAttribute& attribute) {
  const ast::JSXAttributeValue& value = attribute.value;
  // An attribute with no value means true: disabled alone is lowered like disabled={true}.
  if (value.is_none()) {
    VAVUV_TRY(Place place, lower_value_to_temporary(builder, Primitive{true, attribute.span}));
    return std::optional<Place>(place);
  }
  if (const auto* string = value.as_string_literal()) {
    VAVUV_TRY(Place place,
              lower_value_to_temporary(
                  builder, Primitive{decode_entities(string->value.as_str(), builder.arena()),
                                     string->span}));
    return std::optional<Place>(place);
  }
  if (const auto* container = value.as_expression_container()) {
    // An empty container, such as one holding just a comment, has no value. The caller then leaves
    // out the whole attribute.
    if (container->expression.as_empty_expression() != nullptr) return std::optional<Place>();
    VAVUV_TRY(Place place,
              lower_expression_to_temporary(builder, container->expression.to_expression()));
    return std::optional<Place>(place);
  }
  if (const auto* element = value.as_element()) {
    VAVUV_TRY(InstructionValue v, lower_jsx_element(builder, *element));
    VAVUV_TRY(Place place, lower_value_to_temporary(builder, std::move(v)));
    return std::optional<Place>(place);
  }
  VAVUV_TRY(InstructionValue v, lower_jsx_fragment(builder, *value.as_fragment()));
  VAVUV_TRY(Place place, lower_value_to_temporary(builder, std::move(v)));
  return std::optional<Place>(place);
}

Lowered<InstructionValue> lower_jsx_element_impl(HIRBuilder& builder,
                                                 const ast::JSXElement& element) {
  const ast::JSXOpeningElement& opening = *element.opening_element;
  // Reads the span straight from the start of the name node, whichever kind it is. This depends on
  // each name node type keeping its Span as the first member.
  const Span name_span = *static_cast<const Span*>(opening.name.address());
  // The tag is lowered first, then the attributes in source order, then the children. Each step
  // emits instructions into the builder, so this order is the evaluation order of the result.
  VAVUV_TRY(JsxTag tag, lower_tag(builder, opening.name));

  ArenaVec<JsxAttribute> props = ArenaVec<JsxAttribute>::new_in(builder.arena());
  for (const ast::JSXAttributeItem& item : opening.attributes) {
    if (const auto* spread = item.as_spread_attribute()) {
      VAVUV_TRY(Place argument, lower_expression_to_temporary(builder, spread->argument));
      props.push(JsxSpreadAttribute{argument, spread->span});
      continue;
    }
    const ast::JSXAttribute& attribute = *item.as_attribute();
    std::string_view name;
    Span attribute_name_span;
    if (const auto* id = attribute.name.as_identifier()) {
      name = id->name.as_str();
      attribute_name_span = id->span;
    } else {
      const ast::JSXNamespacedName& ns = *attribute.name.as_namespaced_name();
      name = joined_name(builder.arena(), ns.namespace_.name.as_str(), ns.name.name.as_str());
      attribute_name_span = ns.span;
    }
    VAVUV_TRY(std::optional<Place> place, lower_attribute_value(builder, attribute));
    if (place) props.push(JsxPlainAttribute{name, attribute_name_span, *place});
  }

  const auto* builtin = std::get_if<BuiltinTag>(&tag);
  const bool fbt = builtin != nullptr && (builtin->name == "fbt" || builtin->name == "fbs");
  if (fbt) {
    const std::string_view name = builtin->name;
    const SymbolId symbol = local_tag_binding(builder, name, element.span.start);
    if (symbol.is_some()) {
      // A local fbt goes through resolve_binding and the identifier it yields is not used. A local
      // fbs records an invariant instead, at an empty span on the start of the element.
      if (name == "fbt") {
        VAVUV_TRY(IdentifierId ignored, builder.resolve_binding(name, symbol, name_span));
        (void)ignored;
      } else {
        const Span at{element.span.start, element.span.start};
        VAVUV_TRY_STATUS(record(builder, invariant_fbt_tag_not_module_import(name, at)));
      }
    }
    SubTags sub_tags;
    collect_sub_tags(element.children, name, sub_tags);
    for (size_t i = 0; i < 3; ++i) {
      // One sub-tag of each kind is accepted. Two fbt:plural elements under one fbt give a single
      // diagnostic that carries both spans.
      if (sub_tags.found[i].size() > 1) {
        VAVUV_TRY_STATUS(record(builder, todo_lower_duplicate_fbt_tags(name, kSubTagNames[i],
                                                                       sub_tags.found[i])));
      }
    }
    // Tells lower_jsx_child to keep text untrimmed. It is a counter because fbt elements can nest,
    // and it is raised after the last early return above so that such a return cannot leave it
    // raised.
    ++builder.fbt_depth;
  }
  ArenaVec<Place> children = ArenaVec<Place>::new_in(builder.arena());
  // A failing child is held here instead of being returned from inside the loop, so that fbt_depth
  // is lowered again before the failure leaves this method.
  LoweringStatus failure;
  for (const ast::JSXChild& child : element.children) {
    Lowered<std::optional<Place>> place = lower_jsx_child(builder, child);
    if (failed(place)) {
      failure = take_failure(place);
      break;
    }
    if (std::get<0>(place)) children.push(*std::get<0>(place));
  }
  if (fbt) --builder.fbt_depth;
  if (failure) return std::move(*failure);

  JsxExpression value;
  value.tag = tag;
  value.props = props;
  // With no children the field keeps its default instead of holding an empty list.
  if (children.len() != 0) value.children = children;
  JsxElementLocs locs;
  locs.opening_loc = opening.span;
  locs.tag_loc = name_span;
  // A self-closing element has no closing tag, and its two closing locations stay at their
  // defaults.
  if (element.closing_element != nullptr) {
    locs.closing_loc = element.closing_element->span;
    locs.closing_tag_loc = *static_cast<const Span*>(element.closing_element->name.address());
  }
  locs.loc = element.span;
  value.locs = builder.arena().alloc<JsxElementLocs>(locs);
  return InstructionValue(std::move(value));
}

}  // namespace

Lowered<InstructionValue> lower_jsx_element(HIRBuilder& builder, const ast::JSXElement& element) {
  NestingBudget& budget = builder.cx.budget;
  NestingLevel level(budget);
  // Nested elements come back through this entry point, so each level is counted and input nested
  // too deeply ends in a diagnostic instead of exhausting the stack.
  if (level.refused()) return todo_nesting_too_deep(element.span);
  if (budget.stack_low()) {
    return level.again([&] { return lower_jsx_element(builder, element); });
  }
  return lower_jsx_element_impl(builder, element);
}

Lowered<std::optional<Place>> lower_jsx_child(HIRBuilder& builder, const ast::JSXChild& child) {
  NestingBudget& budget = builder.cx.budget;
  NestingLevel level(budget);
  if (level.refused()) return todo_nesting_too_deep(child.span());
  if (budget.stack_low()) {
    return level.again([&] { return lower_jsx_child(builder, child); });
  }
  if (const auto* text = child.as_text()) {
    const std::string_view raw = text->value.as_str();
    // Inside fbt or fbs the text keeps its line breaks and blanks and is decoded only. Text made
    // of blanks is a child here too, while elsewhere it may be dropped.
    if (builder.fbt_depth > 0) {
      VAVUV_TRY(Place place,
                lower_value_to_temporary(
                    builder, JsxText{decode_entities(raw, builder.arena()), text->span}));
      return std::optional<Place>(place);
    }
    // Text without entities decodes to itself, each offset its own.
    const bool plain = raw.find('&') == std::string_view::npos;
    std::vector<uint32_t> offsets;
    std::string decoded_text;
    if (!plain) decoded_text = decode_with_offsets(raw, builder.arena(), offsets);
    const std::string_view decoded = plain ? raw : std::string_view(decoded_text);
    std::string trimmed;
    const std::optional<size_t> first = trim_jsx_text(decoded, trimmed);
    // Nothing remained after trimming, as with the line break and indentation between two tags, so
    // there is no child.
    if (!first) return std::optional<Place>();
    // Turns the position in the decoded text back into one in the source. For "&#32;\nab" the
    // decoded text is a space, a line break and "ab", so first is 2, while offsets[2] is 6, where
    // the a stands in the source.
    const uint32_t offset = plain ? uint32_t(*first) : offsets[*first];
    // Only the start is moved past trimmed text; the end stays at the end of the whole text node.
    const Span loc{text->span.start + offset, text->span.end};
    // The trimmed string is local, so the instruction needs a copy in the arena.
    VAVUV_TRY(Place place,
              lower_value_to_temporary(builder, JsxText{builder.arena().alloc_str(trimmed), loc}));
    return std::optional<Place>(place);
  }
  if (const auto* element = child.as_element()) {
    VAVUV_TRY(InstructionValue value, lower_jsx_element(builder, *element));
    VAVUV_TRY(Place place, lower_value_to_temporary(builder, std::move(value)));
    return std::optional<Place>(place);
  }
  if (const auto* fragment = child.as_fragment()) {
    VAVUV_TRY(InstructionValue value, lower_jsx_fragment(builder, *fragment));
    VAVUV_TRY(Place place, lower_value_to_temporary(builder, std::move(value)));
    return std::optional<Place>(place);
  }
  if (const auto* container = child.as_expression_container()) {
    if (container->expression.as_empty_expression() != nullptr) return std::optional<Place>();
    VAVUV_TRY(Place place,
              lower_expression_to_temporary(builder, container->expression.to_expression()));
    return std::optional<Place>(place);
  }
  // The spread is the one child kind left, so the pointer is used without a null test. A new kind
  // of child needs its own branch above this line.
  VAVUV_TRY(Place place, lower_expression_to_temporary(builder, child.as_spread()->expression));
  return std::optional<Place>(place);
}

}  // namespace nuv::vavuv
