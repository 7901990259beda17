// JSX text as the runtimes receive it: lines trimmed and joined, blank lines
// dropped, character references decoded.
#pragma once

#include <optional>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_str/atom/atom.h"

namespace nuv::transformer {

// The text of a JSX text child (references still undecoded), or nothing when
// it holds only white space around line breaks. The first line keeps its
// leading and the last line its trailing white space; inner lines are
// trimmed; the kept lines are joined by one space. A single line without
// references is returned as it is, without a copy.
std::optional<Atom> fixup_jsx_text(std::string_view text, Allocator& allocator);

// `text` with its character references decoded; `text` itself when it has
// none.
Atom decode_entities(std::string_view text, Allocator& allocator);

}  // namespace nuv::transformer
