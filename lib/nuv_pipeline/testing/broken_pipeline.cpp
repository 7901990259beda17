#include "nuv_pipeline/testing/broken_pipeline.h"

#include <utility>

#include "nuv_sourcemap/sourcemap/source_map.h"

namespace nuv::pipeline::testing {

TransformResult run_transform_with_broken_map(std::string_view file_name,
                                              std::string_view source_text,
                                              std::optional<TransformOptions> options) {
  TransformResult result = run_transform(file_name, source_text, std::move(options));
  sourcemap::SourceMap map;
  map.sources.push_back(file_name);
  sourcemap::SourceMapToken later;
  later.dst_line = 1;
  later.source_id = 0;
  sourcemap::SourceMapToken earlier;
  earlier.source_id = 0;
  map.tokens = {later, earlier};
  result.map = to_source_map_object(std::move(map));
  return result;
}

}  // namespace nuv::pipeline::testing
