// Printed code read back and printed again must come out byte for byte the
// same. Each row is a layout that once drifted from one print to the next.
import assert from 'node:assert/strict';
import test from 'node:test';

import { transformSync } from '../index.js';

const rows = [
  // "/*/" opens a comment whose first line ends in "*/"; its line break was
  // dropped once per print.
  ['a.js', 'f();\n/*/\r\r.\n*/\ng();', 'f();\n/*/\n\n.\n*/\ng();\n'],
  // A legal comment after another one in mid-line stays on that line: a line
  // break there would turn the first into a dropped trailing comment.
  ['a.js', 'u=/**//*@preserve*/{}', 'u = (/**/ /*@preserve*/ {});\n'],
  // Legal comments moved into a function body all take its indentation.
  ['a.js', 'o=/*@license*//*!*/function(){}', 'o = function() {\n\t/*@license*/\n\t/*!*/\n};\n'],
];

test('printed code prints identically again', () => {
  for (const [file, source, printed] of rows) {
    const first = transformSync(file, source);
    assert.deepEqual(first.errors, [], source);
    assert.equal(first.code, printed, source);
    const second = transformSync(file, first.code);
    assert.deepEqual(second.errors, [], first.code);
    assert.equal(second.code, first.code, source);
  }
});
