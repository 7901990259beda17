// The test262 execution round trip through the module: the printed code of
// every positive test262 language test must pass wherever the original
// passes (test/conformance/test262-exec). The first tests check the runner
// itself on a small made-up suite with a transform that breaks chosen
// inputs; the last one runs test262 when it is there.
//
// NUV_TEST262_DIR names the test262 checkout (default ../shared/test262
// beside the repository); NUV_TEST262_EXEC_EVERY=N runs only the files whose
// path hashes to 0 modulo N.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { parseMeta, variantsOf } from './conformance/test262-exec/meta.mjs';
import { helperName } from './conformance/test262-exec/realm.mjs';
import {
  classify,
  compare,
  findTest262Dir,
  formatExpected,
  parseExpected,
  repoRoot,
  rewriteExpected,
  runSuite,
  summaryLines,
} from './conformance/test262-exec/runner.mjs';

test('the front matter gives flags, includes, features and the negative block', () => {
  const cases = [
    {
      source: '/*---\nflags: [onlyStrict, async]\nincludes: [compareArray.js, propertyHelper.js]\nfeatures: [let]\n---*/\n',
      flags: ['onlyStrict', 'async'],
      includes: ['compareArray.js', 'propertyHelper.js'],
      features: ['let'],
      negative: null,
    },
    {
      source:
        '// Copyright\n/*---\ndescription: >\n  flags: [module] is text here\nincludes:\n  - a.js\n  - b.js\nfeatures:\n - x\nnegative:\n  phase: parse\n  type: SyntaxError\n---*/\n',
      flags: [],
      includes: ['a.js', 'b.js'],
      features: ['x'],
      negative: { phase: 'parse', type: 'SyntaxError' },
    },
    {
      source: '/*---\r\nflags: [raw]\r\nnegative:\r\n  phase: runtime\r\n  type: Test262Error\r\n---*/',
      flags: ['raw'],
      includes: [],
      features: [],
      negative: { phase: 'runtime', type: 'Test262Error' },
    },
    { source: 'no front matter', flags: [], includes: [], features: [], negative: null },
    { source: '/*--- flags: [module]', flags: [], includes: [], features: [], negative: null },
  ];
  for (const c of cases) {
    const meta = parseMeta(c.source);
    assert.deepEqual([...meta.flags], c.flags, c.source);
    assert.deepEqual(meta.includes, c.includes, c.source);
    assert.deepEqual(meta.features, c.features, c.source);
    assert.deepEqual(meta.negative, c.negative, c.source);
  }
});

test('the flags decide the variants', () => {
  const cases = [
    [[], ['sloppy', 'strict']],
    [['module'], ['module']],
    [['module', 'async'], ['module']],
    [['raw'], ['sloppy']],
    [['noStrict'], ['sloppy']],
    [['onlyStrict'], ['strict']],
    [['async', 'generated'], ['sloppy', 'strict']],
  ];
  for (const [flags, variants] of cases) {
    assert.deepEqual(variantsOf({ flags: new Set(flags) }), variants, flags.join());
  }
});

test('verdicts: a transform error or a failing printed program fails, a failing original skips', () => {
  const ok = { ok: true };
  const bad = (error) => ({ ok: false, error });
  const cases = [
    [{ original: ok, transform: ok, transformed: ok }, 'pass', undefined],
    [{ original: ok, transform: ok, transformed: bad('E: x') }, 'fail', 'transformed code fails: E: x'],
    [{ original: bad('E: y'), transform: bad('Unexpected token') }, 'fail', 'transform error: Unexpected token'],
    [{ original: ok, transform: bad('Unexpected token') }, 'fail', 'transform error: Unexpected token'],
    [{ original: bad('E: y'), transform: ok }, 'skip', 'E: y'],
    [{ lost: { step: 'transform', how: 'hung' } }, 'fail', 'transformSync hung'],
    [{ lost: { step: 'transformed', how: 'crashed' } }, 'fail', 'transformed code crashed'],
    [{ lost: { step: 'original', how: 'hung' } }, 'skip', 'original hung'],
    [{ internal: 'TypeError: z' }, 'fail', 'runner error: TypeError: z'],
  ];
  for (const [result, verdict, reason] of cases) {
    assert.deepEqual(classify(result), reason === undefined ? { verdict } : { verdict, reason });
  }
});

