// Names the temporaries that code generation must declare as variables:
// parameters, values crossing a scope's boundary, declarations of pruned
// scopes read outside their nesting, temporaries whose inlining would move
// them past a statement that may change them, and every other identifier of
// a declaration so named. Names are placeholders "#t<declaration id>" ("#T"
// for JSX tags) that variable renaming turns into final names.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// When `fn.reads_counted`, the counts of the declarations it promotes drop
// to zero: their identifiers are named now.
void promote_used_temporaries(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
