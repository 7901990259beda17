// A value made by a function where a container stores it.
//
// `emplace_back(MadeInPlace{make})` converts the argument to the element
// type, and the prvalue `make` returns initializes the element itself: no
// temporary is moved in, and the element is not value-initialized (zeroed
// whole) before its fields are written, as `emplace_back()` would.
#pragma once

#include <utility>

namespace nuv::vavuv {

template <typename Make>
struct MadeInPlace {
  Make make;
  operator decltype(std::declval<Make&>()())() && { return make(); }
};
template <typename Make>
MadeInPlace(Make) -> MadeInPlace<Make>;

}  // namespace nuv::vavuv