test('the expected list only shrinks, and a rewrite keeps what the run did not decide', () => {
  const expected = parseExpected(
    '# comment\n\na.js:sloppy  kept reason\nb.js:strict  old reason\nc.js:module\nd.js:sloppy  not in this run\n',
  );
  assert.deepEqual([...expected], [
    ['a.js:sloppy', 'kept reason'],
    ['b.js:strict', 'old reason'],
    ['c.js:module', ''],
    ['d.js:sloppy', 'not in this run'],
  ]);
  const verdicts = new Map([
    ['a.js:sloppy', { verdict: 'fail', reason: 'transform error: x' }],
    ['b.js:strict', { verdict: 'pass' }],
    ['c.js:module', { verdict: 'skip', reason: 'no feature' }],
    ['e.js:sloppy', { verdict: 'fail', reason: 'transformed code fails: E' }],
    ['f.js:strict', { verdict: 'pass' }],
  ]);
  const report = compare(verdicts, expected);
  assert.equal(report.passed, 2);
  assert.equal(report.failed, 1);
  assert.equal(report.expectedFailures, 1);
  assert.equal(report.skipped, 1);
  assert.deepEqual(report.unexpectedFailures, ['e.js:sloppy: transformed code fails: E']);
  assert.deepEqual(report.unexpectedPasses, ['b.js:strict']);
  assert.match(summaryLines(report).at(-1), /^test262-exec: 2 passed, 1 failed, 1 expected failures, 1 skipped/);

  const next = rewriteExpected(verdicts, expected);
  assert.deepEqual([...next].sort(), [
    ['a.js:sloppy', 'kept reason'],
    ['c.js:module', ''],
    ['d.js:sloppy', 'not in this run'],
    ['e.js:sloppy', 'transformed code fails: E'],
  ]);
  assert.deepEqual(parseExpected(formatExpected(next)), next);
});

// A made-up test262 tree: a minimal harness and one test per outcome. The
// transform used wraps the real one and breaks inputs by marker comments.
const HARNESS = {
  'sta.js': `function Test262Error(message) { this.message = message || ''; }
Test262Error.prototype.toString = function () { return 'Test262Error: ' + this.message; };
`,
  'assert.js': `function assert(value, message) { if (value !== true) throw new Test262Error(message || 'not true'); }
assert.sameValue = function (actual, expected, message) {
  if (!Object.is(actual, expected)) throw new Test262Error((message ? message + ' ' : '') + 'got ' + String(actual));
};
`,
  'doneprintHandle.js': `function $DONE(error) {
  if (error) print('Test262:AsyncTestFailure:' + error);
  else print('Test262:AsyncTestComplete');
}
`,
  'extra.js': 'var extraValue = 42;\n',
};

const meta = (lines) => `/*---\ndescription: made up\n${lines}---*/\n`;

