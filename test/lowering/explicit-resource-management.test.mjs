// Explicit resource management: this Node cannot compile `using`, so each
// snippet runs lowered only and its log is compared with what the language
// gives: disposal in reverse order at the end of each list, iteration and
// loop, errors wrapped as suppressed ones, the registration checks, awaited
// disposal, and scopes and names kept. Also deep and long input.
import assert from 'node:assert/strict';
import test from 'node:test';

import { lowerSync, runInRealm, runInRealmAsync } from './harness.mjs';

const SET = 'explicit-resource-management';

// The realm lacks the well-known disposal symbols; the snippets bring them.
const SYMBOLS = `
if (!Symbol.dispose) Object.defineProperty(Symbol, 'dispose', { value: Symbol('Symbol.dispose') });
if (!Symbol.asyncDispose) Object.defineProperty(Symbol, 'asyncDispose', { value: Symbol('Symbol.asyncDispose') });
function res(name, fail) {
  return { name: name, [Symbol.dispose]() { log('dispose ' + name); if (fail) throw new Error(name); } };
}
function ares(name, fail) {
  return { name: name, async [Symbol.asyncDispose]() { await null; log('async dispose ' + name); if (fail) throw new Error(name); } };
}
function describe(e) {
  if (e && e.name === 'SuppressedError') return 'Suppressed(' + describe(e.error) + ', ' + describe(e.suppressed) + ')';
  return e instanceof Error ? e.constructor.name + ':' + e.message : String(e);
}
`;

