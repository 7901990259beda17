// The function: its parameters and body, the memo cache, the code of each
// reactive scope, the hook guard and the outlined functions.
#include "vuz_ovozi_vivevozu/codegen/codegen_function.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/codegen/codegen_context.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/build_reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_hoisted_contexts.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/rename_variables.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"
#include "vuz_ovozi_vivevozu/utils/made_in_place.h"
#include "vuz_ovozi_vivevozu/utils/stable_sort.h"

namespace nuv::vavuv {
namespace {

using ast::Expression;
using ast::Statement;
using Statements = ArenaVec<Statement>;

// These texts end up in the emitted code as the argument of `Symbol.for`, so a comparison holds
// against a value made from exactly the same text. The first marks a cache slot not yet filled,
// the second an early-return variable that was not set.
constexpr std::string_view kMemoCacheSentinel = "vavuv.memo_cache_sentinel";
constexpr std::string_view kEarlyReturnSentinel = "vavuv.early_return_sentinel";

// Appends the name an identifier sorts by: its own, or "_t" and its number.
void append_sort_name(std::string& out, const Environment& env, IdentifierId id) {
  const Identifier& identifier = env.tables.identifiers[id];
  if (identifier.name) {
    out += identifier.name->value;
    return;
  }
  // Ten digits are enough for a 32-bit index, so the buffer cannot run out and the result's error
  // code is not looked at. The keys compare as text, not as numbers: "_t10" sorts before "_t9".
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, id.index()).ptr;
  out += "_t";
  out.append(digits, end);
}

// The optional mark goes after the dot: `a?.b.c` gives "a.?b.c". The mark keeps `a?.b` and `a.b`
// apart as keys.
void append_sort_key(std::string& out, const Environment& env, const ReactiveScopeDependency& d) {
  append_sort_name(out, env, d.identifier);
  for (const DependencyPathEntry& step : d.path) {
    out += '.';
    if (step.optional) out += '?';
    out += step.property;
  }
}

// `Buffers` is a local type of the sorting template, so each instantiation of that template has
// buffers of its own.
template <typename Buffers>
[[gnu::noinline]] Buffers* thread_buffers() {
  return per_thread<Buffers, Buffers>();
}

// Sorts `items` by the text `append_key` writes for each, keeping the order
// of equal texts. Each key is written once, into the thread's buffers (no
// key's writing sorts again). A long list is merge-sorted through the
// thread's scratch list rather than by a stable sort that allocates its own.
template <typename T, typename AppendKey>
void stable_sort_by_key(std::span<T> items, AppendKey&& append_key) {
  // Nothing to order: no key is written and the thread's buffers are left alone.
  if (items.size() < 2) return;
  struct Keyed {
    T item;
    // Offsets into the shared text rather than views, because the text may move while later keys
    // are still being appended.
    uint32_t start;
    uint32_t end;
  };
  struct Buffers {
    std::string keys;
    std::vector<Keyed> keyed;
    std::vector<Keyed> scratch;
  };
  // Found once, through a call the compiler cannot repeat: each use of a
  // thread-local of this shared module is a call that finds the thread's
  // copy, and the compiler repeats it at every use rather than keep the
  // address.
  Buffers& b = *thread_buffers<Buffers>();
  std::string& keys = b.keys;
  std::vector<Keyed>& keyed = b.keyed;
  std::vector<Keyed>& scratch = b.scratch;
  // Cleared on entry: the contents of the previous call stay behind, and their capacity is what
  // makes reuse worthwhile.
  keyed.clear();
  keys.clear();
  for (const T& item : items) {
    const size_t start = keys.size();
    append_key(keys, item);
    // With the keys "a.b" and "c" the text is "a.bc" and the entries hold 0 to 3 and 3 to 4.
    keyed.push_back({item, uint32_t(start), uint32_t(keys.size())});
  }
  // Taken after the last append, since the view would dangle if the string grew again.
  const std::string_view text = keys;
  auto key = [&](const Keyed& k) { return text.substr(k.start, k.end - k.start); };
  auto before = [&](const Keyed& a, const Keyed& b) { return key(a) < key(b); };
  const Keyed* sorted = keyed.data();
  if (keyed.size() <= 16) {
    stable_sort_short(keyed, before);
  } else {
    // Runs of 16 by insertion, then merges of neighbouring runs, each
    // taking the earlier run's item first among equals.
    constexpr size_t kRun = 16;
    const size_t n = keyed.size();
    // For 40 items the runs are 0 to 16, 16 to 32 and 32 to 40. The pass of width 16 merges the
    // first two and copies the third, and the pass of width 32 merges the resulting 32 with the
    // remaining 8.
    for (size_t lo = 0; lo < n; lo += kRun) {
      std::span<Keyed> run(keyed.data() + lo, std::min(kRun, n - lo));
      stable_sort_short(run, before);
    }
    // Sized, not merely reserved: `std::merge` assigns to existing elements of the output.
    scratch.resize(n);
    Keyed* from = keyed.data();
    Keyed* to = scratch.data();
    for (size_t width = kRun; width < n; width *= 2) {
      for (size_t lo = 0; lo < n; lo += 2 * width) {
        // Both bounds are clamped to `n`, so a run without a neighbour has an empty second range
        // and is simply copied across. Skipping it would leave stale items in the other buffer.
        const size_t mid = std::min(lo + width, n);
        const size_t hi = std::min(lo + 2 * width, n);
        // On equal keys `std::merge` takes from its first range, which is the earlier run;
        // swapping the two ranges would lose stability. The output may not overlap the inputs,
        // hence the second buffer.
        std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, before);
      }
      std::swap(from, to);
    }
    // After the swap `from` is the buffer last written, which is `keyed` or `scratch` depending on
    // the number of passes.
    sorted = from;
  }
  // The copy back has to come before the buffers are given up below, since `sorted` points into
  // one of them.
  for (size_t i = 0; i < items.size(); ++i) items[i] = sorted[i].item;
  // Swapping with an empty object releases the memory, which `clear` would not do. Buffers above
  // 64 KiB of text or 4096 entries are dropped so that one huge list does not stay allocated for
  // the life of the thread.
  if (keys.capacity() > (size_t{1} << 16)) std::string().swap(keys);
  if (keyed.capacity() > (size_t{1} << 12)) {
    std::vector<Keyed>().swap(keyed);
    std::vector<Keyed>().swap(scratch);
  }
}