const TESTS = {
  'pass.js': meta('') + 'assert.sameValue(1 + 1, 2);\n',
  'strict.js': meta('flags: [onlyStrict]\n') + '(function () { assert.sameValue(this, undefined); })();\n',
  'sloppy.js': meta('flags: [noStrict]\n') + 'with ({ a: 1 }) { assert.sameValue(a, 1); }\n',
  'include.js': meta('includes: [extra.js]\n') + 'assert.sameValue(extraValue, 42);\n',
  'raw.js': meta('flags: [raw]\n') + "if (typeof assert !== 'undefined') throw new Error('harness in a raw test');\n",
  'broken.js': meta('flags: [noStrict]\n') + '/*SABOTAGE*/ assert.sameValue(1 + 1, 2);\n',
  'bad-transform.js': meta('flags: [onlyStrict]\n') + '/*ERROR*/ var x = 1;\n',
  'original-fails.js': meta('flags: [noStrict]\n') + "throw new Test262Error('no');\n",
  'negative.js': meta('negative:\n  phase: parse\n  type: SyntaxError\n') + 'var var;\n',
  'crash.js': meta('flags: [noStrict]\n') + '/*CRASH*/ var y;\n',
  'hang.js': meta('flags: [noStrict]\n') + '/*HANG*/ var z;\n',
  'loop.js': meta('flags: [noStrict]\n') + '/*LOOP*/ var w;\n',
  'async.js': meta('flags: [async, noStrict]\n') + 'Promise.resolve(1 + 1).then(function (v) { assert.sameValue(v, 2); }).then($DONE, $DONE);\n',
  'async-broken.js':
    meta('flags: [async, noStrict]\n') +
    '/*SABOTAGE*/ Promise.resolve(1 + 1).then(function (v) { assert.sameValue(v, 2); }).then($DONE, $DONE);\n',
  'dynamic.js':
    meta('flags: [async, noStrict]\n') +
    "import('./ok_FIXTURE.js').then(function (ns) { assert.sameValue(ns.value, 2); }).then($DONE, $DONE);\n",
  'module.js': meta('flags: [module]\n') + "import { value } from './ok_FIXTURE.js';\nassert.sameValue(value, 2);\n",
  'module-fixture.js':
    meta('flags: [module]\n') + "import { value } from './sabotaged_FIXTURE.js';\nassert.sameValue(value, 2);\n",
  'module-bad-fixture.js':
    meta('flags: [module, async]\n') +
    "import('./invalid_FIXTURE.js').then(function () { throw new Error('loaded'); }, function (e) {\n" +
    "  assert.sameValue(e.constructor, SyntaxError);\n}).then($DONE, $DONE);\n",
  'host.js':
    meta('flags: [noStrict]\n') +
    [
      "assert.sameValue($262.evalScript('var fromScript = 5; fromScript'), 5);",
      'assert.sameValue(fromScript, 5);',
      "try { $262.evalScript('var;'); throw new Error('no error'); } catch (e) { assert.sameValue(e.constructor, SyntaxError); }",
      'var other = $262.createRealm().global;',
      "assert.sameValue(other.eval('1 + 1'), 2);",
      'assert(other.Array !== Array);',
      "assert.sameValue(Object.getOwnPropertyDescriptor(globalThis, '$262').enumerable, false);",
      '',
    ].join('\n'),
  'ok_FIXTURE.js': 'export const value = 1 + 1;\n',
  'sabotaged_FIXTURE.js': '/*SABOTAGE*/ export const value = 1 + 1;\n',
  'invalid_FIXTURE.js': 'let a; let a;\n',
};

const FAKE_TRANSFORM = `'use strict';
const real = require(${JSON.stringify(path.join(repoRoot, 'index.js'))});
exports.transformSync = (filename, source, options) => {
  if (source.includes('/*CRASH*/')) process.exit(3);
  if (source.includes('/*HANG*/')) for (;;) {}
  if (source.includes('/*ERROR*/')) {
    return { fatal: true, code: '', errors: [{ severity: 'Error', message: 'synthetic error' }] };
  }
  const result = real.transformSync(filename, source, options);
  if (source.includes('/*SABOTAGE*/')) return { ...result, code: result.code.replace('1 + 1', '1 + 2') };
  if (source.includes('/*LOOP*/')) return { ...result, code: result.code + 'for (;;) {}\\n' };
  return result;
};
`;

