/*
 * Rewrites uses of the styled-components library during the traversal: depending on the options it
 * adds display names and component ids through `withConfig`, shrinks the CSS in templates, turns
 * tagged templates into calls and marks calls as pure. enter_program has to run first, because it
 * stores the symbols of the library's imports in import_symbols_, and the other hooks compare
 * references with those symbols. enter_expression handles tagged templates in the order config,
 * minify, call, while enter_call_expression adds the config to the plain call form. The component
 * counter, id prefix and file name are cached in the plugin, so ids depend on the order of visits.
 */
#include "nuv_transformer/plugins/styled_components.h"

#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_traverse/ancestor_queries.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using traverse::AncestorType;
using traverse::is_statement_parent;

// Slots of import_symbols_. Slots 0 to 4 are the indices returned by
// styled_components_helper_from_name, and these three continue after them, so both sets must be
// changed together.
constexpr int kInjectGlobalSlot = 5;
constexpr int kNamespaceSlot = 6;
constexpr int kStyledSlot = 7;
// Not a slot: test for it before using an index on import_symbols_.
constexpr uint8_t kNotClassified = 255;

constexpr std::string_view kModuleNames[] = {
    "styled-components",
    "styled-components/native",
    "styled-components/no-tags",
    "styled-components/primitives",
};

// Compares whole strings, so a subpath that is not in the list does not count as the library.
bool is_library_module(std::string_view source) {
  for (std::string_view name : kModuleNames) {
    if (source == name) return true;
  }
  return false;
}

// --- The file hash: 64-bit words, wrapping arithmetic.

constexpr uint64_t kMultiplier = 0xf1357aea2e62a9c5ull;

// Multiplies to 128 bits and folds the high half onto the low one, so the upper bits of the
// product still count. For 2^63 and 4 the product is 2^65: the low half is 0, the high half 2, the
// result 2.
uint64_t mix(uint64_t x, uint64_t y) {
  const unsigned __int128 product = (unsigned __int128)x * y;
  return uint64_t(product) ^ uint64_t(product >> 64);
}

// Assembles eight bytes with the lowest first, one at a time, so the value does not depend on the
// host's byte order or on the alignment of `p`. The caller guarantees that eight bytes are
// readable.
uint64_t read64(const unsigned char* p) {
  uint64_t value = 0;
  for (int k = 7; k >= 0; --k) value = value << 8 | p[k];
  return value;
}

uint64_t read32(const unsigned char* p) {
  uint64_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | p[k];
  return value;
}

// Hashes a byte string by length class. Each class covers all bytes with reads that may overlap,
// so no read goes past the end and no padding is needed. Empty text reads nothing. Changing a
// constant or a read changes the generated component ids.
uint64_t bytes_hash(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  uint64_t s0 = 0x243f6a8885a308d3ull;
  uint64_t s1 = 0x13198a2e03707344ull;
  if (n > 16) {
    size_t off = 0;
    // `n - 16` cannot wrap because n is above 16. The loop stops short of the last 16 bytes, which
    // are read below: with n = 17 one round takes bytes 0 to 15 and the tail takes 1 to 16.
    while (off < n - 16) {
      const uint64_t x = read64(b + off);
      const uint64_t y = read64(b + off + 8);
      const uint64_t t = mix(s0 ^ x, y ^ 0xa4093822299f31d0ull);
      s0 = s1;
      s1 = t;
      off += 16;
    }
    s0 ^= read64(b + n - 16);
    s1 ^= read64(b + n - 8);
  } else if (n >= 8) {
    s0 ^= read64(b);
    s1 ^= read64(b + n - 8);
  } else if (n >= 4) {
    // With n = 5 the two reads take bytes 0 to 3 and 1 to 4.
    s0 ^= read32(b);
    s1 ^= read32(b + n - 4);
  } else if (n >= 1) {
    // With n = 3 this uses bytes 0, 2 and 1; with n = 1 the same byte fills all three places.
    s0 ^= b[0];
    s1 ^= uint64_t(b[n - 1]) << 8 | b[n / 2];
  }
  return mix(s0, s1) ^ uint64_t(n);
}