ast::BindingIdentifier* binding(CodegenContext& cx, Ident name, Span span) {
  auto* node = make<ast::BindingIdentifier>(cx, span);
  node->name = name;
  return node;
}

Expression reference(CodegenContext& cx, Ident name, Span span = Span()) {
  return Expression::from_identifier_reference(identifier_reference(cx.allocator, name, span));
}

// Retags the same node as an assignment target; no node is built. `member` must be a member
// expression, as `cache_slot_access` returns, because its tag is carried over unchecked.
ast::AssignmentTarget target_of(CodegenContext& cx, Expression member) {
  (void)cx;
  return ast::AssignmentTarget::from_member_expression(
      ast::MemberExpression::from_raw_parts(member.tag(), member.address()));
}

Expression call_of(CodegenContext& cx, std::string_view callee, Expression argument) {
  auto* call = make<ast::CallExpression>(cx, Span());
  call->callee = reference(cx, callee);
  call->arguments = ArenaVec<ast::Argument>::with_capacity_in(1, cx.allocator);
  call->arguments.push(ast::Argument::from_expression(argument));
  return Expression::from_call_expression(call);
}

// Reads of unnamed identifiers, by declaration: each place the default
// reactive walk hands to `visit_place` (the operands of values and
// terminals), counted in any order since only the sums matter. The light
// walk's steps, without the visitor's lvalue steps and per-place statuses.
class ReadCounter : public ReactivePlaceSteps {
 public:
  static constexpr bool kTerminalPlaces = true;

  ReadCounter(Environment& env, PendingReads& reads) : env_(env), reads_(reads) {}

  void place(InstructionId, const Place& place) { count(place); }

  void value(InstructionId, InstructionValue& instruction) {
    if (const auto* call = std::get_if<MethodCall>(&instruction)) {
      // The call's code reads the method through its property load
      // alone, never the receiver: counting that read would make the
      // load copy the receiver's code (a whole chain, on `a?.b?.()`).
      count(call->property);
      // For `r.m(a, ...b)` the counted places are the loaded method, `a` and `b`, one read each
      // where they are unnamed.
      for (const CallArgument& argument : call->args) {
        if (const auto* spread = std::get_if<SpreadPattern>(&argument)) {
          count(spread->place);
        } else {
          count(std::get<Place>(argument));
        }
      }
      return;
    }
    map_instruction_value_operands(instruction, env_.tables.functions,
                                   [&](Place& p) { count(p); });
  }

 private:
  void count(const Place& place) {
    const Identifier& identifier = env_.tables.identifiers[place.identifier];
    // A named identifier is read by its name, so there is no held-back code whose last read would
    // matter.
    if (identifier.name) return;
    // Keyed by declaration rather than identifier, so that reads through different identifiers of
    // one declaration add up to one count, as the temporaries are stored.
    const uint32_t declaration = identifier.declaration_id.index();
    // A table records each write: only the first read of a declaration
    // goes through `at`.
    uint32_t* count = reads_.find(declaration);
    if (count != nullptr && *count != 0) {
      ++*count;
    } else {
      ++reads_.at(declaration);
    }
  }

