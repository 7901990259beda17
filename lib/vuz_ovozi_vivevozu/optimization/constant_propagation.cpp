/*
 * Walks a function's blocks in order and keeps one table of identifiers proved to hold a primitive
 * or a global, rewriting instructions in place once their operands are in it. Instructions feed
 * the table, phis join entries from several predecessors, and a branch reads it to choose its
 * target. `run` alternates `sweep` and `clean_up`, because a removed edge takes phi operands with
 * it and can make a phi constant that was not before. A nested function goes through the same
 * `run` at the instruction that creates it, so it sees the constants recorded up to that point and
 * adds its own to the same table.
 */
#include "vuz_ovozi_vivevozu/optimization/constant_propagation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/plain_enums.h"
#include "nuv_ecmascript/number_to_string/number_to_string.h"
#include "nuv_ecmascript/string_to_number/string_to_number.h"
#include "nuv_ecmascript/to_int_32/to_int_32.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_syntax/identifier/identifier.h"
#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"
#include "vuz_ovozi_vivevozu/hir/assertions.h"
#include "vuz_ovozi_vivevozu/optimization/merge_consecutive_blocks.h"
#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {
namespace {

using Op = ast::BinaryOperator;

// Words that keep a constant string key computed: a static property of
// that name would not print as valid code in every position.
constexpr std::array<std::string_view, 46> kReservedWords = [] {
  // The size is written both here and in the declaration above and must match the list: a size too
  // large would leave empty names among the words.
  std::array<std::string_view, 46> words = {
      "in",       "switch",     "class",  "continue", "let",       "new",     "extends",
      "const",    "export",     "protected", "delete", "public",   "await",   "debugger",
      "false",    "null",       "implements", "this",  "throw",    "true",    "return",
      "static",   "case",       "super",  "finally",  "while",     "break",   "private",
      "catch",    "typeof",     "yield",  "instanceof", "void",    "with",    "import",
      "package",  "if",         "default", "else",    "do",        "try",     "function",
      "var",      "enum",       "for",    "interface"};
  // The list is written in no order, while `is_reserved_word` searches by halves and would miss
  // words in an unsorted array. Being part of a constexpr initializer, the sort costs nothing at
  // run time.
  std::sort(words.begin(), words.end());
  return words;
}();

bool is_reserved_word(std::string_view name) {
  return std::binary_search(kReservedWords.begin(), kReservedWords.end(), name);
}

// `loc` travels with the value: a local load that is replaced gets the location of the instruction
// that produced the constant, not that of the load.
struct KnownPrimitive {
  PrimitiveValue value;
  OptSpan loc;
};
// Globals are tracked so that loading a local that holds one can become a direct global load. They
// never fold, since `primitive_of` answers null for them.
struct KnownGlobal {
  NonLocalBinding binding;
  OptSpan loc;
};
using KnownConstant = std::variant<KnownPrimitive, KnownGlobal>;

// The constant known for each identifier. Identifier ids are dense: each
// has a slot, and the constants are kept side by side. The slots and lists
// are the thread's own and outlive the call: a file's later functions have
// ever larger ids, so a table sized afresh would cost the whole file per
// function. Each call clears only the slots it set. A call that finds them
// taken uses tables of its own; tables grown past `kKeptSlots` are freed
// instead of kept.
class Constants {
 public:
  // The slots are not touched here: they are already clear, since the destructor resets them. The
  // two lists still hold the last call's entries, which the destructor needed, and are emptied
  // now.
  Constants() : t_(*kept_) {
    t_.values.clear();
    t_.ids.clear();
  }
  ~Constants() {
    // `set` adds an id to `ids` only when it first fills the slot, so this costs one write per
    // known identifier, not one per slot. The body runs before `kept_` is destroyed, so the tables
    // are given up with their slots cleared.
    for (IdentifierId id : t_.ids) t_.slots[id.index()] = kNone;
  }
  // A copy's `t_` would still refer to the first object's tables, and both destructors would clear
  // them.
  Constants(const Constants&) = delete;
  Constants& operator=(const Constants&) = delete;

