// How a fuzz input becomes a compiler call: the first byte picks the file
// name (and with it the language and module kind) and a few switches; the
// rest is the source text. Shared by the fuzz targets and the replay tool, so
// a saved input means the same call everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nuv::fuzz {

struct FuzzCall {
  std::string_view file_name;
  std::string_view source;
  bool source_map = false;
};

inline FuzzCall decode_input(const uint8_t* data, size_t size) {
  static constexpr std::string_view kNames[8] = {"input.js",  "input.mjs", "input.cjs",
                                                 "input.jsx", "input.ts",  "input.tsx",
                                                 "input.d.ts", "input.mts"};
  FuzzCall call;
  if (size == 0) {
    call.file_name = kNames[0];
    return call;
  }
  call.file_name = kNames[data[0] & 7];
  call.source_map = (data[0] & 8) != 0;
  call.source = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
  return call;
}

}  // namespace nuv::fuzz
