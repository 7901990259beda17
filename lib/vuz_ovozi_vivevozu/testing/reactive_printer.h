// The library's reactive-function printer under the names the tests spell
// with their own namespace.
#pragma once

#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_printer.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv::hir_testing {

using vavuv::print_reactive_block;
using vavuv::print_reactive_function;
using vavuv::print_reactive_value;

}  // namespace nuv::vavuv::hir_testing
