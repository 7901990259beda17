// The package entry and the shapes of the objects it returns.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import test from 'node:test';

import * as entry from '../index.js';
import { Severity, TransformTask, transform, transformSync } from '../index.js';

const require = createRequire(import.meta.url);
const ALL = { writable: true, enumerable: true, configurable: true };

function attributes(object, key) {
  const { writable, enumerable, configurable } = Object.getOwnPropertyDescriptor(object, key);
  return { writable, enumerable, configurable };
}

test('the entry exports the four names, the same from require and import', () => {
  const cjs = require('../index.js');
  assert.deepEqual(Object.keys(cjs), ['transform', 'transformSync', 'TransformTask', 'Severity']);
  assert.equal(entry.transformSync, cjs.transformSync);
  assert.equal(transform, cjs.transform);
  assert.equal(typeof transform, 'function');
  assert.equal(transform.name, 'transform');
  assert.equal(transformSync.name, 'transformSync');
  assert.equal(typeof TransformTask, 'function');
  assert.equal(TransformTask.name, 'TransformTask');
  assert.deepEqual(Object.getOwnPropertyNames(TransformTask.prototype), ['constructor']);
});

test('Severity is a read-only string enum without enumerable keys', () => {
  assert.equal(Severity.Error, 'Error');
  assert.equal(Severity.Warning, 'Warning');
  assert.equal(Severity.Advice, 'Advice');
  assert.deepEqual(Object.keys(Severity), []);
  assert.deepEqual(Object.getOwnPropertyNames(Severity), ['Error', 'Warning', 'Advice']);
  for (const key of ['Error', 'Warning', 'Advice']) {
    assert.deepEqual(attributes(Severity, key), {
      writable: false,
      enumerable: false,
      configurable: false,
    });
  }
  assert.throws(() => {
    'use strict';
    Severity.Error = 'x';
  }, TypeError);
  assert.equal(Severity.Error, 'Error');
});

test('a result has exactly fatal, code and errors, and no map property', () => {
  for (const options of [undefined, {}, { sourcemap: false }]) {
    const result = transformSync('src/a.js', 'a = 1;', options);
    assert.deepEqual(Object.keys(result), ['fatal', 'code', 'errors']);
    assert.equal('map' in result, false);
    assert.equal(typeof result.fatal, 'boolean');
    assert.equal(typeof result.code, 'string');
    assert.ok(Array.isArray(result.errors));
    for (const key of ['fatal', 'code', 'errors']) assert.deepEqual(attributes(result, key), ALL);
  }
});

test('a fatal result has empty code and no map even when a map was asked for', () => {
  const result = transformSync('a.jsx', '<a/>', { jsx: 'vavuv', sourcemap: true });
  assert.equal(result.fatal, true);
  assert.equal(result.code, '');
  assert.deepEqual(Object.keys(result), ['fatal', 'code', 'errors']);
});

test('an error object has its five properties in order, null for absent texts', () => {
  const [error] = transformSync('a.js', '', { jsx: 'vavuv' }).errors;
  assert.deepEqual(Object.keys(error), ['severity', 'message', 'labels', 'helpMessage', 'codeframe']);
  for (const key of Object.keys(error)) assert.deepEqual(attributes(error, key), ALL);
  assert.equal(error.severity, Severity.Error);
  assert.deepEqual(error.labels, []);
  assert.equal(error.helpMessage, null);
  assert.equal(typeof error.codeframe, 'string');
});

test('results of every character width come back as the same text', async () => {
  // ASCII, Latin-1 only, two-byte and astral characters, alone, at the ends
  // and across the eight-byte runs the result is built in; `transform`
  // brings the texts into the host's form on its worker thread.
  const long = 'abcdefghijklmnopqrstuvwxyz0123456789';
  const texts = ['a', 'é', 'ÿ', 'Āé', '€', '😀', `${long}é${long}`, `${long}😀`, `é${long}€${long}ÿ`,
    '日本語', '\u{10FFFF}x\u{10000}', 'a\u0080b\u07FFc\u0800d\uFFFDe'];
  for (const text of texts) {
    const source = `// ${text}\nx = "${text}";`;
    // About the printer and the result's text: the Vavuv compiler stays off.
    const options = { sourcemap: true, vavuvCompiler: false };
    for (const result of [transformSync('a.js', source, options), await transform('a.js', source, options)]) {
      assert.equal(result.code, `${source}\n`, JSON.stringify(text));
      assert.deepEqual(result.map.sourcesContent, [source], JSON.stringify(text));
    }
  }
});

test('sources of every character width are read as their UTF-8, a lone surrogate as U+FFFD', async () => {
  // Two-byte and astral characters and lone surrogates of both halves, at the
  // ends and across the eight-unit runs the source is transcoded in; both
  // entry points read the source the same way, short or long.
  const run = 'abcdefg';
  const texts = ['\uD800', '\uDFFF', 'a\uDC00b', '\uDE00\uD83D', `${run}\uD83D`, `${run}\uD83D\uDE00`,
    `${run}é${run}日${run}`, `${run}${run}\uD83D\uDE00x`, `\uD83D${run}${run}\uDE00`, '€\u0800\u07FF\uFFFF'];
  const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  const sources = texts.flatMap((text) => [`x = "${text}";`, `// ${run.repeat(10)} ${text}\nx = "${text}";`]);
  for (const source of sources) {
    const expected = `${source.replace(lone, '\uFFFD')}\n`;
    const options = { vavuvCompiler: false };
    assert.equal(transformSync('a.js', source, options).code, expected, JSON.stringify(source));
    assert.equal((await transform('a.js', source, options)).code, expected, JSON.stringify(source));
  }
});

test('every call returns fresh objects', () => {
  const first = transformSync('a.js', '', { jsx: 'vavuv' });
  const second = transformSync('a.js', '', { jsx: 'vavuv' });
  assert.notEqual(first, second);
  assert.notEqual(first.errors, second.errors);
  first.errors[0].message = 'changed';
  assert.equal(second.errors[0].message, 'Invalid `jsx` option: `vavuv`.');
});

test('the module loads and runs in worker threads too', async () => {
  const { Worker } = await import('node:worker_threads');
  const entryPath = new URL('../index.js', import.meta.url).pathname;
  const script = `
    const { parentPort, workerData } = require('node:worker_threads');
    const { transformSync, transform } = require(workerData);
    transform('a.jsx', '', { jsx: 'bad' }).then((result) => {
      parentPort.postMessage([transformSync('a.js', '').fatal, result.errors[0].message]);
    });
  `;
  const runs = Array.from({ length: 3 }, () => new Promise((resolve, reject) => {
    const worker = new Worker(script, { eval: true, workerData: entryPath });
    worker.once('message', resolve);
    worker.once('error', reject);
  }));
  for (const message of await Promise.all(runs)) {
    assert.deepEqual(message, [false, 'Invalid `jsx` option: `bad`.']);
  }
});
