// The test262 execution round trip through the module: every positive test
// of test/language and test/annexB runs twice in a fresh realm, once as
// written and once as printed by `transformSync`, and the printed code must
// pass wherever the original passes. A case whose original fails here (a
// feature or host hook this Node lacks) is skipped, so the comparison
// calibrates itself to the Node that runs it.
//
//   node test/conformance/test262-exec/runner.mjs [--write-expected] [--every N]
//        [--filter TEXT] [--jobs N] [--timeout MS] [--max-listed N]
//
// The test262 directory is NUV_TEST262_DIR, else ../shared/test262 beside the
// repository. `--every N` runs a stable subset: the files whose path hashes
// to 0 modulo N.
//
// With `--lower SET` the second run is the program lowered by the test-only
// `lowerSync` with that set of lowerings (see LOWER_SETS), over the tests
// whose features are in the set's row (every test for `all`), against
// test/conformance/lowered/SET.expected. Where this Node cannot compile the
// original, the lowered program runs alone and must pass.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { parseMeta, variantsOf } from './meta.mjs';
import { runPool } from './pool.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const defaultExpectedPath = path.join(repoRoot, 'test/conformance/test262-exec.expected');
export const helpersDir = path.join(repoRoot, 'test/helpers/runtime');

const CLASS_FEATURES = [
  'class-fields-public', 'class-fields-private', 'class-static-fields-public', 'class-static-fields-private',
  'class-methods-private', 'class-static-methods-private', 'class-static-block', 'class-fields-private-in',
];

// The test262 features each lowering set is run on; null: every test.
export const LOWER_SETS = {
  'optional-chaining': ['optional-chaining'],
  'nullish-coalescing': ['coalesce-expression'],
  'logical-assignment': ['logical-assignment-operators'],
  exponentiation: ['exponentiation'],
  operators: ['optional-chaining', 'coalesce-expression', 'logical-assignment-operators', 'exponentiation'],
  'loose-null-test': ['optional-chaining'],
  'pure-member-reads': ['optional-chaining'],
  regexp: [
    'regexp-named-groups', 'regexp-lookbehind', 'regexp-unicode-property-escapes', 'regexp-dotall',
    'regexp-match-indices', 'regexp-v-flag', 'regexp-duplicate-named-groups', 'regexp-modifiers',
  ],
  'object-rest-spread': ['object-rest', 'object-spread'],
  'class-static-block': ['class-static-block'],
  'class-properties': CLASS_FEATURES,
  'class-properties-loose': CLASS_FEATURES,
  'class-field-assumptions': CLASS_FEATURES,
  'explicit-resource-management': ['explicit-resource-management'],
  'async-to-generator': ['async-functions'],
  'async-generator-functions': ['async-iteration'],
  async: ['async-functions', 'async-iteration'],
  all: null,
};

// Folders whose tests a lowering set also runs, whatever their features (the
// RegExp literal tests mostly carry none).
export const LOWER_FOLDERS = {
  regexp: ['language/literals/regexp/'],
  'class-properties': ['language/statements/class/', 'language/expressions/class/'],
  'class-properties-loose': ['language/statements/class/', 'language/expressions/class/'],
  'class-field-assumptions': ['language/statements/class/', 'language/expressions/class/'],
};

export function loweredExpectedPath(set) {
  return path.join(repoRoot, 'test/conformance/lowered', `${set}.expected`);
}

/** The test262 checkout to use, or null when there is none. */
export function findTest262Dir(env = process.env) {
  const dir = env.NUV_TEST262_DIR
    ? path.resolve(env.NUV_TEST262_DIR)
    : path.resolve(repoRoot, '../shared/test262');
  return fs.existsSync(path.join(dir, 'test/language')) && fs.existsSync(path.join(dir, 'harness'))
    ? dir
    : null;
}

export function defaultWorkers() {
  const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
  return Math.max(1, Math.min(8, cores - 1));
}

// FNV-1a: a subset chosen by path hash stays the same when files are added.
function pathHash(text) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash;
}

function filesUnder(dir) {
  const out = [];
  const walk = (current) => {
    const entries = fs.readdirSync(current, { withFileTypes: true });
    entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const entry of entries) {
      const full = path.join(current, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith('.js') && !entry.name.includes('_FIXTURE')) out.push(full);
    }
  };
  if (fs.existsSync(dir)) walk(dir);
  return out;
}

/**
 * The cases to run: one per positive test file and variant.
 * @returns {{ cases: object[], negative: number }}
 */
