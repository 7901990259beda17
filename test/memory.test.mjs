// Long-lived hosts: many calls must not grow the process, and many calls in
// flight at once must each get their own correct result.
import assert from 'node:assert/strict';
import test from 'node:test';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';

import { transform, transformSync } from '../index.js';

// These tests are about other stages: the Vavuv compiler stays off.
const OFF = { vavuvCompiler: false };

setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc');

// A file of ordinary size and variety.
const lines = [];
for (let i = 0; i < 12; i++) {
  lines.push(`export function f${i}(a, { b = ${i} } = {}, ...rest) {`);
  lines.push(`  const s = \`value \${a + b * ${i}}\`; // comment ${i}`);
  lines.push(`  return rest.length ? s.padStart(${i % 7}) : [a, b, ...rest].map((x) => x ?? "n${i}");`);
  lines.push('}');
}
const source = lines.join('\n') + '\n';

function rssMiB() {
  gc();
  return process.memoryUsage().rss / (1024 * 1024);
}

test('100,000 consecutive transformSync calls leave resident memory flat', () => {
  const calls = 100_000;
  const expected = transformSync('mod.js', source, { sourcemap: true, ...OFF });
  assert.equal(expected.errors.length, 0, JSON.stringify(expected.errors[0]));
  // Warm up allocator pools and caches before the first reading.
  for (let i = 0; i < 5_000; i++) transformSync('mod.js', source, { sourcemap: i % 2 === 0, ...OFF });
  const before = rssMiB();
  for (let i = 0; i < calls; i++) {
    const result = transformSync('mod.js', source, { sourcemap: i % 2 === 0, ...OFF });
    if (i % 10_000 === 0) assert.equal(result.code, expected.code);
  }
  const after = rssMiB();
  // A leak of even 1 KiB a call would add about 100 MiB.
  assert.ok(after - before < 48, `resident memory grew from ${before.toFixed(1)} to ${after.toFixed(1)} MiB`);
});

test('resident memory falls back after one huge file', () => {
  // About 10 MB: its arena is well above what a thread keeps for reuse.
  const parts = [];
  for (let i = 0; i < 100_000; i++) {
    parts.push(`export function g${i}(a, { b = ${i} } = {}) { return \`x\${a + b}\` ?? [a].map((x) => x); } // c\n`);
  }
  const huge = parts.join('');
  for (let i = 0; i < 1_000; i++) transformSync('mod.js', source, { sourcemap: i % 2 === 0, ...OFF });
  const before = rssMiB();
  // The result is dropped before the reading below, so only native memory counts.
  (() => {
    const result = transformSync('huge.js', huge, { sourcemap: true, ...OFF });
    assert.equal(result.errors.length, 0, JSON.stringify(result.errors[0]));
    assert.ok(result.code.includes('function g99999('));
  })();
  // Ordinary calls afterwards: the memory kept from the huge one is given back.
  for (let i = 0; i < 1_000; i++) transformSync('mod.js', source, { sourcemap: i % 2 === 0, ...OFF });
  const after = rssMiB();
  // A thread may keep up to 64 MiB of a call's arena; the huge call's is
  // well above that and must not stay.
  assert.ok(after - before < 40, `resident memory went from ${before.toFixed(1)} to ${after.toFixed(1)} MiB`);
});

test('1,000 concurrent transform calls all resolve with correct results', async () => {
  const inputs = Array.from({ length: 1000 }, (_, i) => [
    ['a.js', 'b.ts', 'c.tsx', 'd.mjs'][i % 4],
    `${source}export const n${i} = ${i};\n`,
    i % 3 === 0 ? { sourcemap: true } : undefined,
  ]);
  const results = await Promise.all(inputs.map((args) => transform(...args)));
  for (let i = 0; i < inputs.length; i++) {
    const result = results[i];
    assert.equal(result.errors.length, 0, `call ${i}: ${result.errors[0]?.message}`);
    assert.ok(result.code.includes(`n${i} = ${i}`), `call ${i} has its own code`);
    assert.deepEqual(result, transformSync(...inputs[i]), `call ${i}`);
  }
});

test('interleaved different sources on every pool thread give the results of fresh calls', async () => {
  // Sizes from one line to many arena chunks, successes and failures, with
  // and without maps: each pool thread runs them in a different order, so
  // every call lands on memory a different call left behind.
  const big = Array.from({ length: 400 }, (_, i) => `let v${i} = { k: "é${i}", f() { return ${i}; } };`).join('\n');
  const kinds = [
    ['a.js', 'x;'],
    ['b.ts', `${source}let t: string = "ü";\n`],
    ['c.js', '1 +;\n'],
    ['d.mjs', `${big}\nexport { v1 };\n`],
    ['e.tsx', 'const e = <div title="ü">{x}</div>;\n'],
    ['f.js', 'let a; let a;\n'],
    ['g.cjs', `/* ${'ß'.repeat(5000)} */ module.exports = 1;\n`],
  ];
  const inputs = [];
  for (let round = 0; round < 60; round++) {
    for (let k = 0; k < kinds.length; k++) {
      const [file, text] = kinds[(k * 3 + round) % kinds.length];
      inputs.push([file, `${text}// ${round}\n`, (round + k) % 2 ? { sourcemap: true } : undefined]);
    }
  }
  const results = await Promise.all(inputs.map((args) => transform(...args)));
  for (let i = 0; i < inputs.length; i++) {
    assert.deepEqual(results[i], transformSync(...inputs[i]), `call ${i}: ${inputs[i][0]}`);
  }
});
