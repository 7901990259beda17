// Imports registered by transforms and statements for the head of the
// program, placed at program exit behind the program's own imports.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_traverse/traverse_ctx.h"

namespace nuv::transformer {

struct TransformCtx;
using TraverseCtx = traverse::TraverseCtx<TransformCtx>;
using traverse::BoundIdentifier;

// The module's default export (the whole module value in the `require`
// form) bound to `local`.
struct DefaultImport {
  BoundIdentifier local;
};
// The export `imported` (a valid identifier) bound to `local`.
struct NamedImport {
  std::string imported;
  BoundIdentifier local;
};
using PendingImport = std::variant<DefaultImport, NamedImport>;

// Imports by source text, sources in emission order, each source's imports
// in registration order.
class ModuleImportsStore {
 public:
  struct Entry {
    std::string source;
    std::vector<PendingImport> imports;
  };

  // The caller has made the local binding already. `front` puts the source
  // first (new or not); the others keep their order.
  void add_import(std::string_view source, PendingImport import, bool front);

  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry> take() { return std::exchange(entries_, {}); }

 private:
  // Few sources per file: a list searched by content.
  std::vector<Entry> entries_;
};

class ProgramHeadStore {
 public:
  void push(ast::Statement statement) { statements_.push_back(statement); }
  bool empty() const { return statements_.empty(); }
  std::vector<ast::Statement> take() { return std::exchange(statements_, {}); }

 private:
  std::vector<ast::Statement> statements_;
};

// Program exit: the registered imports become import declarations (modules)
// or `require` bindings (other files), the program level's temporaries are
// declared, and all of it goes in behind the program's leading imports.
void insert_module_imports(ast::Program& program, TraverseCtx& ctx);

}  // namespace nuv::transformer