  Environment& env_;
  PendingReads& reads_;
};

}  // namespace

// Builds `Symbol.for("text")`. The global symbol registry gives the same symbol for the same text
// at every evaluation, so the result can be compared with `===`; a plain `Symbol()` would differ
// each time. The text is copied into the arena, so the caller's storage need not outlive the tree.
ast::Expression symbol_for_expression(Allocator& allocator, std::string_view text) {
  auto* member = allocator.alloc<ast::StaticMemberExpression>();
  member->object =
      ast::Expression::from_identifier_reference(identifier_reference(allocator, "Symbol", Span()));
  member->property.name = Ident("for");
  auto* call = allocator.alloc<ast::CallExpression>();
  call->callee = ast::Expression::from_static_member_expression(member);
  call->arguments = ArenaVec<ast::Argument>::with_capacity_in(1, allocator);
  auto* literal = allocator.alloc<ast::StringLiteral>();
  literal->value = Atom(allocator.alloc_str(text));
  call->arguments.push(ast::Argument::from_string_literal(literal));
  return ast::Expression::from_call_expression(call);
}

// Builds `cache[index]` as a new node per call, so that the test, the store and the load of a slot
// each own their node. The stored hash is used when `cache` is the very view kept in the context,
// compared by address and length; any other view is hashed here, with the same resulting name.
ast::Expression cache_slot_access(CodegenContext& cx, std::string_view cache, uint32_t index) {
  auto* node = make<ast::ComputedMemberExpression>(cx, Span());
  // The name is hashed once, not at each of the many slot accesses.
  node->object = cx.cache_name && cx.cache_name->data() == cache.data() &&
                         cx.cache_name->size() == cache.size()
                     ? reference(cx, cx.cache_ident)
                     : reference(cx, cache);
  node->expression = build_numeric_literal(cx.allocator, double(index), Span());
  return Expression::from_computed_member_expression(node);
}

// Chooses the name at the first call and returns it from then on, so the scopes and the final
// declaration agree. If "$" and "$0" are taken, the candidates run "$", "$0", "$1" and the last is
// chosen.
std::string_view cache_variable_name(CodegenContext& cx) {
  if (cx.cache_name) return *cx.cache_name;
  std::string candidate = "$";
  for (uint64_t counter = 0; cx.unique_identifiers.contains(candidate); ++counter) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, counter).ptr;
    // Cuts back to "$" so that the new number replaces the previous one instead of following it.
    candidate.resize(1);
    candidate.append(digits, end);
  }
  // The set and the context keep views, so the text must be in the arena before it is recorded;
  // `candidate` dies with this call.
  const std::string_view chosen = cx.allocator.alloc_str(candidate);
  cx.unique_identifiers.insert(chosen);
  // Noted so that `codegen_nested_body` can take the name out of the borrowed set again. While it
  // is in the set, a function nested in this one has to choose another name and cannot shadow this
  // cache.
  cx.added_names.push_back(chosen);
  cx.cache_name = chosen;
  cx.cache_ident = Ident(chosen);
  return chosen;
}

// Temporaries stored while the block is generated are forgotten when it closes, so code after the
// block cannot pick up code built inside it. On a failure the undo is skipped; the diagnostic ends
// the generation, and `codegen_nested_body` restores the borrowed map itself.
CodegenStatus codegen_block(CodegenContext& cx, ReactiveBlock& block, Statements& out) {
  const size_t mark = cx.temporaries.mark();
  CG_TRY(codegen_block_no_reset(cx, block, out));
  cx.temporaries.undo_to(mark);
  return std::nullopt;
}