  // The pointer leads into `values` and holds only until the next `set` of a new id, which may
  // move that vector. An id past the slots is simply unknown.
  const KnownConstant* find(IdentifierId id) const {
    const uint32_t i = id.index();
    return i < t_.slots.size() && t_.slots[i] != kNone ? &t_.values[t_.slots[i]] : nullptr;
  }
  void set(IdentifierId id, KnownConstant constant) {
    const uint32_t i = id.index();
    // Growth fills the gap as unknown: setting id 5 with 3 slots makes 6, where slots 3 and 4 stay
    // `kNone`.
    if (i >= t_.slots.size()) t_.slots.resize(size_t(i) + 1, kNone);
    // Later sweeps record the same identifiers again. Replacing the value in place keeps one entry
    // per id in `values` and `ids`.
    if (t_.slots[i] != kNone) {
      t_.values[t_.slots[i]] = std::move(constant);
      return;
    }
    t_.slots[i] = uint32_t(t_.values.size());
    t_.values.push_back(std::move(constant));
    t_.ids.push_back(id);
  }

 private:
  // Position 0 is a valid entry, so the mark for an empty slot has to be a number no position
  // reaches.
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr size_t kKeptSlots = size_t(1) << 20;
  struct Tables {
    std::vector<uint32_t> slots;  // every slot kNone between calls
    std::vector<KnownConstant> values;
    std::vector<IdentifierId> ids;  // the slots set, to clear
    // Capacity counts rather than size, because a cleared vector still holds its memory. `ids` is
    // left out: it has as many elements as `values`.
    size_t kept_size() const { return std::max(slots.capacity(), values.capacity()); }
  };

  // Must stay declared before `t_`: members are initialized in declaration order, and `t_` is
  // bound to what `kept_` holds.
  Kept<Tables, kKeptSlots> kept_;
  Tables& t_;
};

// Null means either nothing known or a known global, so callers that fold treat both alike. The
// pointer has the same short life as that of `find`.
const PrimitiveValue* primitive_of(const Constants& constants, IdentifierId id) {
  const KnownConstant* constant = constants.find(id);
  if (constant == nullptr) return nullptr;
  if (const auto* p = std::get_if<KnownPrimitive>(constant)) return &p->value;
  return nullptr;
}

// Follows JavaScript truth: 0, -0, NaN, null, undefined and the empty string are false, while the
// string "0" is true.
bool is_truthy(const PrimitiveValue& value) {
  if (std::holds_alternative<PrimitiveNull>(value)) return false;
  if (std::holds_alternative<PrimitiveUndefined>(value)) return false;
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  if (const double* d = std::get_if<double>(&value)) return !(*d == 0 || std::isnan(*d));
  return !std::get<std::string_view>(value).empty();
}

// Values of different kinds are unequal without conversion. Comparing doubles with `==` gives what
// JavaScript asks for: NaN differs from itself, and 0 equals -0.
bool strictly_equal(const PrimitiveValue& a, const PrimitiveValue& b) {
  if (a.index() != b.index()) return false;
  if (const bool* x = std::get_if<bool>(&a)) return *x == std::get<bool>(b);
  if (const double* x = std::get_if<double>(&a)) return *x == std::get<double>(b);
  if (const auto* x = std::get_if<std::string_view>(&a)) return *x == std::get<std::string_view>(b);
  return true;  // null with null, undefined with undefined
}

bool is_nullish(const PrimitiveValue& v) {
  return std::holds_alternative<PrimitiveNull>(v) || std::holds_alternative<PrimitiveUndefined>(v);
}

// Null and undefined equal only each other, so `null == 0` is false. A boolean is turned into a
// number and compared again, which happens at most once per side: `true == "1"` becomes 1 against
// "1", the string converts to 1, and the result is true.
bool loosely_equal(const PrimitiveValue& a, const PrimitiveValue& b) {
  if (is_nullish(a) || is_nullish(b)) return is_nullish(a) && is_nullish(b);
  if (const bool* x = std::get_if<bool>(&a)) return loosely_equal(PrimitiveValue(*x ? 1.0 : 0.0), b);
  if (const bool* x = std::get_if<bool>(&b)) return loosely_equal(a, PrimitiveValue(*x ? 1.0 : 0.0));
  const double* na = std::get_if<double>(&a);
  const double* nb = std::get_if<double>(&b);
  if (na && nb) return *na == *nb;
  const auto* sa = std::get_if<std::string_view>(&a);
  const auto* sb = std::get_if<std::string_view>(&b);
  if (sa && sb) return *sa == *sb;
  if (na && sb) return *na == string_to_number(*sb);
  if (sa && nb) return string_to_number(*sa) == *nb;
  return false;
}

// Phi operands agree only on the very same value: 0 and -0 differ, and NaN
// matches nothing, so no folding depends on which arm ran.
bool phi_agrees(const KnownConstant& a, const KnownConstant& b) {
  if (a.index() != b.index()) return false;
  if (const auto* ga = std::get_if<KnownGlobal>(&a)) {
    return ga->binding.name == std::get<KnownGlobal>(b).binding.name;
  }
  const PrimitiveValue& x = std::get<KnownPrimitive>(a).value;
  const PrimitiveValue& y = std::get<KnownPrimitive>(b).value;
  if (const double* dx = std::get_if<double>(&x)) {
    const double* dy = std::get_if<double>(&y);
    // `==` alone would join 0 and -0, yet dividing 1 by them gives Infinity and -Infinity. The
    // sign check keeps such a phi unknown.
    return dy != nullptr && *dx == *dy && std::signbit(*dx) == std::signbit(*dy);
  }
  return strictly_equal(x, y);
}

std::optional<std::string_view> concat(Allocator& arena, std::string_view a, std::string_view b) {
  // The limit is inclusive: 1000 and 24 bytes are joined, 1000 and 25 are not. Checking before
  // building means an oversized result is never allocated.
  if (a.size() + b.size() > kMaxFoldedStringBytes) return std::nullopt;
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a).append(b);
  return arena.alloc_str(joined);
}