// Running hash over a sequence of words. Each add multiplies everything gathered so far, so the
// order of the calls matters. finish rotates the state left by 26 bits and leaves `h` unchanged.
struct Hasher {
  uint64_t h = 0;
  void add(uint64_t v) { h = (h + v) * kMultiplier; }
  void write(std::string_view bytes) { add(bytes_hash(bytes)); }
  uint64_t finish() const { return h << 26 | h >> 38; }
};

uint64_t rotate_right_2(uint64_t v) { return v >> 2 | v << 62; }

// --- Paths

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Bytes 0x80 to 0xC1 cannot start a well-formed character, and leads above 0xF4 would lie
    // beyond U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) return false;
    const size_t n = utf8::valid_sequence_length(text, i);
    // The lead byte calls for at least two bytes here, so a length of 1 means the sequence is
    // broken.
    if (n == 1) return false;
    i += n;
  }
  return true;
}

// The path's last component (trailing separators ignored); none for an
// empty path, the root, "." and "..".
std::optional<std::string_view> last_component(std::string_view path, std::string_view* parent) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  while (path.size() >= 2 && path.substr(path.size() - 2) == "/.") path.remove_suffix(2);
  // `/src/Card/index.tsx` gives the name `index.tsx` and the parent `/src/Card`. Without a slash
  // the whole path is the name and the parent is empty.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (parent != nullptr) {
    *parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  }
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::optional<std::string_view> file_stem_of(std::string_view path, std::string_view* parent) {
  const std::optional<std::string_view> name = last_component(path, parent);
  if (!name) return std::nullopt;
  const size_t dot = name->rfind('.');
  // A leading dot belongs to the name, so `.config` stays whole. Only the last extension goes:
  // `Card.test.tsx` gives `Card.test`.
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

// --- Nodes

ObjectPropertyKind string_property(std::string_view key, std::string_view text,
                                   Allocator& allocator) {
  AstBuilder ast(allocator);
  IdentifierName name;
  // Key and text are both copied into the arena; config_properties passes text held in a local
  // string that ends with that call.
  name.name = Ident::from_in(key, allocator);
  ObjectProperty* property = ast.alloc_object_property(
      Span(), PropertyKind::Init, PropertyKey::from_static_identifier(alloc_node(allocator, name)),
      Expression::from_string_literal(
          ast.alloc_string_literal(Span(), Atom::from_in(text, allocator))),
      false, false, false);
  return ObjectPropertyKind::from_object_property(property);
}

// Covers plain identifier keys only; a quoted or computed key gives nothing.
std::optional<std::string_view> static_key_name(const PropertyKey& key) {
  if (const IdentifierName* name = key.as_static_identifier()) return name->name.as_str();
  return std::nullopt;
}

// --- The minifier

enum class Carry : uint8_t { None, Block, Line };


// Shrinks the CSS of one template literal across its interpolations. The open quote, the
// parenthesis depth and an unfinished comment (`carry_`) persist from one quasi to the next,
// because an expression can sit inside any of them. `out_` collects the text of the quasi that
// will be kept next. An instance serves one run, since the state is not reset.
class Minifier {
 public:
  explicit Minifier(Allocator& allocator) : allocator_(allocator) {}

  void run(TemplateLiteral& literal) {
    ArenaVec<TemplateElement>& quasis = literal.quasis;
    // Entry i stands for quasi i and also for expression i, which follows it.
    std::vector<bool> removed(quasis.len(), false);
    for (size_t i = 0; i < quasis.len(); ++i) {
      const std::string_view text = quasis[i].raw.as_str();
      size_t from = 0;
      if (carry_ == Carry::None) {
        if (i > 0) {
          // The previous quasi is written only now, when it is known that no comment runs from it
          // into this one.
          quasis[i - 1].raw = Atom::from_in(out_, allocator_);
          out_.clear();
          // From here on a leading space is significant, as it separates an interpolated value
          // from the text after it.
          first_ = false;
        }
      } else {
        removed[i - 1] = true;
        // The surviving quasi takes over the start of the one merged into it, so its span covers
        // both.
        quasis[i].span.start = quasis[i - 1].span.start;
        const size_t end = carry_ == Carry::Block ? text.find("*/") : text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
          // The comment covers this quasi entirely. out_ and carry_ stay as they are for the next
          // one, which will mark this quasi as removed.
          merged_ = true;
          continue;
        }
        // The comment counts as white space, so the words on either side do not run together.
        space();
        from = end + (carry_ == Carry::Block ? 2 : 1);
        carry_ = Carry::None;
        merged_ = true;
      }
      scan(text, from);
    }
    // White space at the very end of the template is dropped. Earlier quasis keep theirs, because
    // a value follows.
    if (!out_.empty() && out_.back() == ' ') out_.pop_back();
    if (!quasis.empty()) quasis[quasis.len() - 1].raw = Atom::from_in(out_, allocator_);
    // Nothing was joined, so the lists keep their lengths.
    if (!merged_) return;
    ArenaVec<Expression>& expressions = literal.expressions;
    NUV_CHECK(quasis.len() >= expressions.len(),
              "assertion failed: quasis.len() >= lit.expressions.len()");
    size_t kept = 0;
    for (size_t i = 0; i < expressions.len(); ++i) {
      // Moves the kept entries forward in place; `kept` never passes `i`, so no unread entry is
      // overwritten.
      if (!removed[i]) expressions[kept++] = expressions[i];
    }
    expressions.truncate(kept);
    kept = 0;
    for (size_t i = 0; i < quasis.len(); ++i) {
      if (!removed[i]) quasis[kept++] = quasis[i];
    }
    quasis.truncate(kept);
  }

 private:

  // Writes at most one space for a run of white space or comments, and none after a character that
  // makes it redundant: `a:  b` becomes `a:b`. At the start of out_ the space is written only when
  // an interpolation comes before.
  void space() {
    if (!out_.empty()) {
      const char last = out_.back();
      if (last != ' ' && last != ',' && last != ':' && last != ';' && last != '{' && last != '}') {
        out_ += ' ';
      }
    } else if (!first_) {
      out_ += ' ';
    }
  }

  // Copies `text` from `i` to out_, dropping comments and needless white space. It returns early
  // only when a comment is still open at the end, with carry_ telling run which terminator to look
  // for.
  void scan(std::string_view text, size_t i) {
    const size_t n = text.size();
    while (i < n) {
      const char c = text[i];
      // Inside a string everything is copied unchanged, including comment openers and repeated
      // spaces. A backslash pair is taken together so that an escaped quote does not end the
      // string.
      if (quote_ != 0) {
        if (c == quote_) {
          quote_ = 0;
          out_ += c;
          ++i;
        } else if (c == '\\' && i + 1 < n &&
                   (text[i + 1] == '"' || text[i + 1] == '\'' || text[i + 1] == '\\')) {
          out_ += c;
          out_ += text[i + 1];
          i += 2;
        } else {
          out_ += c;
          ++i;
        }
        continue;
      }
      switch (c) {
        case '\t':
        case '\n':
        case '\f':
        case '\r':
        case ' ':
          space();
          ++i;
          continue;
        case '"':
        case '\'':
          quote_ = c;
          out_ += c;
          ++i;
          continue;
        case '(':
          // The depth keeps `//` inside parentheses, as in `url(//host/a.png)`, from being read as
          // a line comment.
          ++depth_;
          out_ += c;
          ++i;
          continue;
        case ')':
          --depth_;
          out_ += c;
          ++i;
          continue;
        // A space already written before one of these is taken back, so `a {` becomes `a{`. The
        // colon is not in this group: `a :hover` and `a:hover` are different selectors.
        case ',':
        case ';':
        case '{':
        case '}':
          // A space between "$" and "{" stays: without it the text would
          // open an interpolation.
          if (!out_.empty() && out_.back() == ' ' &&
              !(c == '{' && out_.size() >= 2 && out_[out_.size() - 2] == '$')) {
            out_.pop_back();
          }
          out_ += c;
          ++i;
          continue;
        case '/':
          if (i + 1 < n && text[i + 1] == '*') {
            if (i + 2 >= n) {
              carry_ = Carry::Block;
              return;
            }
            if (text[i + 2] == '!') break;
            const size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) {
              carry_ = Carry::Block;
              return;
            }
            space();
            i = end + 2;
            continue;
          }
          if (i + 1 < n && text[i + 1] == '/' && depth_ == 0 && (i == 0 || text[i - 1] != ':')) {
            const size_t end = text.find_first_of("\r\n", i + 2);
            if (end == std::string_view::npos) {
              carry_ = Carry::Line;
              depth_ = 0;
              return;
            }
            space();
            // Only one line-end character is skipped. For CR LF the LF is then read as white
            // space, and space() adds no second one.
            i = end + 1;
            continue;
          }
          break;
        case '\\':
          if (i + 1 < n) {
            const char next = text[i + 1];
            if (next == '"' || next == '\'' || next == '\\') {
              out_ += c;
              out_ += next;
              i += 2;
              continue;
            }
            // The raw text holds an escaped line break as two characters, a backslash and a
            // letter. Outside strings the pair counts as white space.
            if (next == 'r' || next == 'n') {
              space();
              i += 2;
              continue;
            }
          }
          break;
        default:
          break;
      }
      out_ += c;
      ++i;
    }
  }

  Allocator& allocator_;
  std::string out_;
  // The quote character of the open string, or 0 outside strings.
  char quote_ = 0;
  int64_t depth_ = 0;
  Carry carry_ = Carry::None;
  // True until the first quasi is written back; suppresses white space at the start of the
  // template.
  bool first_ = true;
  // Set once a comment has swallowed an interpolation, which means the two lists need compacting.
  bool merged_ = false;
};

}  // namespace

