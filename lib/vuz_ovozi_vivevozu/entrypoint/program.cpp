/*
 * Takes a parsed program through the whole compile: cheap exits first, then candidate functions
 * one by one, then the functions outlined from them, then gating, and last the bundle of compiled
 * code. One ProgramContext is shared by these steps and collects names, scope tables and
 * diagnostics; it moves into the result when at least one function survives. The parallel lists of
 * compiled functions and their candidates must keep the same order until gating is decided. A run
 * ends in one of three ways: fatal with diagnostics, success without compiled code, or success
 * with it.
 */
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/entrypoint/pipeline.h"

namespace nuv::vavuv {
namespace {

using ast::Expression;

// Leaves `compiled` null, which is how a run reports that no function is to be replaced; the last
// step of compile_program fills it in afterwards.
CompileProgramResult success(std::vector<NuvDiagnostic> diagnostics = {}) {
  CompileProgramResult result;
  result.diagnostics = std::move(diagnostics);
  return result;
}

// Carries diagnostics but no compiled code, so functions compiled before the failure are dropped
// with it.
CompileProgramResult failure(std::vector<NuvDiagnostic> diagnostics) {
  CompileProgramResult result;
  result.fatal = true;
  result.diagnostics = std::move(diagnostics);
  return result;
}

std::string_view source_text(const ast::StringLiteral& literal) { return literal.value.as_str(); }

// Looks at the imported name, not the local one, so `import { c as _c }` from the runtime module
// counts. Type-only imports, bare imports without specifiers and namespace or default imports do
// not.
bool already_compiled(const ast::Program& program, std::string_view runtime_module) {
  for (const ast::Statement& statement : program.body) {
    const ast::ImportDeclaration* import = statement.as_import_declaration();
    if (import == nullptr || source_text(import->source) != runtime_module ||
        import->import_kind == ast::ImportOrExportKind::Type || !import->specifiers) {
      continue;
    }
    for (const ast::ImportDeclarationSpecifier& s : *import->specifiers) {
      const ast::ImportSpecifier* named = s.as_import_specifier();
      // A single specifier can be type-only inside a value import, so the kind is tested here as
      // well as on the declaration.
      if (named == nullptr || named->import_kind == ast::ImportOrExportKind::Type) continue;
      std::string_view imported;
      if (auto* n = named->imported.as_identifier_name()) {
        imported = n->name.as_str();
      } else if (auto* r = named->imported.as_identifier_reference()) {
        imported = r->name.as_str();
      } else if (auto* str = named->imported.as_string_literal()) {
        imported = str->value.as_str();
      }
      if (imported == "c") return true;
    }
  }
  return false;
}

// Reads the directives of the program itself; those inside function bodies play no part here.
bool module_opts_out(const ast::Program& program, const PluginOptions& options) {
  std::vector<std::string_view> texts;
  for (const ast::Directive& d : program.directives) texts.push_back(d.directive.as_str());
  return has_opt_out_directive(texts, options);
}

// The node of a reference is called as `memo(...)`, `forwardRef(...)`, or
// as the object of `Vavuv.memo(...)` / `Vavuv.forwardRef(...)`.
bool called_as_memo_or_forward_ref(const semantic::AstNodes& nodes, NodeId reference_node) {
  // Ids outside the node table count as no match, since the lookups below need a valid index.
  if (reference_node.is_none() || reference_node.index() >= nodes.len()) return false;
  const void* node = nodes.get_node(reference_node).node;
  const NodeId parent = nodes.parent_id(reference_node);
  if (const auto* call = nodes.get_node(parent).as<ast::CallExpression>()) {
    // Comparing addresses separates the callee from an argument: in `f(memo)` the parent is also a
    // call, but its callee is `f`, so the answer is false.
    return call->callee.address() == node && memo_or_forward_ref_callee(call->callee);
  }
  // For `Vavuv.memo(x)` the reference is the member's object, and the member must in turn be the
  // callee of the call one level further up.
  if (const auto* member = nodes.get_node(parent).as<ast::StaticMemberExpression>()) {
    if (member->object.address() != node) return false;
    const auto* call = nodes.get_node(nodes.parent_id(parent)).as<ast::CallExpression>();
    return call != nullptr && call->callee.address() == member &&
           memo_or_forward_ref_callee(call->callee);
  }
  return false;
}

constexpr std::string_view kMemoNames[] = {"memo", "forwardRef", "Vavuv"};

// The function node that opened a scope, with the name the finder would
// give it.
std::optional<FunctionNode> function_of(const semantic::AstNodes& nodes, NodeId id) {
  // Gives none for ids outside the table and for nodes that are neither a function nor an arrow.
  // The casts are there because FunctionNode holds mutable pointers.
  if (id.is_none() || id.index() >= nodes.len()) return std::nullopt;
  const semantic::AstNode& node = nodes.get_node(id);
  if (auto* fn = node.as<ast::Function>()) return FunctionNode{const_cast<ast::Function*>(fn), nullptr};
  if (auto* arrow = node.as<ast::ArrowFunctionExpression>()) {
    return FunctionNode{nullptr, const_cast<ast::ArrowFunctionExpression*>(arrow)};
  }
  return std::nullopt;
}

// Steps over parentheses, so the arrow in `const Foo = (() => {})` is named Foo. A destructuring
// pattern gives no name, and neither does `const Foo = memo(() => {})`, where the parent is the
// call.
std::optional<std::string_view> declarator_name(const semantic::AstNodes& nodes, NodeId id) {
  NodeId at = nodes.parent_id(id);
  while (nodes.kind(at) == ast::AstKind::ParenthesizedExpression) at = nodes.parent_id(at);
  if (auto* d = nodes.get_node(at).as<ast::VariableDeclarator>()) {
    if (auto* binding = d->id.as_binding_identifier()) return binding->name.as_str();
  }
  return std::nullopt;
}

// Compiles the outlined functions batch after batch; false when the run
// must end as fatal.
bool compile_outlined(std::vector<CompiledFunction>& compiled, ProgramContext& context,
                      OutputMode mode, Allocator& allocator);

}  // namespace

// Returns none rather than an empty list, so a caller can test the optional alone. Each matching
// import statement gets its own diagnostic, even when the same module is imported twice.
std::optional<std::vector<NuvDiagnostic>> validate_blocklisted_imports(
    const ast::Program& program, const std::vector<std::string>& blocklist) {
  // The set views the strings of `blocklist`, which outlive it because both stay within this call.
  absl::flat_hash_set<std::string_view> blocked(blocklist.begin(), blocklist.end());
  std::vector<NuvDiagnostic> diagnostics;
  for (const ast::Statement& statement : program.body) {
    const ast::ImportDeclaration* import = statement.as_import_declaration();
    if (import == nullptr || !blocked.contains(source_text(import->source))) continue;
    diagnostics.push_back(todo_blocklisted_import(source_text(import->source), import->source.span));
  }
  if (diagnostics.empty()) return std::nullopt;
  return diagnostics;
}

// A quick test that saves building the context and searching for candidates when nothing could
// qualify. It stops at the first sign of compilable code: a memo or forwardRef call on a global, a
// function that passes the candidate check, or such a call on a declared name.
bool program_has_compilable_code(const semantic::Semantic& semantic,
                                 const PluginOptions& options) {
  if (options.compilation_mode == CompilationMode::All) return true;
  const semantic::Scoping& scoping = semantic.scoping;
  const semantic::AstNodes& nodes = semantic.nodes;
  for (const std::string_view name : kMemoNames) {
    const auto& unresolved = scoping.root_unresolved_references();
    if (auto it = unresolved.find(Ident(name)); it != unresolved.end()) {
      for (const ReferenceId ref : it->second) {
        if (called_as_memo_or_forward_ref(nodes, scoping.get_reference(ref).node_id)) return true;
      }
    }
  }
  // Declared outside the loop to reuse its storage, and cleared before each check so that one
  // function's result does not affect the next.
  absl::flat_hash_set<uint32_t> taken;
  for (uint32_t i = 0; i < scoping.scopes_len(); ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    if ((uint16_t(scoping.scope_flags(scope)) & uint16_t(semantic::ScopeFlags::Function)) == 0) {
      continue;
    }
    const NodeId node_id = scoping.scope_node_id(scope);
    std::optional<FunctionNode> node = function_of(nodes, node_id);
    if (!node) continue;
    std::optional<std::string_view> name;
    OriginalFunctionKind kind = OriginalFunctionKind::Arrow;
    if (node->function != nullptr) {
      // The low bit of the function type tells expressions from declarations, so this depends on
      // the numbering of that enum.
      const bool expression = (uint8_t(node->function->type) & 1) != 0;
      kind = expression ? OriginalFunctionKind::Expression : OriginalFunctionKind::Declaration;
      if (!expression && node->function->id) name = node->function->id->name.as_str();
    }
    // An expression or arrow takes its name from the variable it initialises; an expression's own
    // name is not used.
    if (kind != OriginalFunctionKind::Declaration) name = declarator_name(nodes, node_id);
    // A nameless function can still qualify through a directive, so it is skipped only when it has
    // no block body or that body has no directives.
    if (!name) {
      const ast::FunctionBody* body = node->block_body();
      if (body == nullptr || body->directives.empty()) continue;
    }
    taken.clear();
    if (check_function_candidate(*node, name, kind, std::nullopt, options, taken)) return true;
  }
  // Names that are imported or declared in the program resolve to a symbol and are absent from the
  // unresolved table searched first. `import { memo }` is therefore found here.
  for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
    const SymbolId symbol = SymbolId::from_usize(i);
    const std::string_view name = scoping.symbol_name(symbol).as_str();
    if (name != "memo" && name != "forwardRef" && name != "Vavuv") continue;
    for (const ReferenceId ref : scoping.get_resolved_reference_ids(symbol)) {
      if (called_as_memo_or_forward_ref(nodes, scoping.get_reference(ref).node_id)) return true;
    }
  }
  return false;
}

