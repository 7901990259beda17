// Test support: runs of the arrow-function converter and the two plugins,
// through the transformer entry, or, for the options the entry does not run
// in this build, with a hook implementor over the generated walk that calls
// them where the transformer's hooks do, plus the statement-list
// bookkeeping they rely on (temporaries, queued statements, the program's
// imports). Header only, not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/arrow_function_converter.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/plugins/styled_components.h"
#include "nuv_transformer/plugins/tagged_template_transform.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_transformer/transformer.h"
#include "nuv_traverse/generated/walk.h"

namespace nuv::transformer::testing {

// Covers the converter and the two plugins alone. The hooks mostly forward to the members below;
// the rest is upkeep of `ctx.state`, where a declaration level pushed on entering a list or an
// expression-bodied arrow is taken again on leaving it.
class PluginHooks : public traverse::WalkHooks {
 public:
  // `styled` stays empty when the options hold no styled-components settings, so each hook that
  // uses it tests it first. The converter is built in any case and gets its mode from the options.
  explicit PluginHooks(const TransformerOptions& options) : converter(options) {
    if (options.styled_components) styled.emplace(*options.styled_components);
    tagged_template = options.tagged_template_transform;
  }

  ArrowFunctionConverter converter;
  std::optional<StyledComponents> styled;
  bool tagged_template = false;

  void enter_program(ast::Program& program, TraverseCtx& ctx) {
    if (styled) styled->enter_program(program, ctx);
  }
  // The same order as in TransformerImpl::exit_program: imports are placed first, and the
  // converter finishes the program on the list that results. Swapping the two would make this
  // route print differently from the entry.
  void exit_program(ast::Program& program, TraverseCtx& ctx) {
    insert_module_imports(program, ctx);
    converter.exit_program(program, ctx);
  }
  void enter_statements(ArenaVec<ast::Statement>&, TraverseCtx& ctx) {
    ctx.state->var_declarations.push_level();
  }
  void exit_statements(ArenaVec<ast::Statement>& list, TraverseCtx& ctx) {
    Allocator& allocator = ctx.ast.allocator();
    // The program's own list is passed over: its level stays open here, because exit_program runs
    // later and can still add top-level declarations.
    if (ctx.ancestry.parent().type != traverse::AncestorType::ProgramBody) {
      if (std::optional<LevelStatements> level =
              ctx.state->var_declarations.take_statements(allocator)) {
        level->prepend_to(list);
      }
    }
    // Applied after the declarations are in place, and for the program's list as well, so
    // statements queued during the walk of this list land in it.
    ctx.state->statement_injector.apply(list, allocator);
  }
  void arrow_converter_enter_expression(ast::Expression& slot, TraverseCtx& ctx) {
    converter.enter_expression(slot, ctx);
  }
  void styled_components_enter_expression(ast::Expression& slot, TraverseCtx& ctx) {
    if (styled && slot.as_tagged_template_expression()) styled->enter_expression(slot, ctx);
  }
  // The kind is read from the slot at the time of the call. A template that an earlier step has
  // already replaced by another expression is therefore not handled a second time.
  void tagged_template_enter_expression(ast::Expression& slot, TraverseCtx& ctx) {
    if (tagged_template && slot.as_tagged_template_expression()) {
      TaggedTemplateTransform::enter_expression(slot, ctx);
    }
  }
  // The arrow rewrite is called in every mode and for every slot, so what to leave alone is
  // decided inside the converter; TransformerImpl tests the mode and `async` before the same call.
  // The second call then sees the slot as the first left it.
  void exit_expression(ast::Expression& slot, TraverseCtx& ctx) {
    converter.arrow_to_function_expression(slot, ctx);
    if (converter.mode() == ConverterMode::Enabled) converter.exit_expression(slot, ctx);
  }
  void enter_class(ast::Class&, TraverseCtx&) { converter.enter_class(); }
  void exit_class(ast::Class&, TraverseCtx&) { converter.exit_class(); }
  void styled_components_enter_variable_declarator(ast::VariableDeclarator& node,
                                                   TraverseCtx& ctx) {
    if (styled) styled->enter_variable_declarator(node, ctx);
  }
  void styled_components_add_with_config(ast::CallExpression& node, TraverseCtx& ctx) {
    if (styled) styled->enter_call_expression(node, ctx);
  }
  void arrow_converter_enter_function(ast::Function& node, TraverseCtx& ctx) {
    converter.enter_function(node, ctx);
  }
  void exit_function(ast::Function& node, TraverseCtx& ctx) { converter.exit_function(node, ctx); }
  void arrow_converter_push_arguments_capture(ast::FunctionBody& node, TraverseCtx& ctx) {
    converter.enter_function_body(node, ctx);
  }
  void arrow_converter_pop_arguments_capture(ast::FunctionBody& node, TraverseCtx& ctx) {
    converter.exit_function_body(node, ctx);
  }
  void enter_arrow_function_expression(ast::ArrowFunctionExpression& node, TraverseCtx& ctx) {
    converter.enter_arrow_function_expression(node, ctx);
  }
  // An arrow such as `x => f(x)` has no statement list, so enter_statements pushes no level for it
  // and this hook does. `x => { return f(x); }` gets its level from enter_statements instead.
  void var_declarations_push_level(ast::ArrowFunctionExpression& node, TraverseCtx& ctx) {
    if (node.body.is_expression()) ctx.state->var_declarations.push_level();
  }
  void exit_arrow_function_body(ast::ArrowFunctionExpression& node, TraverseCtx& ctx) {
    // Repeats the test made on entry, so push and take balance as long as the body keeps its form
    // between the two hooks. TransformerImpl records the entry answer in `arrow_levels_` instead.
    if (node.body.is_expression()) {
      Allocator& allocator = ctx.ast.allocator();
      if (std::optional<LevelStatements> level =
              ctx.state->var_declarations.take_statements(allocator)) {
        // Declarations need a list to stand in, so the expression body becomes a block. With
        // nothing to declare the arrow keeps its expression form.
        ast::FunctionBody* body = wrap_expression_in_block(node.body, allocator);
        level->prepend_to(body->statements);
      }
    }
    // Comes after the wrapping, so the converter is given the body in its final form.
    converter.exit_arrow_function_body(node, ctx);
  }
  void arrow_converter_exit_arrow_function_expression(ast::ArrowFunctionExpression& node,
                                                      TraverseCtx& ctx) {
    converter.exit_arrow_function_expression(node, ctx);
  }
  void arrow_converter_enter_static_block(ast::StaticBlock& node, TraverseCtx& ctx) {
    converter.enter_static_block(node, ctx);
  }
  void arrow_converter_exit_static_block(ast::StaticBlock& node, TraverseCtx& ctx) {
    converter.exit_static_block(node, ctx);
  }
  // Two overloads, since `this` can be the tag name itself or the object of a member name, as in
  // `<this.Foo />`.
  void arrow_converter_jsx_this(ast::JSXElementName& slot, TraverseCtx& ctx) {
    converter.enter_jsx_element_name(slot, ctx);
  }
  void arrow_converter_jsx_this(ast::JSXMemberExpressionObject& slot, TraverseCtx& ctx) {
    converter.enter_jsx_member_expression_object(slot, ctx);
  }
  void arrow_converter_rename_arguments_binding(ast::BindingIdentifier& node, TraverseCtx& ctx) {
    converter.rename_arguments_binding(node, ctx);
  }
  void arrow_converter_replace_arguments_reference(ast::IdentifierReference& node,
                                                   TraverseCtx& ctx) {
    converter.replace_arguments_reference(node, ctx);
  }
};

// Whether the transformer entry runs these options: async lowering, which
// the converter's AsyncOnly mode serves, is not part of this build.
inline bool entry_runs(const TransformerOptions& options) {
  // Either option alone is enough to send a run to PluginHooks.
  return !options.env.async_to_generator && !options.env.async_generator_functions;
}

// Parses and analyses `source`, runs the converter and the plugins as
// `options` switch them, and prints the program: through the transformer
// entry (`Transformer`) when it runs these options, else with `PluginHooks`
// over the generated walk.
struct PluginRun {
  // Null after a run with PluginHooks, because the fixture takes it over; `program()` picks the
  // right owner. `scoping_after` and `errors` are filled by the entry route, while the other route
  // leaves its diagnostics in `fixture->state.errors`.
  std::unique_ptr<semantic::testing::ParsedProgram> parsed;
  std::optional<TransformFixture> fixture;
  std::optional<semantic::Scoping> scoping_after;
  std::vector<NuvDiagnostic> errors;
  std::string code;

