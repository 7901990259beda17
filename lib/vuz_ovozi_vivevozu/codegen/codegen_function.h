// Code generation's entry: the memoized syntax of one reactive function, and
// the functions it moved out of the body.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/rename_variables.h"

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

// The generated function, or the error that stopped code generation (the
// function then stays uncompiled); exactly one of the two is present.
struct CodegenResult {
  std::optional<CodegenFunction> code{};
  std::optional<NuvDiagnostic> error{};
  // Reads in the function's own body that took a copy of a temporary's
  // code: how much of the work grows with repeated reads.
  uint32_t copied_reads = 0;
};

// `renamed`: the names variable renaming gave; `fbt_operands`: the
// identifiers of macros and their operands.
CodegenResult codegen_reactive_function(Allocator& allocator, ReactiveFunction& fn,
                                        Environment& env,
                                        const Renaming& renamed,
                                        const absl::flat_hash_set<uint32_t>& fbt_operands);

}  // namespace nuv::vavuv