test('the runner tells every kind of outcome apart on a made-up suite', { timeout: 120_000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'nuv-test262-exec-'));
  try {
    fs.mkdirSync(path.join(root, 'harness'));
    for (const [name, text] of Object.entries(HARNESS)) fs.writeFileSync(path.join(root, 'harness', name), text);
    const dir = path.join(root, 'test/language/made-up');
    fs.mkdirSync(dir, { recursive: true });
    for (const [name, text] of Object.entries(TESTS)) fs.writeFileSync(path.join(dir, name), text);
    const transformPath = path.join(root, 'fake-transform.cjs');
    fs.writeFileSync(transformPath, FAKE_TRANSFORM);
    const expectedPath = path.join(root, 'expected');
    fs.writeFileSync(expectedPath, 'test/language/made-up/bad-transform.js:strict  transform error: synthetic error\n');

    const report = await runSuite({
      test262Dir: root,
      workers: 3,
      timeoutMs: 1000,
      hardTimeoutMs: 4000,
      expectedPath,
      env: { NUV_TEST262_EXEC_TRANSFORM: transformPath },
    });
    const got = Object.fromEntries(
      [...report.verdicts].map(([key, v]) => [key.replace('test/language/made-up/', ''), v]),
    );
    const verdictOf = (key) => got[key] && got[key].verdict;
    for (const key of [
      'pass.js:sloppy',
      'pass.js:strict',
      'strict.js:strict',
      'sloppy.js:sloppy',
      'include.js:sloppy',
      'include.js:strict',
      'raw.js:sloppy',
      'async.js:sloppy',
      'dynamic.js:sloppy',
      'module.js:module',
      'module-bad-fixture.js:module',
      'host.js:sloppy',
    ]) {
      assert.equal(verdictOf(key), 'pass', `${key}: ${JSON.stringify(got[key])}`);
    }
    assert.equal(verdictOf('original-fails.js:sloppy'), 'skip');
    assert.match(got['original-fails.js:sloppy'].reason, /Test262Error/);
    const failures = {
      'broken.js:sloppy': /^transformed code fails: Test262Error: got 3$/,
      'async-broken.js:sloppy': /^transformed code fails: Test262:AsyncTestFailure:Test262Error: got 3/,
      'module-fixture.js:module': /^transformed code fails: Test262Error: got 3$/,
      'bad-transform.js:strict': /^transform error: synthetic error$/,
      'crash.js:sloppy': /^transformSync crashed the process \(exit code 3\)/,
      'hang.js:sloppy': /^transformSync hung for more than 4000 ms$/,
      'loop.js:sloppy': /^transformed code fails: .*timed out/,
    };
    for (const [key, reason] of Object.entries(failures)) {
      assert.equal(verdictOf(key), 'fail', key);
      assert.match(got[key].reason, reason, key);
    }
    assert.equal(got['negative.js:sloppy'], undefined);
    assert.equal(got['ok_FIXTURE.js:sloppy'], undefined);
    assert.equal(Object.keys(got).length, 12 + 1 + Object.keys(failures).length);
    assert.equal(report.expectedFailures, 1);
    assert.equal(report.failed, Object.keys(failures).length - 1);
    assert.deepEqual(report.unexpectedPasses, []);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

// The lowering mode on a made-up suite: the fake `lowerSync` rewrites chosen
// inputs, calls a runtime helper, or accepts syntax this Node lacks.
const FAKE_LOWER = `'use strict';
const real = require(${JSON.stringify(path.join(repoRoot, 'index.js'))});
exports.lowerSync = (filename, source, set) => {
  if (set !== 'exponentiation') throw new Error('wrong set ' + set);
  const module = filename.endsWith('.mjs');
  const helper = (name) => module
    ? 'import _' + name + ' from "@nuv-project/runtime/helpers/' + name + '";\\n'
    : 'var _' + name + ' = require("@nuv-project/runtime/helpers/' + name + '");\\n';
  let text = source.replace(/@@@/g, '**');
  if (text.includes('var probe = globalThis;')) {
    text = helper('realmGlobal') + text.replace('var probe = globalThis;', 'var probe = _realmGlobal();');
  }
  if (text.includes('/*MISSING*/')) text = helper('missingHelper') + text;
  if (text.includes('/*BREAK*/')) text = text.replace('2 ** 3', '2 ** 4');
  return real.transformSync(filename, text);
};
`;

const LOWER_TESTS = {
  'probe.js':
    meta('features: [exponentiation]\n') +
    'var probe = globalThis;\nassert.sameValue(probe, globalThis);\nassert.sameValue(probe.Object, Object);\n',
  'probe-module.js':
    meta('flags: [module]\nfeatures: [exponentiation]\n') + 'var probe = globalThis;\nassert.sameValue(probe, globalThis);\n',
  'missing.js': meta('flags: [noStrict]\nfeatures: [exponentiation]\n') + '/*MISSING*/ assert.sameValue(2 ** 3, 8);\n',
  'broken.js': meta('flags: [noStrict]\nfeatures: [exponentiation]\n') + '/*BREAK*/ assert.sameValue(2 ** 3, 8);\n',
  'new-syntax.js': meta('flags: [noStrict]\nfeatures: [exponentiation]\n') + 'assert.sameValue(2 @@@ 3, 8);\n',
  'new-syntax-broken.js':
    meta('flags: [noStrict]\nfeatures: [exponentiation]\n') + '/*BREAK*/ assert.sameValue(2 @@@ 3 + 0 * (2 ** 3), 8);\n',
  'untagged.js': meta('') + 'assert.sameValue(1, 1);\n',
};

test('helper specifiers name a helper file and nothing else', () => {
  assert.equal(helperName('@nuv-project/runtime/helpers/realmGlobal'), 'realmGlobal');
  for (const specifier of ['@nuv-project/runtime/helpers/../x', '@nuv-project/runtime/helpers/', './helpers/x', 'x']) {
    assert.equal(helperName(specifier), null, specifier);
  }
});

test('the lowering mode runs the set\'s tests, resolves runtime helpers in the realm, and runs what this Node cannot compile alone', { timeout: 120_000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'nuv-test262-lower-'));
  try {
    fs.mkdirSync(path.join(root, 'harness'));
    for (const [name, text] of Object.entries(HARNESS)) fs.writeFileSync(path.join(root, 'harness', name), text);
    const dir = path.join(root, 'test/language/made-up');
    fs.mkdirSync(dir, { recursive: true });
    for (const [name, text] of Object.entries(LOWER_TESTS)) fs.writeFileSync(path.join(dir, name), text);
    const lowerPath = path.join(root, 'fake-lower.cjs');
    fs.writeFileSync(lowerPath, FAKE_LOWER);
    const expectedPath = path.join(root, 'lowered', 'exponentiation.expected');

    const report = await runSuite({
      test262Dir: root,
      lower: 'exponentiation',
      workers: 3,
      timeoutMs: 1000,
      expectedPath,
      writeExpected: true,
      env: { NUV_TEST262_EXEC_LOWER: lowerPath },
    });
    const got = Object.fromEntries(
      [...report.verdicts].map(([key, v]) => [key.replace('test/language/made-up/', ''), v]),
    );
    for (const key of ['probe.js:sloppy', 'probe.js:strict', 'probe-module.js:module', 'new-syntax.js:sloppy']) {
      assert.equal(got[key] && got[key].verdict, 'pass', `${key}: ${JSON.stringify(got[key])}`);
    }
    const failures = {
      'missing.js:sloppy': /Cannot find module '@nuv-project\/runtime\/helpers\/missingHelper'/,
      'broken.js:sloppy': /^transformed code fails: Test262Error: got 16$/,
      'new-syntax-broken.js:sloppy': /^transformed code fails alone \(this Node cannot compile the original\): Test262Error: got 16$/,
    };
    for (const [key, reason] of Object.entries(failures)) {
      assert.equal(got[key] && got[key].verdict, 'fail', key);
      assert.match(got[key].reason, reason, key);
    }
    assert.equal(Object.keys(got).length, 4 + Object.keys(failures).length, Object.keys(got).join());
    assert.match(summaryLines(report).at(-1), /^test262-exec --lower exponentiation: 4 passed, 3 failed/);
    const written = fs.readFileSync(expectedPath, 'utf8');
    assert.match(written, /--lower exponentiation --write-expected/);
    assert.deepEqual([...parseExpected(written).keys()].sort(), Object.keys(failures).map((k) => `test/language/made-up/${k}`).sort());
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

const test262Dir = findTest262Dir();

test(
  'test262: the printed code passes wherever the original passes',
  { skip: test262Dir ? false : 'test262 not found (set NUV_TEST262_DIR)', timeout: 15 * 60_000 },
  async (t) => {
    const every = Number(process.env.NUV_TEST262_EXEC_EVERY || 1);
    const report = await runSuite({ test262Dir, every });
    for (const line of summaryLines(report, 30)) t.diagnostic(line);
    assert.deepEqual(
      { unexpectedFailures: report.unexpectedFailures, unexpectedPasses: report.unexpectedPasses },
      { unexpectedFailures: [], unexpectedPasses: [] },
      summaryLines(report, 30).join('\n'),
    );
    // A run that compared nothing would pass trivially.
    assert.ok(report.passed > 1000 / every, `only ${report.passed} cases passed`);
  },
);
