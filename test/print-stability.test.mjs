// Printed code must mean what the source meant, and read back and printed
// again it must come out byte for byte the same. Each row is a form that
// once changed its meaning or drifted from one print to the next.
import assert from 'node:assert/strict';
import test from 'node:test';

import { transformSync } from '../index.js';

// These tests are about other stages: the Vavuv compiler stays off.
const OFF = { vavuvCompiler: false };

const rows = [
  // "/*/" opens a comment whose first line ends in "*/"; its line break was
  // dropped once per print.
  ['a.js', 'f();\n/*/\r\r.\n*/\ng();', 'f();\n/*/\n\n.\n*/\ng();\n'],
  // A legal comment after another one in mid-line stays on that line: a line
  // break there would turn the first into a dropped trailing comment.
  ['a.js', 'u=/**//*@preserve*/{}', 'u = (/**/ /*@preserve*/ {});\n'],
  // Legal comments moved into a function body all take its indentation.
  ['a.js', 'o=/*@license*//*!*/function(){}', 'o = function() {\n\t/*@license*/\n\t/*!*/\n};\n'],
  // TypeScript comes out as JavaScript, where `a < b > (c)` is no call with
  // type arguments, so the comparisons need no parentheses.
  ['a.ts', '(a < b) > (c, d); (a < b) > `t`; a < b > c', 'a < b > (c, d);\na < b > `t`;\na < b > c;\n'],
  // ... nor `a < b < c >> (d)` one with nested type arguments.
  ['a.ts', '(a < b) < (c >> (d)); a < b >>> `t`', 'a < b < c >> d;\na < b >>> `t`;\n'],
  // The type parameters of a generic arrow in an .mts file go.
  ['a.mts', 'C = <T,>(p: T) => p', 'C = (p) => p;\n'],
  // A parenthesized target does not name the function assigned to it.
  ['a.js', '(fn) = function(){}; (b) ||= () => 1; (c) = function g(){}; (d) = 1',
    '(fn) = function() {};\n(b) ||= () => 1;\nc = function g() {};\nd = 1;\n'],
  // A comment after a line break is not on the last token's line, also when
  // it follows another comment; taken as trailing, it was dropped.
  ['a.js', 'f();\n/*a*/ /*b*/', 'f();\n/*a*/ /*b*/'],
];

test('printed code prints identically again', () => {
  for (const [file, source, printed] of rows) {
    const first = transformSync(file, source, OFF);
    assert.deepEqual(first.errors, [], source);
    assert.equal(first.code, printed, source);
    // The output is JavaScript, whatever the input was.
    const second = transformSync(file.replace(/ts$/, 'js'), first.code, OFF);
    assert.deepEqual(second.errors, [], first.code);
    assert.equal(second.code, first.code, source);
  }
});
