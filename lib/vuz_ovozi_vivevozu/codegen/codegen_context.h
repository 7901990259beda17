// The state of generating one function's code, shared by the function,
// block, value and JSX/pattern generators, and the operations they call on
// each other. Every node is built in the context's arena; every failure is
// the first diagnostic, handed up unchanged (`CG_TRY`).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/ast.h"
#include "vuz_ovozi_vivevozu/codegen/codegen_function.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/rename_variables.h"

namespace nuv::vavuv {

using CodegenStatus = std::optional<NuvDiagnostic>;

#define CG_TRY(expr)                                             \
  do {                                                           \
    if (::nuv::vavuv::CodegenStatus cg_status_ = (expr))         \
      return ::nuv::vavuv::CodegenStatus(std::move(cg_status_)); \
  } while (false)

// The code of one value: an expression, or JSX text kept as text so that a
// JSX child can stay text.
struct GeneratedValue {
  ast::Expression expression{};
  ast::JSXText* text = nullptr;
};

// Per held-back temporary, by declaration: how many reads of it the tree
// still holds, so that the last one takes the stored code instead of a
// copy. Zero: no read left (or none counted).
using PendingReads = DenseTable<uint32_t>;

// Raw `DeclarationId` -> the code that stands for the temporary, or none
// for an identifier the emitted code binds by name. A block's writes are
// undone when it closes; they are logged with the values they replace,
// since copying the whole map at every block made code generation
// quadratic in the number of blocks.
class TemporaryMap {
 public:
  // 32 bytes: the map, and the log of writes, hold one per write.
  struct Entry {
    GeneratedValue value{};  // when `has_value`
    bool present = false;
    bool has_value = false;
  };

  TemporaryMap() = default;
  // A move takes the log too, so that a nested function's body can borrow
  // the map and hand it back undone to its mark.
  TemporaryMap(TemporaryMap&& other) noexcept = default;
  TemporaryMap& operator=(TemporaryMap&& other) noexcept = default;

  // The entry of `declaration`, or null when it has none.
  const Entry* find(uint32_t declaration) const {
    const Entry* entry = map_.find(declaration);
    return entry != nullptr && entry->present ? entry : nullptr;
  }
  void insert_or_assign(uint32_t declaration, const GeneratedValue& value) {
    // Copied first: the write may move the map's entries. Stored field by
    // field into the entry: a whole entry built beside it and copied in
    // would be read back wide over its narrow flag stores, which stalls.
    const GeneratedValue written = value;
    Entry& entry = write(declaration);
    entry.value = written;
    entry.present = true;
    entry.has_value = true;
  }
  // The identifier is bound by name: it has no code.
  void insert_or_assign(uint32_t declaration, std::nullopt_t) {
    Entry& entry = write(declaration);
    entry.value = GeneratedValue{};
    entry.present = true;
    entry.has_value = false;
  }
  // The point a block's writes are undone to.
  size_t mark() const { return log_.size(); }
  // Whether the latest write still in effect is to `declaration` and came
  // after `mark`.
  bool last_write_is(uint32_t declaration, size_t mark) const {
    return log_.size() > mark && log_.back().declaration == declaration;
  }
  void undo_to(size_t mark) {
    while (log_.size() > mark) {
      Write& write = log_.back();
      *map_.find(write.declaration) = write.before;
      log_.pop_back();
    }
  }

 private:
  struct Write {
    uint32_t declaration;
    Entry before;
  };
  // The entry to write, its value before noted in the log.
  Entry& write(uint32_t declaration) {
    // A present entry was written through `at` already, which records the
    // index for the table's reset; only a new one needs to go through it.
    Entry* entry = map_.find(declaration);
    if (entry == nullptr || !entry->present) entry = &map_.at(declaration);
    log_.push_back({declaration, *entry});
    return *entry;
  }
  DenseTable<Entry> map_{};
  KeptVector<Write> log_{};
};

// Lowering-time name -> final name, for references in copied syntax (cast
// types, enums), which few functions have: built on first use.
class FinalNames {
 public:
  FinalNames(const Environment& env, const KeptVector<RenamedIdentifier>& changed)
      : env_(env), changed_(changed) {}
  const absl::flat_hash_map<std::string_view, std::string_view>& get() {
    if (!built_) build();
    return map_;
  }

