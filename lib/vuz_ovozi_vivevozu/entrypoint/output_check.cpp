#include "vuz_ovozi_vivevozu/entrypoint/output_check.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/rename_variables.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {
namespace {

// A walk over names of code, regardless of scope, that skips types: names in
// types are no runtime reads. A compiled function with cache slots loses its
// type parameters while its body may still name them (`xs as T[]`); the
// types go when TypeScript is stripped.
template <typename Derived>
class NameWalk : public ast::GeneratedVisitor<Derived, false> {
  using Base = ast::GeneratedVisitor<Derived, false>;

 public:
  // A name is the commonest expression and has no children: it is visited
  // here, past the nesting guard and the dispatch that only recursion needs.
  // Literals, `this` and `super` hold no name: they return here too.
  void visit_expression(const ast::Expression& slot) {
    if (const ast::IdentifierReference* name = slot.as_identifier_reference()) {
      static_cast<Derived&>(*this).visit_identifier_reference(*name);
      return;
    }
    if (slot.tag() < 64 && (kNameless >> slot.tag() & 1) != 0) return;
    Base::visit_expression(slot);
  }
  void visit_ts_type(const ast::TSType&) {}
  void visit_ts_type_name(const ast::TSTypeName&) {}
  void visit_ts_type_annotation(const ast::TSTypeAnnotation&) {}
  void visit_ts_type_parameter_declaration(const ast::TSTypeParameterDeclaration&) {}
  void visit_ts_type_parameter_instantiation(const ast::TSTypeParameterInstantiation&) {}
  template <typename F>
  void nest(F&& fn) {
    budget_.run(fn);
  }
 private:
  static constexpr uint64_t bit(ast::ExpressionKind kind) { return uint64_t{1} << uint8_t(kind); }
  static constexpr uint64_t kNameless =
      bit(ast::ExpressionKind::BooleanLiteral) | bit(ast::ExpressionKind::NullLiteral) |
      bit(ast::ExpressionKind::NumericLiteral) | bit(ast::ExpressionKind::BigIntLiteral) |
      bit(ast::ExpressionKind::RegExpLiteral) | bit(ast::ExpressionKind::StringLiteral) |
      bit(ast::ExpressionKind::Super) | bit(ast::ExpressionKind::ThisExpression);
  NestingBudget budget_;
};

// The names of the generated code with their flags, in an open table the
// thread keeps: each name is found at the slot its hash picks or a few
// after, so the many reads of the same few names (the cache, its
// temporaries, the props) cost a probe each. Entries are stamped with the
// use they belong to, so a new use starts empty without clearing them.
class NameTable {
 public:
  // Empties the table for a new use.
  void start() {
    if (entries_.empty()) resize(kFirstBits);
    if (++stamp_ == 0) {
      for (Entry& entry : entries_) entry.stamp = 0;
      stamp_ = 1;
    }
    count_ = 0;
  }
  // The flags of `name`, zero when the table has none; `name` gets an entry.
  // The probe is inline at each use; a new entry is made out of line.
  [[gnu::always_inline]] uint8_t& flags(Ident name) {
    for (uint32_t at = slot(name);; at = (at + 1) & mask_) {
      Entry& entry = entries_[at];
      if (entry.stamp != stamp_) return add(at, name);
      if (entry.name == name) return entry.flags;
    }
  }
  // The flags of `name`, zero when the table has none.
  uint8_t find(Ident name) const {
    for (uint32_t at = slot(name);; at = (at + 1) & mask_) {
      const Entry& entry = entries_[at];
      if (entry.stamp != stamp_) return 0;
      if (entry.name == name) return entry.flags;
    }
  }
  size_t capacity() const { return entries_.size(); }

 private:
  struct Entry {
    Ident name;
    uint32_t stamp = 0;
    uint8_t flags = 0;
  };
  static constexpr uint32_t kFirstBits = 8;