export function planCases(
  test262Dir,
  { every = 1, filter = null, features = null, folders = null, roots = ['test/language', 'test/annexB'] } = {},
) {
  const cases = [];
  let negative = 0;
  for (const root of roots) {
    for (const file of filesUnder(path.join(test262Dir, root))) {
      const rel = path.relative(test262Dir, file).split(path.sep).join('/');
      if (filter && !rel.includes(filter)) continue;
      if (every > 1 && pathHash(rel) % every !== 0) continue;
      const meta = parseMeta(fs.readFileSync(file, 'utf8'));
      if (
        features &&
        !meta.features.some((feature) => features.includes(feature)) &&
        !(folders && folders.some((folder) => rel.includes(folder)))
      ) {
        continue;
      }
      if (meta.negative) {
        negative++;
        continue;
      }
      for (const variant of variantsOf(meta)) {
        cases.push({
          key: `${rel}:${variant}`,
          file,
          variant,
          includes: meta.includes,
          flags: [...meta.flags],
        });
      }
    }
  }
  return { cases, negative };
}

/** Reads an expected-failure list: `path:variant  reason` per line, `#` comments. */
export function parseExpected(text) {
  const list = new Map();
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    const space = line.search(/\s/);
    if (space < 0) list.set(line, '');
    else list.set(line.slice(0, space), line.slice(space).trim());
  }
  return list;
}

const HEADER = `# Expected failures of the test262 execution round trip through the module
# (test/conformance/test262-exec): a case is path:variant, then why it fails.
# The list may only shrink: a listed case that passes fails the run.
# Rewrite with: node test/conformance/test262-exec/runner.mjs --write-expected
`;

const LOWERED_HEADER = (set) => `# Expected failures of the test262 execution round trip of the lowering set
# "${set}" (test/conformance/test262-exec, --lower ${set}): a case is
# path:variant, then why it fails. The list may only shrink: a listed case
# that passes fails the run.
# Rewrite with: node test/conformance/test262-exec/runner.mjs --lower ${set} --write-expected
`;

export function formatExpected(list, set = null) {
  const keys = [...list.keys()].sort();
  // A reason stays on its line: a message may span several.
  const reason = (key) => String(list.get(key)).replace(/\s*\n\s*/g, ' ');
  return (set ? LOWERED_HEADER(set) : HEADER) + keys.map((key) => `${key}  ${reason(key)}`.trimEnd() + '\n').join('');
}

/**
 * Turns a worker answer into a verdict: `pass`, `fail` (with a reason) or
 * `skip` (the original fails).
 */
export function classify(result) {
  if (result.internal) return { verdict: 'fail', reason: `runner error: ${result.internal}` };
  if (result.lost) {
    const { step, how } = result.lost;
    if (step === 'transform') return { verdict: 'fail', reason: `transformSync ${how}` };
    if (step === 'transformed') return { verdict: 'fail', reason: `transformed code ${how}` };
    return { verdict: 'skip', reason: `original ${how}` };
  }
  if (!result.transform.ok) return { verdict: 'fail', reason: `transform error: ${result.transform.error}` };
  if (!result.original.ok && !result.original.uncompilable) return { verdict: 'skip', reason: result.original.error };
  if (!result.transformed.ok) {
    const alone = result.original.uncompilable ? ' alone (this Node cannot compile the original)' : '';
    return { verdict: 'fail', reason: `transformed code fails${alone}: ${result.transformed.error}` };
  }
  return { verdict: 'pass' };
}

/**
 * Compares verdicts with the expected-failure list.
 * @param {Map<string, {verdict: string, reason?: string}>} verdicts
 * @param {Map<string, string>} expected
 */
export function compare(verdicts, expected) {
  const report = {
    passed: 0,
    failed: 0,
    expectedFailures: 0,
    skipped: 0,
    unexpectedFailures: [],
    unexpectedPasses: [],
  };
  for (const [key, { verdict, reason }] of verdicts) {
    const listed = expected.has(key);
    if (verdict === 'skip') {
      report.skipped++;
    } else if (verdict === 'pass') {
      report.passed++;
      if (listed) report.unexpectedPasses.push(key);
    } else if (listed) {
      report.expectedFailures++;
    } else {
      report.failed++;
      report.unexpectedFailures.push(`${key}: ${reason}`);
    }
  }
  report.unexpectedFailures.sort();
  report.unexpectedPasses.sort();
  return report;
}

/**
 * The new list: every failure of this run with its reason, and the entries
 * of the old list for cases this run did not decide (outside the subset, or
 * skipped because the original fails on this Node).
 */
export function rewriteExpected(verdicts, expected) {
  const next = new Map();
  for (const [key, reason] of expected) {
    const verdict = verdicts.get(key);
    if (!verdict || verdict.verdict === 'skip') next.set(key, reason);
  }
  // A listed case keeps its reason (it may have been written by hand).
  for (const [key, { verdict, reason }] of verdicts) {
    if (verdict === 'fail') next.set(key, expected.get(key) || reason);
  }
  return next;
}

