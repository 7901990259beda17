// `sourcemap: true`: the map object's shape, and that its mappings lead back
// to the original positions (read with the `source-map` package).
import assert from 'node:assert/strict';
import test from 'node:test';

import { SourceMapConsumer } from 'source-map';

import { transform, transformSync } from '../index.js';

// These tests are about other stages: the Vavuv compiler stays off.
const OFF = { vavuvCompiler: false };

const ALL = { writable: true, enumerable: true, configurable: true };

function attributes(object, key) {
  const { writable, enumerable, configurable } = Object.getOwnPropertyDescriptor(object, key);
  return { writable, enumerable, configurable };
}

test('a map is a version 3 object with its keys in order', async () => {
  const source = 'a +\n  b';
  for (const result of [
    transformSync('src/a.js', source, { sourcemap: true, ...OFF }),
    await transform('src/a.js', source, { sourcemap: true, ...OFF }),
  ]) {
    assert.equal(result.fatal, false);
    assert.deepEqual(Object.keys(result), ['fatal', 'code', 'errors', 'map']);
    assert.deepEqual(attributes(result, 'map'), ALL);
    const { map } = result;
    // The four fixed keys first, then the optional ones this map has: one
    // source with its content, and no file, source root or ignore list.
    assert.deepEqual(Object.keys(map), ['mappings', 'names', 'sources', 'version', 'sourcesContent']);
    for (const key of Object.keys(map)) assert.deepEqual(attributes(map, key), ALL);
    assert.equal(map.version, 3);
    assert.equal(typeof map.mappings, 'string');
    assert.ok(Array.isArray(map.names));
    assert.deepEqual(map.sources, ['src/a.js']);
    assert.deepEqual(map.sourcesContent, [source]);
  }
});

// Line (1-based) and column (0-based UTF-16) of the first `token` in `text`.
function position(text, token) {
  const at = text.indexOf(token);
  assert.ok(at >= 0, `${token} in ${text}`);
  const before = text.slice(0, at).split('\n');
  return { line: before.length, column: before[before.length - 1].length };
}

test('the mappings lead every printed name and literal back to the source', async () => {
  const cases = [
    // [source, tokens]: the source's layout differs from the printed one.
    ['a +\n  b * (c - 1)', ['a', 'b', 'c', '1']],
    // Columns count UTF-16 code units, not bytes, after a non-ASCII character.
    ["'é' + x", ['x']],
    ['f(\n  first,\n\n    second\n)', ['f', 'first', 'second']],
  ];
  for (const [source, tokens] of cases) {
    const { code, map } = transformSync('in.js', source, { sourcemap: true, ...OFF });
    await SourceMapConsumer.with(map, null, (consumer) => {
      for (const token of tokens) {
        const original = consumer.originalPositionFor(position(code, token));
        assert.deepEqual(
          { source: original.source, line: original.line, column: original.column },
          { source: 'in.js', ...position(source, token) },
          `${token} in ${JSON.stringify(source)}`,
        );
      }
    });
  }
});
