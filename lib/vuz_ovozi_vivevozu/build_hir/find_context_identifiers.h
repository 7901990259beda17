// The walk over the syntax of the compiled function that the lowering
// needs before it starts, and what it finds: every identifier reference with where it sits, the
// span of every binding identifier, and the context identifiers (variables
// reassigned and seen across a function boundary inside the function).
#pragma once

#include <optional>
#include <vector>

#include "nuv_ast/generated/nodes.h"
#include "nuv_semantic/node/nodes.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_span/span/span.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/utils/ordered_map.h"

namespace nuv::vavuv {

class SymbolFacts;

struct ReferenceInfo {
  // The opening element, when the reference is (the root object of) a JSX
  // tag name.
  std::optional<Span> jsx_tag_span{};
  Span span{};
  bool in_type = false;  // met inside a TypeScript type
};

// The function's references are numbered along its text, so their ids fill
// a narrow window: the map's index is a dense table over it, and a lookup
// (one per use of a hoisting candidate, one per captured reference) is a
// load instead of a hash probe.
using ReferenceTable = OrderedMap<ReferenceId, ReferenceInfo>;
using BindingSpans = FastHashMap<SymbolId, Span>;
using ContextIdentifiers = FastHashSet<SymbolId>;

// One of the two function shapes the compiler lowers.
struct FunctionSyntax {
  const ast::Function* function = nullptr;
  const ast::ArrowFunctionExpression* arrow = nullptr;
};

struct References {
  ReferenceTable reference_table;
  BindingSpans binding_spans;
  // The references of the table met outside types, in the order the walk
  // meets them, for the loops that go through them all.
  std::vector<ReferenceId> value_references;
};

// Every reference and binding inside the function's parameters, types and
// body (its own name excluded), nested functions and classes included.
References collect_references(FunctionSyntax function);

// The same walk, which finds the context identifiers on its way: symbols
// reassigned and referenced in a nested function, or reassigned inside one.
// What a class holds counts for neither. `facts` answers the questions about
// the symbols (of the same tables); `room`, a list whose capacity the
// references outside types take over.
References collect_references(FunctionSyntax function, const semantic::Scoping& scoping,
                              const semantic::AstNodes& nodes, SymbolFacts& facts,
                              ContextIdentifiers& context, std::vector<ReferenceId> room = {});

// Whether an identifier in the expression refers to a symbol bound in one
// of `scopes`.
bool references_enclosing_scopes(const ast::Expression& expression,
                                 const OrderedSet<ScopeId>& scopes,
                                 const semantic::Scoping& scoping);

// The same, leaving out references to enums: an enum's members are fixed
// once its own initializers are.
bool references_values_of_scopes(const ast::Expression& expression,
                                 const OrderedSet<ScopeId>& scopes,
                                 const semantic::Scoping& scoping, const semantic::AstNodes& nodes);

// True when the scope chain from the parent of `function_scope` upwards
// meets `binding_scope`.
bool is_inside_function_below(const semantic::Scoping& scoping, ScopeId binding_scope,
                              ScopeId function_scope);

}  // namespace nuv::vavuv
