// Renaming inside syntax copied from the source (cast types, enums): a
// reference to a binding the compiler renamed takes the binding's final
// name. Binding identifiers, property names and labels keep their text.
#include "nuv_ast/generated/visitor.h"
#include "vuz_ovozi_vivevozu/codegen/codegen_context.h"

namespace nuv::vavuv {
namespace {

class CopiedAstRenamer : public ast::GeneratedVisitor<CopiedAstRenamer, true> {
 public:
  CopiedAstRenamer(Allocator& allocator, const Environment& env, FinalNames* final_names)
      : allocator_(allocator), env_(env), final_names_(final_names) {}

  void visit_identifier_reference(ast::IdentifierReference& node) {
    std::string_view name = node.name.as_str();
    bool changed = false;
    if (node.reference_id.is_some()) {
      if (auto it = env_.reference_name_overrides.find(node.reference_id);
          it != env_.reference_name_overrides.end()) {
        name = it->second;
        changed = true;
      }
    }
    if (final_names_ != nullptr) {
      // Built at the first reference: most copied types name none.
      const auto& names = final_names_->get();
      if (auto it = names.find(name); it != names.end()) {
        name = it->second;
        changed = true;
      }
    }
    if (changed) node.name = Ident::from_in(name, allocator_);
  }

  template <typename F>
  void nest(F&& fn) {
    budget_.run(fn);
  }

 private:
  Allocator& allocator_;
  const Environment& env_;
  FinalNames* final_names_;
  NestingBudget budget_;
};

bool nothing_renamed(const CodegenContext& cx) {
  return cx.env.reference_name_overrides.empty() && cx.final_names == nullptr;
}

}  // namespace

void rename_copied_type(CodegenContext& cx, ast::TSType& type) {
  if (nothing_renamed(cx)) return;
  CopiedAstRenamer renamer(cx.allocator, cx.env, cx.final_names);
  renamer.visit_ts_type(type);
}

void rename_copied_enum(CodegenContext& cx, ast::TSEnumDeclaration& declaration) {
  if (nothing_renamed(cx)) return;
  CopiedAstRenamer renamer(cx.allocator, cx.env, cx.final_names);
  for (ast::TSEnumMember& member : declaration.body.members) {
    if (auto* t = member.id.as_template_string()) {
      for (ast::Expression& e : t->expressions) renamer.visit_expression(e);
    }
    if (member.initializer.is_some()) renamer.visit_expression(member.initializer);
  }
}

}  // namespace nuv::vavuv
