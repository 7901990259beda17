// Async functions, async generators and `for await`: each snippet runs as
// written and as lowered, and both runs must log the same lines in the same
// order (the tick counters interleave with the awaits, so a missing or
// extra tick shows) and end with the same value. Snippets that hold an
// `await using` run lowered only, against the log the language gives. Also
// deep and long input.
import assert from 'node:assert/strict';
import test from 'node:test';

import { lowerSync, runInRealmAsync } from './harness.mjs';

// Ticks of an unrelated promise chain, logged between the snippet's steps.
const TICKS = `
function ticks(n) {
  var p = Promise.resolve();
  for (let i = 1; i <= n; i++) p = p.then(() => log('tick ' + i));
  return p;
}
function describe(e) { return e instanceof Error ? e.constructor.name + ':' + e.message : String(e); }
`;

async function differential(source, set) {
  const lowered = lowerSync('snippet.js', TICKS + source, set);
  assert.deepEqual(lowered.errors, [], source);
  const original = await runInRealmAsync(TICKS + source);
  const result = await runInRealmAsync(lowered.code);
  return { code: lowered.code, original, lowered: result };
}

const FUNCTIONS = [
  {
    name: 'awaits resume in the same ticks, rejections are thrown in, returns resolve',
    source: `async function f(p) {
  log('start');
  var a = await p;
  log('a', a);
  try { await Promise.reject(new Error('no')); } catch (e) { log('caught', describe(e)); }
  var b = await { then(r) { log('thenable'); r(2); } };
  return a + b;
}
ticks(8);
f(Promise.resolve(1)).then((v) => log('done', v));`,
  },
  {
    name: 'an error in a parameter default rejects instead of throwing; length and name stay',
    source: `async function f(a, b = boom()) {}
async function g(a = 1, b) {}
const h = async (x, y) => x;
const o = { async m(a, b) {} };
function boom() { throw new Error('default'); }
log(f.length, g.length, h.length, h.name, o.m.length);
var p = f(1);
log('returned', p instanceof Promise);
p.catch((e) => log('rejected', describe(e)));`,
  },
  {
    name: 'a destructured parameter that throws rejects, in object and class methods too',
    source: `const o = { async m({ b }) { return b; }, async n([c], ...[d]) { return c + d; }, async k(...{ length }) { return length; } };
class C { async m({ b }, e) { return b + e; } static async s({ b } = { b: 'default' }) { return b; } }
async function f({ b }) { return b; }
const g = async ({ b }) => b;
const calls = [() => o.m(), () => o.m({ b: 'o' }), () => o.n(null), () => o.n(['c'], 'd'), () => o.k(1, 2),
  () => new C().m(), () => new C().m({ b: 'c' }, '!'), () => C.s(), () => C.s(null), () => f(), () => g()];
log(o.m.length, o.n.length, o.k.length, C.prototype.m.length, C.s.length);
calls.forEach((call, i) => {
  var p;
  try { p = call(); } catch (e) { log(i, 'threw', describe(e)); return; }
  p.then((v) => log(i, 'resolved', v), (e) => log(i, 'rejected', e.constructor.name));
});`,
  },
  {
    name: 'async functions and arrows keep the names they take from where they stand',
    source: `let w = async function () {};
var v = async function (a) {};
const x = async () => {};
const o = { 3: async () => {}, 'foo-bar': async function () {}, class: async () => {}, eval: async (a) => {},
  ['computed']: async () => {}, plain: async () => {}, __proto__: async () => {}, '__proto__x': async function () {} };
log(JSON.stringify([w.name, v.name, x.name, o[3].name, o['foo-bar'].name, o.class.name, o.eval.name, o.computed.name,
  o.plain.name, Object.getPrototypeOf(o).name, o.__proto__x.name, v.length, o.eval.length]));
Promise.all([w(), o[3](), o['foo-bar']()]).then((r) => log(r.length));`,
  },
  {
    name: 'assignments, defaults, parentheses and fields name async functions as the language does',
    source: `var a, b = 0, c, d, e, f, g, n = [];
a = async () => {};
b ||= async function () {};
(c) = async () => {};
d = (async () => {});
[e = async () => {}, (f) = async () => {}] = [];
({ g = async () => {} } = {});
var { h = async () => {} } = {};
function p(i = async () => {}, [j = async () => {}] = []) { return [i.name, j.name]; }
class K { field = async function () {}; #priv = async function () {}; static s = async function () {}; privName() { return this.#priv.name; } }
var k = new K();
n.push(a.name, b.name, c.name, d.name, e.name, f.name, g.name, h.name, ...p(), k.field.name, k.privName(), K.s.name);
log(JSON.stringify(n));`,
  },
  {
    name: 'this, arguments and super members of async methods and arrows keep their meaning',
    source: `class B { get x() { return 'super x of ' + this.id; } }
class A extends B {
  constructor() { super(); this.id = 'a'; }
  async m(p) {
    await null;
    const inner = async () => { await null; return [this.id, arguments.length, super.x]; };
    return (await inner()).concat([this.id, arguments[0], super.x]);
  }
  async d(a = this.id) { await null; return a + arguments.length; }
}
const a = new A();
Promise.all([a.m('p', 'q'), a.d(), a.d('z')]).then((v) => log(JSON.stringify(v)));`,
  },
  {
    name: 'an async function expression and arrow in nested positions',
    source: `const named = async function self(n) { return n === 0 ? 'bottom' : self(n - 1); };
const list = [1, 2, 3].map(async (n) => { await null; return n * 2; });
ticks(4);
Promise.all(list).then((v) => log(v.join()));
named(3).then((v) => log(v, named.name));`,
  },
];