// Compares source positions, not execution order. In `use(Foo); function Foo() {}` the reference
// starts at 4 and the function at 10, so the span of the reference is returned. A read inside the
// body of an earlier function counts too, even if it would run later.
std::optional<Span> read_before_declaration(const FunctionCandidate& candidate,
                                            const semantic::Semantic& semantic) {
  const ast::Function* fn = candidate.node.function;
  // Only a declaration can be read ahead of its own text this way, and without a symbol there are
  // no references to look up.
  if (fn == nullptr || candidate.original_kind != OriginalFunctionKind::Declaration || !fn->id ||
      fn->id->symbol_id.is_none()) {
    return std::nullopt;
  }
  const semantic::Scoping& scoping = semantic.scoping;
  if (fn->id->symbol_id.index() >= scoping.symbols_len()) return std::nullopt;
  for (const ReferenceId ref : scoping.get_resolved_reference_ids(fn->id->symbol_id)) {
    const NodeId node = scoping.get_reference(ref).node_id;
    if (node.is_none() || node.index() >= semantic.nodes.len()) continue;
    // Reads the start of the node as its span, which holds only while the span is the first member
    // of a reference's node.
    const Span span = *static_cast<const Span*>(semantic.nodes.get_node(node).node);
    if (span.start < fn->span.start) return span;
  }
  return std::nullopt;
}

