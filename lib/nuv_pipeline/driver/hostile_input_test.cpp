// Hostile inputs through the whole compiler call: pathological nesting,
// huge and strange files, and every prefix of a real file. Each must end in
// code or in diagnostics, never in a crash, an internal error or a hang, and
// within a time proportional to its size.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "nuv_pipeline/driver/driver.h"

namespace nuv::pipeline {
namespace {

// AddressSanitizer makes a call some ten times slower, ThreadSanitizer some
// forty times.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 10;
#elif defined(__SANITIZE_THREAD__)
constexpr double kSlowdown = 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces a sanitizer through the `__SANITIZE_*` macros and Clang through `__has_feature`,
// so the same factors appear in both branches. The feature test sits in a nested `#if` because a
// preprocessor without `__has_feature` could not parse the call.
constexpr double kSlowdown = 10;
#elif __has_feature(thread_sanitizer)
constexpr double kSlowdown = 40;
#else
constexpr double kSlowdown = 1;
#endif
#else
constexpr double kSlowdown = 1;
#endif
// Follows from the factor, so a new sanitizer branch above also switches the large tests below to
// their smaller inputs.
constexpr bool kSanitized = kSlowdown > 1;

// Generous bounds: they catch quadratic behaviour and hangs, not noise.
// A second plus 0.4 s per MiB, times the sanitizer's slowdown.
std::chrono::milliseconds time_bound(size_t bytes) {
  // An empty source still gets the fixed second. A 50 MiB source gets 1000 + 400 * 50 = 21000 ms
  // in a plain build, and 10 MiB under AddressSanitizer gets 10 * (1000 + 4000) = 50000 ms. The
  // arithmetic is done in double and the cast drops the fraction of a millisecond.
  return std::chrono::milliseconds(
      static_cast<int64_t>(kSlowdown * (1000.0 + 400.0 * double(bytes) / (1024.0 * 1024.0))));
}

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  // One reservation of the final size keeps the multi-megabyte inputs from being regrown and
  // copied while they are built.
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Runs one call and checks the result is well formed: code, or at least one
// diagnostic explaining why there is none.
void expect_survives(std::string_view name, std::string_view file_name, std::string_view source,
                     bool source_map = false) {
  // Starts from the default options, so the source map is the one setting that callers vary.
  TransformOptions options;
  options.sourcemap = source_map;
  const auto start = std::chrono::steady_clock::now();
  // Declared outside the assertion because `ASSERT_NO_THROW` runs its statement in a block of its
  // own. When it fails it returns from this function only, so a caller's loop goes on to its next
  // case.
  TransformResult result;
  ASSERT_NO_THROW(result = run_transform(file_name, source, options)) << name;
  // Read before the checks below, so their cost does not count. This is wall time, unlike the
  // thread CPU time of `StageClock`, so a call that blocks would also exceed the bound.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // A fatal result must explain itself and carry no partial code. A result that is not fatal may
  // still hold errors, which is why the loop below runs in both cases.
  if (result.fatal) {
    EXPECT_FALSE(result.errors.empty()) << name << ": fatal without a diagnostic";
    EXPECT_TRUE(result.code.empty()) << name;
  }
  for (const TransformError& error : result.errors) {
    EXPECT_FALSE(error.message.empty()) << name;
    for (const ErrorLabel& label : error.labels) {
      // An empty label, with start equal to end, is accepted.
      EXPECT_LE(label.start, label.end) << name;
      // The end may equal the source size, so a label can point at the end of the input, as an
      // unclosed construct may need.
      EXPECT_LE(label.end, source.size()) << name << ": label past the end";
    }
  }
  EXPECT_LE(elapsed, time_bound(source.size())) << name << " took " << elapsed.count() << " ms";
}

// Deep enough that a stage spending a stack frame on each level would risk exhausting the stack.
// The brackets case is 4 + 2 * 100000 = 200004 bytes, which gives it a bound of about 1076 ms
// without a sanitizer.
constexpr size_t kDeep = 100000;

TEST(HostileInput, DeepNesting) {
  // In most rows `open` is the start of the statement, `middle` the repeated openers and `close`
  // what ends them. The strings are owned because `repeat` builds them, while the two views refer
  // to literals.
  const struct {
    std::string_view name;
    std::string_view file;
    std::string open;
    std::string middle;
    std::string close;
  } cases[] = {
      {"brackets", "a.js", "x = ", repeat("[", kDeep), repeat("]", kDeep)},
      {"parentheses", "a.js", "x = ", repeat("(", kDeep), repeat(")", kDeep)},
      {"blocks", "a.js", "", repeat("{", kDeep), repeat("}", kDeep)},
      {"objects", "a.js", "x = ", repeat("{a:", kDeep), repeat("}", kDeep)},
      {"templates", "a.js", "x = ", repeat("`${", kDeep), repeat("}`", kDeep)},
      {"arrows", "a.js", "f = ", repeat("a => ", kDeep), "a"},
      {"unary", "a.js", "x = ", repeat("!", kDeep), "a"},
      {"calls", "a.js", "", repeat("f(", kDeep), repeat(")", kDeep)},
      {"conditionals", "a.js", "x = ", repeat("a ? b : ", kDeep), "c"},
      {"assignments", "a.js", "", repeat("a = ", kDeep), "b"},
      {"functions", "a.js", "", repeat("function f() {", kDeep), repeat("}", kDeep)},
      {"if statements", "a.js", "", repeat("if (a) ", kDeep), ";"},
      {"jsx elements", "a.jsx", "x = ", repeat("<a>", kDeep), repeat("</a>", kDeep)},
      {"jsx containers", "a.jsx", "x = ", repeat("<a>{", kDeep), repeat("}</a>", kDeep)},
      {"ts generic types", "a.ts", "type T = ", repeat("A<", kDeep), repeat(">", kDeep)},
      {"ts array types", "a.ts", "let x: ", repeat("(", kDeep), "a" + repeat(")[]", kDeep)},
      {"ts object types", "a.ts", "type T = ", repeat("{a:", kDeep), repeat("}", kDeep)},
      {"ts unions", "a.ts", "type T = ", repeat("(a | ", kDeep), "b" + repeat(")", kDeep)},
      {"ts as in parentheses", "a.ts", "x = ", repeat("(", kDeep), "a" + repeat(" as T)", kDeep)},
      {"ts if statements", "a.ts", "", repeat("if (a) ", kDeep), "type T = 1;"},
      {"ts blocks", "a.ts", "", repeat("{", kDeep), "interface I {}" + repeat("}", kDeep)},
      {"ts type arguments", "a.ts", "f", repeat("<A", kDeep), repeat(">", kDeep) + "();"},
      {"unclosed brackets", "a.js", "x = ", repeat("[", kDeep), ""},
      {"unclosed templates", "a.js", "x = ", repeat("`${", kDeep), ""},
  };
  for (const auto& c : cases) {
    const std::string source = c.open + c.middle + c.close;
    // Only survival is required: a refusal with a diagnostic passes just as generated code does.
    // The unclosed rows have an empty `close`, so their input ends at the deepest level.
    expect_survives(c.name, c.file, source);
  }
}

TEST(HostileInput, LongFlatChains) {
  // Flat, not nested: these must be compiled, not refused.
  const struct {
    // Each source repeats one operator or statement at a single level of the text. A
    // left-associative chain such as `a + a + a` still yields a tree as deep as the chain is long,
    // so code that walks these by recursion would fail here although nothing is bracketed.
    std::string_view name;
    std::string source;
  } cases[] = {
      {"binary chain", "x = a" + repeat(" + a", kDeep) + ";\n"},
      {"logical chain", "x = a" + repeat(" || a", kDeep) + ";\n"},
      {"member chain", "x = a" + repeat(".b", kDeep) + ";\n"},
      {"sequence", "x = (a" + repeat(", a", kDeep) + ");\n"},
      {"statements", repeat("a;\n", kDeep)},
  };
  // TypeScript's wrapper chains and type-only statements are stripped in
  // loops.
  const struct {
    // Kept apart from the JavaScript cases because this syntax needs the `a.ts` file name to
    // parse.
    std::string_view name;
    std::string source;
  } ts_cases[] = {
      {"ts as chain", "x = a" + repeat(" as T", kDeep) + ";\n"},
      {"ts non-null chain", "x = a" + repeat("!", kDeep) + ";\n"},
      {"ts wrapped target", "(a" + repeat(" as T", kDeep) + ") = 1;\n"},
      {"ts optional chain", "x = a" + repeat("?.b!", kDeep) + ";\n"},
      {"ts type-only statements", repeat("interface I { a: 1 }\n", kDeep) + "x;\n"},
  };
  for (const auto& c : ts_cases) {
    // Each case is compiled twice: here to require real output, then in `expect_survives` for the
    // time bound and the labels, since that helper would also accept a refusal.
    const TransformResult result = run_transform("a.ts", c.source, TransformOptions{});
    // The message is printed only if there is one, because indexing an empty `errors` would be
    // undefined.
    EXPECT_FALSE(result.fatal) << c.name << ": "
                               << (result.errors.empty() ? "" : result.errors[0].message);
    EXPECT_FALSE(result.code.empty()) << c.name;
    expect_survives(c.name, "a.ts", c.source);
  }
  for (const auto& c : cases) {
    TransformOptions options;
    const TransformResult result = run_transform("a.js", c.source, options);
    EXPECT_FALSE(result.fatal) << c.name << ": "
                               << (result.errors.empty() ? "" : result.errors[0].message);
    EXPECT_FALSE(result.code.empty()) << c.name;
    expect_survives(c.name, "a.js", c.source);
  }
}

TEST(HostileInput, HugeFile) {
  // About 50 MB of ordinary statements (10 MB under the sanitizers).
  const size_t target = kSanitized ? 10u << 20 : 50u << 20;
  // The line is 60 bytes, so the plain build repeats it 52428800 / 60 = 873813 times, rounded
  // down. `var` may be declared again in the same scope, so the repetition raises no redeclaration
  // error; `const` would.
  const std::string line = "var value = compute(first + second * 3, \"text\", [1, 2, 3]);\n";
  const std::string source = repeat(line, target / line.size());
  TransformOptions options;
  const auto start = std::chrono::steady_clock::now();
  const TransformResult result = run_transform("big.js", source, options);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(result.fatal);
  // Half the input size leaves room for different spacing in the output, yet still catches output
  // that was cut short.
  EXPECT_GT(result.code.size(), source.size() / 2);
  // The two durations have different units; `chrono` converts them to a common one before
  // comparing.
  EXPECT_LE(elapsed, time_bound(source.size()));
}

TEST(HostileInput, ManyDiagnosticsInALargeFile) {
  // Every line redeclares `value`: one diagnostic with a code frame per line.
  // Rendering them must not rescan the file for each one.
  const size_t lines = kSanitized ? 20000 : 100000;
  // A line is 17 bytes, so 100000 lines are 1.7 MB with a bound of 1648 ms, which the last check
  // multiplies by four to 6592 ms.
  const std::string source = repeat("const value = 1;\n", lines);
  TransformOptions options;
  const auto start = std::chrono::steady_clock::now();
  const TransformResult result = run_transform("many.js", source, options);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(result.fatal);
  // The first declaration is legal and every later one is an error: 100000 lines give 99999. The
  // exact count also means that a cap on diagnostics, or merging equal ones, would break this
  // test.
  EXPECT_EQ(result.errors.size(), lines - 1);
  EXPECT_LE(elapsed, time_bound(source.size()) * 4);
}

TEST(HostileInput, StrangeBytes) {
  std::string invalid_utf8;
  // 37 is odd, so the products modulo 128 run through all values before repeating: 0x80, 0xA5,
  // 0xCA, 0xEF, 0x94 and so on. No byte is ASCII, and lead and continuation bytes come in mixed
  // order.
  for (int i = 0; i < 200000; ++i) invalid_utf8 += char(0x80 + (i * 37) % 0x80);
  std::string terminators;
  // One round is 10 bytes and holds five line terminators: LF, CR, the pair CRLF, then U+2028 and
  // U+2029 in UTF-8. A line counter has to take CRLF as one and the last two as three bytes each.
  for (int i = 0; i < 100000; ++i) terminators += "\n\r\r\n\xE2\x80\xA8\xE2\x80\xA9";
  std::string nul_bytes = "a = 1;" + std::string(1000, '\0') + "b = \"\0\";" + "/*\0*/`\0${1}`";
  nul_bytes += std::string(5, '\0');
  const std::string long_line = "x = \"" + std::string(5u << 20, 'a') + "\";";
  const std::string long_identifier = "var " + std::string(1u << 20, 'a') + " = 1;";
  const std::string long_comment = "/*" + std::string(5u << 20, '*') + "*/";
  // With no closing delimiter, the scan for one has to run to the end of the input.
  const std::string unterminated_comment = "/*" + std::string(1u << 20, 'x');
  const std::string unterminated_string = "'" + std::string(1u << 20, 'x');
  // The bytes are the surrogates U+D800 and U+DFFF in three-byte form, which UTF-8 forbids
  // although the pattern looks like an ordinary sequence.
  const std::string lone_surrogates = "x = '\xED\xA0\x80' + \"\xED\xBF\xBF\";";
  const struct {
    std::string_view name;
    std::string_view file;
    // A reference avoids copying megabytes for each row; the strings above outlive the table.
    const std::string& source;
  } cases[] = {
      {"invalid utf-8", "a.js", invalid_utf8},
      {"invalid utf-8 as tsx", "a.tsx", invalid_utf8},
      {"line terminators", "a.js", terminators},
      {"nul bytes", "a.js", nul_bytes},
      {"nul bytes as jsx", "a.jsx", nul_bytes},
      {"long line", "a.js", long_line},
      {"long identifier", "a.ts", long_identifier},
      {"long comment", "a.js", long_comment},
      {"unterminated comment", "a.js", unterminated_comment},
      {"unterminated string", "a.js", unterminated_string},
      {"encoded surrogates", "a.js", lone_surrogates},
  };
  for (const auto& c : cases) {
    expect_survives(c.name, c.file, c.source);
    // The second run takes the same bytes through source map generation as well.
    expect_survives(c.name, c.file, c.source, /*source_map=*/true);
  }
}

// A file using most of the languages' constructs; every prefix of it is a
// truncated program.
constexpr std::string_view kRealFile = R"(#!/usr/bin/env node
// A small module with a bit of everything.
import fs, { readFile as read } from "node:fs";
import * as path from "node:path";
export const VERSION = "1.0.0";

/** Options of the loader. */
interface LoaderOptions<T extends object = {}> {
  readonly root: string;
  cache?: Map<string, T>;
  [key: string]: unknown;
}

enum Mode { Fast = 1, Safe = Fast << 1, Both = Fast | Safe }

export abstract class Loader<T> implements Disposable {
  #cache = new Map<string, T>();
  static instances = 0;
  protected constructor(private readonly options: LoaderOptions<T>) {
    super();
    Loader.instances++;
  }
  abstract parse(text: string): T;
  async load(name: string): Promise<T | undefined> {
    const file = path.join(this.options.root, `${name}.json`);
    if (this.#cache.has(file)) return this.#cache.get(file)!;
    try {
      const text = await read(file, "utf8");
      const value = this.parse(text as string);
      this.#cache.set(file, value);
      return value;
    } catch ({ message }: any) {
      console.error(message);
    } finally {
      label: for (const [key, value] of this.#cache) {
        if (!value) continue label;
        switch (typeof value) {
          case "object": break label;
          default: void key;
        }
      }
    }
  }
  [Symbol.dispose]() { this.#cache.clear(); }
}

type Parsed<T> = T extends `${infer Head}.${infer Rest}` ? [Head, ...Parsed<Rest>] : [T];
export default function* walk(node: { children?: any[] }, depth = 0): Generator<number> {
  yield depth;
  for (const child of node.children ?? []) yield* walk(child, depth + 1);
}
const view = <section className="loader" data-mode={Mode.Fast}>
  {items.map((item) => <Item key={item.id} {...item}>{item.name} &amp; more</Item>)}
  <>fragment</>
</section>;
let x = a ? b : c ?? d?.e?.[f]?.(g), re = /[a-z]+\d*/giu, big = 0x1fn ** 2n;
)";

TEST(HostileInput, EveryPrefixOfARealFile) {
  // The same text is read under all four file kinds, so constructs that one of them does not know
  // must end in diagnostics.
  for (const std::string_view file : {"a.tsx", "a.ts", "a.jsx", "a.js"}) {
    // Runs from the empty file to the complete one, both included.
    for (size_t n = 0; n <= kRealFile.size(); ++n) {
      TransformOptions options;
      // Alternating by parity covers both settings without doubling the calls: prefixes 0, 2 and 4
      // are built with a map, 1 and 3 without.
      options.sourcemap = (n % 2) == 0;
      // A view into the full text, so the bytes after the cut are still in memory. Code that reads
      // past the given length would see the rest of the file and not a terminator.
      const std::string_view prefix = kRealFile.substr(0, n);
      TransformResult result;
      // A failure ends the whole test, and the message names the file kind and the prefix length
      // that reproduce it.
      ASSERT_NO_THROW(result = run_transform(file, prefix, options)) << file << " prefix " << n;
      if (result.fatal) {
        ASSERT_FALSE(result.errors.empty()) << file << " prefix " << n;
      }
    }
  }
}

}  // namespace
}  // namespace nuv::pipeline
