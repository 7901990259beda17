#include "nuv_pipeline/result/source_map_object.h"

#include <utility>

namespace nuv::pipeline {

SourceMapObject to_source_map_object(sourcemap::SourceMap map) {
  sourcemap::SourceMapJson json = map.to_json();
  SourceMapObject out;
  out.mappings = std::move(json.mappings);
  out.names = std::move(json.names);
  out.sources = std::move(json.sources);
  out.file = std::move(json.file);
  out.source_root = std::move(json.source_root);
  if (json.sources_content.has_value()) {
    std::vector<std::string> contents;
    contents.reserve(json.sources_content->size());
    for (auto& entry : *json.sources_content) contents.push_back(std::move(entry).value_or(""));
    out.sources_content = std::move(contents);
  }
  out.ignore_list = std::move(json.ignore_list);
  out.version = 3;
  return out;
}

}  // namespace nuv::pipeline
