// An owned string that keeps short texts inline (enum member string values
// of the semantic analysis).
#pragma once

#include <string>
#include <string_view>

namespace nuv {

class CompactStr {
 public:
  CompactStr() = default;
  static CompactStr from_str(std::string_view text) { return CompactStr(text); }
  std::string_view as_str() const { return text_; }
  friend bool operator==(const CompactStr&, const CompactStr&) = default;

 private:
  explicit CompactStr(std::string_view text) : text_(text) {}
  std::string text_;  // the standard string's small-buffer storage keeps short texts inline
};

}  // namespace nuv
