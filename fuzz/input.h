// How a fuzz input becomes a compiler call: the first byte picks the file
// name (and with it the language and module kind) and a few switches, and
// may announce option bytes; the rest is the source text. Shared by the fuzz
// targets and the replay tool, so a saved input means the same call
// everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nuv::fuzz {

// With bit 0x10 of the first byte, this many bytes after it choose options
// (read by the pipeline target; the other targets ignore them).
inline constexpr size_t kOptionBytes = 8;
// With bits 0x10 and 0x80, this many more follow them and choose a lowering
// switch set for a further call through the lowering test bench.
inline constexpr size_t kLoweringBytes = 8;

struct FuzzCall {
  std::string_view file_name;
  std::string_view source;
  bool source_map = false;
  // Empty unless bit 0x10 of the first byte is set; shorter than
  // `kOptionBytes` when the input ends early.
  std::string_view option_bytes;
  // Empty unless bits 0x10 and 0x80 are set; may be short in the same way.
  std::string_view lowering_bytes;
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
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 0x10) != 0) {
    const size_t n = rest.size() < kOptionBytes ? rest.size() : kOptionBytes;
    call.option_bytes = rest.substr(0, n);
    rest.remove_prefix(n);
    if ((data[0] & 0x80) != 0) {
      const size_t m = rest.size() < kLoweringBytes ? rest.size() : kLoweringBytes;
      call.lowering_bytes = rest.substr(0, m);
      rest.remove_prefix(m);
    }
  }
  call.source = rest;
  return call;
}

}  // namespace nuv::fuzz
