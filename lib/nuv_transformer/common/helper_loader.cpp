/*
 * Answers a request for a helper with a new expression, shaped by the mode in the loader state.
 * Runtime mode keeps one root-scope binding per helper in that state and registers the import on
 * the first request, so repeated requests share the binding and add only a reference. The import
 * stays queued until insert_module_imports turns it into a statement, so loads must come before
 * that step.
 */
#include "nuv_transformer/common/helper_loader.h"

#include <array>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {
namespace {

// This table and the Helper enum both expand helpers.def, so an enumerator's value is the index of
// its text.
constexpr std::array<std::string_view, kHelperCount> kHelperNames = {
#define NUV_HELPER(name, text) text,
#include "nuv_transformer/common/helpers.def"
#undef NUV_HELPER
};

}  // namespace

std::string_view helper_name(Helper helper) { return kHelperNames[size_t(helper)]; }

ast::Expression HelperLoader::load(Helper helper, TraverseCtx& ctx) {
  HelperLoaderState& state = ctx.state->helper_loader;
  const std::string_view name = helper_name(helper);
  switch (state.mode) {
    case HelperLoaderMode::External: {
      const Ident object_name("babelHelpers");
      // With no binding found, the reference is made without a symbol and reads a global.
      const SymbolId symbol =
          ctx.scoping.scoping().find_binding(ctx.current_scope_id(), object_name);
      ast::StaticMemberExpression member;
      member.object = ast::Expression::from_identifier_reference(
          ctx.create_ident_reference(object_name, symbol));
      member.property.name = Ident(name);
      return ast::Expression::from_static_member_expression(
          ast::alloc_node(ctx.ast.allocator(), member));
    }
    case HelperLoaderMode::Runtime: {
      auto it = state.helper_bindings.find(helper);
      if (it == state.helper_bindings.end()) {
        std::string path = state.module_name;
        path += "/helpers/";
        path += name;
        const Ident local = ctx.generate_uid_name(name);
        // The flags must match the later declaration: an import in modules, `var local =
        // require(...)` elsewhere.
        const semantic::SymbolFlags flags = ctx.state->source_type.is_module()
                                                ? semantic::SymbolFlags::Import
                                                : semantic::SymbolFlags::FunctionScopedVariable;
        const BoundIdentifier binding =
            ctx.generate_binding(local, semantic::Scoping::root_scope_id(), flags);
        ctx.state->module_imports.add_import(path, DefaultImport{binding}, false);
        it = state.helper_bindings.emplace(helper, binding).first;
      }
      return it->second.create_read_expression(ctx.scoping, ctx.ast);
    }
    case HelperLoaderMode::Inline:
      break;
  }
  // Inline mode breaks out of the switch and ends here; the other cases return.
  internal_error(kInlineHelpersUnsupported);
}

}  // namespace nuv::transformer
