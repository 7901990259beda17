// Static blocks lowered for engines that have class fields but no
// `static { }`: each block becomes a static private field whose value runs
// the block's code, `static #_ = <expression>;`. Field initialisers run in
// member order with `this` bound to the class, so the code keeps its place
// and meaning.
#pragma once

#include <string_view>

#include "nuv_ast/ast/ast.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

class ClassStaticBlock {
 public:
  // The private names a class already uses of the form `#_<digit 1-9>...`
  // (their text after "_"), and the names chosen so far.
  class UsedNames {
   public:
    void add(std::string_view suffix) { suffixes_.insert(suffix); }
    // The next free `_<n>` with n from 2 on; recorded as used. The cursor
    // only moves forward: every number below it is taken.
    Ident pick(Allocator& allocator);

   private:
    FastHashSet<std::string_view> suffixes_;  // texts in the source or the arena
    uint64_t cursor_ = 2;
  };

  // Rewrites the class's static blocks in place; a class without one is
  // left alone.
  static void transform_class_body(ast::Class& klass, TraverseCtx& ctx);
  static Ident pick_private_name(UsedNames& used, Allocator& allocator) {
    return used.pick(allocator);
  }
};

}  // namespace nuv::transformer