const GENERATORS = [
  {
    name: 'for await calls next and return with no argument, on sync and async iterators',
    source: `function counted(kind) {
  var i = 0;
  var iterator = {
    next() { log(kind, 'next', arguments.length); var r = { value: i, done: i++ > 1 }; return kind === 'async' ? Promise.resolve(r) : r; },
    return() { log(kind, 'return', arguments.length); return kind === 'async' ? Promise.resolve({}) : {}; },
  };
  return kind === 'async' ? { [Symbol.asyncIterator]: () => iterator } : { [Symbol.iterator]: () => iterator };
}
async function run() {
  for (const kind of ['sync', 'async']) {
    for await (const x of counted(kind)) log(kind, x);
    for await (const x of counted(kind)) break;
  }
  return 'end';
}
run();`,
  },
  {
    name: 'yields, awaits, return and throw requests in the order the language answers them',
    source: `async function* g(p) {
  log('start');
  try {
    var x = yield await p;
    log('got', x);
    yield Promise.resolve('resolved');
    yield 3;
  } finally {
    log('finally');
  }
}
ticks(12);
var it = g(Promise.resolve(1));
var results = [it.next(), it.next('x'), it.next(), it.return('early'), it.next(), it.throw(new Error('late'))];
results.forEach((r, i) => r.then((v) => log(i, JSON.stringify(v)), (e) => log(i, describe(e))));`,
  },
  {
    name: 'yield* delegates next, return and throw to the inner async iterator',
    source: `async function* inner() {
  try { var a = yield 1; log('inner a', a); yield 2; return 'inner done'; }
  finally { log('inner finally'); }
}
async function* outer() { var r = yield* inner(); log('r', r); yield* [Promise.resolve('sync'), 'x']; }
async function run() {
  var it = outer();
  log(JSON.stringify(await it.next()));
  log(JSON.stringify(await it.next('A')));
  log(JSON.stringify(await it.next()));
  log(JSON.stringify(await it.next()));
  log(JSON.stringify(await it.next()));
  log(JSON.stringify(await it.next()));
  var it2 = outer();
  await it2.next();
  log(JSON.stringify(await it2.return('stop')));
  var it3 = outer();
  await it3.next();
  try { await it3.throw(new Error('thrown')); } catch (e) { log(describe(e)); }
  return 'end';
}
run();`,
  },
  {
    name: 'for await closes the iterator on break and error and rethrows',
    source: `function source(name, n, fail) {
  var i = 0;
  return {
    [Symbol.asyncIterator]() { return this; },
    next() { log(name, 'next', i); if (fail && i === fail) return Promise.reject(new Error(name)); return Promise.resolve({ value: i, done: i++ >= n }); },
    return() { log(name, 'return'); return Promise.resolve({ done: true }); },
  };
}
async function run() {
  for await (const x of source('a', 5)) { if (x === 1) break; log('a body', x); }
  try { for await (const x of source('b', 5)) { if (x === 1) throw new Error('body'); } } catch (e) { log(describe(e)); }
  try { for await (const x of source('c', 5, 2)) log('c body', x); } catch (e) { log(describe(e)); }
  outer: a: for await (const x of source('d', 3)) { for (const y of [1, 2]) { if (y === 2) continue outer; log('d', x, y); } }
  for await (const x of [Promise.resolve('p'), 'q']) log('sync', x);
  let obj = {};
  for await (obj.p of ['assigned']) log(obj.p);
  return 'end';
}
ticks(30);
run();`,
  },
];

