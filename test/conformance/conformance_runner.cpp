// The parser conformance runner.
//
//   nuv_conformance KIND DIR [options]
//
// KIND is one of
//   test262       DIR holds test/language, test/annexB and harness/ of test262;
//                 $NUV_TEST262_DIR, when set, takes the place of DIR. Every
//                 test is parsed as a module (flag module) or as a script,
//                 sloppy and strict (the "use strict" directive prepended)
//                 unless onlyStrict, noStrict or raw allows only one. Keys in
//                 the expected-failure list are "path:module", "path:sloppy"
//                 or "path:strict".
//   parser-tests  DIR is the test262-parser-tests package: pass/ and
//                 pass-explicit/ must parse, fail/ must fail, early/ holds
//                 early errors; "*.module.js" files are modules.
//   fixtures      DIR holds one case per file (.js .jsx .ts .tsx .mts .cts
//                 .d.ts ...), in folders of any depth. The first line says
//                 what the file must do: "// @pass" (parse with no error) or
//                 "// @fail" (give at least one error), optionally followed by
//                 "@script" or "@module" to override the module kind the
//                 extension gives, and any comment.
//   files         every source file under DIR must parse with no error (the
//                 fetched large sources); an absent or empty DIR is skipped.
//
// Every case that parses with no error diagnostic then goes through the
// semantic analysis with its early-error checks (as the transform driver
// runs it). A positive case must give no error diagnostic from either, a
// negative one (test262 negative in phase parse or early, the parser-tests'
// fail/ and early/ sets, "// @fail" fixtures) at least one error from either;
// a positive case's semantic error reads "semantic error: <message>". On
// every case that parsed, the sizes the builder's counting pre-pass gives
// (nodes, scopes, symbols, references) must cover the tables it fills: a
// smaller count fails any case with "counted size below final: <table>
// <counted> < <final>". An internal error, a crash or a hang fails any case.
// The run fails on a failure that the expected-failure list does not name,
// and on a listed case that passes now or no longer exists, so the list can
// only shrink.
//
// With --roundtrip the printer is tested instead, on every positive case that
// parses with no error: print it, re-parse the printed text (same source
// type; a strict variant's text already holds the directive), which must
// give no error and a structurally equal tree (content_eq of the hashbang,
// directives and statements: spans and the source text take no part), then
// print the re-parsed tree, which must give the same text again; all that in
// the normal layout, then in the minified one, and then again for the print of
// the tree parsed without parenthesized nodes. What the printer writes by its
// own rules is not held against it: both trees are parsed without
// parenthesized nodes, and when they still differ both are brought to the
// printer's normal forms (strings as templates, shorthand properties, and
// the others listed in round_trip.h) and compared again. Failures read "printed code
// does not parse: <message>", "trees differ" (both with " (minified)" for
// the second layout; " (without parentheses)" after them for the prints of
// the bare tree), "print not idempotent (normal|minified)" or "internal
// error: ...". A case that does not parse is skipped and counted (its parse
// set lists it); a listed entry for it is stale. The round-trip sets have
// their own lists (*.roundtrip.expected), with the same shrink rule.
//
// Options:
//   --expected FILE        the committed expected-failure list (absent: empty)
//   --write-expected FILE  write the current failures as a list (keeping the
//                          reasons of entries already in --expected) and exit
//                          0 whatever the outcome
//   --roundtrip            the printer's round trip (above) instead of parsing
//   --check-patterns       parse with the pattern parser on (the module leaves
//                          it off). For test262 only the pattern tests run
//                          (literals/regexp of the language and Annex B sets,
//                          and built-ins/RegExp where the copy holds it), and a
//                          negative case passes only when it fails with a
//                          pattern diagnostic or a flag error of the parser;
//                          for parser-tests every case runs, judged as usual.
//                          The name gets "-patterns" after it.
//   --explain              with --roundtrip: print where each failing round
//                          trip parts (statement or line of both sides) to
//                          stderr
//   --name NAME            the set name in the totals (default: KIND or DIR,
//                          with "-roundtrip" after it for --roundtrip)
//   --jobs N               parallel worker processes (default: all cores)
//   --timeout S            a case with no result after S seconds is a hang
//                          (default 60)
//   --inline               parse in this process, one case after another (for
//                          a debugger; a crash then ends the run)
//   --verbose              print each case to stderr before parsing it
//   --max-listed N         print at most N failures of each kind per set
//                          (default 50)
//
// Cases are parsed by forked worker processes, each taking a chunk of cases
// and reporting every result through a pipe before it starts the next case.
// A worker that dies (signal, sanitizer report) or stops reporting names its
// case exactly: the first one of its chunk without a result. That case is
// recorded as a crash or hang and the rest of the chunk goes to a new worker.
//
// Exit status: 0 all as expected, 1 unexpected results, 2 usage error,
// 77 the suite is not there (ctest reports the test as skipped).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_semantic/builder/builder.h"
#include "test/conformance/cases.h"
#include "test/conformance/round_trip.h"
#include "test/conformance/test262_meta.h"

