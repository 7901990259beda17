// The passes that are not built yet: each succeeds and changes nothing, so
// the pipeline runs its whole table. Code generation, the last row, gives
// no code, so every function stays uncompiled. A pass that gets built
// moves out of this file into its own.
#include "vuz_ovozi_vivevozu/entrypoint/passes.h"

namespace nuv::vavuv {


}  // namespace nuv::vavuv