// JavaScript uses the low five bits of the count, so 33 shifts by 1 and -1 shifts by 31. The mask
// also keeps the C++ shifts below 32, where a larger count would be undefined.
uint32_t shift_count(double rhs) { return uint32_t(to_int_32(rhs)) & 31; }

// None leaves the expression as it is. The four equality operators take any two primitives; beyond
// them only two strings under `+` or two numbers fold, so `1 + "a"` and `"a" < "b"` are kept.
std::optional<PrimitiveValue> fold_binary(Op op, const PrimitiveValue& l, const PrimitiveValue& r,
                                          Allocator& arena) {
  switch (op) {
    case Op::Equality: return PrimitiveValue(loosely_equal(l, r));
    case Op::Inequality: return PrimitiveValue(!loosely_equal(l, r));
    case Op::StrictEquality: return PrimitiveValue(strictly_equal(l, r));
    case Op::StrictInequality: return PrimitiveValue(!strictly_equal(l, r));
    default: break;
  }
  if (op == Op::Addition) {
    const auto* sl = std::get_if<std::string_view>(&l);
    const auto* sr = std::get_if<std::string_view>(&r);
    if (sl && sr) {
      auto joined = concat(arena, *sl, *sr);
      if (!joined) return std::nullopt;
      return PrimitiveValue(*joined);
    }
  }
  const double* pa = std::get_if<double>(&l);
  const double* pb = std::get_if<double>(&r);
  if (!pa || !pb) return std::nullopt;
  const double a = *pa, b = *pb;
  switch (op) {
    case Op::LessThan: return PrimitiveValue(a < b);
    case Op::LessEqual: return PrimitiveValue(a <= b);
    case Op::GreaterThan: return PrimitiveValue(a > b);
    case Op::GreaterEqual: return PrimitiveValue(a >= b);
    case Op::Addition: return PrimitiveValue(a + b);
    case Op::Subtraction: return PrimitiveValue(a - b);
    case Op::Multiplication: return PrimitiveValue(a * b);
    case Op::Division: return PrimitiveValue(a / b);
    // `fmod` takes the sign of the dividend, as `%` does in JavaScript: -5 % 3 gives -2, and -4 %
    // 2 gives -0.
    case Op::Remainder: return PrimitiveValue(std::fmod(a, b));
    case Op::Exponentiation:
      // C's `pow` gives 1 for a base of 1 with any exponent and for -1 with an infinite one, where
      // JavaScript gives NaN.
      if (std::fabs(a) == 1 && (std::isinf(b) || std::isnan(b))) return PrimitiveValue(NAN);
      return PrimitiveValue(std::pow(a, b));
    case Op::ShiftLeft:
      // The shift is done unsigned so that bits may move into the sign position, then read back as
      // signed: 1 << 31 becomes -2147483648.
      return PrimitiveValue(double(int32_t(uint32_t(to_int_32(a)) << shift_count(b))));
    case Op::ShiftRight: return PrimitiveValue(double(to_int_32(a) >> shift_count(b)));
    case Op::ShiftRightUnsigned:
      // The unsigned view brings in zeros from the left and keeps the result non-negative: -1 >>>
      // 0 is 4294967295, while the signed shift above turns -8 >> 1 into -4.
      return PrimitiveValue(double(uint32_t(to_int_32(a)) >> shift_count(b)));
    case Op::BitwiseOr: return PrimitiveValue(double(to_int_32(a) | to_int_32(b)));
    case Op::BitwiseXor: return PrimitiveValue(double(to_int_32(a) ^ to_int_32(b)));
    case Op::BitwiseAnd: return PrimitiveValue(double(to_int_32(a) & to_int_32(b)));
    default: return std::nullopt;
  }
}