namespace nuv::conformance {
namespace {

namespace fs = std::filesystem;

constexpr int kSkipped = 77;

struct Options {
  std::string kind;
  std::string dir;
  std::string expected_path;
  std::string write_expected_path;
  std::string name;
  bool round_trip = false;
  bool check_patterns = false;
  bool explain = false;
  bool inline_run = false;
  bool verbose = false;
  unsigned jobs = 0;
  unsigned timeout_seconds = 60;
  size_t max_listed = 50;
};

struct Source {
  std::string path;  // relative to the suite root
  std::string text;
  std::string features;  // test262 features, for the reasons of the list
};

struct Case {
  uint32_t source = 0;
  uint32_t subset = 0;
  Variant variant;
  Expect expect = Expect::Parse;
  std::string key;
};

struct Plan {
  std::vector<std::string> subsets;
  std::vector<Source> sources;
  std::vector<Case> cases;
  // Files that are not valid cases (a fixture without its header).
  std::vector<std::string> problems;
};

[[noreturn]] void usage(const std::string& message) {
  std::cerr << "nuv_conformance: " << message << "\n"
            << "usage: nuv_conformance test262|parser-tests|fixtures|files DIR [--expected FILE]"
               " [--write-expected FILE] [--roundtrip] [--check-patterns] [--explain]"
               " [--name NAME] [--jobs N] [--timeout S] [--inline] [--verbose]"
               " [--max-listed N]\n";
  std::exit(2);
}

Options parse_args(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(arg + " needs a value");
      return argv[++i];
    };
    auto number = [&]() -> unsigned long {
      const std::string v = value();
      char* end = nullptr;
      const unsigned long n = std::strtoul(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0') usage(arg + " needs a number");
      return n;
    };
    if (arg == "--expected") {
      o.expected_path = value();
    } else if (arg == "--write-expected") {
      o.write_expected_path = value();
    } else if (arg == "--name") {
      o.name = value();
    } else if (arg == "--jobs") {
      o.jobs = unsigned(number());
    } else if (arg == "--timeout") {
      o.timeout_seconds = std::max(1u, unsigned(number()));
    } else if (arg == "--max-listed") {
      o.max_listed = number();
    } else if (arg == "--roundtrip") {
      o.round_trip = true;
    } else if (arg == "--check-patterns") {
      o.check_patterns = true;
    } else if (arg == "--explain") {
      o.explain = true;
    } else if (arg == "--inline") {
      o.inline_run = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (!arg.empty() && arg[0] == '-') {
      usage("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty() || positional.size() > 2) usage("expected KIND and DIR");
  o.kind = positional[0];
  if (positional.size() == 2) o.dir = positional[1];
  if (o.kind == "test262") {
    if (const char* env = std::getenv("NUV_TEST262_DIR"); env && *env) o.dir = env;
  } else if (o.kind != "parser-tests" && o.kind != "fixtures" && o.kind != "files") {
    usage("unknown kind " + o.kind);
  }
  if (o.dir.empty()) usage("expected DIR");
  if (o.name.empty()) {
    o.name = o.kind == "fixtures" || o.kind == "files" ? fs::path(o.dir).filename().string()
                                                        : o.kind;
    if (o.round_trip) o.name += "-roundtrip";
    if (o.check_patterns) o.name += "-patterns";
  }
  if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
  return o;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// Regular files under `dir` whose name satisfies `keep`, in path order.
template <typename Keep>
std::vector<fs::path> files_under(const fs::path& dir, bool recursive, Keep keep) {
  std::vector<fs::path> out;
  std::error_code ec;
  auto take = [&](const fs::directory_entry& entry) {
    if (entry.is_regular_file(ec) && keep(entry.path().filename().string())) {
      out.push_back(entry.path());
    }
  };
  if (recursive) {
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      take(*it);
    }
  } else {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) take(*it);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Adds the file to the plan; returns its index, or nothing when unreadable.
std::optional<uint32_t> add_source(Plan& plan, const fs::path& root, const fs::path& path) {
  std::optional<std::string> text = read_file(path);
  if (!text) {
    plan.problems.push_back(path.string() + ": cannot be read");
    return std::nullopt;
  }
  Source source;
  source.path = path.lexically_relative(root).generic_string();
  source.text = std::move(*text);
  plan.sources.push_back(std::move(source));
  return uint32_t(plan.sources.size() - 1);
}

void add_case(Plan& plan, uint32_t source, uint32_t subset, const Variant& variant,
              Expect expect) {
  Case c;
  c.source = source;
  c.subset = subset;
  c.variant = variant;
  c.expect = expect;
  c.key = plan.sources[source].path;
  if (!variant.suffix.empty()) c.key += ":" + std::string(variant.suffix);
  plan.cases.push_back(std::move(c));
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

std::optional<Plan> plan_test262(const fs::path& root) {
  if (!fs::is_directory(root / "test" / "language")) return std::nullopt;
  Plan plan;
  auto is_test = [](const std::string& name) {
    return ends_with(name, ".js") && name.find("_FIXTURE") == std::string::npos;
  };
  const std::pair<std::string, fs::path> subsets[] = {
      {"language", root / "test" / "language"},
      {"annexB", root / "test" / "annexB"},
      {"harness", root / "harness"},
  };
  for (const auto& [name, dir] : subsets) {
    if (!fs::is_directory(dir)) continue;
    const auto subset = uint32_t(plan.subsets.size());
    plan.subsets.push_back("test262/" + name);
    for (const fs::path& path : files_under(dir, name != "harness", is_test)) {
      const std::optional<uint32_t> source = add_source(plan, root, path);
      if (!source) continue;
      const Test262Meta meta = parse_test262_meta(plan.sources[*source].text);
      plan.sources[*source].features = join(meta.features);
      for (const Variant& v : test262_variants(meta)) {
        add_case(plan, *source, subset, v, test262_expect(meta));
      }
    }
  }
  return plan;
}

std::optional<Plan> plan_parser_tests(const fs::path& root) {
  if (!fs::is_directory(root / "pass")) return std::nullopt;
  Plan plan;
  for (const char* set : {"pass", "pass-explicit", "fail", "early"}) {
    const auto subset = uint32_t(plan.subsets.size());
    plan.subsets.push_back(std::string("parser-tests/") + set);
    const auto keep = [](const std::string& name) { return ends_with(name, ".js"); };
    for (const fs::path& path : files_under(root / set, false, keep)) {
      const std::optional<uint32_t> source = add_source(plan, root, path);
      if (!source) continue;
      add_case(plan, *source, subset, parser_tests_variant(path.filename().string()),
               *parser_tests_expect(set));
    }
  }
  return plan;
}

bool has_source_extension(const std::string& name) { return SourceType::from_path(name).is_ok(); }

std::optional<Plan> plan_fixtures(const fs::path& root, const std::string& name) {
  if (!fs::is_directory(root)) return std::nullopt;
  Plan plan;
  plan.subsets.push_back(name);
  for (const fs::path& path : files_under(root, true, has_source_extension)) {
    const std::optional<uint32_t> source = add_source(plan, root, path);
    if (!source) continue;
    const std::optional<FixtureHeader> header = parse_fixture_header(plan.sources[*source].text);
    if (!header) {
      plan.problems.push_back(plan.sources[*source].path +
                              ": the first line must be \"// @pass\" or \"// @fail\"");
      continue;
    }
    Variant v{"", *SourceType::from_path(path.filename().string()), false};
    if (header->module_kind) v.source_type.module_kind = *header->module_kind;
    add_case(plan, *source, 0, v, header->must_parse ? Expect::Parse : Expect::ParseError);
  }
  return plan;
}

std::optional<Plan> plan_files(const fs::path& root, const std::string& name) {
  if (!fs::is_directory(root)) return std::nullopt;
  Plan plan;
  plan.subsets.push_back(name);
  for (const fs::path& path : files_under(root, true, has_source_extension)) {
    const std::optional<uint32_t> source = add_source(plan, root, path);
    if (!source) continue;
    add_case(plan, *source, 0, {"", *SourceType::from_path(path.filename().string()), false},
             Expect::Parse);
  }
  if (plan.cases.empty() && plan.problems.empty()) return std::nullopt;
  return plan;
}

// Keeps the positive cases only, the ones a round trip starts from, and
// names the sets after the mode.
void keep_round_trip_cases(Plan& plan, const std::string& name) {
  std::erase_if(plan.cases, [](const Case& c) { return c.expect != Expect::Parse; });
  for (std::string& subset : plan.subsets) {
    if (subset != name) subset += " (round trip)";
  }
}

// Round-trips one positive case; the printed text of a strict variant
// already carries the prepended directive, so every parse has the same
// source type.
CaseResult run_round_trip(const Options& options, const Plan& plan, const Case& c) {
  const std::string text = variant_source(plan.sources[c.source].text, c.variant);
  try {
    RoundTripResult r = round_trip(text, c.variant.source_type);
    switch (r.status) {
      case RoundTripStatus::Held:
        return {};
      case RoundTripStatus::NotParsed:
        return {Outcome::Errors, one_line(r.detail)};
      case RoundTripStatus::Failed:
        if (options.explain) {
          const std::string report = c.key + ": " + r.detail + "\n" + r.explanation + "\n\n";
          (void)!write(STDERR_FILENO, report.data(), report.size());
        }
        return {Outcome::RoundTripFailed, one_line(r.detail)};
    }
  } catch (const InternalError& e) {
    return {Outcome::InternalError, one_line(e.message())};
  } catch (const std::exception& e) {
    return {Outcome::Crash, one_line(std::string("uncaught exception: ") + e.what())};
  }
  return {Outcome::InternalError, "unknown round-trip status"};
}

TableSizes table_sizes(const semantic::Stats& stats) {
  return {stats.nodes, stats.scopes, stats.symbols, stats.references};
}

// The semantic analysis of a program that parsed, with the transform
// driver's settings (with the node tables it builds for a file outside
// node_modules), and the counted-size check.
CaseResult analyse(ast::Program& program) {
  const TableSizes counted = table_sizes(semantic::count_program_stats(program));
  const semantic::SemanticBuilderReturn analysed =
      pipeline::semantic_builder(/*node_tables=*/true, program.source_text.size()).build(program);
  const semantic::Semantic& s = analysed.semantic;
  const TableSizes final_sizes{s.node_count, s.scoping.scopes_len(), s.scoping.symbols_len(),
                               s.scoping.references_len()};
  if (std::optional<std::string> why = counted_below_final(counted, final_sizes)) {
    return {Outcome::CountedBelowFinal, std::move(*why)};
  }
  for (const NuvDiagnostic& d : analysed.errors) {
    if (d.severity() == Severity::Error) return {Outcome::SemanticErrors, one_line(d.message())};
  }
  return {};
}

// An error of the pattern parser, or a flag error of the JavaScript parser.
bool is_pattern_error(std::string_view message) {
  return message.starts_with("Invalid regular expression: ") ||
         message.ends_with(" in regular expression literal") ||
         message == "The 'u' and 'v' regular expression flags cannot be enabled at the same time";
}

// The test262 cases that --check-patterns runs.
bool is_pattern_test(std::string_view path) {
  return path.find("literals/regexp/") != std::string_view::npos ||
         path.find("built-ins/RegExp/") != std::string_view::npos;
}

// Parses one case with the transform driver's parse options (with the
// pattern parser on for --check-patterns), then analyses it when it parsed
// with no error. With patterns checked, the detail of a failure is its first
// pattern error when there is one.
CaseResult run_case(const Options& options, const Plan& plan, const Case& c) {
  if (options.round_trip) return run_round_trip(options, plan, c);
  const std::string text = variant_source(plan.sources[c.source].text, c.variant);
  CaseResult result;
  try {
    Allocator allocator;
    parser::ParseOptions parse_options = pipeline::parse_options();
    parse_options.parse_regular_expression = options.check_patterns;
    const parser::ParserReturn ret =
        parser::parse_source(allocator, text, c.variant.source_type, parse_options);
    if (ret.program == nullptr) return {Outcome::InternalError, "no program returned"};
    for (const NuvDiagnostic& d : ret.errors) {
      if (d.severity() != Severity::Error) continue;
      if (result.outcome == Outcome::Parsed) {
        result.outcome = Outcome::Errors;
        result.detail = one_line(d.message());
        if (!options.check_patterns) break;
      }
      if (is_pattern_error(d.message())) {
        result.detail = one_line(d.message());
        break;
      }
    }
    if (result.outcome == Outcome::Parsed) result = analyse(*ret.program);
  } catch (const InternalError& e) {
    return {Outcome::InternalError, one_line(e.message())};
  } catch (const std::exception& e) {
    return {Outcome::Crash, one_line(std::string("uncaught exception: ") + e.what())};
  }
  return result;
}

void log_case(const Options& options, const Case& c) {
  if (!options.verbose) return;
  const std::string line = "[" + std::to_string(getpid()) + "] " + c.key + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
}

// A worker's report of one case: "index code detail\n".
std::string encode_result(size_t index, const CaseResult& r) {
  std::string line = std::to_string(index);
  line += ' ';
  line += char('0' + int(r.outcome));
  line += ' ';
  line += r.detail;
  line += '\n';
  return line;
}

bool decode_result(std::string_view line, size_t& index, CaseResult& r) {
  const size_t a = line.find(' ');
  if (a == std::string_view::npos || a + 2 > line.size()) return false;
  index = std::strtoull(std::string(line.substr(0, a)).c_str(), nullptr, 10);
  const int code = line[a + 1] - '0';
  if (code < 0 || code > int(kLastOutcome)) return false;
  r.outcome = Outcome(code);
  r.detail = a + 3 <= line.size() ? std::string(line.substr(a + 3)) : "";
  return true;
}

[[noreturn]] void worker_main(const Options& options, const Plan& plan, size_t begin, size_t end,
                              int fd) {
  for (size_t i = begin; i < end; ++i) {
    log_case(options, plan.cases[i]);
    const std::string line = encode_result(i, run_case(options, plan, plan.cases[i]));
    for (size_t done = 0; done < line.size();) {
      const ssize_t n = write(fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(3);
      done += size_t(n);
    }
  }
  close(fd);
  // exit, not _exit: a sanitizer build checks this worker for leaks.
  std::exit(0);
}

std::string describe_status(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = strsignal(sig);
    return "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
  }
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status)) + " (see stderr for a report)";
  }
  return "status " + std::to_string(status);
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  size_t begin = 0;
  size_t next = 0;  // the first case of the chunk without a result
  size_t end = 0;
  std::string buffer;
  std::chrono::steady_clock::time_point last_result;
  bool killed = false;
};

// Runs every case in worker processes; returns the results in case order.
// `failures` collects problems that belong to no case (a worker that failed
// after its last case, e.g. a leak report).
std::vector<CaseResult> run_all(const Options& options, const Plan& plan,
                                std::vector<std::string>& failures) {
  const size_t total = plan.cases.size();
  std::vector<CaseResult> results(total);
  if (options.inline_run) {
    for (size_t i = 0; i < total; ++i) {
      log_case(options, plan.cases[i]);
      results[i] = run_case(options, plan, plan.cases[i]);
    }
    return results;
  }
  signal(SIGPIPE, SIG_IGN);
  const size_t chunk = std::clamp<size_t>(total / (size_t(options.jobs) * 8), 1, 512);
  std::deque<std::pair<size_t, size_t>> pending;
  for (size_t b = 0; b < total; b += chunk) pending.emplace_back(b, std::min(total, b + chunk));
  std::vector<Worker> running;
  const auto timeout = std::chrono::seconds(options.timeout_seconds);

  auto spawn = [&](size_t begin, size_t end) {
    int fds[2];
    if (pipe(fds) != 0) {
      std::perror("nuv_conformance: pipe");
      std::exit(2);
    }
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("nuv_conformance: fork");
      std::exit(2);
    }
    if (pid == 0) {
      close(fds[0]);
      for (const Worker& w : running) close(w.fd);
      worker_main(options, plan, begin, end, fds[1]);
    }
    close(fds[1]);
    Worker w;
    w.pid = pid;
    w.fd = fds[0];
    w.begin = begin;
    w.next = begin;
    w.end = end;
    w.last_result = std::chrono::steady_clock::now();
    running.push_back(std::move(w));
  };

  auto finish = [&](size_t slot) {
    Worker w = std::move(running[slot]);
    running.erase(running.begin() + long(slot));
    close(w.fd);
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (w.next < w.end) {
      // The case it was parsing when it died or stalled.
      CaseResult& r = results[w.next];
      if (w.killed) {
        r = {Outcome::Hang, "no result within " + std::to_string(options.timeout_seconds) + " s"};
      } else {
        r = {Outcome::Crash, clean ? "worker stopped without a result" : describe_status(status)};
      }
      std::cerr << "nuv_conformance: " << plan.cases[w.next].key << ": "
                << classify(plan.cases[w.next].expect, r, true).why << "\n";
      if (w.next + 1 < w.end) pending.emplace_front(w.next + 1, w.end);
    } else if (!clean) {
      // A leak report at exit, say: it belongs to one of the chunk's cases.
      failures.push_back("a worker exited with " + describe_status(status) +
                         " after its last case; its cases were " + plan.cases[w.begin].key +
                         " to " + plan.cases[w.end - 1].key);
    }
  };

  while (!pending.empty() || !running.empty()) {
    while (running.size() < options.jobs && !pending.empty()) {
      const auto [b, e] = pending.front();
      pending.pop_front();
      spawn(b, e);
    }
    std::vector<pollfd> polls;
    for (const Worker& w : running) polls.push_back({w.fd, POLLIN, 0});
    const int ready = poll(polls.data(), polls.size(), 1000);
    if (ready < 0 && errno != EINTR) {
      std::perror("nuv_conformance: poll");
      std::exit(2);
    }
    const auto now = std::chrono::steady_clock::now();
    for (size_t slot = running.size(); slot-- > 0;) {
      Worker& w = running[slot];
      bool eof = false;
      if (ready > 0 && (polls[slot].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[65536];
        const ssize_t n = read(w.fd, buf, sizeof buf);
        if (n > 0) {
          w.buffer.append(buf, size_t(n));
          size_t start = 0;
          for (size_t nl; (nl = w.buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
            size_t index = 0;
            CaseResult r;
            if (decode_result(std::string_view(w.buffer).substr(start, nl - start), index, r) &&
                index == w.next && index < w.end) {
              results[index] = std::move(r);
              ++w.next;
              w.last_result = now;
            }
          }
          w.buffer.erase(0, start);
        } else if (n == 0 || errno != EINTR) {
          eof = true;
        }
      }
      if (eof) {
        finish(slot);
      } else if (!w.killed && now - w.last_result > timeout) {
        kill(w.pid, SIGKILL);
        w.killed = true;
      }
    }
  }
  return results;
}

int run(const Options& options) {
  std::optional<Plan> planned;
  if (options.kind == "test262") planned = plan_test262(options.dir);
  if (options.kind == "parser-tests") planned = plan_parser_tests(options.dir);
  if (options.kind == "fixtures") planned = plan_fixtures(options.dir, options.name);
  if (options.kind == "files") planned = plan_files(options.dir, options.name);
  if (!planned) {
    std::cout << options.name << " not found at " << options.dir << "; skipped"
              << (options.kind == "files" ? " (fetch the files first)" : "") << "\n";
    return kSkipped;
  }
  if (options.round_trip) keep_round_trip_cases(*planned, options.name);
  const bool strict_patterns = options.check_patterns && options.kind == "test262";
  if (strict_patterns) {
    std::erase_if(planned->cases, [&](const Case& c) {
      return !is_pattern_test(planned->sources[c.source].path);
    });
  }
  const Plan& plan = *planned;
  const ExpectedFailures expected = ExpectedFailures::load(options.expected_path);

  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> failures = plan.problems;
  const std::vector<CaseResult> results = run_all(options, plan, failures);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::vector<SetReport> reports(plan.subsets.size());
  for (size_t s = 0; s < reports.size(); ++s) reports[s].name = plan.subsets[s];
  std::vector<size_t> not_parsed(plan.subsets.size());
  std::unordered_set<std::string> keys;
  std::vector<FailureEntry> current_failures;
  size_t internal_errors = 0;
  for (size_t i = 0; i < plan.cases.size(); ++i) {
    const Case& c = plan.cases[i];
    Verdict v = options.round_trip ? classify_round_trip(results[i])
                                   : classify(c.expect, results[i], true);
    if (strict_patterns && c.expect != Expect::Parse && v.ok &&
        !(results[i].outcome == Outcome::Errors && is_pattern_error(results[i].detail))) {
      v.ok = false;
      v.why = one_line("failed for another reason: " + results[i].detail);
    }
    if (options.round_trip && !v.checked) {
      // Nothing to round-trip; a listed entry for it is stale.
      ++reports[c.subset].skipped;
      ++not_parsed[c.subset];
      continue;
    }
    keys.insert(c.key);
    if (results[i].outcome == Outcome::InternalError || results[i].outcome == Outcome::Crash ||
        results[i].outcome == Outcome::Hang) {
      ++internal_errors;
    }
    reports[c.subset].record(c.key, v.ok, expected, v.why);
    if (!v.ok) {
      const std::string& features = plan.sources[c.source].features;
      current_failures.push_back(
          {c.key, features.empty() ? v.why : v.why + " [features: " + features + "]"});
    }
  }
  // Listed cases that no longer exist make the list stale, too.
  const std::vector<std::string> stale = stale_entries(expected, keys);

  bool ok = failures.empty() && stale.empty();
  size_t passed = 0, failed = 0, expected_failed = 0;
  for (size_t s = 0; s < reports.size(); ++s) {
    // The round trip has no cases in the sets of negative tests.
    const SetReport& r = reports[s];
    if (options.round_trip && r.passed + r.failed + r.expected_failures + r.skipped == 0) continue;
    std::cout << reports[s].summary(options.max_listed);
    if (not_parsed[s] != 0) {
      std::cout << reports[s].name << ": " << not_parsed[s]
                << " positive cases do not parse (skipped; the parse set lists them)\n";
    }
    ok = ok && reports[s].ok();
    passed += reports[s].passed;
    failed += reports[s].failed + reports[s].unexpected_passes.size();
    expected_failed += reports[s].expected_failures;
  }
  for (size_t i = 0; i < stale.size() && i < options.max_listed; ++i) {
    std::cout << (options.round_trip ? "STALE (no such case, or it does not parse now; remove it"
                                       " from the expected-failure list) "
                                     : "STALE (no such case; remove it from the expected-failure"
                                       " list) ")
              << stale[i] << "\n";
  }
  if (stale.size() > options.max_listed) {
    std::cout << "STALE ... and " << stale.size() - options.max_listed << " more\n";
  }
  for (const std::string& f : failures) std::cout << "ERROR " << f << "\n";
  std::unordered_set<uint32_t> case_sources;
  for (const Case& c : plan.cases) case_sources.insert(c.source);
  std::cout << options.name << ": " << plan.cases.size() << " cases from " << case_sources.size()
            << " files in " << std::fixed << std::setprecision(1) << seconds << " s; "
            << internal_errors << " internal errors, crashes or hangs\n";
  std::cout << options.name << " total: " << passed << " passed, " << failed + failures.size()
            << " failed, " << expected_failed << " expected failures\n";

  if (!options.write_expected_path.empty()) {
    std::ostringstream header;
    header << "Expected failures of the " << options.name
           << " conformance set: one case per line, then why it fails.\n"
           << "The list may only shrink: a listed case that passes fails the run.\n"
           << "Rewrite with test/conformance/update_expected.sh (nuv_conformance --write-expected).";
    std::ofstream out(options.write_expected_path, std::ios::binary | std::ios::trunc);
    out << format_expected_list(header.str(), current_failures, expected);
    if (!out) {
      std::cerr << "nuv_conformance: cannot write " << options.write_expected_path << "\n";
      return 2;
    }
    std::cout << "wrote " << current_failures.size() << " expected failures to "
              << options.write_expected_path << "\n";
    return 0;
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace nuv::conformance

int main(int argc, char** argv) {
  return nuv::conformance::run(nuv::conformance::parse_args(argc, argv));
}
