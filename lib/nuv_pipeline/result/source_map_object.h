// The `map` of a result as plain owned data: a version 3 source map whose
// JavaScript object the entry points build on the JavaScript thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nuv_sourcemap/sourcemap/source_map.h"

namespace nuv::pipeline {

struct SourceMapObject {
  std::string mappings;
  std::vector<std::string> names;
  std::vector<std::string> sources;
  std::optional<std::string> file;
  std::optional<std::string> source_root;
  // Absent entries of the map's contents are "" here, so JavaScript never
  // sees `null` in the list.
  std::optional<std::vector<std::string>> sources_content;
  std::optional<std::vector<uint32_t>> ignore_list;
  uint8_t version = 3;
};

// Consumes the map; never fails for a map the printer made (a map whose
// tokens break the encoder's invariants raises `InternalError`).
SourceMapObject to_source_map_object(sourcemap::SourceMap map);

}  // namespace nuv::pipeline
