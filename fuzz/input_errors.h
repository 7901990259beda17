// Early errors that JavaScript printed from a TypeScript input may hold
// because the input held them first.
//
// The analysis of TypeScript leaves some faults to a type checker: it reads
// function declarations of one name as overloads, and an exported name as a
// type it may not see. When the input has such a fault that a type checker
// rejects (a second implementation of a function, an export of a name
// nothing declares), the stripped output keeps it, where an engine rejects
// it too. That error is the input's; any other is a finding.
#pragma once

#include <string_view>

#include "nuv_span/source_type/source_type.h"

namespace nuv::fuzz {

// Whether the error `message`, reported on output compiled from `source` of
// type `type`, is one the TypeScript input already holds. Always false for
// JavaScript input.
bool is_typescript_input_error(std::string_view message, std::string_view source, SourceType type);

}  // namespace nuv::fuzz
