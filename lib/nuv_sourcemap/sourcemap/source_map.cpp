/*
 * Turns a `SourceMap`, whose texts are views, into a `SourceMapJson` that owns its strings and so
 * can outlive both the map and the source text. `to_json` copies the texts, encodes the tokens in
 * one pass from the zero state and only reads the map.
 */
#include "nuv_sourcemap/sourcemap/source_map.h"

#include <algorithm>
#include <utility>

#include "nuv_sourcemap/encode/encode.h"

namespace nuv::sourcemap {

// The view is taken from the stored string, not from `text`: a short string may keep its
// characters inside the object, so a view of the parameter would dangle.
std::string_view SourceMap::own(std::string text) {
  owned_texts.push_back(std::move(text));
  return owned_texts.back();
}

namespace {

std::vector<std::string> copy_texts(const std::vector<std::string_view>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (std::string_view text : texts) out.emplace_back(text);
  return out;
}

}  // namespace

SourceMapJson SourceMap::to_json() const {
  SourceMapJson json;
  if (file) json.file.emplace(*file);
  if (source_root) json.source_root.emplace(*source_root);

  // About 12 characters per token and one ";" per generated line: one
  // allocation for most maps.
  json.mappings.reserve(tokens.size() * 12 + (tokens.empty() ? 0 : tokens.back().dst_line));
  encode_mappings(tokens, 0, tokens.size(), MappingsState{}, json.mappings);

  json.names = copy_texts(names);
  json.sources = copy_texts(sources);

  const bool any_content = std::any_of(sources_content.begin(), sources_content.end(),
                                       [](const auto& content) { return content.has_value(); });
  // Absent entries are copied too, so that entry i still belongs to source i.
  if (any_content) {
    auto& contents = json.sources_content.emplace();
    contents.reserve(sources_content.size());
    for (const auto& content : sources_content) {
      if (content) {
        contents.emplace_back(std::in_place, *content);
      } else {
        contents.emplace_back(std::nullopt);
      }
    }
  }

  if (ignore_list) json.ignore_list = *ignore_list;
  json.version = 3;
  return json;
}

}  // namespace nuv::sourcemap
