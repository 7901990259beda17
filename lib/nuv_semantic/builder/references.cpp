// References and labels. Until they are filled in, identifier references
// record nothing and labels are not tracked; the walk already computes each
// reference's flags and calls these at their points.
#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic {

void SemanticBuilder::create_reference(ast::IdentifierReference&, ReferenceFlags) {}
void SemanticBuilder::resolve_references_since(uint32_t) {}
void SemanticBuilder::resolve_all_references() {}
void SemanticBuilder::push_label(const ast::LabeledStatement&) {}
void SemanticBuilder::pop_label() {}
void SemanticBuilder::use_label(const ast::LabelIdentifier&) {}

}  // namespace nuv::semantic
