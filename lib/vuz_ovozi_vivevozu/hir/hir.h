// The high-level intermediate representation: one function as a graph of
// basic blocks, each a list of instructions ended by one terminal.
//
// Records are plain data; lists live in the call's arena (trivially copyable
// `ArenaVec`s), blocks and the tables of identifiers, types, scopes and
// nested functions sit in ordinary heap containers beside them.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_index/index/index.h"
#include "nuv_span/span/span.h"
#include "vuz_ovozi_vivevozu/hir/type.h"
#include "vuz_ovozi_vivevozu/hir/ids.h"
#include "vuz_ovozi_vivevozu/utils/inline_optional.h"
#include "vuz_ovozi_vivevozu/utils/ordered_map.h"

namespace nuv::vavuv {

// A location that may be absent: a start past the end at the top of the
// range, which no span of a text can be.
struct AbsentSpan {
  static constexpr Span value() { return Span(UINT32_MAX, 0); }
  static constexpr bool is(const Span& span) { return span == value(); }
};
using OptSpan = InlineOptional<Span, AbsentSpan>;
static_assert(sizeof(OptSpan) == 8);

// --- Places, identifiers, types

enum class Effect : uint8_t {
  Unknown = 0,
  Freeze = 1,
  Read = 2,
  Capture = 3,
  ConditionallyMutateIterator = 4,
  ConditionallyMutate = 5,
  Mutate = 6,
  Store = 7,
};
std::string_view effect_text(Effect effect);

struct Place {
  IdentifierId identifier{};
  Effect effect = Effect::Unknown;
  bool reactive = false;
  OptSpan loc{};
};
static_assert(sizeof(Place) == 16);

enum class IdentifierNameKind : uint8_t { Named = 0, Promoted = 1 };
struct IdentifierName {
  IdentifierNameKind kind = IdentifierNameKind::Named;
  std::string_view value{};
};

// An identifier's name, which temporaries lack: absence is a kind no name
// has, so the name takes 24 bytes instead of 32 and an identifier fits one
// 64-byte line.
struct AbsentIdentifierName {
  static constexpr IdentifierNameKind kKind = IdentifierNameKind(0xff);
  static constexpr IdentifierName value() { return IdentifierName{kKind, {}}; }
  static constexpr bool is(const IdentifierName& name) { return name.kind == kKind; }
};
using OptIdentifierName = InlineOptional<IdentifierName, AbsentIdentifierName>;
static_assert(sizeof(OptIdentifierName) == 24);

struct MutableRange {
  uint32_t range_id = 0;  // the identity of the range, shared by scopes
  InstructionId start = InstructionId::from_usize(0);
  InstructionId end = InstructionId::from_usize(0);
};

struct Identifier {
  IdentifierId id{};
  DeclarationId declaration_id{};
  OptIdentifierName name{};
  MutableRange mutable_range{};
  std::optional<ReactiveScopeId> scope{};
  TypeId type{};
  OptSpan loc{};
};
static_assert(sizeof(void*) != 8 || sizeof(Identifier) == 64);


// --- Aliasing and scope records carried by the HIR

// How changeable a value is, as the aliasing analysis tracks it. The order
// is the numbering.
enum class MutabilityKind : uint8_t {
  Mutable = 0,         // created locally and still changeable
  Frozen = 1,          // must not change any more
  Primitive = 2,       // copied on write; mutating it changes nothing
  PossiblyFrozen = 3,  // frozen on some paths, mutable on others
  Global = 4,          // a global or module-level value
  Context = 5,         // captured from an enclosing function: mutable, shared
};
// "Mutable", "Frozen", ... as the enumerators read.
std::string_view mutability_kind_name(MutabilityKind kind);

// Why a value is frozen. The number is the reason's bit in a reason mask.
enum class FreezeReason : uint8_t {
  NonMutableReturn = 0,
  StateValue = 1,
  ReducerValue = 2,
  ContextValue = 3,
  EffectCapture = 4,
  HookArgument = 5,
  HookResult = 6,
  GlobalValue = 7,
  JsxOperand = 8,
  UnexplainedReason = 9,
  ComponentInput = 10,
  Other = 11,
};
// "NonMutableReturn", ... as the enumerators read.
std::string_view freeze_reason_name(FreezeReason reason);

// What an instruction or terminal does to the values it touches. The order
// is the numbering. Fields each variant uses, in `AliasingEffect`:
enum class AliasingEffectKind : uint8_t {
  Freeze = 0,               // value, reason: every value it may hold is frozen
  Mutate = 1,               // value, assigns_current: certainly modified (shallow)
  MutateIfMutable = 2,      // value: modified when mutable
  MutateDeep = 3,           // value: it and all it captures certainly modified
  MutateDeepIfMutable = 4,  // value: the same, when mutable
  Capture = 5,              // from, into: a reference to `from` is stored in `into`
  Alias = 6,                // from, into: `into` (defined earlier in the
                            // instruction) may be `from`
  PossibleAlias = 7,        // from, into: `into` may or may not be `from`
  Assign = 8,               // from, into: `into` holds exactly `from`'s values
  Create = 9,               // into, value_kind, reason: a new value
  CreateDerived = 10,       // from, into: a new value read out of `from`
  CaptureFrozen = 11,       // from, into: information flow from an immutable value
  Apply = 12,               // into, call: a call, resolved before it is stored
  CreateClosure = 13,       // into, captures, lowered_func: a new function value
  MutateFrozenError = 14,   // value, error: a frozen value is modified
  MutateGlobalError = 15,   // value, error: a global or possibly-frozen value is modified
  Impure = 16,              // value, error: a call that must not run during render
  Render = 17,              // value: rendered as an operand of JSX
};
inline constexpr uint32_t kAliasingEffectKindCount = 18;
// "Freeze", "Mutate", ... as the enumerators read.
std::string_view aliasing_effect_kind_name(AliasingEffectKind kind);

// An argument of an `Apply`: a place as it is, a spread place, or an elided
// argument without a place.
enum class ApplyArgumentKind : uint8_t { Plain = 0, Spread = 1, Hole = 2 };
struct ApplyArgument {
  ApplyArgumentKind kind = ApplyArgumentKind::Plain;
  Place place{};  // not read for a hole
};

// The handle of a diagnostic interned with the environment
// (`Environment::intern_error`): effects hold this, never the diagnostic,
// so they stay cheap to copy and compare.
struct ErrorId {
  uint32_t reason = 0;  // the interned reason
  uint32_t index = 0;   // the diagnostic in `Environment::interned_errors`
  friend bool operator==(const ErrorId&, const ErrorId&) = default;
};

// The operands of an `Apply` beyond `into`. Only calls carry them, so they
// live apart in the arena and every other effect stays small to build and
// copy. Never changed once made: copies of an effect may share it.
struct ApplyCall {
  Place receiver{};  // the callee itself, or the object of a method call
  Place function{};  // the called place
  ArenaVec<ApplyArgument> args{};
  std::optional<TypeId> signature{};  // the type of the function's identifier
  OptSpan loc{};                      // the call's location
  bool mutates_function = false;      // an unknown callee may mutate itself
};

// One aliasing effect: a tagged record; each variant reads the fields its
// kind lists above and leaves the others at their defaults. Places are
// copies of instruction operands; two places denote one variable when their
// identifiers are equal.
struct AliasingEffect {
  AliasingEffectKind kind = AliasingEffectKind::Freeze;
  MutabilityKind value_kind = MutabilityKind::Mutable;  // Create
  FreezeReason reason = FreezeReason::Other;            // Freeze, Create
  bool assigns_current = false;  // Mutate: a store to "current" of an untyped value
  Place value{};                 // the one place of the single-place variants
  Place from{};
  Place into{};
  FunctionId lowered_func{};        // CreateClosure: the nested function
  ErrorId error{};                  // MutateFrozenError, MutateGlobalError, Impure
  ArenaVec<Place> captures{};       // CreateClosure
  const ApplyCall* call = nullptr;  // Apply: never null there
};
using AliasingEffects = std::optional<ArenaVec<AliasingEffect>>;

struct DependencyPathEntry {
  std::string_view property{};
  OptSpan loc{};
  bool optional = false;
  // The computed-form flag of the property load the step came from; carried
  // along, never compared.
  uint8_t load_flag = 0;
};

struct ReactiveScopeDependency {
  IdentifierId identifier{};
  bool reactive = false;
  ArenaVec<DependencyPathEntry> path{};
  OptSpan loc{};