  // Passing false for `through_entry` forces the PluginHooks route, for example to compare both
  // routes on one source. True still falls back to it when entry_runs says no.
  PluginRun(std::string_view source, const TransformerOptions& options,
            SourceType type = kModule, std::string_view source_path = "input.js",
            bool through_entry = true)
      : parsed(semantic::testing::build_source(source, type)) {
    EXPECT_TRUE(parsed->parsed.errors.empty()) << source;
    if (through_entry && entry_runs(options)) {
      TransformerReturn result =
          Transformer::new_(*parsed->arena, source_path, options)
              .build_with_scoping(std::move(parsed->built.semantic).into_scoping(), program());
      errors = std::move(result.errors);
      // gtest evaluates the streamed message on failure alone, so `front()` is reached just when
      // there is an error to show.
      EXPECT_TRUE(errors.empty()) << source << ": " << errors.front().message();
      scoping_after.emplace(std::move(result.scoping));
      code = print(program());
      return;
    }
    // Taken before `parsed` is moved from. The move hands over the pointer and leaves the program
    // where it is, so the reference stays good.
    ast::Program& walked = *parsed->parsed.program;
    fixture.emplace(std::move(parsed), options);
    // The fixture starts with its own fixed path; the caller's path and stem must replace it
    // before the walk, during which the plugins run.
    fixture->state.source_path = std::string(source_path);
    fixture->state.filename = file_stem(source_path);
    PluginHooks hooks(options);
    // The walk starts with the program's scope as current, hoist and block scope alike.
    fixture->ctx.scoping.set_current_scope_id(walked.scope_id);
    fixture->ctx.scoping.set_current_hoist_scope_id(walked.scope_id);
    fixture->ctx.scoping.set_current_block_scope_id(walked.scope_id);
    traverse::walk_program(hooks, walked, fixture->ctx);
    code = fixture->printed();
  }

  ast::Program& program() {
    return fixture ? fixture->program() : *parsed->parsed.program;
  }
  semantic::Scoping& scoping() { return fixture ? fixture->scoping() : *scoping_after; }
};

}  // namespace nuv::transformer::testing
