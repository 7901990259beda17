/*
 * Reads test metadata and expected-failure lists with plain line scanning, and tallies results
 * against those lists. The front matter reader handles only the YAML shapes it needs: top-level
 * keys, bracketed lists, dashed items and the nested keys of `negative`. A run loads its
 * expectations first, then passes them to `record` for each case, and `summary` prints what was
 * gathered.
 */
#include "test/conformance/test262_meta.h"

#include <fstream>
#include <sstream>

namespace nuv::conformance {
namespace {

// Strips `\r` too, so files with CRLF line ends read like the others. The result is a view into
// `s` and must not outlive its text.
std::string_view trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// "[a, b, c]" -> {a, b, c}.
std::vector<std::string> inline_list(std::string_view value) {
  std::vector<std::string> out;
  value = trim(value);
  // A value without both brackets gives an empty list; for `features` and `includes` the dashed
  // lines that follow can still fill it.
  if (value.size() < 2 || value.front() != '[' || value.back() != ']') return out;
  value = value.substr(1, value.size() - 2);
  while (!value.empty()) {
    const size_t comma = value.find(',');
    const std::string_view item = trim(value.substr(0, comma));
    if (!item.empty()) out.emplace_back(item);
    // Must come before the `remove_prefix`: `npos + 1` wraps to 0, which would remove nothing and
    // loop forever on the last item.
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

Test262Meta parse_test262_meta(std::string_view source) {
  Test262Meta meta;
  const size_t open = source.find("/*---");
  if (open == std::string_view::npos) return meta;
  const size_t close = source.find("---*/", open + 5);
  if (close == std::string_view::npos) return meta;
  std::string_view block = source.substr(open + 5, close - open - 5);

  std::string current_key;  // the key whose indented or dashed lines follow
  // Points into `meta` while the current key is `features` or `includes`, and is null otherwise.
  std::vector<std::string>* current_list = nullptr;
  while (!block.empty()) {
    const size_t nl = block.find('\n');
    std::string_view line = block.substr(0, nl);
    block.remove_prefix(nl == std::string_view::npos ? block.size() : nl + 1);
    if (trim(line).empty()) continue;
    // Tested on the untrimmed line, since trimming removes the indent. The blank-line check above
    // guarantees that `line[0]` exists.
    const bool indented = line[0] == ' ' || line[0] == '\t';
    const std::string_view t = trim(line);
    if (indented || t.front() == '-') {
      if (t.front() == '-' && current_list) {
        const std::string_view item = trim(t.substr(1));
        if (!item.empty()) current_list->emplace_back(item);
      } else if (current_key == "negative") {
        const size_t colon = t.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view k = trim(t.substr(0, colon));
        const std::string v(trim(t.substr(colon + 1)));
        if (k == "phase") meta.negative_phase = v;
        if (k == "type") meta.negative_type = v;
      }
      // Nested lines never reach the key handling below, so indented prose containing a colon
      // cannot replace `current_key`.
      continue;
    }
    const size_t colon = t.find(':');
    if (colon == std::string_view::npos) continue;
    current_key = std::string(trim(t.substr(0, colon)));
    const std::string_view value = trim(t.substr(colon + 1));
    // Without this reset, dashed lines under a later key would be added to the previous key's
    // list.
    current_list = nullptr;
    if (current_key == "flags") {
      for (const std::string& flag : inline_list(value)) {
        if (flag == "module") meta.module = true;
        if (flag == "onlyStrict") meta.only_strict = true;
        if (flag == "noStrict") meta.no_strict = true;
        if (flag == "raw") meta.raw = true;
      }
    } else if (current_key == "features" || current_key == "includes") {
      current_list = current_key == "features" ? &meta.features : &meta.includes;
      for (std::string& item : inline_list(value)) current_list->push_back(std::move(item));
    }
  }
  return meta;
}

ExpectedFailures ExpectedFailures::parse(std::string_view text) {
  ExpectedFailures list;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string path(line.substr(0, space));
    const std::string reason(space == std::string_view::npos ? "" : trim(line.substr(space)));
    // When a path is listed twice, the last reason wins.
    list.reasons_[path] = reason;
  }
  return list;
}

ExpectedFailures ExpectedFailures::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened counts as an empty list, so every failure is then reported as
  // unexpected.
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return parse(ss.str());
}

// A listed case that passes raises `passed` and is also kept as unexpected, so `ok()` can be false
// while `failed` is 0. For a listed failure `why` is dropped.
void SetReport::record(const std::string& path, bool ok, const ExpectedFailures& expected,
                       const std::string& why) {
  const bool listed = expected.contains(path);
  if (ok) {
    ++passed;
    if (listed) unexpected_passes.push_back(path);
  } else if (listed) {
    ++expected_failures;
  } else {
    ++failed;
    unexpected_failures.push_back(why.empty() ? path : path + ": " + why);
  }
}

std::string SetReport::summary(size_t max_listed) const {
  std::ostringstream out;
  // The limit applies to each list separately: with 5 items and a limit of 2, it prints two lines
  // and then "... and 3 more".
  auto list = [&](const std::vector<std::string>& items, std::string_view prefix) {
    for (size_t i = 0; i < items.size() && i < max_listed; ++i) out << prefix << items[i] << "\n";
    if (items.size() > max_listed) {
      out << prefix << "... and " << items.size() - max_listed << " more\n";
    }
  };
  list(unexpected_failures, "FAIL ");
  list(unexpected_passes, "NOW PASSES (remove it from the expected-failure list) ");
  out << name << ": " << passed << " passed, " << failed << " failed, " << expected_failures
      << " expected failures, " << skipped << " skipped\n";
  return out.str();
}

}  // namespace nuv::conformance