 private:
  void build();
  const Environment& env_;
  const KeptVector<RenamedIdentifier>& changed_;
  bool built_ = false;
  absl::flat_hash_map<std::string_view, std::string_view> map_{};
};

struct CodegenContext {
  Allocator& allocator;
  Environment& env;
  // By raw `DeclarationId`: nonzero once the emitted code declared it.
  DenseTable<uint8_t> declared{};
  TemporaryMap temporaries{};
  // Raw lvalue `IdentifierId` -> the object method it holds.
  DenseTable<const ObjectMethod*> object_methods{};
  // Names the memo cache's variable may not take (those that begin with
  // "$"), as views into the arena or the environment's names.
  absl::flat_hash_set<std::string_view> unique_identifiers{};
  // The names this context added to `unique_identifiers`.
  absl::InlinedVector<std::string_view, 2> added_names{};
  // The identifiers of macros and their operands.
  const absl::flat_hash_set<uint32_t>* macro_operands = nullptr;
  // The memo cache's variable, once chosen.
  std::optional<std::string_view> cache_name{};
  Ident cache_ident{};  // `cache_name`, hashed
  uint32_t next_cache_index = 0;

  PendingReads pending_reads{};
  // The reads were counted before the body's generation (by the walk that
  // cleared the unused lvalues): the body does not count them again.
  bool reads_counted = false;
  // Reads that took a copy of a temporary's code rather than the code
  // itself: the work a long chain must not multiply.
  uint32_t copied_reads = 0;
  NestingBudget* budget = nullptr;
  FinalNames* final_names = nullptr;
};

// Whether the emitted code has declared the raw `DeclarationId`.
inline bool is_declared(const CodegenContext& cx, uint32_t declaration) {
  const uint8_t* entry = cx.declared.find(declaration);
  return entry != nullptr && *entry != 0;
}

// The parts `codegen_function_body` gives back.
struct GeneratedBody {
  ast::FormalParameters* params = nullptr;
  ast::FunctionBody* body = nullptr;
  uint32_t slot_count = 0;
  bool generator = false;
  bool async = false;
};

// --- The function (cache, scopes)
CodegenStatus codegen_function_body(CodegenContext& cx, ReactiveFunction& fn, GeneratedBody& out);
std::string_view cache_variable_name(CodegenContext& cx);
CodegenStatus codegen_block(CodegenContext& cx, ReactiveBlock& block,
                            ArenaVec<ast::Statement>& out);
CodegenStatus codegen_scope(CodegenContext& cx, ReactiveScopeBlock& scope,
                            ArenaVec<ast::Statement>& out);
ast::Expression symbol_for_expression(Allocator& allocator, std::string_view text);
ast::Expression cache_slot_access(CodegenContext& cx, std::string_view cache, uint32_t index);
// Generates a nested function's body in a fresh context that borrows the
// temporaries, names and macro operands of `outer` and hands them back as
// they were: copying them for every nested function made code generation
// quadratic in the number of closures.
// `counted_reads`, when given, holds the reads of `fn` as
// `count_temporary_reads` counts them; the body takes them.
CodegenStatus codegen_nested_body(CodegenContext& outer, ReactiveFunction& fn, GeneratedBody& out,
                                  PendingReads* counted_reads = nullptr);
// Counts the reads of unnamed identifiers in `fn` into `cx.pending_reads`.
void count_temporary_reads(CodegenContext& cx, ReactiveFunction& fn);

// --- Blocks and terminals
CodegenStatus codegen_block_no_reset(CodegenContext& cx, ReactiveBlock& block,
                                     ArenaVec<ast::Statement>& out);
// The statements of a run of instructions, as `codegen_block_no_reset`
// gives them for a block holding them, without copying them into one.
CodegenStatus codegen_instructions(CodegenContext& cx, std::span<ReactiveInstruction> instructions,
                                   ArenaVec<ast::Statement>& out);

// --- Values
CodegenStatus codegen_instruction_value(CodegenContext& cx, ReactiveValue& value,
                                        GeneratedValue& out);
// The same for a value stored into the temporary `declaration` (raw
// `DeclarationId`) once generated.
CodegenStatus codegen_stored_value(CodegenContext& cx, ReactiveValue& value, uint32_t declaration,
                                   GeneratedValue& out);
// `last_read`: no read of the temporary's current code follows, whatever
// the count of reads left says.
CodegenStatus codegen_place(CodegenContext& cx, const Place& place, GeneratedValue& out,
                            bool last_read = false);
CodegenStatus codegen_place_expression(CodegenContext& cx, const Place& place,
                                       ast::Expression& out);
ast::Expression expression_form(CodegenContext& cx, const GeneratedValue& value);
// The statement for an instruction the block generator does not handle
// itself; none when the value is held back or nothing is emitted. Both
// the value and the statement go by reference: each is built field by
// field, and a copy through the stack would read it back wide before
// those narrow stores land.
void codegen_instruction_statement(CodegenContext& cx, const std::optional<Place>& lvalue,
                                   const GeneratedValue& value, std::optional<ast::Statement>& out);
// The dependency's read, twice: for the change test and for the store.
CodegenStatus codegen_dependency(CodegenContext& cx, const ReactiveScopeDependency& dependency,
                                 ast::Expression& tested, ast::Expression& stored);
CodegenStatus identifier_name_required(CodegenContext& cx, IdentifierId id, std::string_view& out);
ast::Statement build_guard_call(Allocator& allocator, std::string_view name, double number);
ast::Statement build_guarded_try(Allocator& allocator, std::string_view name,
                                 ArenaVec<ast::Statement> statements, double before, double after);
// The small node builders below are inline: the generators call them for
// nearly every node they build.
inline ast::Expression build_numeric_literal(Allocator& allocator, double value, Span span) {
  auto* node = allocator.alloc<ast::NumericLiteral>();
  node->span = span;
  node->value = value;
  node->base = ast::NumberBase::Decimal;
  return ast::Expression::from_numeric_literal(node);
}
inline ast::IdentifierReference* identifier_reference(Allocator& allocator, Ident name,
                                                      Span span) {
  auto* node = allocator.alloc<ast::IdentifierReference>();
  node->span = span;
  node->name = name;
  return node;
}
// Hashes the text: a name used often is better hashed once.
inline ast::IdentifierReference* identifier_reference(Allocator& allocator, std::string_view name,
                                                      Span span) {
  return identifier_reference(allocator, Ident(name), span);
}
inline ast::Statement expression_statement(Allocator& allocator, ast::Expression expression,
                                           Span span) {
  auto* node = allocator.alloc<ast::ExpressionStatement>();
  node->span = span;
  node->expression = expression;
  return ast::Statement::from_expression_statement(node);
}
ast::Expression assignment(Allocator& allocator, ast::AssignmentTarget target,
                           ast::Expression value, Span span);
ast::Statement variable_declaration(Allocator& allocator, ast::VariableDeclarationKind kind,
                                    ast::BindingPatternKind id, ast::Expression init, Span span);
inline Span span_of(const OptSpan& loc) { return loc ? *loc : Span(); }
inline void set_span(ast::Expression expression, Span span) {
  if (expression.is_some()) *static_cast<Span*>(expression.address()) = span;
}

// --- JSX, patterns and functions
CodegenStatus codegen_jsx_element(CodegenContext& cx, const JsxExpression& value,
                                  ast::Expression& out);
CodegenStatus codegen_jsx_fragment(CodegenContext& cx, const JsxFragment& value,
                                   ast::Expression& out);
CodegenStatus codegen_object_expression(CodegenContext& cx, const ObjectExpression& value,
                                        ast::Expression& out);
CodegenStatus codegen_function_value(CodegenContext& cx, const FunctionExpression& value,
                                     ast::Expression& out);
enum class PatternMode : uint8_t { Single, Pattern };
CodegenStatus codegen_lvalue_place(CodegenContext& cx, const Place& place, bool place_first,
                                   OptSpan fallback, ast::BindingPatternKind& out);
CodegenStatus codegen_lvalue_pattern(CodegenContext& cx, const Pattern& pattern, OptSpan fallback,
                                     ast::BindingPatternKind& out);
CodegenStatus codegen_assignment_target(CodegenContext& cx, ast::BindingPatternKind pattern,
                                        ast::AssignmentTarget& out);
CodegenStatus codegen_for_in_of_left(CodegenContext& cx, ReactiveValue& init, bool for_of,
                                     OptSpan loc, ast::BindingPatternKind& pattern,
                                     ast::VariableDeclarationKind& kind);
// Compiles a nested lowered function (function value or object method) and
// generates its body in a fresh context.
CodegenStatus codegen_nested_function(CodegenContext& cx, FunctionId lowered, bool is_method,
                                      ReactiveFunction& reactive, GeneratedBody& out);

// A new node of the output tree in the call's arena.
template <typename T>
T* make(CodegenContext& cx, Span span) {
  T* node = cx.allocator.alloc<T>();
  node->span = span;
  return node;
}

// --- Copied syntax
// Renames references inside a copied type or enum to the bindings' final
// names.
void rename_copied_type(CodegenContext& cx, ast::TSType& type);
void rename_copied_enum(CodegenContext& cx, ast::TSEnumDeclaration& declaration);

}  // namespace nuv::vavuv
