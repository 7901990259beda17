// End-to-end fixtures: test/fixtures/<area>/<name>.<ext>.input is compiled
// as the file <name>.<ext> and compared with <name>.<ext>.expected.
//   syntax-errors  a fatal result; the expected text is the code frames of
//                  all its errors, joined
//   transform      a successful result; the expected text is the code
// (No fixture may end in .js, .mjs or .cjs: the test runner would execute it.)
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { transform, transformSync } from '../index.js';

// These tests are about other stages: the Vavuv compiler stays off.
const OFF = { vavuvCompiler: false };

const fixtures = join(dirname(fileURLToPath(import.meta.url)), 'fixtures');

function cases(area) {
  return readdirSync(join(fixtures, area))
    .filter((name) => name.endsWith('.input'))
    .sort()
    .map((name) => {
      const file = name.slice(0, -'.input'.length);
      return {
        file,
        source: readFileSync(join(fixtures, area, name), 'utf8'),
        expected: readFileSync(join(fixtures, area, `${file}.expected`), 'utf8'),
      };
    });
}

test('syntax errors: fatal, no code, no map, and the exact code frames', async () => {
  const all = cases('syntax-errors');
  assert.ok(all.length > 0);
  for (const { file, source, expected } of all) {
    for (const result of [
      transformSync(file, source, { sourcemap: true, ...OFF }),
      await transform(file, source, { sourcemap: true, ...OFF }),
    ]) {
      assert.equal(result.fatal, true, file);
      assert.equal(result.code, '', file);
      assert.equal('map' in result, false, file);
      assert.ok(result.errors.some((error) => error.severity === 'Error'), file);
      assert.equal(result.errors.map((error) => error.codeframe).join(''), expected, file);
    }
  }
});

test('transform: the printed code', async () => {
  const all = cases('transform');
  assert.ok(all.length > 0);
  for (const { file, source, expected } of all) {
    const result = transformSync(file, source, OFF);
    assert.deepEqual(result.errors, [], file);
    assert.equal(result.fatal, false, file);
    assert.equal(result.code, expected, file);
    assert.deepEqual(await transform(file, source, OFF), result, file);
  }
});

test('label offsets count UTF-8 bytes, not UTF-16 string indices', () => {
  const source = "'é' +;\n";
  const [error] = transformSync('a.js', source, OFF).errors;
  const at = source.indexOf(';');
  assert.deepEqual(error.labels, [{ message: null, start: at + 1, end: at + 2 }]);
  assert.equal(Buffer.byteLength(source.slice(0, at)), at + 1);
});

test('nesting far too deep is one fatal error, not a crash, through both entry points', async () => {
  const cases = [
    ['deep.js', '('.repeat(100000) + 'a' + ')'.repeat(100000)],
    ['deep.js', '['.repeat(100000)],
    ['deep.js', 'a ? b : '.repeat(100000) + 'c'],
    ['deep.jsx', '<a>'.repeat(100000) + '</a>'.repeat(100000)],
    // TypeScript wrappers, statements and type arguments nest the same way.
    ['deep.ts', '('.repeat(100000) + 'x as T' + ') as T'.repeat(100000)],
    ['deep.ts', 'if (a) '.repeat(100000) + 'x;'],
    ['deep.ts', '{'.repeat(100000) + '}'.repeat(100000)],
    ['deep.ts', 'let x: ' + 'A<'.repeat(100000) + 'B' + '>'.repeat(100000) + ';'],
    ['deep.ts', 'f' + '<A'.repeat(100000) + '>'.repeat(100000) + '();'],
  ];
  for (const [file, source] of cases) {
    for (const result of [transformSync(file, source, OFF), await transform(file, source, OFF)]) {
      assert.equal(result.fatal, true);
      assert.equal(result.code, '');
      const errors = result.errors.filter((error) => error.severity === 'Error');
      assert.deepEqual(errors.map((error) => error.message), ['nesting too deep'], file);
    }
  }
});

test('a thousand levels and flat chains of any length compile through both entry points', async () => {
  const cases = [
    ['a.js', 'x = ' + '('.repeat(1000) + 'a' + ')'.repeat(1000)],
    ['a.js', 'x = ' + '['.repeat(1000) + ']'.repeat(1000)],
    ['a.js', 'x = ' + 'a ? b : '.repeat(1000) + 'c'],
    ['a.jsx', 'x = ' + '<a>'.repeat(1000) + '</a>'.repeat(1000)],
    ['a.ts', 'x = a' + ' < a'.repeat(100000)],
    ['a.js', 'x = a' + '.b'.repeat(100000)],
    ['a.js', 'if (a) b;' + ' else if (a) b;'.repeat(100000)],
    // Stripping TypeScript walks wrapper chains, statement lists and module
    // statements in loops.
    ['a.ts', 'x = ' + '('.repeat(1000) + 'a as T' + ') as T'.repeat(1000)],
    ['a.ts', 'if (a) '.repeat(1000) + 'x;'],
    ['a.ts', 'x = a' + ' as T'.repeat(100000)],
    ['a.ts', 'x = a' + '!'.repeat(100000)],
    ['a.ts', '(x' + ' as T'.repeat(100000) + ') = 1;'],
    ['a.ts', 'x = a' + '?.b!'.repeat(100000)],
    ['a.ts', Array.from({ length: 100000 }, (_, i) => `type T${i} = 1;`).join('\n') + '\nx;'],
    ['a.ts', Array.from({ length: 100000 }, (_, i) => `import type A${i} from "m";`).join('\n') + '\nexport const z = 1;'],
  ];
  for (const [file, source] of cases) {
    for (const result of [transformSync(file, source, OFF), await transform(file, source, OFF)]) {
      assert.deepEqual(result.errors, [], file);
      assert.equal(result.fatal, false, file);
      assert.ok(result.code.length > 0, file);
    }
  }
});
