/*
 * Writes the compiler's results back into the parsed program. `apply_compiled_functions` places
 * outlined functions, swaps compiled bodies in, wraps gated functions in a conditional and then
 * has `emit_imports` add what the new code refers to. The tree is changed by separate
 * `ProgramRewriter` walks, each with one mode, and their order matters: the original of a gated
 * function must be captured before it is replaced, and imports come after the steps that register
 * them. Spans of rewritten code are gathered along the way and finally decide which comments are
 * dropped.
 */
#include "vuz_ovozi_vivevozu/entrypoint/apply.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ecmascript/case_conversion/case_conversion.h"
#include "vuz_ovozi_vivevozu/entrypoint/program_rewriter.h"

namespace nuv::vavuv {
namespace {

// Shared by the checks that a rewriter still has the mode it was created with after its walk.
constexpr std::string_view kUnreachable = "internal error: entered unreachable code";

// Turns an outlined function into a declaration statement. Parameters and body are taken over from
// `code`, and a function without a location gets a default span.
ast::Statement outlined_statement(const CodegenFunction& code, Allocator& allocator) {
  ast::Function fn;
  fn.span = code.loc.value_or(Span());
  fn.type = ast::FunctionType::FunctionDeclaration;
  fn.id = code.id;
  fn.params = code.params;
  fn.body = code.body;
  fn.generator = code.generator;
  fn.async = code.async;
  return ast::Statement::from_function_declaration(ast::alloc_node(allocator, fn));
}

// Returns an owned string because the lower-cased result is a temporary that ends with this
// statement.
std::string lowered(std::string_view text) { return std::string(to_lowercase_cow(text).as_str()); }

// Imported and local name are kept apart, so an import can be bound to another local name. The
// same span marks the specifier and both names.
ast::ImportSpecifier* import_specifier(Allocator& allocator, const ImportSpecifierEntry& entry,
                                       Span span) {
  ast::IdentifierName imported;
  imported.span = span;
  imported.name = entry.imported;
  ast::ImportSpecifier specifier;
  specifier.span = span;
  specifier.imported = ast::ModuleExportName::from_identifier_name(imported);
  specifier.local.span = span;
  specifier.local.name = entry.local;
  return ast::alloc_node(allocator, specifier);
}

// The text is copied into the allocator: the literal stays in the tree, while the module names
// passed in are keys of the context's import map.
ast::StringLiteral string_literal(Allocator& allocator, std::string_view text, Span span) {
  ast::StringLiteral literal;
  literal.span = span;
  literal.value = Atom(allocator.alloc_str(text));
  return literal;
}

}  // namespace

// Adds the imports in `context.imports` to `program`. A module that already has a suitable import
// gets its specifiers appended there; for the others a new statement is put at the top, an import
// in a module and a `require` elsewhere. Positions in the body are recorded first and must hold
// until the last lookup, so new statements are collected and inserted at the end.
void emit_imports(ast::Program& program, const ProgramContext& context, Span insertion,
                  Allocator& allocator) {
  // The first named-only import of each source: (source, position) pairs
  // sorted, so the first of a source is its earliest. Most programs have few
  // imports, which fit inline.
  absl::InlinedVector<std::pair<std::string_view, size_t>, 16> existing;
  // Searches by source alone. With ("a", 0) and ("a", 3) recorded, the lower bound for "a" is the
  // entry at 0, so the earliest import is the one extended.
  const auto find_existing = [&](std::string_view source) {
    auto it = std::lower_bound(existing.begin(), existing.end(), source,
                               [](const auto& entry, std::string_view s) { return entry.first < s; });
    return it != existing.end() && it->first == source ? it : existing.end();
  };
  for (size_t i = 0; i < program.body.size(); ++i) {
    const ast::ImportDeclaration* import = program.body[i].as_import_declaration();
    // A type-only import is passed over, since names needed at run time cannot be added to it.
    if (import == nullptr || import->import_kind == ast::ImportOrExportKind::Type) continue;
    // Default and namespace specifiers rule an import out. One without specifiers, such as `import
    // "x"`, stays eligible and may receive names.
    bool named_only = true;
    if (import->specifiers) {
      for (const ast::ImportDeclarationSpecifier& s : *import->specifiers) {
        if (s.as_import_specifier() == nullptr) named_only = false;
      }
    }
    if (named_only) existing.emplace_back(import->source.value.as_str(), i);
  }
  std::sort(existing.begin(), existing.end());
  std::vector<const std::string*> modules;
  // Pointers to the map's keys avoid copies; they hold because the context is const here.
  for (const auto& [module, names] : context.imports) modules.push_back(&module);
  // Lower-cased order; modules equal after lower-casing by their own bytes.
  std::sort(modules.begin(), modules.end(), [](const std::string* a, const std::string* b) {
    // "apple" sorts before "Zod", which plain byte order would reverse. "React" and "react" are
    // equal in lower case, so their bytes decide and "React" comes first; the result does not
    // depend on the map's own order.
    const std::string la = lowered(*a), lb = lowered(*b);
    return la != lb ? la < lb : *a < *b;
  });
  std::vector<ast::Statement> added;
  const bool module = program.source_type.module_kind == ModuleKind::Module;
  for (const std::string* name : modules) {
    const auto& entries = context.imports.at(*name);  // sorted by imported name
    if (auto it = find_existing(*name); it != existing.end()) {
      NUV_CHECK(it->second < program.body.size(), "import position out of bounds");
      ast::ImportDeclaration* import = program.body[it->second].as_import_declaration();
      // An import such as `import "x"` may have no list at all, so one is created before names are
      // pushed.
      if (!import->specifiers) import->specifiers = ArenaVec<ast::ImportDeclarationSpecifier>::new_in(allocator);
      // An empty span at the start of the existing import: the added names have no source text of
      // their own.
      const Span at(import->span.start, import->span.start);
      for (const auto& [imported, entry] : entries) {
        import->specifiers->push(
            ast::ImportDeclarationSpecifier::from_import_specifier(import_specifier(allocator, entry, at)));
      }
      continue;
    }
    if (module) {
      ast::ImportDeclaration import;
      import.span = insertion;
      import.specifiers = ArenaVec<ast::ImportDeclarationSpecifier>::new_in(allocator);
      for (const auto& [imported, entry] : entries) {
        import.specifiers->push(ast::ImportDeclarationSpecifier::from_import_specifier(
            import_specifier(allocator, entry, insertion)));
      }
      import.source = string_literal(allocator, *name, insertion);
      added.push_back(ast::Statement::from_import_declaration(ast::alloc_node(allocator, import)));
      continue;
    }
    // Outside a module this builds `const { imported: local } = require("name")`, with one
    // property for each entry.
    ast::ObjectPattern pattern;
    pattern.span = insertion;
    pattern.properties = ArenaVec<ast::BindingProperty>::new_in(allocator);
    for (const auto& [imported, entry] : entries) {
      ast::IdentifierName key;
      key.span = insertion;
      key.name = entry.imported;
      ast::BindingIdentifier local;
      local.span = insertion;
      local.name = entry.local;
      ast::BindingProperty property;
      property.span = insertion;
      property.key = ast::PropertyKey::from_static_identifier(ast::alloc_node(allocator, key));
      property.value = ast::BindingPatternKind::from_binding_identifier(ast::alloc_node(allocator, local));
      pattern.properties.push(property);
    }
    ast::CallExpression call;
    call.span = insertion;
    call.callee = ast::Expression::from_identifier_reference(
        ast::AstBuilder(allocator).alloc_identifier_reference(insertion, Ident("require")));
    ast::StringLiteral* source = ast::alloc_node(allocator, string_literal(allocator, *name, insertion));
    call.arguments = ArenaVec<ast::Argument>::from_list_in({ast::Argument::from_string_literal(source)},
                                                          allocator);
    ast::VariableDeclarator declarator;
    declarator.span = insertion;
    declarator.id = ast::BindingPatternKind::from_object_pattern(ast::alloc_node(allocator, pattern));
    declarator.init = ast::Expression::from_call_expression(ast::alloc_node(allocator, call));
    ast::VariableDeclaration declaration;
    declaration.span = insertion;
    declaration.kind = ast::VariableDeclarationKind::Const;
    declaration.declarations = ArenaVec<ast::VariableDeclarator>::from_list_in({declarator}, allocator);
    added.push_back(ast::Statement::from_variable_declaration(ast::alloc_node(allocator, declaration)));
  }
  // Inserting at i keeps the sorted order: with A and B added to a body of X, the steps give A X
  // and then A B X.
  for (size_t i = 0; i < added.size(); ++i) program.body.insert(i, added[i]);
}

// Applies the compiled functions to `program`. The function takes ownership of `compiled`, and the
// rewriters hold pointers into `compiled->functions`, so that list must not grow or move while
// they are in use.
void apply_compiled_functions(std::unique_ptr<CompiledProgram> compiled, ast::Program& program) {
  ProgramContext& context = compiled->context;
  Allocator& arena = *context.allocator;
  const uint32_t first = program.body.empty() ? 0 : ast::get_span(program.body[0]).start;
  // An empty span one position before the first statement, or 0 when that would go below zero or
  // the body is empty: a first statement at 12 gives (11,11).
  const Span insertion(first == 0 ? 0 : first - 1, first == 0 ? 0 : first - 1);
  // Determined up front, but the import it calls for is registered near the end.
  const bool memo_cache = std::any_of(
      compiled->functions.begin(), compiled->functions.end(),
      [](const CompiledFunction& f) { return uses_memo_cache(f.code); });

  // Few per program: inline.
  absl::InlinedVector<Span, 16> pruned_spans;
  std::vector<ast::Statement> program_end;
  std::vector<CompiledFunction*> gated;
  ProgramRewriter replace(RewriteMode::Replace, arena);
  replace.scopes_around = &context.scopes_around_compiled;
  // Room for every function at once (the replacements are only looked up).
  const size_t functions = compiled->functions.size();
  replace.replacements.reserve(functions);
  replace.rewritten_spans.reserve(functions);
  pruned_spans.reserve(functions);
  for (CompiledFunction& f : compiled->functions) {
    std::vector<ast::Statement> own;
    for (const OutlinedFunction& o : f.code.outlined) {
      if (o.fn.loc) pruned_spans.push_back(*o.fn.loc);
      (f.original_kind == OriginalFunctionKind::Declaration ? own : program_end)
          .push_back(outlined_statement(o.fn, arena));
    }
    f.code.outlined.clear();
    if (!own.empty()) {
      ProgramRewriter insert(RewriteMode::InsertAfter, arena);
      insert.target_scope = f.original_scope;
      insert.inserts = std::move(own);
      insert.visit_statements(program.body);
      NUV_CHECK(insert.mode == RewriteMode::InsertAfter, kUnreachable);
      // Whatever the walk leaves in `inserts` is appended to the program, so an outlined function
      // without a place still ends up in the tree.
      for (const ast::Statement& s : insert.inserts) program.body.push(s);
    }
    // Gated functions stay out of the replacement walk because their original is still needed for
    // the other branch.
    if (f.gating) {
      gated.push_back(&f);
    } else {
      replace.replacements.push_back(Replacement{f.original_scope, &f.code});
    }
  }
  // Must come after the last push and before the walk, which looks replacements up. `remaining`
  // likewise needs the final count.
  replace.sort_replacements();
  if (!replace.replacements.empty()) {
    replace.remaining = replace.replacements.size();
    replace.visit_statements(program.body);
    NUV_CHECK(replace.mode == RewriteMode::Replace, kUnreachable);
    pruned_spans.insert(pruned_spans.end(), replace.rewritten_spans.begin(),
                        replace.rewritten_spans.end());
  }
  for (CompiledFunction* f : gated) {
    // Done before `emit_imports` runs, and the returned entry gives the local name that the test
    // below calls.
    const ImportSpecifierEntry entry =
        context.add_import_specifier(f->gating->source, f->gating->import_name);
    ProgramRewriter capture(RewriteMode::CaptureFunction, arena);
    capture.target_scope = f->original_scope;
    capture.visit_statements(program.body);
    NUV_CHECK(capture.mode == RewriteMode::CaptureFunction, kUnreachable);
    // With nothing captured there is no other branch to offer, so this function is left as it
    // stands.
    if (!capture.captured) continue;
    pruned_spans.insert(pruned_spans.end(), capture.rewritten_spans.begin(),
                        capture.rewritten_spans.end());
    // The fallback branch gets a clone, so it does not share nodes with the function that the last
    // walk replaces.
    const ast::Expression alternate = ast::clone_in_with_mask(*capture.captured, 0, arena);
    ast::Expression consequent;
    const Span loc = f->code.loc.value_or(Span());
    // An arrow stays an arrow, which keeps its `this` that of the surrounding code. Other kinds
    // become function expressions, since a branch of a conditional has to be an expression, and
    // these also carry the id and the generator flag.
    if (f->original_kind == OriginalFunctionKind::Arrow) {
      ast::ArrowFunctionExpression arrow;
      arrow.span = loc;
      arrow.params = f->code.params;
      arrow.body = ast::ArrowFunctionBody::from_function_body(f->code.body);
      arrow.async = f->code.async;
      consequent = ast::Expression::from_arrow_function_expression(ast::alloc_node(arena, arrow));
    } else {
      ast::Function fn;
      fn.span = loc;
      fn.type = ast::FunctionType::FunctionExpression;
      fn.id = f->code.id;
      fn.params = f->code.params;
      fn.body = f->code.body;
      fn.generator = f->code.generator;
      fn.async = f->code.async;
      consequent = ast::Expression::from_function_expression(ast::alloc_node(arena, fn));
    }
    // The test is a call of the imported gate without arguments, giving `gate() ? compiled :
    // original`.
    ast::CallExpression test;
    test.arguments = ArenaVec<ast::Argument>::new_in(arena);
    test.callee = ast::Expression::from_identifier_reference(
        ast::AstBuilder(arena).alloc_identifier_reference(Span(), entry.local));
    ast::ConditionalExpression conditional;
    conditional.test = ast::Expression::from_call_expression(ast::alloc_node(arena, test));
    conditional.consequent = consequent;
    conditional.alternate = alternate;
    const ast::Expression gate =
        ast::Expression::from_conditional_expression(ast::alloc_node(arena, conditional));
    ProgramRewriter gate_replace(RewriteMode::GateReplace, arena);
    gate_replace.target_scope = f->original_scope;
    // Points at the local `gate`, which must stay alive until the walk below is done.
    gate_replace.gating_conditional = &gate;
    gate_replace.visit_statements(program.body);
    NUV_CHECK(gate_replace.mode == RewriteMode::GateReplace, kUnreachable);
  }
  // Appended after the last walk, so none of the rewriters visits these statements.
  for (const ast::Statement& s : program_end) program.body.push(s);

  if (memo_cache) {
    NUV_CHECK(context.memo_cache_name.has_value(), "memo cache name reserved in compile_program");
    // Goes in under the imported name "c", replacing an entry of that name if the runtime module
    // already has one.
    context.imports[context.runtime_module].insert_or_assign(
        "c", ImportSpecifierEntry{*context.memo_cache_name, Ident("c")});
  }
  if (!context.imports.empty()) emit_imports(program, context, insertion, arena);

  // Only the comments inside a rewritten function go: the others keep their
  // place (legal comments, bundler hints, doc comments).
  // A comment is inside when some span starting before it ends after it:
  // with the spans by start and the furthest end so far, one search each.
  std::sort(pruned_spans.begin(), pruned_spans.end(),
            [](Span a, Span b) { return a.start < b.start; });
  absl::InlinedVector<uint32_t, 16> furthest_end(pruned_spans.size());
  for (size_t i = 0; i < pruned_spans.size(); ++i) {
    // A running maximum, because a later span may be nested: (10,50) and (20,30) give 50 and 50. A
    // comment attached at 40 is then found inside, though the nearest span before it ends at 30.
    furthest_end[i] = std::max(pruned_spans[i].end, i > 0 ? furthest_end[i - 1] : 0);
  }
  ArenaVec<ast::Comment> kept = ArenaVec<ast::Comment>::new_in(arena);
  for (const ast::Comment& c : program.comments) {
    // Finds the first span that does not start before the comment's position. A comment attached
    // exactly at a function's start is therefore not inside that function and is kept, which
    // preserves comments leading up to it.
    const auto after = std::lower_bound(
        pruned_spans.begin(), pruned_spans.end(), c.attached_to,
        [](Span s, uint32_t at) { return s.start < at; });
    const size_t before = size_t(after - pruned_spans.begin());
    const bool inside = before > 0 && furthest_end[before - 1] > c.attached_to;
    if (!inside) kept.push(c);
  }
  program.comments = kept;
}

}  // namespace nuv::vavuv
