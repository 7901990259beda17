#include "vuz_ovozi_vivevozu/inference/flatten_scopes_with_hooks_or_use_hir.h"

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

constexpr std::string_view kUseOperatorShape = "BuiltInUseOperator";

// Whether a call of `callee` may be a hook call; an unregistered shape is
// an error.
std::variant<bool, NuvDiagnostic> calls_hook(const Environment& env, const Place& callee) {
  const Type& type = env.tables.types[env.tables.identifiers[callee.identifier].type];
  if (type.form != TypeForm::Function || !type.shape_id) return false;
  const ObjectShape* shape = env.shapes.get(*type.shape_id);
  if (shape == nullptr) return invariant_cannot_resolve_shape(*type.shape_id);
  if (shape->function_signature && shape->function_signature->hook_kind) return true;
  return *type.shape_id == kUseOperatorShape;
}

// A tag is safe to call under a cached scope only when it is a typed
// function that only reads its callee and every argument and returns an
// ordinary value.
bool tag_may_be_hook(const Environment& env, const TaggedTemplateExpression& tagged) {
  const Type& type = env.tables.types[env.tables.identifiers[tagged.tag.identifier].type];
  if (type.form != TypeForm::Function || !type.shape_id) return true;
  const ObjectShape* shape = env.shapes.get(*type.shape_id);
  if (shape == nullptr || !shape->function_signature) return true;
  const FunctionSignature& signature = *shape->function_signature;
  if (signature.hook_kind || signature.impure || signature.known_incompatible ||
      signature.aliasing) {
    return true;
  }
  if (signature.callee_effect != Effect::Read) return true;
  const MutabilityKind kind = signature.return_value_kind;
  if (kind != MutabilityKind::Mutable && kind != MutabilityKind::Frozen &&
      kind != MutabilityKind::Primitive) {
    return true;
  }
  // The quasis array, then one argument per interpolation.
  const size_t positions = size_t(tagged.subexprs.len()) + 1;
  for (size_t i = 0; i < positions; ++i) {
    std::optional<Effect> effect;
    if (i < signature.positional_params.size()) {
      effect = signature.positional_params[i];
    } else {
      effect = signature.rest_param;
    }
    if (effect != Effect::Read) return true;
  }
  return false;
}

// An enum declaration kept as written binds its name in the block it
// stands in; inside a memoized block, reads after the block would miss it,
// and a cache hit would skip it. Like a hook call, it runs where it stands.
bool declares_enum(const UnsupportedNode& kept) {
  const auto* statement = static_cast<const ast::Statement*>(kept.node);
  return statement != nullptr && statement->tag() == uint8_t(ast::StatementKind::TSEnumDeclaration);
}

// The `Scope` terminals met whose fallthrough is not reached yet, in the
// order met. Closing marks entries instead of searching the list, so that
// deep nests cost no scan per block. The entries waiting on one fallthrough
// are chained from its slot in a table by block id, which spans the
// function's ids; a fallthrough outside them is never reached.
class OpenScopes {
 public:
  // Forgets every scope, for a function whose block ids lie in
  // [lowest, highest] (none when lowest > highest).
  void reset(uint32_t lowest, uint32_t highest) {
    entries_.clear();
    lowest_ = lowest;
    heads_.assign(lowest <= highest ? size_t(highest - lowest) + 1 : 0, kNone);
  }
  void open(BlockId block, BlockId fallthrough) {
    const uint32_t index = uint32_t(entries_.size());
    uint32_t next = kNone;
    if (uint32_t* head = head_of(fallthrough)) {
      next = *head;
      *head = index;
    }
    entries_.push_back({block, fallthrough, next, true});
  }
  void close_at(BlockId fallthrough) {
    uint32_t* head = head_of(fallthrough);
    if (head == nullptr) return;
    for (uint32_t i = *head; i != kNone; i = entries_[i].next) entries_[i].open = false;
    *head = kNone;
  }
  // Appends the open ones to `out` in order and forgets them all.
  void take(std::vector<BlockId>& out) {
    for (const Entry& entry : entries_) {
      if (entry.open) out.push_back(entry.block);
      if (uint32_t* head = head_of(entry.fallthrough)) *head = kNone;
    }
    entries_.clear();
  }
  size_t kept_size() const { return std::max(entries_.capacity(), heads_.capacity()); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Entry {
    BlockId block;
    BlockId fallthrough;
    uint32_t next;  // the entry opened before it with the same fallthrough
    bool open;
  };
  uint32_t* head_of(BlockId block) {
    const size_t offset = size_t(block.index()) - lowest_;
    return block.index() >= lowest_ && offset < heads_.size() ? &heads_[offset] : nullptr;
  }
  std::vector<Entry> entries_;
  uint32_t lowest_ = 0;
  std::vector<uint32_t> heads_;  // by block id less `lowest_`: the last entry opened
};

// The walk's tables, kept by the thread from one function to the next.
struct FlattenTables {
  OpenScopes open;
  std::vector<BlockId> prune;
  size_t kept_size() const { return std::max(prune.size(), open.kept_size()); }
};

}  // namespace

std::optional<NuvDiagnostic> flatten_scopes_with_hooks_or_use_hir(HIRFunction& fn,
                                                                  Environment& env) {
  Kept<FlattenTables> kept;
  OpenScopes& open = kept->open;
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (const BlockId id : fn.body.blocks.keys()) {
    lowest = std::min(lowest, id.index());
    highest = std::max(highest, id.index());
  }
  open.reset(lowest, highest);
  std::vector<BlockId>& prune = kept->prune;
  prune.clear();
  for (const BasicBlock& block : fn.body.blocks.values()) {
    open.close_at(block.id);
    for (InstructionIndex ix : block.instructions) {
      const InstructionValue& value = fn.instruction(ix).value;
      bool hook_like = false;
      if (const auto* call = std::get_if<CallExpression>(&value)) {
        auto answer = calls_hook(env, call->callee);
        if (auto* error = std::get_if<NuvDiagnostic>(&answer)) return std::move(*error);
        hook_like = std::get<bool>(answer);
      } else if (const auto* method = std::get_if<MethodCall>(&value)) {
        auto answer = calls_hook(env, method->property);
        if (auto* error = std::get_if<NuvDiagnostic>(&answer)) return std::move(*error);
        hook_like = std::get<bool>(answer);
      } else if (const auto* tagged = std::get_if<TaggedTemplateExpression>(&value)) {
        hook_like = tag_may_be_hook(env, *tagged);
      } else if (const auto* kept = std::get_if<UnsupportedNode>(&value)) {
        hook_like = declares_enum(*kept);
      }
      if (hook_like) open.take(prune);
    }
    if (const auto* scope = std::get_if<ScopeTerminal>(&block.terminal.data)) {
      open.open(block.id, scope->fallthrough);
    }
  }
  for (BlockId id : prune) {
    BasicBlock& block = fn.body.blocks[id];
    const auto* scope = std::get_if<ScopeTerminal>(&block.terminal.data);
    if (scope == nullptr) return invariant_expected_scope_terminal(uint32_t(id.index()));
    const ScopeTerminal replaced = *scope;
    const BasicBlock& body = fn.body.blocks[replaced.block];
    const auto* jump = std::get_if<GotoTerminal>(&body.terminal.data);
    if (body.instructions.len() == 1 && jump != nullptr && jump->block == replaced.fallthrough) {
      block.terminal.data = LabelTerminal{replaced.block, replaced.fallthrough, std::nullopt};
    } else {
      block.terminal.data =
          PrunedScopeTerminal{replaced.block, replaced.fallthrough, replaced.scope};
    }
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
