// The execution round trip of the lowerings over test262: each set's tagged
// tests, and a stable sample of every positive test under "all". The lowered
// program must pass wherever the original passes (and alone where this Node
// cannot compile the original), against test/conformance/lowered/<set>.expected.
//
// NUV_LOWERED_EVERY=N changes the sample of "all" (default 40; 1 runs all).
import assert from 'node:assert/strict';
import test from 'node:test';

import { findTest262Dir, runSuite, summaryLines } from '../conformance/test262-exec/runner.mjs';

const test262Dir = findTest262Dir();
const skip = test262Dir ? false : 'test262 not found (set NUV_TEST262_DIR)';

const RUNS = [
  { set: 'optional-chaining', every: 1, least: 50 },
  { set: 'nullish-coalescing', every: 1, least: 30 },
  { set: 'logical-assignment', every: 1, least: 150 },
  { set: 'exponentiation', every: 1, least: 100 },
  { set: 'regexp', every: 1, least: 100 },
  { set: 'object-rest-spread', every: 1, least: 800 },
  { set: 'class-static-block', every: 1, least: 50 },
  { set: 'class-properties', every: 1, least: 7000 },
  { set: 'class-properties-loose', every: 1, least: 7000 },
  { set: 'class-field-assumptions', every: 1, least: 7000 },
  { set: 'explicit-resource-management', every: 1, least: 200 },
  { set: 'async-to-generator', every: 1, least: 700 },
  { set: 'async-generator-functions', every: 1, least: 8000 },
  { set: 'async', every: 1, least: 9000 },
  { set: 'all', every: Number(process.env.NUV_LOWERED_EVERY || 40), least: 10 },
];

for (const { set, every, least } of RUNS) {
  test(`test262 lowered with ${set}${every > 1 ? ` (every ${every}th file)` : ''}`, { skip, timeout: 15 * 60_000 }, async (t) => {
    const report = await runSuite({ test262Dir, lower: set, every });
    for (const line of summaryLines(report, 30)) t.diagnostic(line);
    assert.deepEqual(
      { unexpectedFailures: report.unexpectedFailures, unexpectedPasses: report.unexpectedPasses },
      { unexpectedFailures: [], unexpectedPasses: [] },
      summaryLines(report, 30).join('\n'),
    );
    // A run that compared nothing would pass trivially.
    assert.ok(report.passed >= least, `only ${report.passed} cases passed`);
  });
}
