// Option values the driver rejects: each is one error diagnostic and a fatal
// result, never a thrown error.
import assert from 'node:assert/strict';
import test from 'node:test';

import { transform, transformSync } from '../index.js';

const compiler = (name, value) => `Invalid Vavuv Compiler \`${name}\` option: \`${value}\`.`;

const rejected = [
  // [file name, options, message]
  ['a.jsx', { jsx: 'vavuv' }, 'Invalid `jsx` option: `vavuv`.'],
  ['a.jsx', { jsx: 'classic' }, 'Invalid `jsx` option: `classic`.'],
  ['a.jsx', { jsx: 'Preserve' }, 'Invalid `jsx` option: `Preserve`.'],
  ['a.jsx', { jsx: '' }, 'Invalid `jsx` option: ``.'],
  ['src/a.js', { vavuvCompiler: { compilationMode: 'fast' } }, compiler('compilationMode', 'fast')],
  ['src/a.js', { vavuvCompiler: { panicThreshold: 'some' } }, compiler('panicThreshold', 'some')],
  ['src/a.js', { vavuvCompiler: { target: '20' } }, compiler('target', '20')],
  ['src/a.js', { vavuvCompiler: { target: { kind: 'x' } } }, compiler('target.kind', 'x')],
  ['src/a.js', { vavuvCompiler: { outputMode: 'server' } }, compiler('outputMode', 'server')],
  [
    'src/a.js',
    { vavuvCompiler: { environment: { validateExhaustiveEffectDependencies: 'some' } } },
    compiler('environment.validateExhaustiveEffectDependencies', 'some'),
  ],
  // The first rejected value in the fixed order is the only one reported.
  [
    'src/a.js',
    { vavuvCompiler: { outputMode: 'server', compilationMode: 'fast', target: '16' } },
    compiler('compilationMode', 'fast'),
  ],
  // The compiler's values are judged before the JSX text.
  ['src/a.js', { jsx: 'vavuv', vavuvCompiler: { target: '20' } }, compiler('target', '20')],
  // `sources` admits node_modules, so the values are examined there.
  [
    '/app/node_modules/lib/index.js',
    { vavuvCompiler: { sources: ['node_modules'], compilationMode: 'fast' } },
    compiler('compilationMode', 'fast'),
  ],
  // Texts are printed as they are.
  ['src/a.js', { vavuvCompiler: { compilationMode: 'a`b\nc' } }, compiler('compilationMode', 'a`b\nc')],
];

function assertRejected(result, message) {
  assert.equal(result.fatal, true);
  assert.equal(result.code, '');
  assert.equal('map' in result, false);
  assert.equal(result.errors.length, 1);
  const [error] = result.errors;
  assert.equal(error.severity, 'Error');
  assert.equal(error.message, message);
  assert.deepEqual(error.labels, []);
  assert.equal(error.helpMessage, null);
}

test('a rejected value gives one fatal error, from both entry points', async () => {
  for (const [file, options, message] of rejected) {
    for (const withMap of [{}, { sourcemap: true }]) {
      assertRejected(transformSync(file, 'a = 1;', { ...options, ...withMap }), message);
      assertRejected(await transform(file, 'a = 1;', { ...options, ...withMap }), message);
    }
  }
});

test('the code frame of a rejected value is its header line alone', () => {
  assert.equal(
    transformSync('a.jsx', '<a/>', { jsx: 'vavuv' }).errors[0].codeframe,
    '\n  x Invalid `jsx` option: `vavuv`.\n',
  );
  // A header too long for one line wraps at 78 columns, continuing with "  | ".
  const long = 'x'.repeat(60);
  const { codeframe } = transformSync('src/a.js', '', { vavuvCompiler: { compilationMode: long } }).errors[0];
  assert.equal(codeframe, `\n  x Invalid Vavuv Compiler \`compilationMode\` option:\n  | \`${long}\`.\n`);
});

const notExamined = [
  // [file name, options]: the compiler is off for this file, so bad values are not looked at.
  ['node_modules/a.js', { vavuvCompiler: { compilationMode: 'fast' } }],
  ['/app/node_modules/lib/index.js', { vavuvCompiler: { target: '20' } }],
  ['src/a.js', { vavuvCompiler: { sources: ['lib/'], compilationMode: 'fast' } }],
  ['src/a.js', { vavuvCompiler: { sources: [], outputMode: 'server' } }],
  ['src/a.js', { vavuvCompiler: false }],
  // Unknown `lang` and `sourceType` texts are not errors.
  ['a.mts', { lang: 'TS' }],
  ['a.js', { sourceType: 'esm' }],
  ['a.js', { lang: '' }],
];

test('values that are not examined, and unknown lang and sourceType texts, are no errors', () => {
  for (const [file, options] of notExamined) {
    const result = transformSync(file, '', options);
    assert.equal(result.fatal, false, JSON.stringify(options));
    assert.deepEqual(result.errors, [], JSON.stringify(options));
  }
});
