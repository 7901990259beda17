// Reading test262 files for the conformance runners: the YAML front matter
// (flags, negative phase and type, features, includes) and the committed
// expected-failure lists, whose entries may only disappear.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::conformance {

struct Test262Meta {
  bool module = false;
  bool only_strict = false;
  bool no_strict = false;
  bool raw = false;
  // "parse", "early", "resolution" or "runtime" when the test is negative.
  std::optional<std::string> negative_phase;
  std::optional<std::string> negative_type;
  std::vector<std::string> features;
  std::vector<std::string> includes;
};

// Reads the "/*--- ... ---*/" block. A file without one reads as all
// defaults.
Test262Meta parse_test262_meta(std::string_view source);

// One committed expectation per line: a path relative to the suite root,
// then whitespace and a short reason. Empty lines and lines starting with
// "#" are ignored.
class ExpectedFailures {
 public:
  static ExpectedFailures load(const std::string& path);
  static ExpectedFailures parse(std::string_view text);

  bool contains(const std::string& path) const { return reasons_.count(path) != 0; }
  const std::map<std::string, std::string>& entries() const { return reasons_; }

 private:
  std::map<std::string, std::string> reasons_;
};

// The outcome of a run over one set, compared with its expectations.
struct SetReport {
  std::string name;
  size_t passed = 0;
  size_t failed = 0;            // failed and not expected to
  size_t expected_failures = 0; // failed as listed
  size_t skipped = 0;
  std::vector<std::string> unexpected_failures;  // "path: why"
  std::vector<std::string> unexpected_passes;    // listed but now passing

  // Records one case; `why` explains a failure.
  void record(const std::string& path, bool ok, const ExpectedFailures& expected,
              const std::string& why = "");
  bool ok() const { return unexpected_failures.empty() && unexpected_passes.empty(); }
  // The lists (at most `max_listed` lines of each), then "name: P passed,
  // F failed, E expected failures, S skipped".
  std::string summary(size_t max_listed = SIZE_MAX) const;
};

}  // namespace nuv::conformance