// Maps a helper's name to its slot in import_symbols_, or to kNotClassified. Switching on the
// length first leaves at most two comparisons per name.
uint8_t styled_components_helper_from_name(std::string_view name) {
  switch (name.size()) {
    case 3:
      return name == "css" ? 1 : kNotClassified;
    case 8:
      return name == "useTheme" ? 3 : kNotClassified;
    case 9:
      if (name == "keyframes") return 2;
      return name == "withTheme" ? 4 : kNotClassified;
    case 17:
      return name == "createGlobalStyle" ? 0 : kNotClassified;
    default:
      return kNotClassified;
  }
}

// Hash from which the component ids of a file are derived. An absolute path is hashed by
// component, so `/a//./b` and `/a/b` agree; `..` is hashed like any other component. With a
// relative or empty path the source text is hashed instead, and then each edit of the text can
// change the ids.
uint64_t styled_components_file_hash(std::string_view source_path,
                                     std::string_view source_text) {
  Hasher hasher;
  if (!source_path.empty() && source_path[0] == '/') {
    uint64_t count = 0;
    size_t i = 0;
    while (i < source_path.size()) {
      if (source_path[i] == '/') {
        ++i;
        continue;
      }
      size_t end = source_path.find('/', i);
      if (end == std::string_view::npos) end = source_path.size();
      const std::string_view component = source_path.substr(i, end - i);
      i = end;
      if (component == ".") continue;
      // Accumulates the component lengths; the rotation makes their order matter as well.
      count = rotate_right_2(count + component.size());
      hasher.write(component);
    }
    hasher.add(count);
  } else {
    hasher.write(source_text);
    hasher.add(0xFF);
  }
  return hasher.finish();
}

