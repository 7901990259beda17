// Deep copy of a parsed pattern into another arena. Parsed trees are at most
// the parser's nesting budget deep, so the copy recurses.
#include "nuv_regexp/regexp.h"

namespace nuv::regexp {
namespace {

// The methods return nodes by value and leave boxing to their caller. A node is therefore boxed
// only after its children have been copied, so a boxed node holds children that already belong to
// the target arena.
class Copier {
 public:
  explicit Copier(Allocator& allocator) : allocator_(allocator) {}

  // The atom is built anew from its text with the target allocator, so the clone does not lean on
  // the arena of the source.
  Atom atom(Atom a) { return Atom::from_in(a.as_str(), allocator_); }
  std::optional<Atom> atom(const std::optional<Atom>& a) {
    return a ? std::optional<Atom>(atom(*a)) : std::nullopt;
  }

  template <typename T, typename F>
  ArenaVec<T> vec(const ArenaVec<T>& source, F&& each) {
    // The length is known, so the room is reserved once. Items are pushed in source order, which
    // matters because alternatives and terms are matched in order.
    ArenaVec<T> out = ArenaVec<T>::with_capacity_in(source.len(), allocator_);
    for (const T& item : source) out.push(each(item));
    return out;
  }

  template <typename T>
  T* box(T value) {
    return allocator_.alloc<T>(value);
  }

  Disjunction disjunction(const Disjunction& d) {
    return {d.span, vec(d.alternatives, [&](const Alternative& a) { return alternative(a); })};
  }
  Alternative alternative(const Alternative& a) {
    return {a.span, vec(a.body, [&](const RegExpTerm& t) { return term(t); })};
  }

  RegExpTerm term(const RegExpTerm& t) {
    switch (t.tag()) {
      case RegExpTermTag::BoundaryAssertion:
        // This node holds just a span and a kind, so a plain copy of the struct is already deep.
        return RegExpTerm(t.tag(), box(*t.as<BoundaryAssertion>()));
      case RegExpTermTag::LookAroundAssertion: {
        const LookAroundAssertion& n = *t.as<LookAroundAssertion>();
        // The arguments are evaluated before box() runs, so the whole body is copied first and the
        // assertion is allocated last.
        return RegExpTerm(t.tag(), box(LookAroundAssertion{n.span, disjunction(n.body), n.kind}));
      }
      case RegExpTermTag::Quantifier: {
        const Quantifier& n = *t.as<Quantifier>();
        // The quantified term is a handle to another node and has to be cloned as well. Copying
        // the struct alone would leave it pointing into the source tree.
        return RegExpTerm(t.tag(), box(Quantifier{n.span, n.min, n.max, term(n.body), n.greedy}));
      }
      case RegExpTermTag::Character:
        return RegExpTerm(t.tag(), box(*t.as<Character>()));
      case RegExpTermTag::Dot:
        // A dot is made from a span alone, without a boxed node, so the handle can be returned as
        // it is.
        return t;
      case RegExpTermTag::CharacterClassEscape:
        return RegExpTerm(t.tag(), box(*t.as<CharacterClassEscape>()));
      case RegExpTermTag::UnicodePropertyEscape:
        return RegExpTerm(t.tag(), box(property(*t.as<UnicodePropertyEscape>())));
      case RegExpTermTag::CharacterClass:
        return RegExpTerm(t.tag(), box(character_class(*t.as<CharacterClass>())));
      case RegExpTermTag::CapturingGroup: {
        const CapturingGroup& n = *t.as<CapturingGroup>();
        // An unnamed group has no name, and the optional overload of atom() keeps it absent.
        return RegExpTerm(t.tag(), box(CapturingGroup{n.span, atom(n.name), disjunction(n.body)}));
      }
      case RegExpTermTag::IgnoreGroup: {
        const IgnoreGroup& n = *t.as<IgnoreGroup>();
        return RegExpTerm(t.tag(), box(IgnoreGroup{n.span, n.modifiers, disjunction(n.body)}));
      }
      case RegExpTermTag::IndexedReference:
        return RegExpTerm(t.tag(), box(*t.as<IndexedReference>()));
      case RegExpTermTag::NamedReference: {
        const NamedReference& n = *t.as<NamedReference>();
        return RegExpTerm(t.tag(), box(NamedReference{n.span, atom(n.name)}));
      }
    }
    return t;
  }

  UnicodePropertyEscape property(const UnicodePropertyEscape& n) {
    // The property name and value are atoms, which is why this node cannot be copied as a plain
    // struct like the other escapes.
    return {n.span, atom(n.name), atom(n.value), n.negative, n.strings};
  }

  CharacterClass character_class(const CharacterClass& n) {
    return {n.span, vec(n.body, [&](const CharacterClassContents& c) { return contents(c); }),
            n.negative, n.strings, n.kind};
  }

  CharacterClassContents contents(const CharacterClassContents& c) {
    using Tag = CharacterClassContentsTag;
    switch (c.tag()) {
      case Tag::CharacterClassRange:
        // A range stores both end characters by value, so copying the struct copies them too.
        return {c.tag(), box(*c.as<CharacterClassRange>())};
      case Tag::CharacterClassEscape:
        return {c.tag(), box(*c.as<CharacterClassEscape>())};
      case Tag::UnicodePropertyEscape:
        return {c.tag(), box(property(*c.as<UnicodePropertyEscape>()))};
      case Tag::Character:
        return {c.tag(), box(*c.as<Character>())};
      case Tag::NestedCharacterClass:
        // Nested classes recurse through character_class() and contents(), one round for each
        // level of brackets.
        return {c.tag(), box(character_class(*c.as<CharacterClass>()))};
      case Tag::ClassStringDisjunction: {
        const ClassStringDisjunction& n = *c.as<ClassStringDisjunction>();
        return {c.tag(), box(ClassStringDisjunction{
                             n.span, n.strings, vec(n.body, [&](const ClassString& s) {
                               // The `strings` flags are carried over, not computed again, and the
                               // characters are plain values without pointers to follow.
                               return ClassString{
                                   s.span, s.strings,
                                   vec(s.body, [](const Character& ch) { return ch; })};
                             })})};
      }
    }
    return c;
  }

 private:
  Allocator& allocator_;
};

}  // namespace

Pattern clone_regexp_pattern(const Pattern& pattern, Allocator& allocator) {
  Copier copier(allocator);
  // Spans are kept unchanged, so the clone still refers to the same source positions.
  return Pattern{pattern.span, copier.disjunction(pattern.body)};
}

Pattern* clone_in_with_mask(const Pattern& pattern, uint32_t, Allocator& allocator) {
  // The root goes into the arena as well. The unnamed integer has no influence on the copy.
  return allocator.alloc<Pattern>(clone_regexp_pattern(pattern, allocator));
}

}  // namespace nuv::regexp