for (const set of ['async-to-generator', 'async']) {
  for (const snippet of FUNCTIONS) {
    test(`${set}: ${snippet.name}`, async () => {
      const { code, original, lowered } = await differential(snippet.source, set);
      assert.doesNotMatch(code, /\basync\b(?!Iterator|ToGenerator)/, 'an async function is left');
      assert.ok(original.log.length > 0, 'the snippet logs');
      assert.deepEqual(lowered, original, code);
    });
  }
}

for (const set of ['async-generator-functions', 'async']) {
  for (const snippet of GENERATORS) {
    test(`${set}: ${snippet.name}`, async () => {
      const { code, original, lowered } = await differential(`async function main() {}\n${snippet.source}`, set);
      assert.doesNotMatch(code, /for await|async function\*|async \*/, 'an async generator or for await is left');
      assert.ok(original.log.length > 0, 'the snippet logs');
      assert.deepEqual(lowered, original, code);
    });
  }
}

// Node 20 predates the language closing the sync iterator here; the lowered
// run gives the current answer.
test('for await closes a sync iterator when a value it gives rejects', async () => {
  const source = `${TICKS}
var closed = 0;
var iterable = { [Symbol.iterator]() { var i = 0; return { next() { return { value: i++ === 0 ? Promise.reject(new Error('value')) : 1, done: false }; }, return() { closed++; return {}; } }; } };
async function run() { try { for await (const x of iterable) log(x); } catch (e) { log(describe(e), closed); } }
run();`;
  for (const set of ['async-generator-functions', 'async']) {
    const lowered = lowerSync('snippet.js', source, set);
    assert.deepEqual(lowered.errors, []);
    assert.doesNotMatch(lowered.code, /for await/);
    const run = await runInRealmAsync(lowered.code);
    assert.deepEqual(run.log, ['"Error:value" 1'], set);
  }
});