// Writes the hash in base 36 with the lowest digit first: 36 gives `ab`, 37 gives `bb`. The
// modulus is 36^6, so there are at most six digits, and a remainder of 0 gives an empty string.
std::string styled_components_hash_digits(uint64_t hash) {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t v = hash % 2176782336ull;
  std::string digits;
  if (v == 0) return digits;
  while (true) {
    digits += kAlphabet[v % 36];
    // The last digit has been written once v is below 36. Dividing first would add a stray `a` for
    // the zero that remains.
    if (v <= 35) break;
    v /= 36;
  }
  return digits;
}

void minify_styled_template(TemplateLiteral& quasi, Allocator& allocator) {
  Minifier(allocator).run(quasi);
}

// --- The plugin

void StyledComponents::enter_program(Program& program, TraverseCtx&) {
  for (const Statement& statement : program.body) {
    const ImportDeclaration* import = statement.as_import_declaration();
    // An import made only for its side effects binds no names.
    if (import == nullptr || !import->specifiers.has_value()) continue;
    if (!is_library_module(import->source.value.as_str())) continue;
    for (const ImportDeclarationSpecifier& specifier : *import->specifiers) {
      int slot = -1;
      const BindingIdentifier* local = nullptr;
      if (const ImportDefaultSpecifier* d = specifier.as_import_default_specifier()) {
        slot = kStyledSlot;
        local = &d->local;
      } else if (const ImportNamespaceSpecifier* ns = specifier.as_import_namespace_specifier()) {
        slot = kNamespaceSlot;
        local = &ns->local;
      } else if (const ImportSpecifier* named = specifier.as_import_specifier()) {
        // For `import { css as c }` the slot follows from the imported name `css`, while the
        // stored symbol is that of the local `c`.
        local = &named->local;
        std::string_view imported;
        if (const IdentifierName* name = named->imported.as_identifier_name()) {
          imported = name->name.as_str();
        } else if (const StringLiteral* text = named->imported.as_string_literal()) {
          imported = text->value.as_str();
        } else if (const IdentifierReference* ref = named->imported.as_identifier_reference()) {
          imported = ref->name.as_str();
        }
        // `import { default as s }` binds the same value as a default import.
        if (imported == "styled" || imported == "default") {
          slot = kStyledSlot;
        } else if (imported == "injectGlobal") {
          slot = kInjectGlobalSlot;
        } else if (const uint8_t index = styled_components_helper_from_name(imported);
                   index != kNotClassified) {
          slot = index;
        }
      }
      if (slot < 0) continue;
      NUV_CHECK(local->symbol_id.is_some(), kUnwrapNone);
      // A slot holds one symbol, so a later import for the same slot replaces the earlier one.
      import_symbols_[slot] = local->symbol_id;
    }
  }
}

