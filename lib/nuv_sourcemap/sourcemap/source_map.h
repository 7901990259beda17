// The finished version 3 source map, and its conversion into owned texts
// (`SourceMapJson`) that the Node-API layer turns into a JavaScript object.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_sourcemap/sourcemap/token.h"

namespace nuv::sourcemap {

// A source map ready to be handed out: every text owned, "mappings" encoded.
struct SourceMapJson {
  std::string mappings;
  std::vector<std::string> names;
  std::vector<std::string> sources;
  std::optional<std::string> file;
  std::optional<std::string> source_root;
  // Present when the map has at least one present content entry; absent
  // entries stay absent (the binding decides how to show them).
  std::optional<std::vector<std::optional<std::string>>> sources_content;
  std::optional<std::vector<uint32_t>> ignore_list;
  uint8_t version = 3;
};

// Texts are views: into the source text the map was built from (which must
// outlive the map) or into `owned_texts`. A map is moved, never copied, so
// that views into its own store stay valid.
struct SourceMap {
  std::vector<std::string_view> names;
  std::vector<std::string_view> sources;
  std::vector<std::optional<std::string_view>> sources_content;
  std::optional<std::vector<uint32_t>> ignore_list;
  std::optional<std::string_view> file;
  std::optional<std::string_view> source_root;
  // Ordered by generated position; generated lines never decrease.
  std::vector<SourceMapToken> tokens;
  // Backing store of the texts the map owns. A deque never moves its
  // elements, on growth or when the map itself is moved.
  std::deque<std::string> owned_texts;

  SourceMap() = default;
  SourceMap(SourceMap&&) = default;
  SourceMap& operator=(SourceMap&&) = default;
  SourceMap(const SourceMap&) = delete;
  SourceMap& operator=(const SourceMap&) = delete;

  // Keeps `text` alive in the map and returns a view of it.
  std::string_view own(std::string text);

  // Owned copies of every text and the encoded mappings; the map is
  // unchanged.
  SourceMapJson to_json() const;
};

}  // namespace nuv::sourcemap