  // The place itself, with no property path.
  static ReactiveScopeDependency of_place(const Place& place, Allocator& arena) {
    ReactiveScopeDependency d;
    d.identifier = place.identifier;
    d.reactive = place.reactive;
    d.path = ArenaVec<DependencyPathEntry>(arena);
    d.loc = place.loc;
    return d;
  }
};

// What a scope with an early return hands out: the variable holding the
// returned value and the label of the block the early return leaves.
struct ReactiveScopeEarlyReturnValue {
  IdentifierId value{};
  OptSpan loc{};
  BlockId label{};
};

struct ReactiveScope {
  ReactiveScopeId id{};
  MutableRange range{};
  ArenaVec<ReactiveScopeDependency> dependencies{};
  ArenaVec<IdentifierId> declarations{};
  std::optional<ReactiveScopeEarlyReturnValue> early_return_value{};
  // Filled with `declarations` by the dependency pass: at the same position,
  // the innermost scope open where that value was made.
  ArenaVec<ReactiveScopeId> declaration_scopes{};
  // Variables made before the scope and reassigned inside it.
  ArenaVec<IdentifierId> reassignments{};
  OptSpan loc{};
  // The scopes merged into this one, in the order they were merged.
  ArenaVec<ReactiveScopeId> merged{};
};

// --- Assignment targets

enum class InstructionKind : uint8_t {
  Const = 0,
  Let = 1,
  Reassign = 2,
  Catch = 3,
  HoistedConst = 4,
  HoistedLet = 5,
  HoistedFunction = 6,
  Function = 7,
};
std::string_view instruction_kind_text(InstructionKind kind);

struct LValue {
  Place place{};
  InstructionKind kind = InstructionKind::Const;
};

struct SpreadPattern {
  Place place{};
};
struct Hole {};

using ArrayPatternItem = std::variant<SpreadPattern, Place, Hole>;

struct ComputedKey {
  Place place{};
  OptSpan loc{};
};
struct StringKey {
  std::string_view name{};
  OptSpan loc{};
};
struct IdentifierKey {
  std::string_view name{};
  OptSpan loc{};
};
using ObjectPropertyKey = std::variant<ComputedKey, StringKey, IdentifierKey>;

struct PatternProperty {
  ObjectPropertyKey key{};
  Place place{};
};
using ObjectPatternProperty = std::variant<SpreadPattern, PatternProperty>;

struct ArrayPattern {
  ArenaVec<ArrayPatternItem> items{};
  OptSpan loc{};
};
struct ObjectPattern {
  ArenaVec<ObjectPatternProperty> properties{};
  OptSpan loc{};
};
using Pattern = std::variant<ArrayPattern, ObjectPattern>;

struct LValuePattern {
  Pattern pattern{};
  InstructionKind kind = InstructionKind::Const;
};

// --- Supporting records of the values

struct PrimitiveNull {};
struct PrimitiveUndefined {};
using PrimitiveValue =
    std::variant<PrimitiveNull, PrimitiveUndefined, bool, double, std::string_view>;

using CallArgument = std::variant<Place, SpreadPattern>;
using ArrayElement = std::variant<SpreadPattern, Place, Hole>;

struct ObjectProperty {
  ObjectPropertyKey key{};
  Place place{};
  uint8_t kind = 0;
};
using ObjectExpressionProperty = std::variant<SpreadPattern, ObjectProperty>;


struct TemplateQuasi {
  std::string_view raw{};
  std::optional<std::string_view> cooked{};
  Span span{};
};

struct BuiltinTag {
  std::string_view name{};
};
using JsxTag = std::variant<Place, BuiltinTag>;

struct JsxPlainAttribute {
  std::string_view name{};
  OptSpan name_loc{};
  Place place{};
};
struct JsxSpreadAttribute {
  Place argument{};
  OptSpan loc{};
};
using JsxAttribute = std::variant<JsxPlainAttribute, JsxSpreadAttribute>;

enum class NonLocalBindingKind : uint8_t {
  ImportDefault,
  ImportSpecifier,
  ImportNamespace,
  ModuleLocal,
  Global,
};
struct NonLocalBinding {
  NonLocalBindingKind kind = NonLocalBindingKind::Global;
  std::string_view name{};      // the local name
  std::string_view module{};    // imports only
  std::string_view imported{};  // `ImportSpecifier` only
};

// A manual memoization dependency: a local root (with its place) or a global
// one (by name), and a path of property steps.
struct ManualMemoDependency {
  std::optional<Place> root_place{};
  std::string_view global_name{};
  ArenaVec<DependencyPathEntry> path{};
  OptSpan loc{};
  // The local root holds a known primitive constant.
  bool known_constant = false;
};

// --- Instruction values, one record per variant

struct LoadLocal {
  Place place{};
  OptSpan loc{};
};
struct LoadContext {
  Place place{};
  uint8_t flag = 0;
  OptSpan loc{};
};
struct DeclareLocal {
  LValue lvalue{};
  OptSpan loc{};
};
struct DeclareContext {
  LValue lvalue{};
  OptSpan loc{};
};
struct StoreLocal {
  LValue lvalue{};
  Place value{};
  OptSpan loc{};
};
struct StoreContext {
  LValue lvalue{};
  Place value{};
  OptSpan loc{};
};
struct Destructure {
  LValuePattern lvalue{};
  Place value{};
  OptSpan loc{};
};
struct Primitive {
  PrimitiveValue value{};
  OptSpan loc{};
};
struct JsxText {
  std::string_view value{};
  OptSpan loc{};
};
struct BinaryExpression {
  Place left{};
  Place right{};
  uint8_t op = 0;
  OptSpan loc{};
};
struct NewExpression {
  Place callee{};
  ArenaVec<CallArgument> args{};
  OptSpan loc{};
};
struct CallExpression {
  Place callee{};
  ArenaVec<CallArgument> args{};
  OptSpan loc{};
};
struct MethodCall {
  Place receiver{};
  Place property{};
  ArenaVec<CallArgument> args{};
  OptSpan loc{};
};
enum class UnaryOperator : uint8_t { Minus, Plus, Not, BitNot, Typeof, Void };
struct UnaryExpression {
  Place value{};
  UnaryOperator op = UnaryOperator::Minus;
  OptSpan loc{};
};
struct TypeCastExpression {
  Place value{};
  uint8_t cast_kind = 0;                  // 0 `as` or angle brackets, 1 `satisfies`
  const void* type_annotation = nullptr;  // the TypeScript type, shared
  OptSpan loc{};
};
// The source locations of a JSX element. They are read only when the
// element is printed or reported, so they sit in one arena record rather
// than inline: the element is the largest instruction value, and it sets
// the size of every instruction.
struct JsxElementLocs {
  OptSpan loc{};
  OptSpan opening_loc{};
  OptSpan tag_loc{};
  OptSpan closing_loc{};
  OptSpan closing_tag_loc{};
};
inline constexpr JsxElementLocs kNoJsxElementLocs{};
struct JsxExpression {
  JsxTag tag{};
  ArenaVec<JsxAttribute> props{};
  std::optional<ArenaVec<Place>> children{};
  const JsxElementLocs* locs = nullptr;  // in the arena, shared by copies; null: none known
};
inline const JsxElementLocs& jsx_locs(const JsxExpression& value) {
  return value.locs != nullptr ? *value.locs : kNoJsxElementLocs;
}
struct ObjectExpression {
  ArenaVec<ObjectExpressionProperty> properties{};
  OptSpan loc{};
};
struct ObjectMethod {
  FunctionId lowered_func{};
  OptSpan loc{};
};
struct ArrayExpression {
  ArenaVec<ArrayElement> elements{};
  OptSpan loc{};
};
struct JsxFragment {
  ArenaVec<Place> children{};
  OptSpan opening_loc{};
  OptSpan closing_loc{};
  OptSpan loc{};
};
struct RegExpLiteral {
  std::string_view pattern{};
  std::string_view flags{};
  OptSpan loc{};
};
struct MetaProperty {
  std::string_view meta{};
  std::string_view property{};
  OptSpan loc{};
};
struct PropertyStore {
  Place object{};
  PropertyLiteral property{};
  OptSpan property_loc{};
  Place value{};
  bool computed = false;
  OptSpan loc{};
};
struct PropertyLoad {
  Place object{};
  PropertyLiteral property{};
  OptSpan property_loc{};
  bool computed = false;
  OptSpan loc{};
};
struct PropertyDelete {
  Place object{};
  PropertyLiteral property{};
  OptSpan property_loc{};
  OptSpan loc{};
};
struct ComputedStore {
  Place object{};
  Place property{};
  Place value{};
  OptSpan loc{};
};
struct ComputedLoad {
  Place object{};
  Place property{};
  OptSpan loc{};
};
struct ComputedDelete {
  Place object{};
  Place property{};
  OptSpan loc{};
};
struct LoadGlobal {
  NonLocalBinding binding{};
  OptSpan loc{};
};
struct StoreGlobal {
  std::string_view name{};
  Place value{};
  OptSpan loc{};
};
enum class FunctionExpressionKind : uint8_t { Arrow = 0, Expression = 1, Declaration = 2 };
struct FunctionExpression {
  std::optional<std::string_view> name{};
  OptSpan name_loc{};
  std::optional<std::string_view> name_hint{};
  FunctionId lowered_func{};
  FunctionExpressionKind kind = FunctionExpressionKind::Arrow;
  OptSpan loc{};
};
struct TaggedTemplateExpression {
  Place tag{};
  ArenaVec<TemplateQuasi> quasis{};
  ArenaVec<Place> subexprs{};
  OptSpan template_loc{};
  OptSpan loc{};
};
struct TemplateLiteral {
  ArenaVec<Place> subexprs{};
  ArenaVec<TemplateQuasi> quasis{};
  OptSpan loc{};
};
struct Await {
  Place value{};
  OptSpan loc{};
};
struct GetIterator {
  Place collection{};
  OptSpan loc{};
};
struct IteratorNext {
  Place iterator{};
  Place collection{};
  OptSpan loc{};
};
struct NextPropertyOf {
  Place value{};
  OptSpan loc{};
};
enum class UpdateOperator : uint8_t { Increment, Decrement };
struct PrefixUpdate {
  Place lvalue{};
  Place value{};
  UpdateOperator op = UpdateOperator::Increment;
  OptSpan loc{};
};
struct PostfixUpdate {
  Place lvalue{};
  Place value{};
  UpdateOperator op = UpdateOperator::Increment;
  OptSpan loc{};
};
struct Debugger {
  OptSpan loc{};
};
struct UnsupportedNode {
  const void* node = nullptr;
  OptSpan loc{};
};  // the syntax node, shared
struct StartMemoize {
  uint32_t manual_memo_id = 0;
  std::optional<ArenaVec<ManualMemoDependency>> deps{};
  OptSpan deps_loc{};
  OptSpan extra_loc{};
  uint8_t flag = 0;
  OptSpan loc{};
};
struct FinishMemoize {
  Place decl{};
  uint32_t manual_memo_id = 0;
  bool pruned = false;
  OptSpan loc{};
};

#define VAVUV_VALUE(name) name,
using InstructionValue = std::variant<
#include "vuz_ovozi_vivevozu/hir/instruction_value.def"
    std::monostate>;
#undef VAVUV_VALUE

enum class InstructionValueKind : uint8_t {
#define VAVUV_VALUE(name) name,
#include "vuz_ovozi_vivevozu/hir/instruction_value.def"
#undef VAVUV_VALUE
};
inline constexpr uint32_t kInstructionValueCount = std::variant_size_v<InstructionValue> - 1;

inline InstructionValueKind value_kind(const InstructionValue& value) {
  return InstructionValueKind(value.index());
}
std::string_view value_kind_name(InstructionValueKind kind);
OptSpan value_loc(const InstructionValue& value);
// Whether evaluating the value again gives the same result at no cost: it
// calls nothing, makes no new object and changes nothing. Such a value may
// run on a render that the source served from a memo.
bool recomputes_cheaply(InstructionValueKind kind);

struct Instruction {
  InstructionId id = InstructionId::from_usize(0);
  Place lvalue{};
  InstructionValue value{};
  AliasingEffects effects{};
  OptSpan loc{};
};
// Every pass walks instructions by the thousand; a value that grows past the
// largest one today makes all of them bigger. Box rarely read fields instead.
static_assert(sizeof(void*) != 8 || sizeof(InstructionValue) <= 96,
              "an instruction value alternative grew past 88 bytes");
static_assert(sizeof(void*) != 8 || sizeof(Instruction) <= 160, "the instruction grew");

// --- Terminals

enum class GotoVariant : uint8_t { Break = 0, Continue = 1, Try = 2 };
enum class ReturnVariant : uint8_t { EndOfBody = 0, ArrowExpressionBody = 1, Statement = 2 };

struct SwitchCase {
  std::optional<Place> test{};  // absent for `default`
  BlockId block{};
  OptSpan loc{};
};

struct UnreachableTerminal {};
struct ThrowTerminal {
  Place value{};
};
struct ReturnTerminal {
  Place value{};
  ReturnVariant return_variant = ReturnVariant::Statement;
  AliasingEffects effects{};
};
struct GotoTerminal {
  BlockId block{};
  GotoVariant variant = GotoVariant::Break;
};
struct IfTerminal {
  Place test{};
  BlockId consequent{};
  BlockId alternate{};
  BlockId fallthrough{};
  OptSpan consequent_loc{};
  OptSpan alternate_loc{};
};
struct BranchTerminal {
  Place test{};
  BlockId consequent{};
  BlockId alternate{};
  BlockId fallthrough{};
};
struct SwitchTerminal {
  Place test{};
  ArenaVec<SwitchCase> cases{};
  BlockId fallthrough{};
};
struct DoWhileTerminal {
  BlockId loop{};
  BlockId test{};
  BlockId fallthrough{};
  OptSpan loop_loc{};
};
struct WhileTerminal {
  BlockId test{};
  BlockId loop{};
  BlockId fallthrough{};
  OptSpan loop_loc{};
};
struct ForTerminal {
  BlockId init{};
  BlockId test{};
  std::optional<BlockId> update{};
  BlockId loop{};
  BlockId fallthrough{};
  OptSpan loop_loc{};
};
struct ForOfTerminal {
  BlockId init{};
  BlockId test{};
  BlockId loop{};
  BlockId fallthrough{};
  OptSpan loop_loc{};
  OptSpan left_loc{};
};
struct ForInTerminal {
  BlockId init{};
  BlockId loop{};
  BlockId fallthrough{};
  OptSpan loop_loc{};
  OptSpan left_loc{};
};
struct LogicalTerminal {
  uint8_t op = 0;
  BlockId test{};
  BlockId fallthrough{};
};
struct TernaryTerminal {
  BlockId test{};
  BlockId fallthrough{};
};
struct OptionalTerminal {
  bool optional = false;
  BlockId test{};
  BlockId fallthrough{};
};
struct LabelTerminal {
  BlockId block{};
  BlockId fallthrough{};
  OptSpan block_loc{};
};
struct SequenceTerminal {
  BlockId block{};
  BlockId fallthrough{};
};
struct MaybeThrowTerminal {
  BlockId continuation{};
  std::optional<BlockId> handler{};
  AliasingEffects effects{};
};
struct TryTerminal {
  BlockId block{};
  std::optional<Place> handler_binding{};
  BlockId handler{};
  BlockId fallthrough{};
  OptSpan block_loc{};
  OptSpan handler_loc{};
};
struct ScopeTerminal {
  BlockId block{};
  BlockId fallthrough{};
  ReactiveScopeId scope{};
};
struct PrunedScopeTerminal {
  BlockId block{};
  BlockId fallthrough{};
  ReactiveScopeId scope{};
};

#define VAVUV_TERMINAL(name) name##Terminal,
using TerminalData = std::variant<
#include "vuz_ovozi_vivevozu/hir/terminal.def"
    std::monostate>;
#undef VAVUV_TERMINAL

enum class TerminalKind : uint8_t {
#define VAVUV_TERMINAL(name) name,
#include "vuz_ovozi_vivevozu/hir/terminal.def"
#undef VAVUV_TERMINAL
};
inline constexpr uint32_t kTerminalKindCount = std::variant_size_v<TerminalData> - 1;
std::string_view terminal_kind_name(TerminalKind kind);

struct Terminal {
  TerminalData data{};
  InstructionId id = InstructionId::from_usize(0);
  OptSpan loc{};