test('async-to-generator alone lowers for await and await using inside the functions it rewrites', async () => {
  const source = `${TICKS}
if (!Symbol.asyncDispose) Object.defineProperty(Symbol, 'asyncDispose', { value: Symbol('Symbol.asyncDispose') });
async function f(list) {
  for await (const x of list) log('x', x);
  {
    await using r = { async [Symbol.asyncDispose]() { await null; log('disposed'); } };
    log('in block');
  }
  const g = async () => { for await (const y of list) log('y', y); };
  await g();
  return 'end';
}
f([Promise.resolve(1), 2]);`;
  const lowered = lowerSync('snippet.js', source, 'async-to-generator');
  assert.deepEqual(lowered.errors, []);
  assert.doesNotMatch(lowered.code, /for await|await using|\basync\b(?!Iterator|ToGenerator|Dispose)/);
  const run = await runInRealmAsync(lowered.code);
  assert.deepEqual(
    run.log.map((line) => line.replace(/"/g, '')),
    ['x 1', 'x 2', 'in block', 'disposed', 'y 1', 'y 2'],
  );
  assert.equal(run.result, 'value "end"');
});

test('deep and long input gives code or nesting too deep, never a crash, in linear time', () => {
  const cases = [
    { name: 'nested async arrows', source: 'async () => '.repeat(100000) + '0;', file: 'a.js' },
    {
      name: 'nested for await loops',
      source: 'async function f() {' + 'for await (const x of y) '.repeat(10000) + ';}',
      file: 'a.js',
    },
    {
      name: 'nested blocks with await using',
      source: 'async function f() {' + '{ await using r = g(); '.repeat(100000) + '}'.repeat(100000) + '}',
      file: 'a.js',
    },
    {
      name: 'a super member deep in a destructuring pattern of an async method',
      source: 'class A extends B { async m(a) { ' + '[{ x: '.repeat(2500) + 'super.z' + '}]'.repeat(2500) + ' = a; } }',
      file: 'a.js',
    },
    {
      name: 'deep default values in an async method',
      source: 'class A { async m(a = ' + '(b = '.repeat(100000) + '1' + ')'.repeat(100000) + ') {} }',
      file: 'a.js',
    },
  ];
  for (const { name, source, file } of cases) {
    const result = lowerSync(file, source, 'async');
    if (result.fatal) {
      assert.ok(result.errors.some((e) => e.message === 'nesting too deep'), name);
    } else {
      assert.ok(result.code.length > 0, name);
    }
  }
  // Ten thousand loops in one function: names up to _step10000, each loop
  // with its five temporaries, in time that grows linearly.
  const timed = (n) => {
    const source = 'async function f() {' + 'for await (const x of y) {}\n'.repeat(n) + '}';
    const start = process.hrtime.bigint();
    const result = lowerSync('a.js', source, 'async');
    return { result, ms: Number(process.hrtime.bigint() - start) / 1e6 };
  };
  const small = timed(2500);
  const large = timed(10000);
  assert.match(large.result.code, /var _iterator10000 = _asyncIterator\(y\), _step10000;/);
  assert.doesNotMatch(large.result.code, /_step10001/);
  assert.equal(large.result.code.match(/var _iteratorAbruptCompletion\d* = false;/g).length, 10000);
  assert.ok(large.ms < small.ms * 4 * 3 + 50, `${small.ms} ms for 2,500 loops, ${large.ms} ms for 10,000`);
});

// Updates of `super` members in async methods, and arrows reading them: the
// output keeps no `super` inside the generator, runs as the source does, and
// lowering it again changes nothing.
const SUPER_MEMBERS = `class B { get z() { return this.store; } set z(v) { log('set z', v); this.store = v; } }
B.prototype.k = '7';
B.prototype.n = 1n;
class A extends B {
  constructor() { super(); this.store = '1'; this.id = 'a'; }
`;
const SUPER_CASES = [
  { name: 'postfix gives the old value as a number', body: 'var r = super.z++; await null; return [r, typeof r, super.z];' },
  { name: 'prefix gives the new value', body: 'await null; return [++super.z, --super.z, super.z];' },
  { name: 'postfix decrement of a bigint', body: 'var r = super.n--; return [String(r), String(super.n)];' },
  { name: 'computed key evaluated once', body: 'var r = super[key(p)]++; return [r, ++super[key(p)], super[p]];' },
  { name: 'compound and nullish assignment', body: 'super.z += 1; super.q ??= 5; return [super.z, super.q];' },
  { name: 'update in a nested arrow reading this', body: 'const f = () => () => [this.id, super.z++, super.z]; await null; return f()();' },
  { name: 'update in an async arrow', body: 'const f = async () => { await null; return super.z++; }; return [await f(), super.z];' },
  { name: 'read in an arrow reading this too', body: 'const f = () => [this.id, super.z, super[p]]; await null; return f.call({ id: "other" });' },
  { name: 'read in nested arrows', body: 'const f = (x) => (y) => [x, y, super.z, this.id, (() => super.k)()]; return f(1)(2);' },
  { name: 'assignment, call and destructuring source in an arrow', body: 'const f = () => { super.z = "w"; const [a] = [super.z]; return [a, super.toString === Object.prototype.toString]; }; return f();' },
  { name: 'arrow in a parameter default', body: 'return (async (g = () => [this.id, super.z]) => g())();' },
  { name: 'destructuring into super members', body: 'var r = [super.z, super[key(p)]] = ["d", "e"]; await null; return [r.join(), super.z, super[p]];' },
  { name: 'destructuring with keys, defaults and rest', body: '({ a: super[key(p)] = key("default"), ...super.z } = { b: 2 }); var first = JSON.stringify(super.z); [, ...super.z] = [0, 1]; return [this[p], first, super.z.join()];' },
  { name: 'destructuring in an arrow', body: 'const f = (o) => { [super.z] = o; return [this.id, super.z]; }; await null; return f(["x"]);' },
  { name: 'for-of and for-in into super members', body: 'var seen = []; for (super.z of ["a", "b"]) seen.push(super.z); await null; for (super[key(p)] in { k: 1 }) seen.push(this[p]); return [seen.join(), super.z];' },
  { name: 'for-of into a pattern of super members, in an arrow', body: 'const f = (o) => { for ([super.z, { y: super[key(p)] }] of o); return [super.z, this[p]]; }; await null; return f([[1, { y: 2 }], [3, { y: 4 }]]);' },
];

for (const set of ['async-to-generator', 'async-arrows']) {
  for (const { name, body } of SUPER_CASES) {
    test(`${set}: super member ${name}`, async () => {
      const source = `${SUPER_MEMBERS}  async m(p) { ${body} }\n}\nnew A().m('k').then((v) => log(JSON.stringify(v)), (e) => log(describe(e)));`;
      const { code, original, lowered } = await differential(source, set);
      assert.doesNotMatch(code, /function\* \([^)]*\) \{[^]*\bsuper\s*[.[]/, 'a super member is left in the generator');
      assert.ok(original.log.some((line) => line.startsWith('"[')), 'the snippet gives its value');
      assert.deepEqual(lowered, original, code);
      const again = lowerSync('snippet.js', code, set);
      assert.deepEqual(again.errors, []);
      assert.equal(again.code, code);
    });
  }
}

// Async arrows outside async methods: in a plain method, an instance field
// and a static field. Each reads `super` members and `this`; a `super` left
// in the generator each becomes would fail to compile in the realm.
const ARROW_HOSTS = `class B { get z() { return 'b:' + this.id; } static get s() { return 'static ' + this.name; } }
class A extends B {
  constructor() { super(); this.id = 'a'; }
  m() { return async () => { await null; return [super.z, this.id]; }; }
  f = async (k) => [await k, super.z, (() => super.z + this.id)()];
  static g = async () => [super.s, this === A];
}
const a = new A();
Promise.all([a.m()(), a.f('k'), A.g()]).then((v) => log(JSON.stringify(v)), (e) => log(describe(e)));`;

for (const set of ['async-to-generator', 'async-arrows', 'class-properties-async-arrows']) {
  test(`${set}: async arrows in a plain method and in fields read super members`, async () => {
    const { code, original, lowered } = await differential(ARROW_HOSTS, set);
    assert.ok(original.log.some((line) => line.startsWith('"[[')), 'the snippet gives its value');
    assert.deepEqual(lowered, original, code);
    const again = lowerSync('snippet.js', code, set);
    assert.deepEqual(again.errors, []);
    assert.equal(again.code, code);
  });
}

// Forms the realm cannot run (auto-accessors) or that give no value: the
// output passes the analysis and lowers again to itself.
const SUPER_IN_ASYNC_ARROWS = [
  'class A extends B { accessor a = async () => super.x; static accessor b = async () => super.y; }',
  'class A extends B { static { const f = async () => super.x; } }',
  'const o = { __proto__: B, m() { return async () => super.x; } };',
  'class A extends B { m() { return async () => { super.x = 1; super.y++; [super.z] = [1]; for (super.w of []); return super.f(); }; } }',
  'class A extends B { #p = async () => super.x; static #q = () => async () => super.y; }',
];
for (const set of ['async-to-generator', 'async-arrows', 'class-properties-async-arrows']) {
  test(`${set}: super in async arrows of fields, accessors, blocks and object methods`, () => {
    for (const source of SUPER_IN_ASYNC_ARROWS) {
      const lowered = lowerSync('snippet.js', source, set);
      assert.deepEqual(lowered.errors, [], source);
      const again = lowerSync('snippet.js', lowered.code, set);
      assert.deepEqual(again.errors, [], lowered.code);
      assert.equal(again.code, lowered.code, source);
    }
  });
}
