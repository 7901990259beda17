// Optional chains of members and calls, mixed and nested in parentheses,
// compiled and run on nullish and non-nullish values: the compiled
// component gives what the source gives, or throws the same kind of error.
import assert from 'node:assert/strict';
import test from 'node:test';
import vm from 'node:vm';

import { transformSync } from '../index.js';

const LINKS = ['.b', '?.b', '.c()', '?.c()', '.c?.()', '?.c?.()', '[0]', '?.[0]', '.d(1)', '?.d?.(2)', '()', '?.()'];

// Values that end a chain at different links, with methods reading `this`.
const values = () => [
  null,
  undefined,
  { b: null, c() { return this.tag; }, tag: 'x', 0: { b: 1 }, d(v) { return { b: v, c: () => `k${v}` }; } },
  { b: { b: { c() { return { b: 9 }; } }, c: null }, c: () => null, 0: null, d: null },
  { c: undefined, b: { c() { return { 0: this.b ?? 'z' }; } } },
  Object.assign(() => ({ b: 'called' }), { b: () => 3, c() { return () => this; } }),
];

const outcome = (run) => {
  try {
    const v = run();
    return typeof v === 'function' ? 'function' : JSON.stringify(v);
  } catch (error) {
    return `throws ${error.constructor.name}`;
  }
};

const component = (code) => {
  const sentinel = Symbol.for('vavuv.memo_cache_sentinel');
  const context = {
    h: (type, props, ...children) => children[0],
    require: () => ({ c: (n) => new Array(n).fill(sentinel) }),
  };
  vm.runInNewContext(`${code}\nthis.C = C;`, context);
  return context.C;
};

test('optional chains compile to code that behaves as the source', () => {
  // A fixed pseudo-random walk, so that a failure names the same chain.
  let seed = 1;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed % n;
  };
  const options = { sourceType: 'script', jsx: { runtime: 'classic', pragma: 'h' } };
  let compiled = 0;
  for (let i = 0; i < 600; i++) {
    let chain = 'a';
    for (let links = 1 + next(4); links > 0; links--) {
      chain += LINKS[next(LINKS.length)];
      if (next(5) === 0) chain = `(${chain})`;
    }
    if (!chain.includes('?.')) continue;
    const source = `function C({ a }) { return <i>{${chain}}</i>; }`;
    const plain = transformSync('g.jsx', source, { ...options, vavuvCompiler: false }).code;
    const result = transformSync('g.jsx', source, { ...options, vavuvCompiler: { reportDiagnostics: true } });
    assert.equal(result.fatal, false, source);
    if (result.code.includes('_c(')) compiled++;
    for (const value of values()) {
      assert.equal(outcome(() => component(result.code)({ a: value })), outcome(() => component(plain)({ a: value })),
        `${source} on ${outcome(() => value)}\n${result.code}`);
    }
  }
  // Most chains compile: the comparison is not one of uncompiled code.
  assert.ok(compiled >= 100, `${compiled} chains compiled`);
});