// The text a substitution adds to a template; none for undefined.
std::optional<std::string> template_text(const PrimitiveValue& v) {
  if (std::holds_alternative<PrimitiveNull>(v)) return std::string("null");
  if (const bool* b = std::get_if<bool>(&v)) return std::string(*b ? "true" : "false");
  if (const double* d = std::get_if<double>(&v)) return f64_to_js_string(*d);
  if (const auto* s = std::get_if<std::string_view>(&v)) return std::string(*s);
  return std::nullopt;
}

std::optional<std::string_view> fold_template(const TemplateLiteral& t, const Constants& constants,
                                              Allocator& arena) {
  std::string out;
  // The limit applies to the text gathered so far, and a part that would pass it is not added.
  auto append = [&](std::string_view part) {
    if (out.size() + part.size() > kMaxFoldedStringBytes) return false;
    out.append(part);
    return true;
  };
  if (t.subexprs.is_empty()) {
    for (const TemplateQuasi& q : t.quasis) {
      if (!append(q.cooked.value_or(std::string_view{}))) return std::nullopt;
    }
    return arena.alloc_str(out);
  }
  // Text parts surround the substitutions, one more than there are of them; this is what makes
  // `quasis[i + 1]` below valid. With x known as 3, `a${x}b` has two parts and one substitution
  // and is joined as "a", "3", "b".
  if (t.quasis.len() != t.subexprs.len() + 1) return std::nullopt;
  for (const TemplateQuasi& q : t.quasis) {
    if (!q.cooked) return std::nullopt;
  }
  if (!append(*t.quasis[0].cooked)) return std::nullopt;
  for (uint32_t i = 0; i < t.subexprs.len(); ++i) {
    const PrimitiveValue* v = primitive_of(constants, t.subexprs[i].identifier);
    if (v == nullptr) return std::nullopt;
    std::optional<std::string> text = template_text(*v);
    if (!text || !append(*text) || !append(*t.quasis[i + 1].cooked)) return std::nullopt;
  }
  return arena.alloc_str(out);
}