// Compares symbols, so a local variable that shadows the import under the same name does not
// match. A slot without a symbol and an identifier without a reference give false.
bool StyledComponents::resolves_to(const IdentifierReference& id, int slot,
                                   const TraverseCtx& ctx) const {
  const SymbolId symbol = import_symbols_[slot];
  if (symbol.is_none() || id.reference_id.is_none()) return false;
  return ctx.scoping.scoping().get_reference(id.reference_id).symbol_id == symbol;
}

// Tells whether a tag is built from the library's `styled` import. It walks inward through calls:
// `styled.div.attrs(a)` goes to `styled.div`, whose object is then checked. `styled(Button)` is
// settled at the call itself, and a namespace import is recognised as `ns.default.div`.
bool StyledComponents::is_styled_tag(const Expression& tag, const TraverseCtx& ctx) const {
  Expression current = tag;
  while (true) {
    if (const ParenthesizedExpression* p = current.as_parenthesized_expression()) {
      current = p->expression;
      continue;
    }
    if (const CallExpression* call = current.as_call_expression()) {
      Expression callee = call->callee;
      // `(0, styled)(Button)` keeps its parentheses in the tree.
      while (const ParenthesizedExpression* p = callee.as_parenthesized_expression()) {
        callee = p->expression;
      }
      if (const SequenceExpression* sequence = callee.as_sequence_expression()) {
        if (sequence->expressions.empty()) return false;
        // A sequence evaluates to its last expression, so that one is the real callee.
        callee = sequence->expressions.back();
        if (!callee.as_identifier_reference() && !callee.as_static_member_expression()) {
          return false;
        }
      }
      if (const IdentifierReference* id = callee.as_identifier_reference()) {
        return resolves_to(*id, kStyledSlot, ctx);
      }
      if (const StaticMemberExpression* member = callee.as_static_member_expression()) {
        current = member->object;
        continue;
      }
      return false;
    }
    if (const StaticMemberExpression* member = current.as_static_member_expression()) {
      if (const IdentifierReference* object = member->object.as_identifier_reference()) {
        const std::string_view property = member->property.name.as_str();
        // `styled.css` and the like name helpers, not elements to be styled.
        if (styled_components_helper_from_name(property) != kNotClassified ||
            property == "injectGlobal") {
          return false;
        }
        return resolves_to(*object, kStyledSlot, ctx);
      }
      if (const StaticMemberExpression* inner = member->object.as_static_member_expression()) {
        const IdentifierReference* base = inner->object.as_identifier_reference();
        return inner->property.name.as_str() == "default" && base != nullptr &&
               resolves_to(*base, kNamespaceSlot, ctx);
      }
      return false;
    }
    return false;
  }
}