export function summaryLines(report, maxListed = 50) {
  const lines = [];
  const list = (items, prefix) => {
    for (const item of items.slice(0, maxListed)) lines.push(prefix + item);
    if (items.length > maxListed) lines.push(`${prefix}... and ${items.length - maxListed} more`);
  };
  list(report.unexpectedFailures, 'FAIL ');
  list(report.unexpectedPasses, 'NOW PASSES (remove it from the expected-failure list) ');
  lines.push(
    `test262-exec${report.lower ? ` --lower ${report.lower}` : ''}: ${report.passed} passed, ${report.failed} failed, ${report.expectedFailures} expected failures, ` +
      `${report.skipped} skipped because the original fails` +
      (report.seconds !== undefined ? ` (${report.cases} cases in ${report.seconds.toFixed(1)} s)` : ''),
  );
  return lines;
}

// More hung cases than this is a fault of the module, not of the machine's load.
const kMaxRetried = 100;

/** Plans, runs and compares; returns the report. */
export async function runSuite({
  test262Dir,
  every = 1,
  filter = null,
  workers = defaultWorkers(),
  timeoutMs = 10000,
  hardTimeoutMs = 5 * timeoutMs + 10000,
  lower = null,
  expectedPath = lower ? loweredExpectedPath(lower) : defaultExpectedPath,
  writeExpected = false,
  env = {},
  onProgress = null,
} = {}) {
  if (lower && !Object.hasOwn(LOWER_SETS, lower)) throw new Error(`unknown lowering set ${lower}`);
  const started = Date.now();
  const { cases } = planCases(test262Dir, {
    every,
    filter,
    features: lower ? LOWER_SETS[lower] : null,
    folders: lower ? LOWER_FOLDERS[lower] ?? null : null,
  });
  const harnessDir = path.join(test262Dir, 'harness');
  const jobs = cases.map((c) => ({
    key: c.key,
    file: c.file,
    variant: c.variant,
    includes: c.includes,
    flags: c.flags,
    harnessDir,
    timeoutMs,
    lower,
    helpersDir,
  }));
  const verdicts = new Map();
  const hung = [];
  let done = 0;
  await runPool(jobs, {
    workers,
    // By default: the original's timeoutMs, the transformed run's up to
    // three times the original's time plus 2 s, and the transform.
    hardTimeoutMs,
    env,
    onResult: (job, result) => {
      verdicts.set(job.key, classify(result));
      if (result.lost && result.lost.how.startsWith('hung')) hung.push(job);
      if (onProgress && ++done % 2000 === 0) onProgress(done, jobs.length);
    },
  });
  // On a loaded machine a slow case can pass its hard limit without hanging:
  // run the few that did once more, two at a time, and keep that verdict.
  if (hung.length > 0 && hung.length <= kMaxRetried) {
    await runPool(hung, {
      workers: Math.min(2, workers),
      hardTimeoutMs,
      env,
      onResult: (job, result) => verdicts.set(job.key, classify(result)),
    });
  }
  const expected = fs.existsSync(expectedPath) ? parseExpected(fs.readFileSync(expectedPath, 'utf8')) : new Map();
  const report = compare(verdicts, expected);
  report.cases = jobs.length;
  report.lower = lower;
  report.seconds = (Date.now() - started) / 1000;
  report.verdicts = verdicts;
  if (writeExpected) {
    fs.mkdirSync(path.dirname(expectedPath), { recursive: true });
    fs.writeFileSync(expectedPath, formatExpected(rewriteExpected(verdicts, expected), lower));
  }
  return report;
}

function parseArgs(argv) {
  const options = { writeExpected: false, every: 1, filter: null, maxListed: 50 };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--write-expected') options.writeExpected = true;
    else if (arg === '--every') options.every = Number(value());
    else if (arg === '--filter') options.filter = value();
    else if (arg === '--jobs') options.workers = Number(value());
    else if (arg === '--timeout') options.timeoutMs = Number(value());
    else if (arg === '--max-listed') options.maxListed = Number(value());
    else if (arg === '--expected') options.expectedPath = path.resolve(value());
    else if (arg === '--lower') options.lower = value();
    else throw new Error(`unknown argument ${arg}`);
  }
  return options;
}

async function main() {
  const { maxListed, ...options } = parseArgs(process.argv.slice(2));
  const test262Dir = findTest262Dir();
  if (!test262Dir) {
    console.error('test262 not found: set NUV_TEST262_DIR');
    process.exit(2);
  }
  const report = await runSuite({
    ...options,
    test262Dir,
    onProgress: (done, total) => process.stderr.write(`${done}/${total}\n`),
  });
  for (const line of summaryLines(report, maxListed)) console.log(line);
  if (options.writeExpected) {
    console.log(`wrote ${options.expectedPath ?? (options.lower ? loweredExpectedPath(options.lower) : defaultExpectedPath)}`);
  }
  const clean = report.unexpectedFailures.length === 0 && report.unexpectedPasses.length === 0;
  process.exit(clean || options.writeExpected ? 0 : 1);
}

// Run as a program only; a test runner that loads every file of the
// directory (NODE_TEST_CONTEXT is set then) gets the exports and nothing else.
if (!process.env.NODE_TEST_CONTEXT && process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    console.error(error);
    process.exit(2);
  });
}