// The log shows strings quoted; the expectations are written without.
const plain = (lines) => lines.map((line) => line.replace(/"/g, ''));

function lower(source) {
  const result = lowerSync('snippet.js', source, SET);
  assert.deepEqual(result.errors, [], source);
  assert.doesNotMatch(result.code, /\busing\b\s+[\w{[]/, 'a using declaration is left');
  return result.code;
}

const SYNC = [
  {
    name: 'a block disposes in reverse order after its last statement',
    source: `{ using a = res('a'), b = res('b'); log('body', a.name, b.name); using c = null; }
log('after');`,
    log: ['body a b', 'dispose b', 'dispose a', 'after'],
  },
  {
    name: 'errors of the body and of disposals are wrapped as suppressed errors',
    source: `try {
  using a = res('a', true), b = res('b', true);
  throw new Error('body');
} catch (e) { log(describe(e)); }`,
    log: ['dispose b', 'dispose a', 'Suppressed(Error:a, Suppressed(Error:b, Error:body))'],
  },
  {
    name: 'a value that is not disposable is a TypeError before the next declaration',
    source: `try { using a = res('a'); using b = 1; log('not reached'); } catch (e) { log(describe(e)); }
try { using c = {}; } catch (e) { log(describe(e)); }
try { using d = ares('d'); } catch (e) { log(describe(e)); }`,
    log: ['dispose a', 'TypeError:using declarations can only be used with objects, functions, null, or undefined.',
      'TypeError:Object is not disposable.', 'TypeError:Object is not disposable.'],
  },
  {
    name: 'a for-of head disposes each value at the end of its iteration, also on break',
    source: `for (using r of [res('x'), res('y'), res('z')]) { log('use', r.name); if (r.name === 'y') break; }
for (using x of [res('shadowed')]) { let x = 1; log(x); }`,
    log: ['use x', 'dispose x', 'use y', 'dispose y', 'dispose shadowed', '1'].sort(),
    sorted: true,
  },
  {
    name: 'a for statement disposes once after the loop, labels kept',
    source: `var i = 0;
outer: for (using r = res('loop'); i < 3; i++) { if (i === 1) continue outer; log('step', i); }
log('after');`,
    log: ['step 0', 'step 2', 'dispose loop', 'after'],
  },
  {
    name: 'a function body disposes after its return value is computed; scopes are kept',
    source: `function f(p) {
  var v = 'v';
  let l = 'l';
  class C {}
  using r = res('fn');
  return (log('return', p, v, l, typeof C), r.name);
}
log(f('p'));
try { throw new Error('caught'); } catch (e) { using s = res('catch'); log(describe(e)); }
class K { static { using t = res('static'); this.t = t.name; } }
log(K.t);`,
    log: ['return p v l function', 'dispose fn', 'fn', 'Error:caught', 'dispose catch', 'dispose static', 'static'],
  },
  {
    name: 'anonymous functions and classes keep the binding name',
    source: `function disposable(value) { value[Symbol.dispose] = function () {}; return value; }
Function.prototype[Symbol.dispose] = function () {};
{
  using arrow = () => {}, fn = function () {}, cls = class {}, paren = (function () {});
  log(arrow.name, fn.name, cls.name, paren.name);
}`,
    log: ['arrow fn cls paren'],
  },
];

for (const { name, source, log: expected, sorted } of SYNC) {
  test(name, () => {
    const code = lower(SYMBOLS + source);
    const run = runInRealm(code);
    assert.equal(run.result.startsWith('threw'), false, `${run.result}\n${code}`);
    assert.deepEqual(sorted ? plain(run.log).sort() : plain(run.log), expected, code);
  });
}

const ASYNC = [
  {
    name: 'await using awaits each disposal, sync ones included, and mixes with using',
    source: `(async function () {
  {
    using a = res('a');
    await using b = ares('b'), c = res('c-sync'), d = null;
    log('body');
  }
  log('after');
})()`,
    log: ['body', 'dispose c-sync', 'async dispose b', 'dispose a', 'after'],
  },
  {
    name: 'await using of nulls awaits once for all of them, as unrelated ticks show',
    source: `function ticks(n) { var p = Promise.resolve(); for (let i = 1; i <= n; i++) p = p.then(() => log('tick ' + i)); return p; }
(async function () {
  var p = ticks(2);
  { await using a = null, b = null, c = undefined; }
  log('after three nulls');
  await p;
  p = ticks(2);
  { await using d = null; }
  log('after one null');
  await p;
})()`,
    log: ['tick 1', 'after three nulls', 'tick 2', 'tick 1', 'after one null', 'tick 2'],
  },
  {
    name: 'using of a value with only async disposal is a TypeError next to await using',
    source: `(async function () {
  try { await using a = ares('a'); using b = ares('b'); } catch (e) { log(describe(e)); }
})()`,
    log: ['async dispose a', 'TypeError:Object is not disposable.'],
  },
  {
    name: 'async disposal errors reject with the suppressed chain',
    source: `(async function () {
  try {
    await using a = ares('a', true);
    for (await using r of [ares('r', true)]) log('loop');
  } catch (e) { log(describe(e)); }
})()`,
    log: ['loop', 'async dispose r', 'async dispose a', 'Suppressed(Error:a, Error:r)'],
  },
];

for (const { name, source, log: expected } of ASYNC) {
  test(name, async () => {
    const code = lower(SYMBOLS + source);
    const run = await runInRealmAsync(code);
    assert.equal(run.result.startsWith('threw'), false, `${run.result}\n${code}`);
    assert.deepEqual(plain(run.log), expected, code);
  });
}

// A realm without the well-known disposal symbols: resources are keyed by
// the registered symbols of the same description.
test('without Symbol.dispose and Symbol.asyncDispose the registered symbols dispose', async () => {
  const source = `log(typeof Symbol.dispose, typeof Symbol.asyncDispose);
function res(name) { return { [Symbol.for('Symbol.dispose')]() { log('dispose ' + name); } }; }
function ares(name) { return { async [Symbol.for('Symbol.asyncDispose')]() { await null; log('async dispose ' + name); } }; }
(async function () {
  { using a = res('a'); await using b = ares('b'), c = res('c'); log('body'); }
  try { using d = {}; } catch (e) { log(e.constructor.name); }
  log('after');
})()`;
  const code = lower(source);
  const run = await runInRealmAsync(code);
  assert.equal(run.result.startsWith('threw'), false, `${run.result}\n${code}`);
  assert.deepEqual(plain(run.log),
    ['undefined undefined', 'body', 'dispose c', 'async dispose b', 'dispose a', 'TypeError', 'after'], code);
});

test('a list is lowered once: a second lowering of the output changes nothing', () => {
  const once = lower('async function f() { using a = g(); { await using b = h(); } }\n');
  const twice = lowerSync('a.mjs', once, SET);
  assert.equal(twice.code, once);
});

test('deep and long input give code or "nesting too deep", never a crash', () => {
  const depth = 100_000;
  const deep = lowerSync('a.mjs', '{ using a = f(); '.repeat(depth) + '}'.repeat(depth), SET);
  if (deep.fatal) {
    assert.deepEqual([...new Set(deep.errors.map((e) => e.message))], ['nesting too deep']);
  } else {
    assert.equal(deep.code.match(/_usingCtx\d*\.d\(\)/g).length, depth);
  }
  const count = 10_000;
  const long = lowerSync('a.mjs', 'function f() {\n' + '{ using a = g(); }\n'.repeat(count) + '}\n', SET);
  assert.deepEqual(long.errors, []);
  // One context per lowered list, the last one numbered after the helper.
  assert.match(long.code, new RegExp(`var _usingCtx${count + 1} = _usingCtx2\\(\\);`));
  assert.equal(long.code.match(/ = _usingCtx2\(\);/g).length, count);
});