// Recognises helpers used directly as a tag, such as css`...`. The written name selects the slot,
// and the reference must also resolve to the symbol stored there.
bool StyledComponents::is_library_tag(const Expression& tag, const TraverseCtx& ctx) const {
  const IdentifierReference* id = tag.as_identifier_reference();
  if (id == nullptr) return false;
  const std::string_view name = id->name.as_str();
  if (name == "injectGlobal") return resolves_to(*id, kInjectGlobalSlot, ctx);
  const uint8_t index = styled_components_helper_from_name(name);
  return index != kNotClassified && resolves_to(*id, index, ctx);
}

// Makes sure a styled tag carries a config: `styled.div` becomes `styled.div.withConfig({...})`,
// written back through `tag`. An existing `withConfig` call anywhere along the chain is extended
// in place instead of adding a second one. enter_expression uses the result to decide whether to
// go on with the template.
bool StyledComponents::add_with_config(Expression& tag, TraverseCtx& ctx) {
  Expression current = tag;
  CallExpression* existing = nullptr;
  while (true) {
    if (const StaticMemberExpression* member = current.as_static_member_expression()) {
      current = member->object;
      continue;
    }
    if (CallExpression* call = current.as_call_expression()) {
      const StaticMemberExpression* callee = call->callee.as_static_member_expression();
      if (callee != nullptr && callee->property.name.as_str() == "withConfig") {
        existing = call;
        break;
      }
      current = call->callee;
      continue;
    }
    break;
  }
  Allocator& allocator = ctx.ast.allocator();
  if (existing == nullptr) {
    if (!is_styled_tag(tag, ctx)) return false;
    auto properties = ArenaVec<ObjectPropertyKind>::with_capacity_in(
        size_t(options_.add_display_name) + size_t(options_.add_component_id), allocator);
    config_properties(properties, ctx);
    ObjectExpression object;
    object.properties = properties;
    IdentifierName with_config;
    with_config.name = Ident("withConfig");
    StaticMemberExpression member;
    // The old tag becomes the object of the new member access, so it must be stored here before
    // `tag` is overwritten.
    member.object = tag;
    member.property = with_config;
    CallExpression call;
    call.callee = Expression::from_static_member_expression(alloc_node(allocator, member));
    call.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
    call.arguments.push(Argument::from_expression(
        Expression::from_object_expression(alloc_node(allocator, object))));
    tag = Expression::from_call_expression(alloc_node(allocator, call));
    return true;
  }
  const Expression configured = existing->callee.as_static_member_expression()->object;
  if (!is_styled_tag(configured, ctx) || existing->arguments.empty()) return true;
  ObjectExpression* object = existing->arguments[0].as_object_expression();
  // A config that is not an object literal cannot be extended and stays as written.
  if (object == nullptr) return true;
  for (const ObjectPropertyKind& kind : object->properties) {
    const ObjectProperty* property = kind.as_object_property();
    if (property == nullptr) continue;
    const std::optional<std::string_view> key = static_key_name(property->key);
    // Either key means the config is already filled in. Returning here avoids duplicate keys and
    // does not use up a component number.
    if (key && (*key == "displayName" || *key == "componentId")) return true;
  }
  config_properties(object->properties, ctx);
  return true;
}

