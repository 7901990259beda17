// The test-only lowering module: `transformSync`'s result shape, its
// argument errors, internal errors as thrown errors that Node survives, deep
// and long input, and that the package never reaches it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { addonPath, lowerSync } from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(import.meta.url);
const { lowerChainWithoutOptionalLink } = require(addonPath);
const { transformSync } = require(path.join(root, 'index.js'));

test('lowerSync returns what transformSync returns, lowered', () => {
  const ok = lowerSync('a.mjs', 'let a;\na?.b;\n', 'loose-null-test');
  assert.deepEqual(ok, { fatal: false, code: 'let a;\na == null ? void 0 : a.b;\n', errors: [] });

  const source = 'let a = ;\n';
  const lowered = lowerSync('a.mjs', source, 'all');
  const plain = transformSync('a.mjs', source);
  assert.equal(lowered.fatal, true);
  assert.deepEqual(lowered, plain);
  assert.match(lowered.errors[0].codeframe, /let a = ;/);
});

test('lowerSync checks its arguments', () => {
  assert.throws(() => lowerSync('a.mjs', 'a', 'no-such-set'), { code: 'InvalidArg', message: 'Unknown lowering set: no-such-set' });
  assert.throws(() => lowerSync('a.mjs', 1, 'all'), { code: 'StringExpected' });
  assert.throws(() => lowerSync('a.mjs', 'a'), { code: 'StringExpected' });
});

test('an internal error is a thrown Error and the process goes on', () => {
  const message =
    'internal error: entered unreachable code: Given chain expression certainly contains at least one optional expression,\n' +
    '                 so it must return a transformed expression';
  for (let i = 0; i < 3; i++) {
    assert.throws(() => lowerChainWithoutOptionalLink('a.mjs', 'a.b;'), (error) => {
      assert.ok(error instanceof Error);
      assert.equal(error.message, message);
      assert.equal(error.code, 'GenericFailure');
      return true;
    });
  }
  assert.equal(lowerSync('a.mjs', 'let a; a?.b;', 'optional-chaining').fatal, false);
});

test('long chains and deep nesting give code or "nesting too deep"', () => {
  const n = 100_000;
  const cases = [
    'let a; a' + '?.b.c'.repeat(n / 2) + ';',
    'let f; f' + '?.()'.repeat(n) + ';',
    'let a; ' + 'a ?? ('.repeat(n) + 'a' + ')'.repeat(n) + ';',
    'let a; ' + 'a ** '.repeat(n) + 'a;',
    'let x; ' + 'x **= '.repeat(n) + '2;',
  ];
  for (const source of cases) {
    const result = lowerSync('a.mjs', source, 'all');
    if (result.fatal) {
      assert.equal(result.errors[0].message, 'nesting too deep', source.slice(0, 30));
    } else {
      assert.ok(result.code.length < source.length * 30, source.slice(0, 30));
      assert.ok(!result.code.includes('?.') && !result.code.includes('??'), source.slice(0, 30));
    }
  }
});

test('the package neither ships nor loads the lowering module', () => {
  const pkg = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  assert.ok(!pkg.files.some((entry) => entry.startsWith('build')));
  for (const file of ['index.js', 'index.d.ts']) {
    const text = fs.readFileSync(path.join(root, file), 'utf8');
    assert.ok(!/nuv_lowering_test|lowerSync/.test(text), file);
  }
});
