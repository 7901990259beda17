// The module does not check regular-expression patterns: the driver parses
// with the pattern parser off, so an invalid pattern prints as written.
import assert from 'node:assert/strict';
import test from 'node:test';

import { transformSync } from '../index.js';

// These tests are about other stages: the Vavuv compiler stays off.
const OFF = { vavuvCompiler: false };

test('an invalid pattern is printed as written, without an error', () => {
  for (const source of ['x = /a{2,1}/;', 'x = /(?<a>x)(?<a>y)/;', 'x = /\\p{RGI_Emoji}/u;']) {
    const result = transformSync('a.mjs', source, OFF);
    assert.equal(result.fatal, false, source);
    assert.deepEqual(result.errors, [], source);
    assert.equal(result.code.trim(), source);
  }
});

test('flag errors are still reported', () => {
  const result = transformSync('a.mjs', 'x = /a/gg;', OFF);
  assert.equal(result.fatal, true);
  assert.ok(result.errors.some((e) => e.message.includes('is mentioned twice')));
});