namespace {

// Sets the bit of every scope that encloses a compiled function's own scope.
void mark_scopes_around(const std::vector<CompiledFunction>& compiled,
                        const semantic::Scoping& scoping, ScopeBits& marks) {
  const uint32_t scopes = scoping.scopes_len();
  // One bit per scope, rounded up to whole 64-bit words: 64 scopes take one word, 65 take (65 +
  // 63) / 64 = 2.
  marks.assign((size_t(scopes) + 63) / 64, 0);
  for (const CompiledFunction& f : compiled) {
    const ScopeId own = ScopeId::from_raw(f.original_scope);
    if (own.is_none() || own.index() >= scopes) {
      marks.clear();  // unknown: the rewrite walks everything
      return;
    }
    mark_enclosing_scopes(scoping, own, marks);
  }
}

}  // namespace

// Sets each function's gate and drops those that cannot be gated, compacting both lists in step so
// that index i names the same function in each. A dropped function takes its outlined functions
// with it, as they are part of its code. Returns true when a diagnostic reaches the panic
// threshold.
bool decide_gating(std::vector<CompiledFunction>& compiled,
                   std::vector<const FunctionCandidate*>& candidates,
                   const semantic::Semantic& semantic, ProgramContext& context) {
  bool fatal = false;
  size_t kept = 0;
  for (size_t i = 0; i < compiled.size(); ++i) {
    const FunctionCandidate& candidate = *candidates[i];
    DynamicGatingResult directive =
        find_dynamic_gating_directive(candidate.directives, context.options);
    if (auto* found = std::get_if<DynamicGatingDirective>(&directive)) {
      // A gate named by the function's own directive wins over the one in the module options.
      compiled[i].gating = ExternalFunction{found->source, found->identifier};
    } else if (context.options.gating) {
      compiled[i].gating = *context.options.gating;
    }
    // A gated declaration becomes a constant; one read before it would
    // then throw, so it stays as written.
    if (compiled[i].gating) {
      if (auto early = read_before_declaration(candidate, semantic)) {
        std::vector<NuvDiagnostic> todo;
        todo.push_back(todo_gated_declaration_read_before(early));
        // Judged before the list is moved into the context. The loop carries on after a fatal
        // result, so later functions still get their diagnostics.
        fatal = fatal || exceeds_panic_threshold(todo, context.options.panic_threshold);
        record_function_errors(std::move(todo), function_location(candidate.node), context);
        continue;
      }
    }
    // Closes the gap left by dropped functions. With three functions and the second dropped, i = 2
    // moves into slot 1 and `kept` ends at 2; the test avoids moving an element onto itself.
    if (kept != i) {
      compiled[kept] = std::move(compiled[i]);
      candidates[kept] = candidates[i];
    }
    ++kept;
  }
  compiled.resize(kept);
  candidates.resize(kept);
  return fatal;
}