// Emits one scope as a cache test. With dependency `a`, output `x` and no slots used before, the
// result is `let x; if ($[0] !== a) { ...; $[0] = a; $[1] = x; } else { x = $[1]; }`. Slots go to
// dependencies first, then declarations, then reassignments.
CodegenStatus codegen_scope(CodegenContext& cx, ReactiveScopeBlock& block, Statements& out) {
  // Taken ahead of the dependencies' code, so that whatever is written to the temporaries up to
  // the end of the scope is undone, not just the writes of its inner block.
  const size_t mark = cx.temporaries.mark();
  const ReactiveScope& scope = cx.env.tables.scopes[block.scope];
  const std::string_view cache = cache_variable_name(cx);

  // Room for the dependencies of nearly every scope met.
  absl::InlinedVector<const ReactiveScopeDependency*, 16> dependencies;
  // Pointers are sorted, so the scope's own list keeps its order and the dependencies are not
  // copied.
  for (const ReactiveScopeDependency& d : scope.dependencies) dependencies.push_back(&d);
  // The sorted order decides the slot numbers, so they follow the names rather than the order in
  // which dependencies were found. `b`, `a.c` and `a` become `a`, `a.c`, `b`, with slots 0, 1 and
  // 2 in a function's first scope.
  stable_sort_by_key(std::span(dependencies),
                     [&](std::string& out, const ReactiveScopeDependency* d) {
                       append_sort_key(out, cx.env, *d);
                     });
  absl::InlinedVector<Expression, 8> changes;
  // One store per dependency and per output, so the list is sized exactly.
  Statements stores = Statements::with_capacity_in(
      dependencies.size() + scope.declarations.size() + scope.reassignments.size(), cx.allocator);
  for (const ReactiveScopeDependency* d : dependencies) {
    // The counter belongs to the whole function. This scope takes its slots before its block is
    // generated, so scopes nested in it get higher numbers, and the final value is the size of the
    // cache.
    const uint32_t k = cx.next_cache_index++;
    Expression tested, stored;
    CG_TRY(codegen_dependency(cx, *d, tested, stored));
    auto* change = make<ast::BinaryExpression>(cx, Span());
    change->left = cache_slot_access(cx, cache, k);
    // Strict inequality in the emitted code means that a dependency whose value is NaN counts as
    // changed on each run, as NaN is unequal to itself.
    change->operator_ = ast::BinaryOperator::StrictInequality;
    change->right = tested;
    // Made in its slot: a node reference built aside is read back wide over
    // its narrow stores, which stalls.
    changes.emplace_back(MadeInPlace{[&] { return Expression::from_binary_expression(change); }});
    // Collected here but emitted behind the computation: if that throws, this scope's slots still
    // hold the previous dependencies together with the outputs that belong to them.
    stores.push(expression_statement(
        cx.allocator,
        assignment(cx.allocator, target_of(cx, cache_slot_access(cx, cache, k)), stored, Span()),
        Span()));
  }

  // A copy, since the sort moves the ids themselves. Declarations are ordered by name for the same
  // reason as dependencies.
  absl::InlinedVector<IdentifierId, 8> declarations(scope.declarations.begin(),
                                                    scope.declarations.end());
  stable_sort_by_key(std::span(declarations),
                     [&](std::string& out, IdentifierId id) { append_sort_name(out, cx.env, id); });
  struct Output {
    Ident name;
    uint32_t index;
  };
  absl::InlinedVector<Output, 8> outputs;
  std::optional<uint32_t> first_output;
  for (IdentifierId id : declarations) {
    const uint32_t k = cx.next_cache_index++;
    std::string_view name;
    // An output needs a name because both branches assign to it; a failure here ends the scope
    // with that diagnostic.
    CG_TRY(identifier_name_required(cx, id, name));
    const Identifier& identifier = cx.env.tables.identifiers[id];
    const uint32_t declaration = identifier.declaration_id.index();
    // Declared ahead of the `if`, with `let` and no initial value: a declaration inside a branch
    // would not be visible after it. An output declared earlier is just assigned again, as a
    // second `let` in the same block would be a syntax error.
    if (!is_declared(cx, declaration)) {
      out.push(variable_declaration(cx.allocator, ast::VariableDeclarationKind::Let,
                                    ast::BindingPatternKind::from_binding_identifier(
                                        binding(cx, name, span_of(identifier.loc))),
                                    Expression(), span_of(identifier.loc)));
    }
    outputs.push_back({Ident(name), k});
    if (!first_output) first_output = k;
    // Set before the block is generated, so that `is_declared` already answers yes for assignments
    // to the variable inside it.
    cx.declared.at(declaration) = 1;
  }
  // Variables made before the scope and assigned in it: stored and loaded
  // like outputs, in their stored order, without a declaration.
  for (IdentifierId id : scope.reassignments) {
    const uint32_t k = cx.next_cache_index++;
    std::string_view name;
    CG_TRY(identifier_name_required(cx, id, name));
    outputs.push_back({Ident(name), k});
    if (!first_output) first_output = k;
  }

  Expression test;
  if (!changes.empty()) {
    test = changes[0];
    // The tests are joined from the left: three changes give `(c0 || c1) || c2`. A single change
    // stands alone.
    for (size_t i = 1; i < changes.size(); ++i) {
      auto* either = make<ast::LogicalExpression>(cx, Span());
      either->left = test;
      either->operator_ = ast::LogicalOperator::Or;
      either->right = changes[i];
      test = Expression::from_logical_expression(either);
    }
  } else {
    // Without dependencies the test needs an output slot to look at; with neither there is nothing
    // to decide on, and generation fails.
    if (!first_output) return invariant_codegen_scope_without_declaration(std::nullopt);
    // One slot is enough, since the outputs are stored together: `$[0] === Symbol.for(...)` holds
    // until the first computation has replaced the sentinel there.
    auto* unset = make<ast::BinaryExpression>(cx, Span());
    unset->left = cache_slot_access(cx, cache, *first_output);
    unset->operator_ = ast::BinaryOperator::StrictEquality;
    unset->right = symbol_for_expression(cx.allocator, kMemoCacheSentinel);
    test = Expression::from_binary_expression(unset);
  }

  Statements computation = Statements::new_in(cx.allocator);
  CG_TRY(codegen_block(cx, block.instructions, computation));
  Statements loads = Statements::with_capacity_in(outputs.size(), cx.allocator);
  // Each output gets a store for the computing branch and a matching load for the other. The two
  // must use the same slot, which is why the index was fixed along with the name.
  for (const Output& output : outputs) {
    stores.push(expression_statement(
        cx.allocator,
        assignment(cx.allocator, target_of(cx, cache_slot_access(cx, cache, output.index)),
                   reference(cx, output.name), Span()),
        Span()));
    loads.push(expression_statement(
        cx.allocator,
        assignment(cx.allocator,
                   ast::AssignmentTarget::from_assignment_target_identifier(
                       identifier_reference(cx.allocator, output.name, Span())),
                   cache_slot_access(cx, cache, output.index), Span()),
        Span()));
  }
  // The stores go last: the outputs have their final values only once the whole computation has
  // run.
  for (const Statement& s : stores) computation.push(s);

  auto* consequent = make<ast::BlockStatement>(cx, Span());
  consequent->body = computation;
  // The `else` is built even when a scope has dependencies but no outputs; its block is then
  // empty.
  auto* alternate = make<ast::BlockStatement>(cx, Span());
  alternate->body = loads;
  auto* branch = make<ast::IfStatement>(cx, Span());
  branch->test = test;
  branch->consequent = Statement::from_block_statement(consequent);
  branch->alternate = Statement::from_block_statement(alternate);
  out.push(Statement::from_if_statement(branch));

  // Placed behind the `if` so that it sees the variable whether it was computed or loaded from the
  // cache: a return taken during the computation is repeated on a cache hit. Any value but the
  // sentinel is returned, so an early `return undefined` counts as well.
  if (scope.early_return_value) {
    const Identifier& value = cx.env.tables.identifiers[scope.early_return_value->value];
    if (!value.name) return invariant_codegen_early_return_unpromoted(std::nullopt);
    auto* check = make<ast::BinaryExpression>(cx, Span());
    check->left = reference(cx, value.name->value);
    check->operator_ = ast::BinaryOperator::StrictInequality;
    check->right = symbol_for_expression(cx.allocator, kEarlyReturnSentinel);
    auto* ret = make<ast::ReturnStatement>(cx, Span());
    ret->argument = reference(cx, value.name->value);
    auto* then = make<ast::BlockStatement>(cx, Span());
    then->body = Statements::with_capacity_in(1, cx.allocator);
    then->body.push(Statement::from_return_statement(ret));
    auto* early = make<ast::IfStatement>(cx, Span());
    early->test = Expression::from_binary_expression(check);
    early->consequent = Statement::from_block_statement(then);
    out.push(Statement::from_if_statement(early));
  }
  cx.temporaries.undo_to(mark);
  return std::nullopt;
}