// Finds a display name by climbing from the current node to the enclosing statement. A property
// key, a declared variable or a class field ends the search at once. `const Card = styled.div...`
// gives `Card`.
std::optional<std::string_view> StyledComponents::component_name(const TraverseCtx& ctx) const {
  const std::span<const traverse::Ancestor> ancestors = ctx.ancestry.ancestors();
  std::optional<std::string_view> name;
  for (size_t i = ancestors.size(); i-- > 0;) {
    const traverse::Ancestor& entry = ancestors[i];
    if (is_statement_parent(entry.type)) return name;
    switch (entry.type) {
      case AncestorType::ObjectPropertyValue:
        return static_key_name(static_cast<const ObjectProperty*>(entry.node)->key);
      case AncestorType::AssignmentExpressionRight: {
        const AssignmentTarget& target =
            static_cast<const AssignmentExpression*>(entry.node)->left;
        if (const IdentifierReference* id = target.as_assignment_target_identifier()) {
          // The climb goes on after an assignment, so the outermost target wins: `a = b =
          // styled.div...` gives `a`. For `ui.Card = ...` the property name `Card` is taken.
          name = id->name.as_str();
        } else if (target.tag() == 49) {
          name = static_cast<const StaticMemberExpression*>(target.address())
                     ->property.name.as_str();
        } else {
          return std::nullopt;
        }
        break;
      }
      case AncestorType::VariableDeclaratorInit: {
        const BindingPatternKind& id = static_cast<const VariableDeclarator*>(entry.node)->id;
        if (const BindingIdentifier* binding = id.as_binding_identifier()) {
          return binding->name.as_str();
        }
        return std::nullopt;
      }
      case AncestorType::PropertyDefinitionValue:
        return static_key_name(static_cast<const PropertyDefinition*>(entry.node)->key);
      default:
        break;
    }
  }
  // The climb relies on meeting a statement parent before the ancestors run out.
  NUV_UNREACHABLE();
}

// Gives the file's share of the display name. When the stem is one of generic_file_stems the
// directory is used: with `index` in that list, `/src/Card/index.tsx` gives `Card`. If the
// directory has no usable name, the stem remains.
std::optional<std::string_view> StyledComponents::file_part(TraverseCtx& ctx) {
  if (display_file_name_done_) return display_file_name_;
  // Set before the early return below, so a path without a usable stem is not examined again.
  display_file_name_done_ = true;
  const std::string_view path = ctx.state->source_path;
  std::string_view parent;
  std::optional<std::string_view> stem = file_stem_of(path, &parent);
  if (!stem || !is_valid_utf8(*stem)) return std::nullopt;
  for (const std::string& generic : options_.generic_file_stems) {
    if (*stem != generic) continue;
    if (const std::optional<std::string_view> directory = last_component(parent, nullptr);
        directory && is_valid_utf8(*directory)) {
      stem = directory;
    }
    break;
  }
  display_file_name_ = ctx.ast.allocator().alloc_str(*stem);
  return display_file_name_;
}

// Appends the enabled properties to a config object. The name is read from the ancestors of the
// node being visited, so this must run while the traversal stands on the component.
void StyledComponents::config_properties(ArenaVec<ObjectPropertyKind>& properties,
                                         TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  if (options_.add_display_name) {
    const std::optional<std::string_view> name = component_name(ctx);
    std::string text;
    const std::optional<std::string_view> file =
        options_.display_name_with_file ? file_part(ctx) : std::nullopt;
    if (file) {
      if (!name) {
        text = *file;
      } else if (*name == *file) {
        text = *name;
      } else {
        // File `Card` and component `Title` give `Card__Title`. When both are equal the name is
        // written once.
        text.append(*file).append("__").append(*name);
      }
    } else if (name) {
      text = *name;
    }
    // The property is added even when neither a name nor a file part was found; its text is then
    // empty.
    properties.push(string_property("displayName", text, allocator));
  }
  if (options_.add_component_id) {
    // The prefix is the same for all components, so the file is hashed once.
    if (!component_id_prefix_) {
      std::string prefix;
      if (options_.component_id_namespace) {
        prefix.append(*options_.component_id_namespace).append("__");
      }
      prefix.append("sc-");
      prefix.append(styled_components_hash_digits(
          styled_components_file_hash(ctx.state->source_path, ctx.state->source_text)));
      prefix += '-';
      component_id_prefix_ = std::move(prefix);
    }
    std::string id = *component_id_prefix_;
    // With namespace `ui`, digits `bb` and count 2 the id is `ui__sc-bb-2`. The counter advances
    // with every id, which keeps the ids of one file distinct.
    id.append(std::to_string(component_count_));
    ++component_count_;
    properties.push(string_property("componentId", id, allocator));
  }
}

