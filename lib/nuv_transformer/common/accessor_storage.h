// `accessor` properties as a private storage field with a getter and a
// setter, the form the decorator and class lowerings both need: one keeps
// the decorators on the getter, the other lowers the private names of the
// storage and the two methods like any other.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

struct AccessorStorageOptions {
  // Only `accessor #name`, whose uses cannot stay once the class's other
  // private names are lowered.
  bool private_only = false;
  // A static accessor reads its storage on the class's name (an anonymous
  // class is named for it), else on `this`.
  bool static_through_class_name = true;
};

// Rewrites each `accessor` property of the class that the options select,
// in place, before the class is walked.
void lower_accessor_properties(ast::Class& klass, AccessorStorageOptions options,
                               TraverseCtx& ctx);

}  // namespace nuv::transformer
