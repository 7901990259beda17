// The byte buffer the code generator prints into.
//
// Appending one byte is the printer's most frequent operation, so its fast
// path is inline (a compare and a store) and growth is a cold out-of-line
// call. The bytes are valid UTF-8 wherever the printer hands text out; the
// buffer itself does not check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace nuv {

class CodeBuffer {
 public:
  CodeBuffer() = default;
  static CodeBuffer new_() { return CodeBuffer(); }
  // An empty buffer that indents with `indent_width` copies of `indent_char`
  // per level.
  CodeBuffer(uint32_t indent_width, uint8_t indent_char)
      : indent_width_(indent_width), indent_char_(indent_char) {}

  ~CodeBuffer();
  CodeBuffer(const CodeBuffer&) = delete;
  CodeBuffer& operator=(const CodeBuffer&) = delete;
  CodeBuffer(CodeBuffer&& other) noexcept;
  CodeBuffer& operator=(CodeBuffer&& other) noexcept;

  void push_byte(uint8_t byte) {
    if (len_ == cap_) [[unlikely]] {
      push_byte_slow(byte);
      return;
    }
    data_[len_++] = char(byte);
  }

  // Appends `c` (a Unicode scalar value) as UTF-8.
  void print_char(char32_t c);

  void print_str(std::string_view text) {
    const size_t n = text.size();
    reserve(n);
    char* const out = data_ + len_;
    const char* const in = text.data();
    // Most texts are a few bytes: two overlapping loads and stores of the
    // widest size that fits, each inside both buffers, instead of a call.
    if (n >= 8 && n <= 16) {
      copy_word<uint64_t>(out, in);
      copy_word<uint64_t>(out + n - 8, in + n - 8);
    } else if (n >= 4 && n < 8) {
      copy_word<uint32_t>(out, in);
      copy_word<uint32_t>(out + n - 4, in + n - 4);
    } else if (n != 0 && n < 4) {
      out[0] = in[0];
      out[n / 2] = in[n / 2];
      out[n - 1] = in[n - 1];
    } else if (n != 0) {
      std::memcpy(out, in, n);
    }
    len_ += n;
  }

  // Appends `n` copies of the indent character. The printer passes
  // `indent_width() * level`.
  void print_indent(size_t n) {
    reserve(n);
    char* const out = data_ + len_;
    if (n <= 16) {
      // A few levels: overlapping word stores of the repeated character.
      const uint64_t fill = uint64_t(indent_char_) * 0x0101010101010101ull;
      if (n >= 8) {
        std::memcpy(out, &fill, 8);
        std::memcpy(out + n - 8, &fill, 8);
      } else if (n >= 4) {
        std::memcpy(out, &fill, 4);
        std::memcpy(out + n - 4, &fill, 4);
      } else if (n != 0) {
        out[0] = char(indent_char_);
        out[n / 2] = char(indent_char_);
        out[n - 1] = char(indent_char_);
      }
    } else {
      std::memset(out, indent_char_, n);
    }
    len_ += n;
  }

  // Ensures room for `additional` more bytes.
  void reserve(size_t additional) {
    if (cap_ - len_ < additional) [[unlikely]]
      grow_for(additional);
  }

  size_t len() const { return len_; }
  bool is_empty() const { return len_ == 0; }
  size_t capacity() const { return cap_; }
  std::optional<uint8_t> last_byte() const {
    if (len_ == 0) return std::nullopt;
    return uint8_t(data_[len_ - 1]);
  }
  std::string_view as_str() const { return {data_, len_}; }

  uint32_t indent_width() const { return indent_width_; }
  uint8_t indent_char() const { return indent_char_; }

  // The printed text; the buffer is consumed.
  std::string into_string() &&;

 private:
  template <typename Word>
  static void copy_word(char* out, const char* in) {
    Word w;
    std::memcpy(&w, in, sizeof w);
    std::memcpy(out, &w, sizeof w);
  }

  [[gnu::noinline, gnu::cold]] void push_byte_slow(uint8_t byte);
  [[gnu::noinline, gnu::cold]] void grow_for(size_t additional);

  // The output bytes.
  char* data_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
  uint32_t indent_width_ = 1;
  uint8_t indent_char_ = '\t';
};

}  // namespace nuv