// Handles the call form, `styled.div({...})`, by giving the callee its config.
void StyledComponents::enter_call_expression(CallExpression& call, TraverseCtx& ctx) {
  if (!adds_config()) return;
  const AncestorType place = ctx.ancestry.parent().type;
  // Such a call is an inner link of a longer chain, as `styled.div.attrs(a)` is in
  // `styled.div.attrs(a)({...})`. The config belongs on the callee of the outer call.
  if (place == AncestorType::ComputedMemberExpressionObject ||
      place == AncestorType::StaticMemberExpressionObject ||
      place == AncestorType::CallExpressionCallee) {
    return;
  }
  add_with_config(call.callee, ctx);
}

// Marks an initializer as pure when it calls a library helper or a styled factory, which allows a
// bundler to drop the call if the variable is unused.
void StyledComponents::enter_variable_declarator(VariableDeclarator& declarator,
                                                 TraverseCtx& ctx) {
  if (!options_.annotate_pure) return;
  CallExpression* call = declarator.init.as_call_expression();
  if (call == nullptr) return;
  if (const IdentifierReference* id = call->callee.as_identifier_reference()) {
    const uint8_t index = styled_components_helper_from_name(id->name.as_str());
    if (index != kNotClassified && resolves_to(*id, index, ctx)) {
      call->pure = true;
      return;
    }
  }
  if (is_styled_tag(call->callee, ctx)) call->pure = true;
}

// Processes a tagged template and may replace the node in `slot`. The caller must pass a tagged
// template; anything else fails the check.
void StyledComponents::enter_expression(Expression& slot, TraverseCtx& ctx) {
  TaggedTemplateExpression* tagged = slot.as_tagged_template_expression();
  NUV_CHECK(tagged != nullptr, kUnreachable);
  const bool recognised =
      adds_config() ? add_with_config(tagged->tag, ctx) : is_styled_tag(tagged->tag, ctx);
  // Helper templates such as css`...` get no config, but they are minified and converted like
  // styled ones.
  if (!recognised && !is_library_tag(tagged->tag, ctx)) return;
  Allocator& allocator = ctx.ast.allocator();
  // Has to precede the conversion: it can remove quasis and expressions, and the arguments below
  // are built from what remains.
  if (options_.minify_css) minify_styled_template(tagged->quasi, allocator);
  if (!options_.template_to_call) return;
  const TemplateLiteral& quasi = tagged->quasi;
  auto strings = ArenaVec<ArrayExpressionElement>::with_capacity_in(quasi.quasis.len(), allocator);
  for (const TemplateElement& element : quasi.quasis) {
    strings.push(ArrayExpressionElement::from_expression(
        Expression::from_string_literal(ctx.ast.alloc_string_literal(element.span, element.raw))));
  }
  // The tag may have been replaced by add_with_config, so the callee includes the config. A
  // template `a${x}b` on `styled.div` becomes the arguments `["a", "b"], x`.
  CallExpression call;
  call.span = tagged->span;
  call.callee = tagged->tag;
  call.type_arguments = tagged->type_arguments;
  call.arguments = ArenaVec<Argument>::with_capacity_in(quasi.expressions.len() + 1, allocator);
  call.arguments.push(Argument::from_expression(
      Expression::from_array_expression(ctx.ast.alloc_array_expression(quasi.span, strings))));
  for (const Expression& expression : quasi.expressions) {
    call.arguments.push(Argument::from_expression(expression));
  }
  slot = Expression::from_call_expression(alloc_node(allocator, call));
}

}  // namespace nuv::transformer