// Takes the options by value and moves them into the context, so the suppression ranges and the
// opt-out, which read them, are worked out before that move.
ProgramContext make_program_context(const ast::Program& program,
                                    const semantic::Semantic& semantic, Allocator& allocator,
                                    PluginOptions options) {
  const std::span<const ast::Comment> comments(program.comments.begin(), program.comments.end());
  const std::string_view text = program.source_text.as_str();
  std::vector<SuppressionRange> ranges =
      options.eslint_suppression_rules
          ? find_suppressions(comments, text, *options.eslint_suppression_rules,
                              options.flow_suppressions)
          : find_suppressions_default_rules(comments, text, options.flow_suppressions);
  const bool opt_out = module_opts_out(program, options);
  ProgramContext context =
      ProgramContext::new_(allocator, text, std::move(options), std::move(ranges), opt_out);
  collect_symbol_names(context, semantic.scoping);
  // Globals the program reads are taken too: a generated name never
  // captures one.
  collect_unresolved_names(context, semantic.scoping);
  register_external_functions(context);
  // Comes after both name collections, so that the reserved name is chosen with the program's own
  // names and globals already known.
  reserve_memo_cache_name(context);
  return context;
}

CompileProgramResult compile_program(const ast::Program& program,
                                     const semantic::Semantic& semantic, Allocator& allocator,
                                     PluginOptions options, const PipelineProbe* probe) {
  // A program that already imports the runtime's cache function is left alone, which keeps a
  // second run from compiling its own output.
  if (already_compiled(program, runtime_module_name(options.target))) return success();

  if (const auto& blocklist = options.environment.validate_blocklisted_imports;
      blocklist && !blocklist->empty()) {
    // A blocklisted import ends the run either way; the threshold only decides whether it is
    // reported as fatal or as success with diagnostics.
    if (auto diagnostics = validate_blocklisted_imports(program, *blocklist)) {
      if (exceeds_panic_threshold(*diagnostics, options.panic_threshold)) {
        return failure(std::move(*diagnostics));
      }
      return success(std::move(*diagnostics));
    }
  }

  if (!program_has_compilable_code(semantic, options)) return success();
  std::vector<FunctionCandidate> candidates =
      find_functions_to_compile(program, options, scopes_holding_functions(semantic.scoping),
                                nodes_holding_functions(semantic.scoping, semantic.nodes));
  if (candidates.empty()) return success();
  if (probe != nullptr && !probe->program_fault_text.empty()) {
    internal_error(std::string(probe->program_fault_text));
  }

  // Must be read before the next statement moves the options away.
  const OutputMode mode = effective_output_mode(options);
  ProgramContext context = make_program_context(program, semantic, allocator, std::move(options));
  // The options moved into the context; nothing edits them from here on.
  const EnvironmentConfig& config = context.options.environment;

  std::vector<CompiledFunction> compiled;
  // These point into `candidates`, which must not grow or be reordered while they are in use.
  std::vector<const FunctionCandidate*> compiled_candidates;
  compiled.reserve(candidates.size());
  compiled_candidates.reserve(candidates.size());
  for (const FunctionCandidate& candidate : candidates) {
    // Marks where this function's diagnostics begin. With 3 recorded before the call and 5 after
    // it, the probe is shown the last 2.
    const size_t recorded = context.diagnostics.size();
    CompileFunctionOutcome outcome =
        compile_function(candidate, semantic, mode, config, context, probe);
    if (probe != nullptr && probe->outcome) {
      const bool fatal = outcome.kind == CompileFunctionOutcome::Kind::Fatal;
      // A fatal outcome carries the program's whole list itself, so the list to slice depends on
      // the outcome. The min below keeps the offset valid if that list is shorter than the mark.
      std::span<const NuvDiagnostic> own(fatal ? outcome.fatal_diagnostics : context.diagnostics);
      probe->outcome(candidate, outcome.kind == CompileFunctionOutcome::Kind::Compiled,
                     own.subspan(std::min(recorded, own.size())));
    }
    switch (outcome.kind) {
      case CompileFunctionOutcome::Kind::NotCompiled:
        break;
      case CompileFunctionOutcome::Kind::Fatal:
        // Stops at once: later candidates are not tried and code compiled so far is discarded.
        return failure(std::move(outcome.fatal_diagnostics));
      case CompileFunctionOutcome::Kind::Compiled:
        compiled.push_back(CompiledFunction{std::move(*outcome.code), std::nullopt, candidate.scope,
                                            candidate.original_kind});
        compiled_candidates.push_back(&candidate);
        break;
    }
  }

  // Runs before gating, while the code of each function still sits in `compiled`. On failure the
  // diagnostics are already in the context.
  if (!compile_outlined(compiled, context, mode, allocator)) {
    return failure(std::move(context.diagnostics));
  }

  // Under a module opt-out no function should reach this point compiled. If one does, it is
  // reported as an invariant error, and even below the threshold its code is withheld.
  if (context.module_opt_out) {
    if (!compiled.empty()) {
      std::vector<NuvDiagnostic> unexpected;
      unexpected.push_back(to_program_diagnostic(
          CompilerDiagnostic::new_(
              ErrorCategory::Invariant,
              "Unexpected compiled functions when module scope opt-out is present"),
          std::nullopt));
      const bool fatal = exceeds_panic_threshold(unexpected, context.options.panic_threshold);
      for (NuvDiagnostic& d : unexpected) context.diagnostics.push_back(std::move(d));
      if (fatal) return failure(std::move(context.diagnostics));
    }
    return success(std::move(context.diagnostics));
  }

  if (decide_gating(compiled, compiled_candidates, semantic, context)) {
    return failure(std::move(context.diagnostics));
  }

  // Gating may have dropped the last function, in which case only the diagnostics are returned.
  if (compiled.empty()) return success(std::move(context.diagnostics));
  // Needs the list as gating left it, so that dropped functions mark no scopes, and must run
  // before the list and the context are moved into the result.
  mark_scopes_around(compiled, semantic.scoping, context.scopes_around_compiled);
  CompileProgramResult result = success(std::move(context.diagnostics));
  // A moved-from vector has no guaranteed contents, so it is emptied before the context moves on.
  context.diagnostics.clear();
  result.compiled = std::make_unique<CompiledProgram>(
      CompiledProgram{std::move(compiled), std::move(context)});
  return result;
}