  uint32_t slot(Ident name) const { return (name.hash() * 0x9E3779B1u) >> shift_; }
  void resize(uint32_t bits) {
    entries_.assign(size_t{1} << bits, Entry{});
    mask_ = (uint32_t{1} << bits) - 1;
    shift_ = 32 - bits;
    stamp_ = 0;
  }
  // A new entry for `name` at the free slot `at`, the table grown first
  // when it would be more than half full.
  [[gnu::noinline]] uint8_t& add(uint32_t at, Ident name) {
    if (2 * (count_ + 1) > entries_.size()) {
      grow();
      return flags(name);
    }
    Entry& entry = entries_[at];
    entry = Entry{name, stamp_, 0};
    ++count_;
    return entry.flags;
  }
  void grow() {
    std::vector<Entry> live;
    live.reserve(count_);
    for (const Entry& entry : entries_) {
      if (entry.stamp == stamp_) live.push_back(entry);
    }
    resize(32 - shift_ + 1);
    stamp_ = 1;
    count_ = 0;
    for (const Entry& entry : live) flags(entry.name) = entry.flags;
  }

  std::vector<Entry> entries_;
  uint32_t mask_ = 0;
  uint32_t shift_ = 32;
  uint32_t stamp_ = 0;
  uint32_t count_ = 0;
};

// Bound and read names of the generated code, regardless of scope, in one
// table (a read name's binding is then found without a second lookup); the
// reads in the order the walk first meets them.
constexpr uint8_t kReadInCode = 1;
constexpr uint8_t kBoundInCode = 2;

class GeneratedNames : public NameWalk<GeneratedNames> {
 public:
  GeneratedNames(NameTable& names, std::vector<Ident>& read_order)
      : names_(names), read_order_(read_order) {}

  void visit_identifier_reference(const ast::IdentifierReference& node) {
    uint8_t& flags = names_.flags(node.name);
    if ((flags & kReadInCode) == 0) read_order_.push_back(node.name);
    flags |= kReadInCode;
  }
  void visit_binding_identifier(const ast::BindingIdentifier& node) {
    names_.flags(node.name) |= kBoundInCode;
  }

  void collect(const CodegenFunction& code) {
    if (code.id) names_.flags(code.id->name) |= kBoundInCode;
    if (code.params != nullptr) visit_formal_parameters(*code.params);
    if (code.body != nullptr) visit_function_body(*code.body);
    for (const OutlinedFunction& o : code.outlined) collect(o.fn);
  }

 private:
  NameTable& names_;
  std::vector<Ident>& read_order_;
};

// How the source function uses each name of a few: whether it reads the
// name and whether it binds it, regardless of scope.
constexpr uint8_t kReadInSource = 1;
constexpr uint8_t kBoundInSource = 2;
using NameUses = absl::flat_hash_map<Ident, uint8_t, IdentMapHash>;

class SourceNameUses : public NameWalk<SourceNameUses> {
 public:
  // `filter`: a bit per name of `uses`, by its hash; a name whose bit is
  // clear is none of them.
  SourceNameUses(NameUses& uses, uint64_t filter) : uses_(uses), filter_(filter) {}

  static uint64_t filter_bit(Ident name) { return uint64_t{1} << (name.hash() % 64); }

  void visit_identifier_reference(const ast::IdentifierReference& node) {
    if ((filter_ & filter_bit(node.name)) == 0) return;
    if (auto it = uses_.find(node.name); it != uses_.end()) it->second |= kReadInSource;
  }
  void visit_binding_identifier(const ast::BindingIdentifier& node) {
    if ((filter_ & filter_bit(node.name)) == 0) return;
    if (auto it = uses_.find(node.name); it != uses_.end()) it->second |= kBoundInSource;
  }

 private:
  NameUses& uses_;
  uint64_t filter_;
};

// The containers of the name check, kept by the thread while no larger
// than this: one huge function does not pin its table.
constexpr size_t kNameScratchKept = size_t{1} << 12;
struct NameScratch {
  NameTable names;
  std::vector<Ident> read_order;
  std::vector<Ident> candidates;
  NameUses source_uses;

