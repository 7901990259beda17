// The generated code of one compiled function, as code generation hands it
// back, and the functions it moved out of the body.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_span/span/span.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

struct OutlinedFunction;

struct CodegenFunction {
  // Out of line: the outlined functions hold functions of this type.
  CodegenFunction();
  ~CodegenFunction();
  CodegenFunction(CodegenFunction&&) noexcept;
  CodegenFunction& operator=(CodegenFunction&&) noexcept;
  CodegenFunction(const CodegenFunction&);
  CodegenFunction& operator=(const CodegenFunction&);

  std::optional<Span> loc{};
  std::vector<OutlinedFunction> outlined;
  ast::FormalParameters* params = nullptr;
  ast::FunctionBody* body = nullptr;
  std::optional<ast::BindingIdentifier> id{};
  uint32_t cache_slot_count = 0;  // 0: the function uses no memo cache
  bool generator = false;
  bool async = false;
};

struct OutlinedFunction {
  CodegenFunction fn;
  std::optional<VavuvFunctionType> type{};
};

// The cache slots of the function or of one of its outlined functions.
bool uses_memo_cache(const CodegenFunction& code);

}  // namespace nuv::vavuv