namespace {

// A statement declaring the outlined function, in the synthetic program.
ast::Statement outlined_declaration(const OutlinedFunction& outlined, Allocator& allocator) {
  // Clones the id, parameters and body, so the semantic build works on copies and the stored
  // function stays usable if its compile yields nothing. Parameters and body must be present, as
  // both are dereferenced unchecked.
  ast::Function fn;
  fn.span = outlined.fn.loc.value_or(Span());
  fn.type = ast::FunctionType::FunctionDeclaration;
  if (outlined.fn.id) fn.id = ast::clone_in_with_mask(*outlined.fn.id, 0, allocator);
  fn.params = ast::alloc_node(allocator, ast::clone_in_with_mask(*outlined.fn.params, 0, allocator));
  fn.body = ast::alloc_node(allocator, ast::clone_in_with_mask(*outlined.fn.body, 0, allocator));
  fn.generator = outlined.fn.generator;
  fn.async = outlined.fn.async;
  return ast::Statement::from_function_declaration(ast::alloc_node(allocator, fn));
}

// Moves every nested outlined function into one flat list, depth first.
void flatten(std::vector<OutlinedFunction>& list, std::vector<OutlinedFunction>& out) {
  // Children are detached before their parent is moved out, and follow it in the result: A with
  // child B, then sibling C, gives A, B, C. `out` must be a different vector from `list`.
  for (OutlinedFunction& outlined : list) {
    std::vector<OutlinedFunction> children = std::move(outlined.fn.outlined);
    outlined.fn.outlined.clear();
    out.push_back(std::move(outlined));
    flatten(children, out);
  }
}

// Works level by level: each round compiles the typed functions of one level and queues the typed
// functions their new code outlined, until a round queues none. Functions without a type keep the
// code they have.
bool compile_outlined(std::vector<CompiledFunction>& compiled, ProgramContext& context,
                      OutputMode mode, Allocator& allocator) {
  // Holds raw pointers into the `outlined` vectors, so none of those may grow or be reordered
  // before the loop ends. Flattening therefore waits until after it.
  std::vector<OutlinedFunction*> batch;
  for (CompiledFunction& f : compiled) {
    for (OutlinedFunction& o : f.code.outlined) {
      if (o.type) batch.push_back(&o);
    }
  }
  while (!batch.empty()) {
    ast::Program synthetic;
    synthetic.body = ArenaVec<ast::Statement>::new_in(allocator);
    synthetic.comments = ArenaVec<ast::Comment>::new_in(allocator);
    synthetic.directives = ArenaVec<ast::Directive>::new_in(allocator);
    // The outlined functions keep spans from the original program, so the synthetic one is given
    // the same text.
    synthetic.source_text = Atom(context.source_text);
    synthetic.source_type.module_kind = ModuleKind::Module;
    // Body statement i comes from batch[i]; the loop over the results relies on that match.
    for (OutlinedFunction* o : batch) synthetic.body.push(outlined_declaration(*o, allocator));
    semantic::SemanticBuilderReturn built =
        semantic::SemanticBuilder::new_().with_node_tables(true).build(synthetic);
    if (!built.errors.empty()) {
      std::vector<NuvDiagnostic> converted;
      for (const NuvDiagnostic& d : built.errors) {
        converted.push_back(to_program_diagnostic(d, std::nullopt));
      }
      const bool fatal = exceeds_panic_threshold(converted, context.options.panic_threshold);
      for (NuvDiagnostic& d : converted) context.diagnostics.push_back(std::move(d));
      if (fatal) return false;
      // The rest keep their generated code.
      break;
    }
    // A new program: its scope tables are built again on first use.
    context.scope_info.reset();
    context.scope_info_of = nullptr;
    std::vector<OutlinedFunction*> next;
    for (size_t i = 0; i < batch.size(); ++i) {
      ast::Function* fn = synthetic.body[i].as_function_declaration();
      NUV_CHECK(fn->scope_id.is_some(), "outlined function should have a scope");
      FunctionCandidate candidate;
      candidate.node = FunctionNode{fn, nullptr};
      candidate.directives = function_directives(candidate.node);
      candidate.start = fn->span.start;
      candidate.end = fn->span.end;
      candidate.scope = fn->scope_id.raw();
      candidate.original_kind = OriginalFunctionKind::Declaration;
      candidate.type = *batch[i]->type;
      // Passes no probe, so the stops, faults and outcome callback of a probe do not apply to
      // outlined functions.
      CompileFunctionOutcome outcome = compile_function(candidate, built.semantic, mode,
                                                        context.options.environment, context);
      switch (outcome.kind) {
        case CompileFunctionOutcome::Kind::NotCompiled:
          // Keeps the code generated earlier and clears the type, so the function no longer counts
          // as one to compile.
          batch[i]->type.reset();
          break;
        case CompileFunctionOutcome::Kind::Fatal:
          // The fatal list already holds the program's earlier diagnostics, so it replaces the
          // context's list; appending would repeat them.
          context.diagnostics = std::move(outcome.fatal_diagnostics);
          return false;
        case CompileFunctionOutcome::Kind::Compiled:
          // The new code must be in place before its children are queued, because their addresses
          // are taken inside it.
          batch[i]->fn = std::move(*outcome.code);
          for (OutlinedFunction& child : batch[i]->fn.outlined) {
            if (child.type) next.push_back(&child);
          }
          break;
      }
    }
    batch = std::move(next);
  }
  // Also reached after a tolerated build error, so callers get flat lists whenever this returns
  // true.
  for (CompiledFunction& f : compiled) {
    std::vector<OutlinedFunction> flat;
    flatten(f.code.outlined, flat);
    f.code.outlined = std::move(flat);
  }
  return true;
}

}  // namespace

}  // namespace nuv::vavuv
