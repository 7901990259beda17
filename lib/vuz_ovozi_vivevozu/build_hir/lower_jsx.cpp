// JSX elements, attributes, children and the fbt checks.
#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {

Lowered<InstructionValue> lower_jsx_element(HIRBuilder&, const ast::JSXElement& element) {
  return todo_lowering_pending("JSX elements", element.span);
}

Lowered<std::optional<Place>> lower_jsx_child(HIRBuilder&, const ast::JSXChild& child) {
  return todo_lowering_pending("JSX children", child.span());
}

}  // namespace nuv::vavuv
