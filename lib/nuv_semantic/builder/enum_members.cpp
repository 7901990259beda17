// TypeScript enum bodies and member values. Until it is filled in, nothing
// is recorded in the enum tables.
#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic {

void SemanticBuilder::evaluate_enum(const ast::TSEnumDeclaration&) {}

}  // namespace nuv::semantic