  size_t kept_size() const {
    return std::max({names.capacity(), read_order.capacity(), candidates.capacity(),
                     source_uses.capacity()});
  }
  void clear() {
    names.start();
    read_order.clear();
    candidates.clear();
    source_uses.clear();
  }
};

// Whether the block holds a reactive scope at any depth: in it, in a
// terminal's blocks or in a pruned scope (values hold no scope). The search
// stops at the first.
class ScopeFinder {
 public:
  bool holds_scope(ReactiveBlock& block) {
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return holds_scope(block); });
    }
    for (ReactiveStatement& statement : block) {
      switch (statement.kind()) {
        case ReactiveStatement::Kind::Instruction:
          break;
        case ReactiveStatement::Kind::Scope:
          return true;
        case ReactiveStatement::Kind::PrunedScope:
          if (holds_scope(statement.pruned_scope()->instructions)) return true;
          break;
        case ReactiveStatement::Kind::Terminal: {
          bool found = false;
          for_each_terminal_block(*statement.terminal(), [&](ReactiveBlock& child) {
            if (!found) found = holds_scope(child);
          });
          if (found) return true;
          break;
        }
      }
    }
    return false;
  }

 private:
  NestingBudget budget_;
};

}  // namespace

OutputTreeChecks check_output_tree(ReactiveFunction& fn, Environment& env) {
  if (fn.output_checks) return *fn.output_checks;
  return output_tree_checks(fn, env);
}

bool manual_memoization_kept(ReactiveFunction& fn, Environment& env) {
  return check_output_tree(fn, env).manual_memoization_kept;
}

bool temporaries_defined(ReactiveFunction& fn, Environment& env) {
  return check_output_tree(fn, env).temporaries_defined;
}

bool memoization_has_inputs(ReactiveFunction& fn, Environment& env) {
  (void)env;
  // The parameters first: a reactive one answers without the search of
  // the tree, and neither test changes anything the other reads.
  for (const Param& param : fn.params) {
    const Place& place = std::holds_alternative<Place>(param)
                             ? std::get<Place>(param)
                             : std::get<SpreadPattern>(param).place;
    if (place.reactive) return true;
  }
  return fn.params.empty() || !ScopeFinder().holds_scope(fn.body);
}

std::optional<std::string_view> unbound_generated_name(
    const FunctionNode& source, const CodegenFunction& code,
    std::span<const std::string_view> provided) {
  Kept<NameScratch, kNameScratchKept> kept;
  NameScratch& s = *kept;
  s.clear();
  GeneratedNames after(s.names, s.read_order);
  after.collect(code);
  // Globals the generated code may name on its own.
  static constexpr std::string_view kBuiltins[] = {"undefined", "Infinity", "Symbol"};
  uint64_t filter = 0;
  for (const Ident name : s.read_order) {
    if ((s.names.find(name) & kBoundInCode) != 0) continue;
    const std::string_view text = name.as_str();
    if (std::find(std::begin(kBuiltins), std::end(kBuiltins), text) != std::end(kBuiltins)) {
      continue;
    }
    if (std::find(provided.begin(), provided.end(), text) != provided.end()) continue;
    s.candidates.push_back(name);
    s.source_uses.emplace(name, uint8_t{0});
    filter |= SourceNameUses::filter_bit(name);
  }
  if (s.candidates.empty()) return std::nullopt;
  // Only the names the generated code reads unbound matter in the source:
  // one it reads unbound too stays allowed.
  SourceNameUses before(s.source_uses, filter);
  if (source.function != nullptr) {
    before.visit_function(*source.function);
  } else {
    before.visit_arrow_function_expression(*source.arrow);
  }
  for (const Ident name : s.candidates) {
    if (s.source_uses[name] != kReadInSource) return name.as_str();
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