// Adds to whatever `cx.pending_reads` already holds, so it must run once per body. A second run
// would double the counts, and the last read would no longer be recognised. The walk has a nesting
// budget of its own and draws nothing from the context's.
void count_temporary_reads(CodegenContext& cx, ReactiveFunction& fn) {
  ReadCounter counter(cx.env, cx.pending_reads);
  NestingBudget budget;
  ReactivePlaceWalk<ReadCounter>(cx.env, counter, budget).block(fn.body);
}

CodegenStatus codegen_nested_body(CodegenContext& outer, ReactiveFunction& fn, GeneratedBody& out,
                                  PendingReads* counted_reads) {
  // Slot numbers, the cache name and the set of declared variables start afresh: a nested function
  // has its own cache, counted from 0.
  CodegenContext inner{outer.allocator, outer.env};
  if (counted_reads != nullptr) {
    inner.pending_reads = std::move(*counted_reads);
    inner.reads_counted = true;
  }
  // From here until the moves back, `outer` has neither its temporaries nor its names and must not
  // be used to generate anything.
  inner.temporaries = std::move(outer.temporaries);
  inner.unique_identifiers = std::move(outer.unique_identifiers);
  inner.macro_operands = outer.macro_operands;
  inner.budget = outer.budget;
  inner.final_names = outer.final_names;
  // Taken after the move, so the log already contains the outer function's writes and the undo
  // stops short of them.
  const size_t mark = inner.temporaries.mark();
  // Kept instead of returned through `CG_TRY`: the borrowed state has to go back to `outer` on
  // failure too.
  CodegenStatus status = codegen_function_body(inner, fn, out);
  // The inner function's writes and names do not reach the outer one.
  inner.temporaries.undo_to(mark);
  // Removes the cache name this function chose, which leaves it free for a sibling closure.
  for (std::string_view name : inner.added_names) inner.unique_identifiers.erase(name);
  outer.temporaries = std::move(inner.temporaries);
  outer.unique_identifiers = std::move(inner.unique_identifiers);
  return status;
}

