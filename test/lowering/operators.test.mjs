// Differential snippets of the operator lowerings: each snippet runs as
// written and lowered with each of its sets, and both must log the same
// reads, writes, keys and calls (with their receivers) and end with the same
// value. `lowered` names what must be gone from the lowered code, so that a
// lowering that did nothing cannot pass.
import assert from 'node:assert/strict';
import test from 'node:test';

import { differential, runInRealm } from './harness.mjs';

const SNIPPETS = [
  {
    name: 'a chain of members and an optional call evaluates each link once and calls with its object',
    sets: ['optional-chaining', 'loose-null-test', 'operators'],
    lowered: '?.',
    source: `var o = track({ a: { b: { c: function (x) { return x + 1; } } } }, 'o');
var none = track({ a: null }, 'none');
log(o.a?.b.c?.(1));
log(none.a?.b.c?.(1));
o.a?.b.c?.(2)`,
  },
  {
    name: 'a parenthesized chain that is called keeps its object as this',
    sets: ['optional-chaining', 'operators'],
    lowered: '?.',
    source: `var o = track({ m: function () { return 'm'; } }, 'o');
var n = null;
log((o?.m)());
log((o.m?.bind)(o) !== undefined);
try { (n?.m)(); } catch (e) { log(e.constructor.name); }`,
  },
  {
    name: 'a chain behind several parentheses that is called keeps its object as this',
    sets: ['optional-chaining', 'loose-null-test', 'pure-member-reads', 'operators'],
    lowered: '?.',
    source: `var o = track({ x: 1, m: function () { return this.x; } }, 'o');
var p = { q: o };
log(((o?.m))(), (((p.q?.m)))(), ((o?.['m']))());
((o?.m))`,
  },
  {
    name: 'a logical assignment to a parenthesized name gives its function no name',
    sets: ['logical-assignment', 'operators'],
    lowered: '??=',
    source: `var a, b = 0, c = 1, d, e;
(a) ??= function () {};
(b) ||= () => {};
(c) &&= class {};
((d)) ??= (function () {});
e ??= function () {};
log(JSON.stringify([a.name, b.name, c.name, d.name, e.name]))`,
  },
  {
    name: 'a callee that is no member is called with an undefined this',
    sets: ['optional-chaining', 'loose-null-test'],
    lowered: '?.',
    source: `var o = track({ m: function () { return function () { 'use strict'; log('this', typeof this); }; } }, 'o');
o?.m()?.();
var g = function () { 'use strict'; return this; };
log(g?.())`,
  },
  {
    name: 'delete of a chain deletes once and answers true when short-circuited',
    sets: ['optional-chaining', 'operators'],
    lowered: '?.',
    source: `var o = track({ p: 1 }, 'o');
var n = null;
log(delete o?.p, delete n?.p, 'p' in o)`,
  },
  {
    name: 'eval through a chain stays an indirect eval',
    sets: ['optional-chaining', 'operators'],
    lowered: '?.',
    source: `var x = 'global';
function f() { var x = 'local'; return [eval?.('x'), eval('x')]; }
log(f().join())`,
  },
  {
    name: 'values that are falsy but not nullish are not short-circuited',
    sets: ['optional-chaining', 'loose-null-test'],
    lowered: '?.',
    source: `for (var a of [0, '', false, null, undefined, NaN]) log(a?.constructor?.name, a?.valueOf());`,
  },
  {
    name: 'with pure member reads, an optional method call still sees its object as this',
    sets: ['pure-member-reads'],
    lowered: '?.',
    source: `var o = { m: function (x) { log('this is o:', this === o, x); return x; } };
var p = { q: o };
log(o.m?.(1), p.q.m?.(2), o.missing?.(3))`,
  },
  {
    name: 'chains and nullish coalescing in parameter defaults run in the parameters\' scope',
    sets: ['operators'],
    lowered: '?.',
    source: `var o = track({ m: function (f) { return f(); }, p: 2 }, 'o');
var a = 'outer';
function f(a = o?.m(() => o?.p), b = a ?? key('b'), c = (() => a)()) { return [a, b, c].join(); }
log(f(), f(null), typeof _o, typeof _a)`,
  },
  {
    name: 'logical assignment to a computed member evaluates object and key once',
    sets: ['logical-assignment', 'operators'],
    lowered: '??=',
    source: `var holder = track({ o: { p: null, q: 1 } }, 'holder');
holder.o[key('p')] ??= key(5);
holder.o[key('p')] ??= key(6);
holder.o[key('q')] ||= key(7);
holder.o[key('q')] &&= key(0);
holder.o.q`,
  },
  {
    name: 'logical assignment to super members in a method',
    sets: ['logical-assignment', 'operators'],
    lowered: '||=',
    source: `class B {}
Object.defineProperty(B.prototype, 'x', {
  get: function () { log('get super.x'); return 0; },
  set: function (v) { log('set super.x', v); },
  configurable: true,
});
class C extends B { m() { super.x ||= key(1); super.x &&= key(2); return super.x; } }
new C().m()`,
  },
  {
    name: 'nullish coalescing evaluates its left side once',
    sets: ['nullish-coalescing', 'operators'],
    lowered: '??',
    source: `function f(v) { log('f', v); return v; }
var o = track({ p: 0, n: null }, 'o');
log(f(null) ?? key('d'), f(0) ?? key('e'), o.p ?? 1, o.n ?? 2, this ?? 3);
function g(x = f(undefined) ?? key('default')) { return x; }
g()`,
  },
  {
    name: 'exponentiation assignment to a member evaluates object and key once',
    sets: ['exponentiation', 'operators'],
    lowered: '**',
    source: `var o = track({ p: { q: 3 }, r: [2] }, 'o');
o.p.q **= 2;
o.r[key(0)] **= 3;
var x = 2;
x **= 3 ** 2;
log(o.p.q, o.r[0], x, 2 ** -1)`,
  },
];

for (const snippet of SNIPPETS) {
  for (const set of snippet.sets) {
    test(`${snippet.name} (${set})`, () => {
      const { code, original, lowered } = differential(snippet.source, set);
      assert.ok(!code.includes(snippet.lowered), `still ${snippet.lowered} in:\n${code}`);
      assert.deepEqual(lowered, original, code);
    });
  }
}

test('the logs tell a second read, a lost receiver and a second key apart', () => {
  const setup = "var o = track({ m: function () { return 1; }, p: 1 }, 'o');\n";
  const pairs = [
    ['o.p', 'o.p, o.p'],
    ['o.m()', '(0, o.m)()'],
    ['o[key("p")]', 'key("p"), o[key("p")]'],
  ];
  for (const [once, twice] of pairs) {
    assert.notDeepEqual(runInRealm(setup + once).log, runInRealm(setup + twice).log, twice);
  }
});
