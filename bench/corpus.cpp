/*
 * Walks the corpus directory recursively on the first call and loads each regular file whose path
 * maps to a source type. The list lives in a function-local static, so later calls share it
 * without touching the disk, and pointers to its elements stay valid.
 */
#include "corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nuv::bench {

const std::vector<CorpusFile>& corpus() {
  static const std::vector<CorpusFile> files = [] {
    std::vector<CorpusFile> out;
    const char* dir = std::getenv("NUV_BENCH_CORPUS");
    const std::filesystem::path root = dir ? dir : NUV_BENCH_CORPUS_DIR;
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return out;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string path = it->path().string();
      const auto type = SourceType::from_path(path);
      if (!type) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      out.push_back({path, text.str(), *type});
    }
    // Directory iteration has no specified order; sorting by path makes runs over the same files
    // visit them alike.
    std::sort(out.begin(), out.end(),
              [](const CorpusFile& a, const CorpusFile& b) { return a.path < b.path; });
    return out;
  }();
  return files;
}

size_t corpus_bytes() {
  size_t n = 0;
  for (const CorpusFile& f : corpus()) n += f.text.size();
  return n;
}

}  // namespace nuv::bench