CodegenStatus codegen_function_body(CodegenContext& cx, ReactiveFunction& fn, GeneratedBody& out) {
  // Marks a declaration as bound by name: reads of it find an entry without code, and no later
  // scope emits a `let` for it.
  auto bind = [&](const Place& place) {
    const uint32_t declaration = cx.env.tables.identifiers[place.identifier].declaration_id.index();
    cx.temporaries.insert_or_assign(declaration, std::nullopt);
    cx.declared.at(declaration) = 1;
  };
  // The function's own name and its parameters are bound before any code is generated, so that the
  // body refers to them by name.
  if (fn.id) bind(*fn.id);
  for (const Param& param : fn.params) {
    bind(std::holds_alternative<Place>(param) ? std::get<Place>(param)
                                              : std::get<SpreadPattern>(param).place);
  }
  auto* params = make<ast::FormalParameters>(cx, Span());
  params->kind = ast::FormalParameterKind::FormalParameter;
  params->items = ArenaVec<ast::FormalParameter>::with_capacity_in(fn.params.size(), cx.allocator);
  for (const Param& param : fn.params) {
    const Place& place = std::holds_alternative<Place>(param)
                             ? std::get<Place>(param)
                             : std::get<SpreadPattern>(param).place;
    std::string_view name;
    CG_TRY(identifier_name_required(cx, place.identifier, name));
    const Span span = span_of(cx.env.tables.identifiers[place.identifier].loc);
    auto pattern = ast::BindingPatternKind::from_binding_identifier(binding(cx, name, span));
    if (std::holds_alternative<Place>(param)) {
      ast::FormalParameter item;
      item.span = span;
      item.decorators = ArenaVec<ast::Decorator>::new_in(cx.allocator);
      item.pattern = pattern;
      params->items.push(item);
    } else {
      auto* rest = make<ast::FormalParameterRest>(cx, span);
      rest->decorators = ArenaVec<ast::Decorator>::new_in(cx.allocator);
      rest->rest.span = span;
      rest->rest.argument = pattern;
      params->rest = rest;
    }
  }
  // Parameters at 10 to 11 and 13 to 14 give the list the span 10 to 14. With no parameter of
  // either kind the span stays as it was made, empty.
  if (!params->items.empty()) {
    params->span =
        Span(params->items[0].span.start, params->items[params->items.size() - 1].span.end);
  } else if (params->rest != nullptr) {
    params->span = params->rest->span;
  }

  Statements statements = Statements::new_in(cx.allocator);
  // The counts must be complete before the body is generated, because the last read of a temporary
  // takes the stored code and earlier ones take copies.
  if (!cx.reads_counted) count_temporary_reads(cx, fn);
  CG_TRY(codegen_block(cx, fn.body, statements));

  auto* body = make<ast::FunctionBody>(cx, Span());
  body->directives = ArenaVec<ast::Directive>::with_capacity_in(fn.directives.size(), cx.allocator);
  for (const Directive& d : fn.directives) {
    ast::Directive directive;
    directive.span = span_of(d.loc);
    directive.expression.span = directive.span;
    directive.expression.value = Atom(cx.allocator.alloc_str(d.text));
    // The directive's raw text and the value of its literal are the same string; nothing is
    // escaped or unescaped here.
    directive.directive = directive.expression.value;
    body->directives.push(directive);
  }
  // A bare `return;` as the last top-level statement does what reaching the end does, so it is
  // dropped. `return x;` stays, as does a bare return inside a nested block.
  if (!statements.empty()) {
    const auto* last = statements[statements.size() - 1].as_return_statement();
    if (last != nullptr && last->argument.is_none()) statements.pop();
  }
  body->statements = statements;
  if (fn.body_loc) {
    body->span = *fn.body_loc;
  } else {
    for (const Statement& s : statements) {
      const Span span = s.span();
      // An empty span at 0 marks a generated statement without a source position. Counting it
      // would pull the body's start to 0: spans of 0 to 0, 20 to 30 and 12 to 18 should give 12 to
      // 30.
      if (span.start == 0 && span.end == 0) continue;
      if (body->span.start == 0 && body->span.end == 0) {
        body->span = span;
      } else {
        body->span =
            Span(std::min(body->span.start, span.start), std::max(body->span.end, span.end));
      }
    }
  }
  // The next free index equals the number of slots used: after slots 0, 1 and 2 it is 3.
  out = GeneratedBody{params, body, cx.next_cache_index, fn.generator, fn.async};
  return std::nullopt;
}

