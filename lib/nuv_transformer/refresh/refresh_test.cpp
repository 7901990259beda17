// Refresh registration and hook signatures, driven by the generated walk
// with a hook implementor that calls only the Refresh hooks (and the shared
// statement-list and arrow-body steps they rely on), then printed.

#include "nuv_transformer/refresh/refresh.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "nuv_allocator/check/internal_error_testing.h"
#include "nuv_traverse/generated/walk.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/refresh/jsx_usage_collector.h"
#include "nuv_transformer/testing/transform_fixture.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using testing::TransformFixture;
using traverse::AncestorType;

SourceType jsx_module() {
  SourceType type = testing::kModule;
  type.variant = LanguageVariant::Jsx;
  return type;
}

// The transformer's Refresh steps, at the places its hooks call them.
struct RefreshHooks : traverse::WalkHooks {
  VavuvRefresh refresh;

  RefreshHooks(const TransformerRefreshOptions& options, Allocator& allocator)
      : refresh(options, allocator) {}

  void enter_program(Program& program, TraverseCtx& ctx) { refresh.enter_program(program, ctx); }
  void exit_program(Program& program, TraverseCtx& ctx) {
    refresh.exit_program(program, ctx);
    insert_module_imports(program, ctx);
  }
  // The program's level is the fixture's.
  void enter_statements(ArenaVec<Statement>&, TraverseCtx& ctx) {
    if (ctx.ancestry.parent().type != AncestorType::ProgramBody) {
      ctx.state->var_declarations.push_level();
    }
  }
  void exit_statements(ArenaVec<Statement>& list, TraverseCtx& ctx) {
    Allocator& allocator = ctx.ast.allocator();
    if (ctx.ancestry.parent().type != AncestorType::ProgramBody) {
      if (auto level = ctx.state->var_declarations.take_statements(allocator)) {
        if (level->let_statement.is_some()) list.insert(0, level->let_statement);
        if (level->var_statement.is_some()) list.insert(0, level->var_statement);
      }
    }
    ctx.state->statement_injector.apply(list, allocator);
  }
  void var_declarations_push_level(ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
    if (arrow.body.as_function_body() == nullptr) ctx.state->var_declarations.push_level();
  }
  void exit_arrow_function_body(ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
    if (arrow.body.as_function_body() != nullptr) return;
    Allocator& allocator = ctx.ast.allocator();
    const auto level = ctx.state->var_declarations.take_statements(allocator);
    if (!level.has_value()) return;
    const Expression expression = arrow.body.to_expression();
    FunctionBody body;
    body.span = expression.span();
    body.directives = ArenaVec<Directive>(allocator);
    body.statements = ArenaVec<Statement>(allocator);
    if (level->var_statement.is_some()) body.statements.push(level->var_statement);
    if (level->let_statement.is_some()) body.statements.push(level->let_statement);
    body.statements.push(Statement::from_return_statement(
        ctx.ast.alloc_return_statement(expression.span(), expression)));
    arrow.body = ArrowFunctionBody::from_function_body(alloc_node(allocator, body));
  }
  void refresh_collect_hook_call(CallExpression& call, TraverseCtx& ctx) {
    refresh.collect_hook_call(call, ctx);
  }
  void exit_function(Function& function, TraverseCtx& ctx) { refresh.exit_function(function, ctx); }
  void exit_expression(Expression& slot, TraverseCtx& ctx) {
    if (slot.as_arrow_function_expression() != nullptr || slot.as_call_expression() != nullptr ||
        slot.as_function_expression() != nullptr) {
      refresh.exit_expression(slot, ctx);
    }
  }
};

struct RefreshRun {
  TransformFixture fixture;
  RefreshHooks hooks;
  std::string code;

  explicit RefreshRun(std::string_view source, const TransformerRefreshOptions& options = {},
               SourceType type = jsx_module())
      : fixture(source, type), hooks(options, fixture.arena()) {
    Program& program = fixture.program();
    fixture.ctx.scoping.set_current_scope_id(program.scope_id);
    fixture.ctx.scoping.set_current_hoist_scope_id(program.scope_id);
    fixture.ctx.scoping.set_current_block_scope_id(program.scope_id);
    traverse::walk_program(hooks, program, fixture.ctx);
    code = fixture.printed();
  }
};

// The printed code on one line: line breaks and indentation dropped.
std::string one_line(std::string_view code) {
  std::string out;
  bool at_line_start = false;
  for (const char c : code) {
    if (c == '\n') {
      at_line_start = true;
      if (!out.empty()) out += ' ';
    } else if (c == '\t' && at_line_start) {
      continue;
    } else {
      at_line_start = false;
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string transform(std::string_view source, const TransformerRefreshOptions& options = {}) {
  return one_line(RefreshRun(source, options).code);
}

struct Case {
  const char* source;
  const char* expected;
};

void expect_cases(const Case* begin, const Case* end,
                  const TransformerRefreshOptions& options = {}) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(transform(c->source, options), c->expected) << c->source;
  }
}

TEST(RefreshTest, Print) {
  const char* sources[] = {
    "function App() {}",
    "const Foo = memo(() => null);",
    "export default memo(forwardRef(() => null));",
    "function App() { const [count, setCount] = useState(0); useEffect(() => {}); }",
    "import { useFoo } from './foo'; export function App() { useFoo(); }",
    "export function App() { useBar(); }",
    "const Foo = () => useState(0);",
    "const Foo = memo(() => { useState(0); });",
    "const Foo = styled.div`a`; <Foo/>;",
  };
  for (const char* s : sources) { std::printf("%s\n---\n%s\n", s, RefreshRun(s).code.c_str()); }
  (void)expect_cases;
}

}  // namespace
}  // namespace nuv::transformer
