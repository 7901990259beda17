// `transform` on the host's worker pool, and internal errors at the boundary.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { transform, transformSync } from '../index.js';

const require = createRequire(import.meta.url);
const root = join(dirname(fileURLToPath(import.meta.url)), '..');

test('transform returns a promise that resolves with a fatal result for bad input', async () => {
  const pending = transform('a.jsx', '<a/>', { jsx: 'vavuv' });
  assert.ok(pending instanceof Promise);
  const result = await pending;
  assert.equal(result.fatal, true);
  assert.equal(result.errors[0].message, 'Invalid `jsx` option: `vavuv`.');
});

test('transform gives what transformSync gives', async () => {
  for (const [file, options, source = 'a = 1;'] of [
    ['src/a.js', undefined],
    ['a.ts', { sourcemap: true }],
    ['a.tsx', { jsx: { runtime: 'classic' } }],
    // Errors whose messages, labels and code frames hold non-ASCII text of
    // both widths, and a map whose source does.
    ['é.ts', { sourcemap: true, vavuvCompiler: false }, 'const é = "日本";\nlet = ;\n'],
    ['a.js', { sourcemap: true, vavuvCompiler: false }, '// ÿ 😀\nx = "é" + 日;\n'],
  ]) {
    const sync = transformSync(file, source, options);
    assert.deepEqual(await transform(file, source, options), sync);
  }
  const fatal = transformSync('é.ts', 'const é = "日本";\nlet = ;\n');
  assert.equal(fatal.fatal, true);
  assert.match(fatal.errors[0].codeframe, /日本/);
});

// Inputs that differ in file name, source and options, some fatal.
function input(i) {
  const file = ['src/a.js', 'b.ts', 'c.tsx', 'node_modules/d.js'][i % 4].replace('.', `${i}.`);
  const source = `v${i} * (${i} + w);\n`;
  const options = [
    undefined,
    { sourcemap: true },
    { jsx: `mode${i}` },
    { vavuvCompiler: { compilationMode: `m${i}` } },
    { lang: 'tsx', jsx: { refresh: true } },
  ][i % 5];
  return [file, source, options];
}

test('200 concurrent calls each resolve with their own result', async () => {
  const inputs = Array.from({ length: 200 }, (_, i) => input(i));
  const results = await Promise.all(inputs.map((args) => transform(...args)));
  for (let i = 0; i < inputs.length; i++) {
    assert.deepEqual(results[i], transformSync(...inputs[i]), `call ${i}`);
  }
  // Each printed its own source; the fatal ones name their own rejected value.
  assert.equal(results[0].code, 'v0 * (0 + w);\n');
  assert.equal(results[1].map.sourcesContent[0], inputs[1][1]);
  assert.equal(results[2].errors[0].message, 'Invalid `jsx` option: `mode2`.');
  assert.equal(results[8].errors[0].message, 'Invalid Vavuv Compiler `compilationMode` option: `m8`.');
});

// A module for the tests only, built beside the real one: the real entry
// points over a pipeline whose source-map conversion trips the encoder's
// ordering invariant, a genuine internal error of the conversion layer.
function brokenPipelineModule() {
  const dir = process.env.NUV_BINDING_PATH ? dirname(resolve(process.env.NUV_BINDING_PATH)) : join(root, 'build');
  const path = join(dir, 'testing', 'nuv_broken_pipeline.node');
  assert.ok(existsSync(path), `${path} is built with the tests`);
  return require(path);
}

const BROKEN_MAP = 'sourcemap tokens should be ordered by generated line';

test('an internal error is thrown as an Error and the host survives', async () => {
  const broken = brokenPipelineModule();
  assert.throws(
    () => broken.transformSync('a.js', 'a = 1;'),
    (error) => error instanceof Error && error.message === BROKEN_MAP && error.code === 'GenericFailure',
  );
  await assert.rejects(
    broken.transform('a.js', 'a = 1;'),
    (error) => error instanceof Error && error.message === BROKEN_MAP && error.code === 'GenericFailure',
  );
  // Many at once: every promise rejects, none resolves, nothing crashes.
  const outcomes = await Promise.allSettled(
    Array.from({ length: 50 }, (_, i) => broken.transform(`f${i}.js`, '')),
  );
  assert.ok(outcomes.every((o) => o.status === 'rejected' && o.reason.message === BROKEN_MAP));
  // Argument errors still come first, before any work.
  assert.throws(() => broken.transformSync('a.js', '', { lang: 1 }), { code: 'StringExpected' });
  // And the real module keeps working in the same process.
  assert.equal(transformSync('a.js', '').fatal, false);
  assert.equal((await transform('a.js', '')).fatal, false);
});

// The same module's files named "hook*" run the real stages with a loop that
// lost its scope: the transformer's hook for the loop raises the error.
const MISSING_VALUE = 'called `Option::unwrap()` on a `None` value';

test('an internal error in a transformer hook is thrown or rejected and the host survives', async () => {
  const broken = brokenPipelineModule();
  const source = 'let a: number = 1;\nfor (;;) {}\n';
  assert.throws(
    () => broken.transformSync('hook.ts', source),
    (error) => error instanceof Error && error.message === MISSING_VALUE && error.code === 'GenericFailure',
  );
  await assert.rejects(
    broken.transform('hook.ts', source),
    (error) => error instanceof Error && error.message === MISSING_VALUE && error.code === 'GenericFailure',
  );
  const outcomes = await Promise.allSettled(Array.from({ length: 20 }, () => broken.transform('hook.ts', source)));
  assert.ok(outcomes.every((o) => o.status === 'rejected' && o.reason.message === MISSING_VALUE));
  // Without a loop the pipeline is the real one.
  assert.equal(broken.transformSync('hook.ts', 'let a: number = 1;').code, 'let a = 1;\n');
  assert.equal(transformSync('a.ts', source).fatal, false);
});
