// Which functions of a program the compiler compiles, and as what: the one
// walk that selects them in source order, the candidate check it applies to
// each function, and the component and hook heuristics.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_semantic/node/nodes.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_span/source_type/source_type.h"
#include "vuz_ovozi_vivevozu/entrypoint/directives.h"
#include "vuz_ovozi_vivevozu/entrypoint/options.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

enum class OriginalFunctionKind : uint8_t { Declaration = 0, Expression = 1, Arrow = 2 };

// A function or an arrow function node of the tree.
struct FunctionNode {
  ast::Function* function = nullptr;
  ast::ArrowFunctionExpression* arrow = nullptr;

  bool is_arrow() const { return arrow != nullptr; }
  Span span() const { return arrow != nullptr ? arrow->span : function->span; }
  ScopeId scope_id() const { return arrow != nullptr ? arrow->scope_id : function->scope_id; }
  const ast::FormalParameters* params() const {
    return arrow != nullptr ? arrow->params : function->params;
  }
  // The block body, or null for an expression-bodied arrow or a body-less
  // function.
  const ast::FunctionBody* block_body() const;
};

struct FunctionCandidate {
  FunctionNode node{};
  std::vector<FunctionDirective> directives{};
  std::optional<uint32_t> start{};
  std::optional<uint32_t> end{};
  uint32_t scope = 0;  // the stored scope id, never 0
  OriginalFunctionKind original_kind = OriginalFunctionKind::Declaration;
  VavuvFunctionType type = VavuvFunctionType::Other;
};

// A bit per scope index. Most programs have a few hundred scopes at most,
// which fit inline.
using ScopeBits = absl::InlinedVector<uint64_t, 8>;

// A bit per node index.
using NodeBits = std::vector<uint64_t>;

// `holding_functions`, when given, has a bit per scope index that is set
// when the scope encloses the scope of a function (`scopes_holding_functions`
// of the program's own tables): the walk then looks into no function that
// holds none. Without it the walk looks into every function.
// `holding_nodes`, when given, is `nodes_holding_functions` of the same
// tables: the walk then passes over every statement and expression that
// neither is nor holds a function, since only at a function does it act.
// Without it the walk looks into every statement and expression.
std::vector<FunctionCandidate> find_functions_to_compile(
    const ast::Program& program, const PluginOptions& options,
    std::span<const uint64_t> holding_functions = {}, std::span<const uint64_t> holding_nodes = {});

// A bit per scope index, set for every scope that encloses the scope of a
// function or an arrow function.
ScopeBits scopes_holding_functions(const semantic::Scoping& scoping);

// A bit per node index, set for every function and arrow function node that
// opened a scope of its own, and for each of its ancestors through the
// parent column. A function without such a scope is never a candidate (its
// scope cell is empty), so a node whose bit is clear holds none the walk
// could select. Empty (nothing known) without node tables.
NodeBits nodes_holding_functions(const semantic::Scoping& scoping, const semantic::AstNodes& nodes);

// Sets the bit (by index) of every scope that encloses `scope`, up to one
// set before, whose enclosing scopes are set already.
void mark_enclosing_scopes(const semantic::Scoping& scoping, ScopeId scope, ScopeBits& marks);

// Whether the function of `scope` with `params` may hold a function whose
// enclosing scopes are set in `marks`; true when `marks` is empty (not
// known). Everything in a function is walked inside its scope, so a function
// within it has that scope among its enclosing ones, except in a
// parameter's decorators, which are walked in the scope around.
bool may_hold_marked(std::span<const uint64_t> marks, ScopeId scope,
                     const ast::FormalParameters* params);

std::optional<FunctionCandidate> check_function_candidate(
    FunctionNode node, std::optional<std::string_view> name, OriginalFunctionKind original_kind,
    std::optional<std::string_view> call_context, const PluginOptions& options,
    absl::flat_hash_set<uint32_t>& taken_scopes);

std::optional<VavuvFunctionType> get_vavuv_function_type(
    std::optional<std::string_view> name, const FunctionNode& node,
    std::optional<std::string_view> call_context);

// "memo" or "forwardRef", written bare or as a member of `Vavuv`.
std::optional<std::string_view> memo_or_forward_ref_callee(const ast::Expression& callee);

// A hook name ("use" and a capital or digit), or `Foo.useBar` on a
// capitalised object.
bool is_hook_callee(const ast::Expression& callee);

// Whether `source_text` could hold anything the compiler acts on: a function
// this finder selects, or an import it reports before looking for any.
// Outside JSX files and in the modes that infer, every function it selects
// calls a hook (a name starting "use" and then a capital or a digit) or
// carries a "use ..." directive; a text where neither can be spelled (no
// such "use", no "\u" escape) has none, and a caller may skip the compiler,
// with the node tables it walks: it would find nothing and change nothing.
// One scan of the text, so much cheaper than the walk it stands for.
bool may_find_functions(std::string_view source_text, SourceType source_type,
                        const PluginOptions& options);

// The directives of a function body, in order.
std::vector<FunctionDirective> function_directives(const FunctionNode& node);

}  // namespace nuv::vavuv