namespace {

// The names the memo cache's variable must not take. It is chosen among
// "$", "$0", "$1", ..., so only the names that begin with "$" can clash.
absl::flat_hash_set<std::string_view> cache_name_candidates(
    const KeptVector<std::string_view>& renamed) {
  absl::flat_hash_set<std::string_view> names;
  for (std::string_view name : renamed) {
    // With the names "total", "$" and "$1" the set is "$" and "$1". It holds views, so the texts
    // must stay alive while the set is in use.
    if (name.starts_with('$')) names.insert(name);
  }
  return names;
}

// Generates one function and then, by recursion, the functions outlined from it. The body comes
// first because its slot count decides whether a cache is declared, and the hook guard is wrapped
// before that declaration is put in front. `code` is filled in the result only after everything
// has succeeded.
CodegenResult codegen_with_names(
    Allocator& allocator, ReactiveFunction& fn, Environment& env,
    absl::flat_hash_set<std::string_view> names, const absl::flat_hash_set<uint32_t>& macro_operands,
    NestingBudget& budget, FinalNames* final_names, PendingReads* counted_reads = nullptr) {
  CodegenResult result;
  CodegenContext cx{allocator, env};
  if (counted_reads != nullptr) {
    // Moves the counts out, leaving the caller's table spent.
    cx.pending_reads = std::move(*counted_reads);
    cx.reads_counted = true;
  }
  cx.unique_identifiers = std::move(names);
  cx.macro_operands = &macro_operands;
  cx.budget = &budget;
  cx.final_names = final_names;
  GeneratedBody generated;
  if (CodegenStatus error = codegen_function_body(cx, fn, generated)) {
    result.error = std::move(error);
    return result;
  }
  result.copied_reads = cx.copied_reads;
  ast::FunctionBody* body = generated.body;
  // Wrapped before the cache variable is added, so the cache is created ahead of the guarded
  // `try`, not inside it.
  if (env.output_mode == OutputMode::Client && env.hook_guard_name) {
    Statements guarded = Statements::with_capacity_in(1, allocator);
    guarded.push(build_guarded_try(allocator, *env.hook_guard_name, body->statements, 0, 1));
    body->statements = guarded;
  }
  // A function without slots gets no cache declaration, and no name is chosen for one. Otherwise
  // this returns the name its scopes already used.
  if (generated.slot_count != 0) {
    const std::string_view cache = cache_variable_name(cx);
    NUV_CHECK(env.memo_cache_name.has_value(), "memo cache name reserved in compile_program");
    Statements with_cache = Statements::with_capacity_in(body->statements.size() + 1, allocator);
    // For slots 0 to 2 this is `const $ = f(3);`, with `f` standing for the reserved name. It must
    // be the first statement: reading a `const` before its declaration has run throws.
    with_cache.push(variable_declaration(
        allocator, ast::VariableDeclarationKind::Const,
        ast::BindingPatternKind::from_binding_identifier(binding(cx, cache, Span())),
        call_of(cx, *env.memo_cache_name,
                build_numeric_literal(allocator, generated.slot_count, Span())),
        Span()));
    for (const Statement& s : body->statements) with_cache.push(s);
    body->statements = with_cache;
  }

  CodegenFunction code;
  code.loc = fn.loc;
  code.params = generated.params;
  code.body = body;
  if (fn.name) {
    ast::BindingIdentifier id;
    // Without a position for the name itself, the identifier takes the span of the whole function.
    id.span = fn.name_loc ? *fn.name_loc : span_of(fn.loc);
    id.name = Ident(*fn.name);
    code.id = id;
  }
  code.cache_slot_count = generated.slot_count;
  code.generator = generated.generator;
  code.async = generated.async;

  // Taken out of the environment before the recursion, which reads the same list and would
  // otherwise process these entries again. Functions outlined while an entry is being generated
  // land in the emptied list and become that entry's own `outlined`.
  std::vector<OutlinedHirFunction> outlined = std::move(env.outlined_functions);
  env.outlined_functions.clear();
  // The names as they were before the outlined functions get theirs.
  if (!outlined.empty() && final_names != nullptr) (void)final_names->get();
  code.outlined.reserve(outlined.size());
  for (OutlinedHirFunction& entry : outlined) {
    auto built = build_reactive_function(entry.function, env);
    if (auto* d = std::get_if<NuvDiagnostic>(&built)) {
      result.error = std::move(*d);
      return result;
    }
    ReactiveFunction& reactive = std::get<ReactiveFunction>(built);
    // Each entry is in reactive form now but has not been through the steps below, so they run
    // here, in this order, and renaming comes last as its names feed the choice of the cache
    // variable.
    if (auto d = prune_unused_labels(reactive, env)) {
      result.error = std::move(d);
      return result;
    }
    // As for a nested function: the clearing counts the reads, and neither
    // the pruning (which drops only declarations) nor the renaming (which
    // names no unnamed identifier) changes them.
    PendingReads reads;
    clear_unused_lvalues_counting_reads(reactive, env, reads);
    if (auto d = prune_hoisted_contexts(reactive, env)) {
      result.error = std::move(d);
      return result;
    }
    const Renaming renamed = rename_variables(reactive, env);
    CodegenResult inner =
        codegen_with_names(allocator, reactive, env, cache_name_candidates(renamed.names),
                           macro_operands, budget, final_names, &reads);
    // A failed `inner` carries the diagnostic and no code, so it serves as this function's result
    // unchanged.
    if (inner.error) return inner;
    OutlinedFunction o;
    o.fn = std::move(*inner.code);
    o.type = entry.fn_type;
    code.outlined.push_back(std::move(o));
  }
  result.code = std::move(code);
  return result;
}

}  // namespace

