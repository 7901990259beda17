// A value that may be absent, read as `std::optional<T>` reads, kept in the
// value's own bytes: absence is one value that no present value can be, so
// there is no flag byte. The records every pass copies by the thousand
// (places, identifiers, instructions) hold such fields; a flag byte made
// them larger, and copies read it together with the value just written
// beside it.
//
// `Absent` gives the absent value (`value()`) and tells it from the present
// ones (`is(const T&)`).
#pragma once

#include <optional>
#include <utility>

namespace nuv::vavuv {

template <typename T, typename Absent>
class InlineOptional {
 public:
  constexpr InlineOptional() = default;
  constexpr InlineOptional(std::nullopt_t) {}
  constexpr InlineOptional(const T& value) : value_(value) {}
  constexpr InlineOptional(const std::optional<T>& value)
      : value_(value ? *value : Absent::value()) {}

  constexpr bool has_value() const { return !Absent::is(value_); }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr const T& operator*() const { return value_; }
  constexpr T& operator*() { return value_; }
  constexpr const T* operator->() const { return &value_; }
  constexpr T* operator->() { return &value_; }
  const T& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return value_;
  }
  constexpr T value_or(const T& other) const { return has_value() ? value_ : other; }
  constexpr void reset() { value_ = Absent::value(); }
  template <typename... Args>
  constexpr T& emplace(Args&&... args) {
    return value_ = T(std::forward<Args>(args)...);
  }
  constexpr operator std::optional<T>() const {
    return has_value() ? std::optional<T>(value_) : std::nullopt;
  }

  // Only for values that compare; both absent compare equal.
  friend constexpr bool operator==(const InlineOptional& a, const InlineOptional& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || a.value_ == b.value_);
  }
  friend constexpr bool operator==(const InlineOptional& a, std::nullopt_t) {
    return !a.has_value();
  }
  friend constexpr bool operator==(const InlineOptional& a, const T& b) {
    return a.has_value() && a.value_ == b;
  }

 private:
  T value_ = Absent::value();
};

}  // namespace nuv::vavuv