  TerminalKind kind() const { return TerminalKind(data.index()); }
};

namespace hir_detail {
template <typename T>
inline const BlockId* fallthrough_of(const T& terminal) {
  if constexpr (requires { terminal.fallthrough; }) {
    return &terminal.fallthrough;
  } else {
    return nullptr;
  }
}
}  // namespace hir_detail

// The terminal's own fallthrough field, or null for the kinds without one.
// A pointer rather than an optional: in the hot block walks the optional
// went through the stack, written in two parts and read back as one, which
// stalled every read.
inline const BlockId* terminal_fallthrough_slot(const Terminal& terminal) {
  switch (terminal.kind()) {
#define VAVUV_TERMINAL(name) \
  case TerminalKind::name:   \
    return hir_detail::fallthrough_of(*std::get_if<name##Terminal>(&terminal.data));
#include "vuz_ovozi_vivevozu/hir/terminal.def"
#undef VAVUV_TERMINAL
  }
  return nullptr;  // an empty terminal
}

// The block where control continues after the construct, for the kinds
// that have one. Inline, one switch on the kind: the block walks ask it of
// every block.
inline std::optional<BlockId> terminal_fallthrough(const Terminal& terminal) {
  if (const BlockId* slot = terminal_fallthrough_slot(terminal)) return *slot;
  return std::nullopt;
}

// --- Blocks and functions

enum class BlockKind : uint8_t { Block = 0, Value = 1, Loop = 2, Sequence = 3, Catch = 4 };
std::string_view block_kind_name(BlockKind kind);

struct Phi {
  Place place{};
  ArenaOrderedMap<BlockId, Place> operands;  // predecessor → incoming place
};

struct BasicBlock {
  BlockKind kind = BlockKind::Block;
  BlockId id{};
  ArenaVec<InstructionIndex> instructions{};
  Terminal terminal{};
  OrderedSet<BlockId> preds;
  std::vector<Phi> phis{};

  explicit BasicBlock(Allocator& allocator) : instructions(allocator), preds(allocator) {}
  BasicBlock(BasicBlock&&) noexcept = default;
  // Out of line: inlined into a map's replacing insert, g++ takes the empty
  // hash index being replaced for a heap pointer and warns.
  BasicBlock& operator=(BasicBlock&&) noexcept;
};

struct HIR {
  BlockId entry{};
  OrderedMap<BlockId, BasicBlock> blocks{};
};

struct FunctionName {
  std::string_view name{};
  OptSpan loc{};
};

using Param = std::variant<Place, SpreadPattern>;

struct Directive {
  std::string_view text{};
  OptSpan loc{};
};

enum class VavuvFunctionType : uint8_t { Component = 0, Hook = 1, Other = 2 };

struct HIRFunction {
  OptSpan loc{};
  std::optional<FunctionName> id{};
  std::optional<std::string_view> name_hint{};
  ArenaVec<Param> params{};
  // The function's own name inside its body, when a named function refers
  // to itself.
  std::optional<Place> self_binding{};
  Place returns{};
  ArenaVec<Place> context{};
  HIR body{};
  std::vector<Instruction> instructions{};  // indexed by `InstructionIndex`
  ArenaVec<Directive> directives{};
  AliasingEffects aliasing_effects{};
  bool generator = false;
  bool async = false;
  VavuvFunctionType fn_type = VavuvFunctionType::Other;
  // The span of the block body; absent for an arrow's expression body.
  OptSpan body_loc{};

  // Inline: every pass looks instructions up by index in its inner loops.
  Instruction& instruction(InstructionIndex index) {
    NUV_CHECK(index.is_some() && has_instruction_at(index.index()), kUnwrapNone);
    return instructions.data()[index.index()];
  }
  const Instruction& instruction(InstructionIndex index) const {
    NUV_CHECK(index.is_some() && has_instruction_at(index.index()), kUnwrapNone);
    return instructions.data()[index.index()];
  }
  // Compares byte offsets: the count costs a division by the record size
  // at every lookup. A 32-bit index times the size cannot wrap.
  bool has_instruction_at(uint32_t i) const {
    const Instruction* data = instructions.data();
    return size_t(i) * sizeof(Instruction) <
           size_t(reinterpret_cast<const char*>(data + instructions.size()) -
                  reinterpret_cast<const char*>(data));
  }
};

// The identifier, type, scope and function tables, with the counters that
// number blocks and mutable ranges. One per compilation; every function
// lowered in it shares them.
struct HirTables {
  IndexVec<IdentifierId, Identifier> identifiers{};
  IndexVec<TypeId, Type> types{};
  IndexVec<ReactiveScopeId, ReactiveScope> scopes{};
  IndexVec<FunctionId, HIRFunction> functions{};
  IdCounter<BlockId> blocks{};
  uint32_t next_range_id = 0;

  // A fresh unnamed identifier with its own declaration, a fresh type
  // variable and a fresh range identity.
  IdentifierId new_identifier(OptSpan loc = std::nullopt);
  BlockId next_block_id() { return blocks.next(); }
  // The next mutable-range identity; the largest 32-bit value overflows.
  // Inline: every new identifier takes one.
  uint32_t take_range_id() {
    NUV_CHECK(next_range_id != UINT32_MAX, "index_vec index overflow");
    return next_range_id++;
  }
};

// The text of a place in printouts and messages: the effect, a blank, the
// name (nothing for a temporary), "$" and the identifier number; then "_@"
// and the scope number, "[start:end]" when the mutable range spans more
// than one instruction, and "{reactive}".
std::string print_place(const Place& place, const HirTables& tables);


// Names a temporary "#t<declaration id>" so that it can stand as a declared
// variable. An id past the table's end is an internal error.
void promote_temporary(HirTables& tables, Allocator& allocator, IdentifierId id);

}  // namespace nuv::vavuv
