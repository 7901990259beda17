// The lowering fixtures: every file test/fixtures/lowering/<set>/<name>.<ext>
// is lowered with that set through the driver's stages and must print as
// <name>.expected.js, and the transformer's scoping tables must be true to
// the printed tree. A new case is a new pair of files; with
// NUV_WRITE_LOWERING_FIXTURES=1 in the environment the runner writes the
// missing and differing expected files instead (read them before you commit
// them).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nuv_pipeline/testing/lowering_switches.h"
#include "nuv_pipeline/testing/scoping_check.h"

namespace nuv::pipeline::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExpectedSuffix = ".expected.js";

const fs::path kRoot = fs::path(NUV_SOURCE_DIR) / "test/fixtures/lowering";

// Binary mode keeps line endings as they are, so comparisons are byte for byte. A file that cannot
// be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the expected outputs from being picked up as inputs. The name must be longer than the
// suffix, so "a.expected.js" matches but a bare ".expected.js" does not.
bool is_expected(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.size() > kExpectedSuffix.size() &&
         name.compare(name.size() - kExpectedSuffix.size(), kExpectedSuffix.size(),
                      kExpectedSuffix) == 0;
}

std::vector<fs::path> fixtures() {
  std::vector<fs::path> out;
  // Iterating a missing directory would throw while the tests are being registered; an empty list
  // lets `Exist` report it instead.
  if (!fs::is_directory(kRoot)) return out;
  for (const fs::directory_entry& set : fs::directory_iterator(kRoot)) {
    if (!set.is_directory()) continue;
    for (const fs::directory_entry& file : fs::directory_iterator(set.path())) {
      if (file.is_regular_file() && !is_expected(file.path())) out.push_back(file.path());
    }
  }
  // Directory iteration has no specified order; sorting keeps the test order stable.
  std::sort(out.begin(), out.end());
  return out;
}

class LoweringFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(LoweringFixture, PrintsExpectedWithTrueScoping) {
  const fs::path& input = GetParam();
  const std::string set_name = input.parent_path().filename().string();
  const std::optional<LoweringSwitches> switches = lowering_switch_set(set_name);
  ASSERT_TRUE(switches.has_value()) << "no switch set named " << set_name;
  // Only the last extension is dropped, so a.ts maps to a.expected.js. Inputs a.js and a.ts in one
  // set would therefore share an expected file.
  const fs::path expected_path =
      input.parent_path() / (input.stem().string() + std::string(kExpectedSuffix));
  const std::string source = read_file(input);
  const std::string file_name = input.filename().string();
  LoweredProgram lowered = lower_program(file_name, source, *switches);
  ASSERT_FALSE(lowered.result.fatal)
      << (lowered.result.errors.empty() ? "" : lowered.result.errors[0].message);
  const char* write = std::getenv("NUV_WRITE_LOWERING_FIXTURES");
  // The existence test comes first, so only a present file is read, and one that already matches
  // is not rewritten. A fatal lowering has stopped the test before this point and cannot overwrite
  // anything.
  if (write != nullptr && std::string_view(write) == "1" &&
      (!fs::exists(expected_path) || read_file(expected_path) != lowered.result.code)) {
    // The temporary stream closes at the end of the statement, so the text is on file before it is
    // read back below.
    std::ofstream(expected_path, std::ios::binary) << lowered.result.code;
  }
  ASSERT_TRUE(fs::exists(expected_path)) << expected_path;
  EXPECT_EQ(lowered.result.code, read_file(expected_path));

  // The tree lives in the arena that `lowered` owns, so `lowered` must stay alive during this
  // check.
  const std::vector<std::string> differences = scoping_differences(
      *lowered.program, *lowered.scoping, lowered.result.code, lowered.program->source_type);
  for (const std::string& difference : differences) ADD_FAILURE() << difference;
}

// GoogleTest wants unique names of letters, digits and underscores: optional-chaining/a.ts becomes
// optional_chaining_a_ts. Keeping the extension separates a.js from a.ts, but names that differ
// only in punctuation would collide.
std::string fixture_name(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name =
      info.param.parent_path().filename().string() + "_" + info.param.filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, LoweringFixture, ::testing::ValuesIn(fixtures()), fixture_name);

// An empty list would leave the suite above without cases, and nothing else would fail.
TEST(LoweringFixtures, Exist) { EXPECT_GE(fixtures().size(), 7u) << kRoot; }

}  // namespace
}  // namespace nuv::pipeline::testing
