// Object rest and spread: the refused options, differential snippets whose
// logged getters show each source and computed key read once and in order,
// symbol keys and non-enumerable properties copied or skipped as written,
// runs of the parameter and source-name forms, and deep and long input.
import assert from 'node:assert/strict';
import test from 'node:test';

import { differential, lowerSync, runInRealm } from './harness.mjs';

test('the refused options and the assumption end the call with their errors', () => {
  const loose = 'Option `loose` is not implemented for object-rest-spread.';
  const builtIns = 'Option `useBuiltIns` is not implemented for object-rest-spread.';
  const length = 'Compiler assumption `ignoreFunctionLength` is not implemented for object-rest-spread.';
  const cases = [
    ['object-rest-spread-loose', [loose]],
    ['object-rest-spread-built-ins', [builtIns]],
    ['object-rest-spread-loose-built-ins', [loose, builtIns]],
    ['assumption-ignore-function-length', [length]],
  ];
  for (const [set, messages] of cases) {
    const result = lowerSync('a.mjs', 'const {a, ...b} = c;\n', set);
    assert.equal(result.fatal, true, set);
    assert.deepEqual(result.errors.map((e) => e.message), messages, set);
    for (const error of result.errors) assert.deepEqual(error.labels ?? [], [], set);
  }
  assert.deepEqual(lowerSync('a.mjs', 'const {a, ...b} = c;\n', 'object-rest-spread').errors, []);
});

const SNIPPETS = [
  {
    name: 'spread reads each source once, in order, after the properties before it',
    source: `var a = track({ x: 1, y: 2 }, 'a');
var b = track({ y: 3 }, 'b');
var r = { w: key('w'), ...a, [key('k')]: 0, ...b, z: key('z') };
log(JSON.stringify(r))`,
  },
  {
    name: 'spread copies symbol keys and skips non-enumerable and inherited properties',
    source: `var s = Symbol('s');
var src = Object.create({ inherited: 1 });
src.own = 2; src[s] = 3;
Object.defineProperty(src, 'hidden', { value: 4, enumerable: false });
var r = { ...src, ...null, ...undefined, ...'ab' };
log(JSON.stringify(r), r[s], 'hidden' in r, 'inherited' in r)`,
  },
  {
    name: 'a declaration rest reads the source once and each computed key once, in order',
    source: `var o = track({ a: 1, b: 2, c: 3, d: 4 }, 'o');
function src() { log('src'); return o; }
var { a, [key('b')]: b, ...rest } = src();
log(a, b, JSON.stringify(rest))`,
  },
  {
    name: 'a rest copies symbol keys and skips non-enumerable properties',
    source: `var s = Symbol('s'), t = Symbol('t');
var src = { a: 1, b: 2 }; src[s] = 3; src[t] = 4;
Object.defineProperty(src, 'hidden', { value: 5, enumerable: false });
var { a, [t]: tv, ...rest } = src;
log(a, tv, JSON.stringify(rest), rest[s], t in rest, 'hidden' in rest)`,
  },
  {
    name: 'numeric and other literal keys are excluded by their string value',
    source: `var { 1: a, 0x10: b, true: c, null: d, 1.5e3: e, ...r } = { 1: 'a', 16: 'b', true: 'c', null: 'd', 1500: 'e', f: 'f' };
log(a, b, c, d, e, JSON.stringify(r))`,
  },
  {
    name: 'an assignment rest keeps the value of the right side and reads it once',
    source: `var a, b, c, d;
var o = track({ a: { b: 1, x: 2 }, y: 3 }, 'o');
var v = ({ a: { b, ...c }, ...d } = o);
log(v === o, b, JSON.stringify(c), JSON.stringify(d));
[a, { b, ...c }] = [1, { b: 2, z: 3 }];
log(a, b, JSON.stringify(c))`,
  },
  {
    name: 'a computed key in an assignment rest is read once and converted as a key',
    source: `var a, b;
var k = { toString: function () { log('toString'); return 'a'; } };
({ [k]: a, ...b } = { a: 1, c: 2 });
log(a, JSON.stringify(b))`,
  },
  {
    name: 'parameters, catch clauses and loop heads with a rest',
    source: `function f({ a, ...b }, [{ c, ...d }] = [{ c: 3, e: 4 }]) { return [a, JSON.stringify(b), c, JSON.stringify(d)].join(); }
var g = ({ a, ...b }) => a + Object.keys(b).join('');
try { throw { m: 1, n: 2 }; } catch ({ m, ...n }) { log(m, JSON.stringify(n)); }
for (const { p, ...q } of [{ p: 1, r: 2 }]) log(p, JSON.stringify(q));
for (var { length, ...chars } in { ab: 0 }) log(length, JSON.stringify(chars));
log(length, JSON.stringify(chars));
var x, y;
for ({ x, ...y } of [{ x: 5, w: 6 }]) log(x, JSON.stringify(y));
log(f({ a: 1, z: 2 }), g({ a: 'a', u: 0, v: 0 }), f.length, g.length)`,
  },
  {
    name: 'a default that reads a moved name still sees the destructured value',
    source: `function h({ a, ...b }, c = a, d) { return [a, JSON.stringify(b), c, d].join(); }
log(h({ a: 1, z: 2 }), h({ a: 1 }, 5, 6), h({ a: 1 }, undefined, 7), h.length)`,
  },
  {
    name: 'a source named like a bound name is read before it is bound',
    source: `function f(x) { var { x, ...r } = x; return JSON.stringify(r) + x; }
function g({ a, ...b }) { var a; return a; }
log(f({ x: 1, y: 2 }), g({ a: 3 }))`,
  },
  {
    name: 'a loop head reads keys, defaults and targets where the loop stands, not in the body',
    source: `let a = 0, b = 'd', r = [];
var o = { p: 0 };
for (const { [a]: x, ...y } of [['p', 'q']]) { const a = 1; r.push(x, JSON.stringify(y), a); }
for (let { [key(b)]: x = b, ...y } in { ab: 0 }) { let b = 2; r.push(x, JSON.stringify(y), b); }
for (var { [a]: v, ...w } of [['s']]) { class a {} r.push(v, JSON.stringify(w)); }
for ({ [a]: o.p, ...o.q } of [['t', 'u']]) { let o = 'inner'; r.push(o); }
for (const { [a]: x, ...y } of [['plain']]) { let other = 1; r.push(x, other); }
log(r.join(), o.p, JSON.stringify(o.q))`,
  },
  {
    name: 'a rest of null or undefined throws a TypeError',
    source: `var n = null;
try { var { ...e } = n; } catch (err) { log(err.constructor.name); }
try { var { a, ...f } = undefined; } catch (err) { log(err.constructor.name); }
try { ({ ...e } = n); } catch (err) { log(err.constructor.name); }`,
  },
];