// Lowering-time names that renaming changed.
void FinalNames::build() {
  // The map reflects the identifiers' names at the moment of this first build and is not refreshed
  // when they are renamed again later.
  built_ = true;
  const auto& identifiers = env_.tables.identifiers.raw();
  for (const RenamedIdentifier& entry : changed_) {
    // Entries whose index lies outside the table, or whose identifier has no name, have no final
    // name to map to.
    if (entry.index >= identifiers.size() || !identifiers[entry.index].name) continue;
    const std::string_view now = identifiers[entry.index].name->value;
    // An unchanged name is left out, so a lookup that finds nothing means the name stays as it is.
    // `emplace` keeps the first entry when two identifiers had the same earlier name.
    if (now != entry.before) map_.emplace(entry.before, now);
  }
}

// A function holds its outlined functions, and each of those holds a function again. The special
// members are defined here, where both types are complete.
CodegenFunction::CodegenFunction() = default;
CodegenFunction::~CodegenFunction() = default;
CodegenFunction::CodegenFunction(CodegenFunction&&) noexcept = default;
CodegenFunction& CodegenFunction::operator=(CodegenFunction&&) noexcept = default;
CodegenFunction::CodegenFunction(const CodegenFunction&) = default;
CodegenFunction& CodegenFunction::operator=(const CodegenFunction&) = default;

// Looks through outlined functions at any depth, so it can be true for a function that has no
// slots itself.
bool uses_memo_cache(const CodegenFunction& code) {
  if (code.cache_slot_count != 0) return true;
  return std::any_of(code.outlined.begin(), code.outlined.end(),
                     [](const OutlinedFunction& o) { return uses_memo_cache(o.fn); });
}

// Entry point for a function whose variables are already renamed. `final_names` keeps references
// to `env` and `renamed.changed`, so both must last through the call. One nesting budget serves
// the function and those outlined from it.
CodegenResult codegen_reactive_function(Allocator& allocator, ReactiveFunction& fn,
                                        Environment& env,
                                        const Renaming& renamed,
                                        const absl::flat_hash_set<uint32_t>& fbt_operands) {
  absl::flat_hash_set<std::string_view> names = cache_name_candidates(renamed.names);
  FinalNames final_names(env, renamed.changed);
  NestingBudget budget;
  // The reads the clearing of unused lvalues counted, when it did: the body
  // takes them instead of counting them again.
  PendingReads* counted = fn.reads_counted ? &fn.unnamed_reads : nullptr;
  // Reset after the pointer is taken, because the counts are about to be moved out. Generating
  // `fn` again would then count afresh instead of trusting a spent table.
  fn.reads_counted = false;
  return codegen_with_names(allocator, fn, env, std::move(names), fbt_operands, budget,
                            &final_names, counted);
}

}  // namespace nuv::vavuv
