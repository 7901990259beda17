// The benchmark corpus: every JavaScript and TypeScript file under
// bench/corpus/, read once into memory.
#pragma once

#include <string>
#include <vector>

#include "nuv_span/source_type/source_type.h"

namespace nuv::bench {

struct CorpusFile {
  std::string path;
  std::string text;
  SourceType source_type;
};

// The files in path order; empty when the corpus was not fetched. The
// directory is NUV_BENCH_CORPUS_DIR unless NUV_BENCH_CORPUS names another.
const std::vector<CorpusFile>& corpus();

size_t corpus_bytes();

}  // namespace nuv::bench
