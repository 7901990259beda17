// Option values the driver rejects: each is one error diagnostic and a fatal
// result, never a thrown error.
import assert from 'node:assert/strict';
import test from 'node:test';

import { transform, transformSync } from '../index.js';

const compiler = (name, value) => `Invalid Vavuv Compiler \`${name}\` option: \`${value}\`.`;

const PRAGMA_HELP =
  'Expected an identifier, `this` or `import.meta`, followed by any number of `.name` members.';
const CALLEE_HELP =
  'Expected an identifier or a member of one (`a.b`), or `import.meta` or a member of it (`import.meta.b`).';
const BINDING_HELP =
  'The name is declared in the output, so it must be an identifier that is not a reserved word, ' +
  '`eval` or `arguments`.';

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
  ['src/a.js', { vavuvCompiler: { compilationMode: '{1}{0}' } }, compiler('compilationMode', '{1}{0}')],
  // Texts that the output spells as code must be names of the form each
  // allows; the help says which. The first rejected one in reading order is
  // reported, and the Vavuv-compiler values come first.
  ...codeTextCases(),
];

function codeTextCases() {
  const jsx = (name, value) => `Invalid \`${name}\` option: \`${value}\`.`;
  const cases = [];
  const notCode = ['a b', 'x;INJECT();y', 'INJECT(),h', 'a..b', 'a.', '.a', 'a.b()', 'a[0]', '1a', 'a\nb'];
  for (const text of [...notCode, 'default.x', 'import.x', 'new.target', 'await', 'let.h']) {
    // Checked with either runtime: a "@jsxRuntime classic" comment can bring the option into use.
    cases.push(['a.jsx', { jsx: { pragma: text } }, jsx('jsx.pragma', text), PRAGMA_HELP]);
    cases.push(['a.jsx', { jsx: { runtime: 'classic', pragmaFrag: text } }, jsx('jsx.pragmaFrag', text), PRAGMA_HELP]);
  }
  // Beyond one member the registration code cannot spell the callee.
  for (const text of [...notCode, '', 'this', 'this.reg', 'if', 'yield.x', 'a.b.c', 'import.meta.a.b']) {
    cases.push(['a.jsx', { jsx: { refresh: { refreshReg: text } } }, jsx('jsx.refresh.refreshReg', text), CALLEE_HELP]);
    cases.push(['a.jsx', { jsx: { refresh: { refreshSig: text } } }, jsx('jsx.refresh.refreshSig', text), CALLEE_HELP]);
  }
  for (const text of [...notCode, '', 'a.b', 'default', 'let', 'await', 'enum', 'eval', 'arguments']) {
    cases.push([
      'src/a.js',
      { vavuvCompiler: { gating: { source: 'flags', importSpecifierName: text } } },
      compiler('gating.importSpecifierName', text),
      BINDING_HELP,
    ]);
  }
  cases.push(
    ['a.jsx', { jsx: { pragma: 'a b', pragmaFrag: 'c d', refresh: { refreshReg: 'e f' } } }, jsx('jsx.pragma', 'a b'), PRAGMA_HELP],
    ['a.jsx', { jsx: { refresh: { refreshReg: 'a b', refreshSig: 'c d' } } }, jsx('jsx.refresh.refreshReg', 'a b'), CALLEE_HELP],
    [
      'src/a.js',
      { jsx: { pragma: 'a b' }, vavuvCompiler: { gating: { source: '', importSpecifierName: '' } } },
      compiler('gating.importSpecifierName', ''),
      BINDING_HELP,
    ],
    [
      'src/a.js',
      { vavuvCompiler: { outputMode: 'server', gating: { source: 'flags', importSpecifierName: '' } } },
      compiler('outputMode', 'server'),
      null,
    ],
  );
  return cases;
}

function assertRejected(result, message, help = null) {
  assert.equal(result.fatal, true);
  assert.equal(result.code, '');
  assert.equal('map' in result, false);
  assert.equal(result.errors.length, 1);
  const [error] = result.errors;
  assert.equal(error.severity, 'Error');
  assert.equal(error.message, message);
  assert.deepEqual(error.labels, []);
  assert.equal(error.helpMessage, help);
}

test('a rejected value gives one fatal error, from both entry points', async () => {
  for (const [file, options, message, help] of rejected) {
    for (const withMap of [{}, { sourcemap: true }]) {
      assertRejected(transformSync(file, 'a = 1;', { ...options, ...withMap }), message, help);
      assertRejected(await transform(file, 'a = 1;', { ...options, ...withMap }), message, help);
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

test('a rejected text that becomes code is reported with its help in the code frame', () => {
  const { codeframe } = transformSync('a.jsx', '<a/>', { jsx: { refresh: { refreshReg: 'x;y' } } }).errors[0];
  assert.equal(
    codeframe,
    '\n  x Invalid `jsx.refresh.refreshReg` option: `x;y`.\n' +
      '  help: Expected an identifier or a member of one (`a.b`), or `import.meta`\n' +
      '        or a member of it (`import.meta.b`).\n',
  );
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
  // Names of the compiler's options go unexamined with the compiler off.
  ['node_modules/a.js', { vavuvCompiler: { gating: { source: 'flags', importSpecifierName: 'a b' } } }],
  ['src/a.js', { vavuvCompiler: { sources: [], gating: { source: 'flags', importSpecifierName: '' } } }],
];

test('values that are not examined, and unknown lang and sourceType texts, are no errors', () => {
  for (const [file, options] of notExamined) {
    const result = transformSync(file, '', options);
    assert.equal(result.fatal, false, JSON.stringify(options));
    assert.deepEqual(result.errors, [], JSON.stringify(options));
  }
});