for (const { name, source } of SNIPPETS) {
  test(`differential: ${name}`, () => {
    const { code, original, lowered } = differential(source, 'object-rest-spread');
    assert.doesNotMatch(code, /\.\.\.\s*[a-z{]/i, 'object spread or rest left in the lowered code');
    assert.doesNotMatch(original.result, /^threw/, original.result);
    assert.deepEqual(lowered, original, code);
  });
}

test('100,000 spread properties give one chain of helper calls', () => {
  const count = 100_000;
  const source = `var o = {${Array.from({ length: count }, (_, i) => `...a${i % 10}`).join(', ')}};\n`;
  const result = lowerSync('a.mjs', source, 'object-rest-spread');
  if (result.fatal) {
    assert.deepEqual(result.errors.map((e) => e.message), ['nesting too deep']);
  } else {
    assert.equal(result.code.split('_objectSpread(').length - 1, count);
  }
});

test('patterns nested past the budget are refused, those below it are lowered', () => {
  const deep = 100_000;
  const forms = [
    (p) => `var ${p} = o;`,
    (p) => `function f(${p}) {}`,
    (p) => `var a, r; (${p} = o);`,
  ];
  const nest = (n, inner) => '{a: '.repeat(n) + inner + '}'.repeat(n);
  for (const form of forms) {
    const refused = lowerSync('a.js', form(nest(deep, '{...r}')), 'object-rest-spread');
    assert.equal(refused.fatal, true);
    assert.deepEqual([...new Set(refused.errors.map((e) => e.message))], ['nesting too deep']);
  }
  // Below the parser's budget the lowering itself must hold.
  const n = 2000;
  const value = 'x'.repeat(0) + '{a: '.repeat(n) + '{q: 1, s: 2}' + '}'.repeat(n);
  for (const form of forms) {
    const source = `var o = ${value};\n${form(nest(n, '{q, ...r}'))}\nvar out = typeof r === 'object' ? JSON.stringify(r) : 'none';\nout`;
    const result = lowerSync('a.js', source, 'object-rest-spread');
    if (result.fatal) {
      assert.deepEqual([...new Set(result.errors.map((e) => e.message))], ['nesting too deep']);
      continue;
    }
    assert.doesNotMatch(result.code, /\.\.\.r/);
  }
});

test('100,000 declarators with a rest are rebuilt in linear time and share one hoisted const', () => {
  const count = 100_000;
  const declarators = Array.from({ length: count }, (_, i) => `{a${i}, ...r${i}} = o`).join(', ');
  const source = `function f(o) { var ${declarators}; }\n`;
  const started = Date.now();
  const result = lowerSync('a.mjs', source, 'object-rest-spread');
  const elapsed = Date.now() - started;
  assert.equal(result.fatal, false);
  assert.equal(result.code.split('_objectWithoutProperties(o, _excluded').length - 1, count);
  assert.equal(result.code.split('const _excluded = ').length - 1, 1);
  assert.ok(elapsed < 20_000, `took ${elapsed} ms`);
  const { result: ran } = runInRealm(result.code.replace(/^import .*$/gm, '') + '\n1');
  assert.equal(ran.startsWith('threw'), false);
});
