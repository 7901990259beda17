// Numbers print in their shortest form; integers take a direct path that
// must agree with the general search digit for digit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "nuv_codegen/printer/printer.h"
#include "nuv_ecmascript/number_literal/number_literal.h"

namespace nuv::codegen {
namespace {

struct Printed {
  std::string text;
  bool ends_number;  // a following `.` would be read as a decimal point
};

Printed print(double value) {
  Printer p{CodegenOptions{}};
  print_number(p, value);
  return {std::string(p.code.as_str()), p.number_end == p.code.len()};
}

void expect_shortest(double value) {
  const InlineString expected = shortest_number_text(value);
  const std::string_view text = expected.as_str();
  const Printed got = print(value);
  EXPECT_EQ(got.text, text) << value;
  EXPECT_EQ(got.ends_number, text.find_first_of(".ex") == std::string_view::npos) << value;
}

TEST(PrintNumberTest, IntegersMatchTheShortestForm) {
  for (uint64_t v = 0; v <= 200000; ++v) expect_shortest(double(v));
  for (uint64_t v = 200000; v < 2000000000000; v = v * 3 + 7) {
    expect_shortest(double(v));
    expect_shortest(double(v - v % 1000));
    expect_shortest(double(v - v % 100));
  }
  for (double v : {999.0, 1000.0, 1001.0, 1100.0, 99999000.0, 999999999999.0, 1e12, 1e12 + 1,
                   4503599627370496.0, 9007199254740993.0, 1e21, 0.5, 1.5, 0.001, -0.0}) {
    expect_shortest(v);
  }
}

}  // namespace
}  // namespace nuv::codegen
