// A text that is either borrowed from static storage or owned.
//
// Fixed texts (most diagnostic messages, helps and code scopes; results of
// text conversions that changed nothing) stay views; formatted or converted
// texts are owned, so that a holder never refers into a temporary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace nuv {

class CowStr {
 public:
  constexpr CowStr() = default;
  // Borrowed: a string literal, or a view of text with static lifetime.
  template <size_t N>
  constexpr CowStr(const char (&literal)[N]) : borrowed_(literal, N - 1) {}
  constexpr CowStr(std::string_view static_text) : borrowed_(static_text) {}
  // Owned: the string moves in. (A `std::string` lvalue does not convert, so
  // that a local is never borrowed by accident; copy or move it explicitly.)
  CowStr(std::string&& text) : owned_(std::move(text)), is_owned_(true) {}

  static constexpr CowStr borrowed(std::string_view static_text) { return CowStr(static_text); }
  static CowStr owned(std::string text) { return CowStr(std::move(text)); }

  std::string_view as_str() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  operator std::string_view() const { return as_str(); }
  bool is_owned() const { return is_owned_; }

  friend bool operator==(const CowStr& a, const CowStr& b) { return a.as_str() == b.as_str(); }
  friend bool operator==(const CowStr& a, std::string_view b) { return a.as_str() == b; }
  template <size_t N>
  friend bool operator==(const CowStr& a, const char (&b)[N]) {
    return a.as_str() == std::string_view(b, N - 1);
  }

 private:
  std::string_view borrowed_;
  std::string owned_;
  bool is_owned_ = false;
};

}  // namespace nuv