// The length of a string in UTF-16 code units.
double utf16_length(std::string_view text) {
  double n = 0;
  for (unsigned char c : text) {
    // Continuation bytes add nothing, so each character counts at its lead byte. A lead byte from
    // 0xF0 starts a four-byte character, which UTF-16 writes as two units: characters of 2, 3 and
    // 4 bytes together give 1 + 1 + 2 = 4.
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// The static property a constant key names, if it may stand as one.
std::optional<PropertyLiteral> static_key(const PrimitiveValue* key) {
  if (key == nullptr) return std::nullopt;
  if (const double* d = std::get_if<double>(key)) return PropertyLiteral(*d);
  if (const auto* s = std::get_if<std::string_view>(key)) {
    if (is_identifier_name(*s) && !is_reserved_word(*s)) return PropertyLiteral(*s);
  }
  return std::nullopt;
}

// One object serves a whole tree of nested functions, which is how they share `constants_`.
class Propagation {
 public:
  Propagation(Environment& env, Allocator& arena)
      : env_(env), arena_(arena) {}

  std::optional<NuvDiagnostic> run(HIRFunction& fn) {
    // The loop ends because each further round needs an `If` turned into a goto, and neither step
    // of it creates an `If` from nothing. Constants are kept between rounds.
    while (!fn.body.blocks.is_empty()) {
      bool rewrote_if = false;
      if (auto error = sweep(fn, rewrote_if)) return error;
      // Folding instructions alone leaves the edges as they were, so there is nothing to clean up.
      if (!rewrote_if) return std::nullopt;
      if (auto error = clean_up(fn)) return error;
    }
    return std::nullopt;
  }

 private:
  void record(IdentifierId id, KnownConstant constant) {
    constants_.set(id, std::move(constant));
  }

  // The order matters: unreachable blocks go first, then predecessors are marked anew, and only
  // then can phi operands be checked against them. The two assertions come last and see the
  // finished graph.
  std::optional<NuvDiagnostic> clean_up(HIRFunction& fn) {
    fn.body.blocks = take_blocks_reverse_postorder(fn.body, arena_);
    drop_unreachable_loop_updates(fn.body.blocks);
    drop_dead_do_while_tests(fn.body.blocks);
    remove_unreachable_try_handlers(fn.body);
    number_instructions(fn.body.blocks, fn.instructions);
    mark_predecessors(fn.body);
    for (BasicBlock& block : fn.body.blocks.values_mut()) {
      for (Phi& phi : block.phis) {
        // Keys are gathered first, because removing from `operands` while iterating over it would
        // disturb the walk. A phi fed by two arms keeps one operand once the other arm is no
        // longer a predecessor, and may then be redundant.
        std::vector<BlockId> gone;
        for (const auto& entry : phi.operands) {
          if (!block.preds.contains(entry.key)) gone.push_back(entry.key);
        }
        for (BlockId id : gone) phi.operands.remove(id);
      }
    }
    eliminate_redundant_phi(fn, env_);
    merge_consecutive_blocks(fn, env_.tables);
    if (auto error = assert_consistent_identifiers(fn, env_.tables.identifiers)) return error;
    return assert_terminal_successors_exist(fn);
  }

  std::optional<NuvDiagnostic> sweep(HIRFunction& fn, bool& rewrote_if) {
    // A sweep adds and removes no block: they are read by position.
    const uint32_t block_count = fn.body.blocks.len();
    auto block_at = [&](uint32_t position) -> BasicBlock& {
      return (fn.body.blocks.begin() + position)->value;
    };
    for (uint32_t position = 0; position < block_count; ++position) {
      BasicBlock& block = block_at(position);
      for (const Phi& phi : block.phis) {
        // Without operands `agree` would stay true with `first` still null, and the record below
        // would read through it.
        if (phi.operands.is_empty()) continue;
        const KnownConstant* first = nullptr;
        bool agree = true;
        for (const auto& entry : phi.operands) {
          // An operand not yet visited has no entry, so a loop phi fed by a later block stays
          // unknown on the first sweep.
          const KnownConstant* known = constants_.find(entry.value.identifier);
          if (known == nullptr || (first != nullptr && !phi_agrees(*first, *known))) {
            agree = false;
            break;
          }
          if (first == nullptr) first = known;
        }
        if (agree) record(phi.place.identifier, *first);
      }
      const uint32_t count = block.instructions.len();
      // The last instruction of a sequence block is neither rewritten nor recorded: of three, the
      // first two are visited. Testing `count` first keeps an empty block from wrapping around to
      // a huge end.
      const uint32_t end = block.kind == BlockKind::Sequence && count > 0 ? count - 1 : count;
      for (uint32_t i = 0; i < end; ++i) {
        // Re-read the block: a nested run may move the function's tables.
        Instruction& instruction = fn.instruction(block_at(position).instructions[i]);
        if (auto error = visit(instruction)) return error;
      }
      BasicBlock& after = block_at(position);
      if (const auto* branch = std::get_if<IfTerminal>(&after.terminal.data)) {
        if (const PrimitiveValue* test = primitive_of(constants_, branch->test.identifier)) {
          // The target is read out before the assignment below, which destroys the `IfTerminal`
          // that `branch` points to. The edge not taken remains in phis and predecessors until
          // `clean_up`.
          const BlockId target = is_truthy(*test) ? branch->consequent : branch->alternate;
          after.terminal.data = GotoTerminal{target, GotoVariant::Break};
          rewrote_if = true;
        }
      }
    }
    return std::nullopt;
  }

  // The function is moved out of the table while it is processed, so `inner` stays in place even
  // if the table moves. An empty function holds its slot meanwhile.
  std::optional<NuvDiagnostic> visit_nested(FunctionId id) {
    HIRFunction inner = std::exchange(env_.tables.functions[id], HIRFunction{});
    // Deeply nested functions continue on a fresh stack segment.
    std::optional<NuvDiagnostic> error =
        budget_.stack_low() ? budget_.on_fresh_segment([&] { return run(inner); }) : run(inner);
    // Put back before any error is returned, so that a failed check does not leave the empty
    // function in the table.
    env_.tables.functions[id] = std::move(inner);
    return error;
  }

  std::optional<NuvDiagnostic> visit(Instruction& instruction) {
    const IdentifierId out = instruction.lvalue.identifier;
    InstructionValue& value = instruction.value;
    // Returns at once: the nested run may have moved the tables that `instruction` and `value`
    // refer to. Nothing is recorded for the function value itself.
    if (const auto* f = std::get_if<FunctionExpression>(&value)) return visit_nested(f->lowered_func);
    if (const auto* m = std::get_if<ObjectMethod>(&value)) return visit_nested(m->lowered_func);
    // `v` lives inside `value`, so assigning to `value` ends it. Branches that still need its
    // location afterwards copy it first, and new branches must do the same.
    std::visit(
        [&](auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, Primitive>) {
            record(out, KnownPrimitive{v.value, v.loc});
          } else if constexpr (std::is_same_v<V, LoadGlobal>) {
            // The global `undefined` cannot be written: it is the primitive.
            if (v.binding.kind == NonLocalBindingKind::Global && v.binding.name == "undefined") {
              record(out, KnownPrimitive{PrimitiveUndefined{}, v.loc});
            } else {
              record(out, KnownGlobal{v.binding, v.loc});
            }
          } else if constexpr (std::is_same_v<V, LoadLocal>) {
            const KnownConstant* known = constants_.find(v.place.identifier);
            if (known == nullptr) return;
            const KnownConstant constant = *known;
            if (const auto* p = std::get_if<KnownPrimitive>(&constant)) {
              value = Primitive{p->value, p->loc};
            } else {
              const auto& g = std::get<KnownGlobal>(constant);
              value = LoadGlobal{g.binding, g.loc};
            }
            record(out, constant);
          } else if constexpr (std::is_same_v<V, StoreLocal>) {
            const KnownConstant* known = constants_.find(v.value.identifier);
            if (known == nullptr) return;
            // Copied because the first `record` below may add an entry and move the table, leaving
            // `known` dangling for the second.
            const KnownConstant constant = *known;
            // The store itself stays. Both the variable and the result of the assignment hold the
            // constant, so in `a = b = 1` the value passes on to `a`.
            record(v.lvalue.place.identifier, constant);
            record(out, constant);
          } else if constexpr (std::is_same_v<V, BinaryExpression>) {
            const PrimitiveValue* l = primitive_of(constants_, v.left.identifier);
            const PrimitiveValue* r = primitive_of(constants_, v.right.identifier);
            if (!l || !r) return;
            auto folded = fold_binary(Op(v.op), *l, *r, arena_);
            if (!folded) return;
            // One NaN for every result, whatever sign the hardware gives it.
            if (const double* d = std::get_if<double>(&*folded); d && std::isnan(*d)) {
              folded = PrimitiveValue(std::numeric_limits<double>::quiet_NaN());
            }
            const OptSpan loc = v.loc;
            value = Primitive{*folded, loc};
            record(out, KnownPrimitive{*folded, loc});
          } else if constexpr (std::is_same_v<V, UnaryExpression>) {
            const PrimitiveValue* operand = primitive_of(constants_, v.value.identifier);
            if (!operand) return;
            std::optional<PrimitiveValue> folded;
            if (v.op == UnaryOperator::Minus) {
              // Only numbers are negated, so `-"3"` is kept, and 0 correctly becomes -0. `!` below
              // accepts any primitive.
              if (const double* d = std::get_if<double>(operand)) folded = PrimitiveValue(-*d);
            } else if (v.op == UnaryOperator::Not) {
              folded = PrimitiveValue(!is_truthy(*operand));
            }
            if (!folded) return;
            const OptSpan loc = v.loc;
            value = Primitive{*folded, loc};
            record(out, KnownPrimitive{*folded, loc});
          } else if constexpr (std::is_same_v<V, PropertyLoad>) {
            const PrimitiveValue* object = primitive_of(constants_, v.object.identifier);
            const auto* name = std::get_if<std::string_view>(&v.property);
            // Only `length` of a known string folds; other properties, and objects that are not
            // constant strings, keep their load.
            if (!object || !name || *name != "length") return;
            const auto* text = std::get_if<std::string_view>(object);
            if (!text) return;
            const OptSpan loc = v.loc;
            const PrimitiveValue length(utf16_length(*text));
            value = Primitive{length, loc};
            record(out, KnownPrimitive{length, loc});
          } else if constexpr (std::is_same_v<V, ComputedLoad>) {
            auto key = static_key(primitive_of(constants_, v.property.identifier));
            if (!key) return;
            // The computed flag stays true although the key is now static. No constant is recorded
            // here, so a `"length"` key on a known string folds only if another sweep reaches the
            // new `PropertyLoad`.
            value = PropertyLoad{v.object, *key, v.property.loc, true, v.loc};
          } else if constexpr (std::is_same_v<V, ComputedStore>) {
            auto key = static_key(primitive_of(constants_, v.property.identifier));
            if (!key) return;
            value = PropertyStore{v.object, *key, v.property.loc, v.value, true, v.loc};
          } else if constexpr (std::is_same_v<V, TemplateLiteral>) {
            auto folded = fold_template(v, constants_, arena_);
            if (!folded) return;
            const OptSpan loc = v.loc;
            value = Primitive{PrimitiveValue(*folded), loc};
            record(out, KnownPrimitive{PrimitiveValue(*folded), loc});
          } else if constexpr (std::is_same_v<V, PrefixUpdate> || std::is_same_v<V, PostfixUpdate>) {
            const PrimitiveValue* operand = primitive_of(constants_, v.value.identifier);
            const double* n = operand ? std::get_if<double>(operand) : nullptr;
            if (!n) return;
            const double before = *n;
            const double after = v.op == UpdateOperator::Increment ? before + 1 : before - 1;
            const OptSpan loc = v.loc;
            // The update stays in place and only the two results are recorded. With x known as 5,
            // `x++` records 6 for the variable and 5 for the expression; `++x` records 6 for both.
            // A constant that is not a number is left unknown.
            record(v.lvalue.identifier, KnownPrimitive{PrimitiveValue(after), loc});
            const bool prefix = std::is_same_v<V, PrefixUpdate>;
            record(out, KnownPrimitive{PrimitiveValue(prefix ? after : before), loc});
          } else if constexpr (std::is_same_v<V, StartMemoize>) {
            if (!v.deps) return;
            for (ManualMemoDependency& dep : *v.deps) {
              if (!dep.root_place) continue;
              const Identifier& root = env_.tables.identifiers[dep.root_place->identifier];
              if (!root.name || root.name->kind != IdentifierNameKind::Named) continue;
              // Only a named root that holds a primitive is marked; one that holds a known global
              // is not.
              if (primitive_of(constants_, root.id)) dep.known_constant = true;
            }
          }
        },
        value);
    return std::nullopt;
  }

  Environment& env_;
  Allocator& arena_;
  Constants constants_;
  NestingBudget budget_;
};

}  // namespace

std::optional<NuvDiagnostic> constant_propagation(HIRFunction& fn, Environment& env) {
  // Must come before the next line, which reads the entry block. Folded strings are allocated from
  // the arena that holds that block's instruction list, so they live as long as the code that
  // refers to them.
  if (fn.body.blocks.is_empty()) return std::nullopt;
  Allocator& arena = *fn.body.blocks[fn.body.entry].instructions.allocator();
  Propagation propagation(env, arena);
  return propagation.run(fn);
}

}  // namespace nuv::vavuv
