// The library's HIR printer under the names the tests spell with their own
// namespace.
#pragma once

#include "vuz_ovozi_vivevozu/hir/printer.h"

namespace nuv::vavuv::hir_testing {

using vavuv::print_aliasing_effect;
using vavuv::print_aliasing_effects;
using vavuv::print_dependency;
using vavuv::print_function;
using vavuv::print_scope_dependencies;
using vavuv::print_terminal;
using vavuv::print_value;

}  // namespace nuv::vavuv::hir_testing
