// Differential snippets of the class lowerings: each runs as written and
// lowered with its sets, both runs must log the same and end with the same
// value, and `lowered` names what must be gone from the lowered code.
import assert from 'node:assert/strict';
import test from 'node:test';

import { differential, lowerSync, runInRealm, runInRealmAsync } from './harness.mjs';

const FIELD_SETS = ['class-properties', 'class-properties-loose', 'class-field-assumptions'];

const SNIPPETS = [
  {
    name: 'fields, computed keys and static code run in class order',
    sets: FIELD_SETS,
    lowered: 'static ',
    source: `var order = [];
function k(name) { order.push(name); return name; }
class A {
  [k('a')] = order.push('init a');
  static [k('s')] = order.push('init s');
  [k('m')]() {}
  static { order.push('block ' + typeof this); }
}
new A();
log(order.join());
log(Object.keys(new A()).join(), A.s)`,
  },
  {
    name: 'a derived constructor runs the initialisers after each super call',
    sets: ['class-properties', 'class-properties-loose'],
    lowered: '  x = this',
    source: `class Base { constructor(v) { this.v = v; } }
class B extends Base {
  x = this.v * 2;
  constructor(c) { if (c) { super(1); } else { super(2); } log(this.x); }
}
class C extends Base {
  y = 3;
  constructor(a = super(5)) { log(this.y, this.v); }
}
new B(true); new B(false); new C();
log(new B(true).x)`,
  },
  {
    name: 'initialisers behind a super call in the parameters are lowered too',
    sets: ['class-properties', 'class-properties-loose'],
    lowered: 'static z',
    source: `class Base { constructor() { this.v = 1; } }
class B extends Base {
  x = class { static z = 1; };
  constructor(a = super()) { log(this.x.z, this.v); }
}
log(new B().x.z)`,
  },
  {
    name: 'super members of initialisers behind a super call in the parameters',
    sets: ['class-properties', 'class-properties-loose'],
    lowered: 'super.v',
    source: `class Base { get v() { return 'v of ' + this.k; } m(a) { return [this.k, a]; } }
class B extends Base {
  k = 'b';
  x = super.v;
  y = super.m(1);
  z = (super.w = 2, super.w);
  constructor(a = super()) { log(this.x, ...this.y, this.z, this.w); }
}
log(new B().x)`,
  },
  {
    name: 'an initialiser reads the outer binding that a constructor parameter shadows',
    sets: ['class-properties'],
    lowered: 'y = x',
    source: `var x = 'outer';
class A { y = x; constructor(x) { this.z = x; } }
var a = new A('param');
log(a.y, a.z)`,
  },
  {
    name: 'private methods run with their receiver and reach super and the class name',
    sets: ['class-properties', 'class-properties-loose'],
    lowered: '#',
    source: `class Base { m() { return 'base ' + (this instanceof A); } static s() { return 'static'; } }
class A extends Base {
  static count = 2;
  #m() { return super.m() + ' ' + A.count; }
  static #t() { return super.s(); }
}
log(typeof A, A.count, new A() instanceof Base)`,
  },
  {
    name: 'super in static code: reads, calls, assignments, updates and patterns',
    sets: ['class-properties'],
    lowered: 'super.',
    source: `class Base {
  static get g() { return 'g:' + this.name; }
  static m(v) { return 'm:' + v + ':' + this.name; }
}
class A extends Base {
  static a = super.g;
  static b = super.m(1);
  static c = super.missing?.(2);
  static d = super.m?.(3);
  static { super.p = 1; super.p += 1; super.p++; [super.q] = [5]; for (super.r of [6, 7]) log(A.r); }
}
log(A.a, A.b, A.c, A.d, A.p, A.q, A.r, Object.hasOwn(A, 'p'))`,
  },
  {
    name: 'static blocks keep their order among static fields',
    sets: ['class-static-block', 'class-properties', 'class-properties-keep-blocks'],
    lowered: 'static {',
    source: `var seen = [];
class A {
  static x = seen.push('x');
  static { seen.push('block ' + this.x); }
  static { var local = 1; seen.push('second ' + local); }
}
log(seen.join())`,
  },
  {
    name: 'private reads, writes, updates and compound assignments keep their values',
    sets: FIELD_SETS,
    lowered: '#',
    source: `class A {
  #x = 1;
  static #s = 10;
  get #g() { log('get'); return this.#x; }
  set #g(v) { log('set', v); this.#x = v; }
  run(o) {
    log(this.#x, this.#x = 5, this.#x += 2, this.#x++, ++this.#x, this.#x--, this.#x);
    log(this.#x ||= 0, this.#x &&= 3, this.#x ??= 4, (this).#x **= 2);
    log(this.#g, this.#g = 8, this.#g += 1, this.#g++, --this.#g, this.#g ||= 0, this.#g);
    log(A.#s, A.#s++, ++A.#s, A.#s -= 2, A.#s ||= 1, (A.#s = 7), o.constructor.#s);
    [this.#x, { a: this.#g }] = [11, { a: 12 }];
    for (A.#s of [20, 21]);
    log(this.#x, this.#g, A.#s);
    return o.#x;
  }
}
log(new A().run(new A()))`,
  },
  {
    name: 'private calls and tagged templates keep their receiver',
    sets: FIELD_SETS,
    lowered: '#',
    source: `var self;
class A {
  #m(...args) { log('m', this === self, args.join()); return this; }
  #f = function () { return this; };
  static #s() { return this; }
  get #t() { return function (strings) { return [this, strings[0]]; }; }
  test() {
    self = this;
    log(this.#m(1, 2) === this, (this.#m)(3) === this, this.#f() === this, A.#s() === A);
    const [receiver, text] = this.#t\`x\`;
    log(receiver === this, text, this.#m?.(4) === this, (this.#f)() === this);
  }
}
new A().test()`,
  },
  {
    name: 'private members in optional chains and delete',
    sets: FIELD_SETS,
    lowered: '#',
    source: `class A {
  #x = { y: 1, me() { return this; } };
  #m() { return this; }
  test(a, n) {
    log(a?.#x.y, n?.#x.y, a?.#x?.y, (a?.#m)() === a, a?.#m() === a, n?.#m(), (n?.#m)?.());
    log((a?.#x.me)() === a.#x, (a?.#x?.me)() === a.#x, a?.#x.me() === a.#x);
    log(delete a?.#x.y, delete n?.#x.y, a.#x.y);
    const f = () => { log('f'); return a; };
    log(f()?.#x, f()?.#m() === a, ({ a })?.a.#x.y, n?.b.#x);
  }
}
const a = new A();
a.test(a, null)`,
  },
  {
    name: '#x in answers for instances and other objects, and throws for primitives',
    sets: FIELD_SETS,
    lowered: ' in o',
    source: `class A {
  #x; #m() {} static #s; get #g() { return 1; }
  static test(o) { return [#x in o, #m in o, #s in o, #g in o].join(); }
}
log(A.test(new A()), A.test({}), A.test(A), A.test(Object.create(new A())));
try { A.test(1); } catch (e) { log(e.constructor.name); }`,
  },
  {
    name: 'a write to a getter or method and a read of a setter throw after the operands',
    sets: FIELD_SETS,
    lowered: '.#',
    source: `class A {
  get #g() { log('getter'); return 1; }
  set #w(v) { log('setter'); }
  #m() {}
  static test(o) {
    const obj = () => { log('object'); return o; };
    const val = () => { log('value'); return 2; };
    const cases = [
      () => obj().#g = val(), () => obj().#m = val(), () => obj().#w, () => obj().#w(),
      () => obj().#g += val(), () => obj().#m++, () => [obj().#g] = [val()],
      () => obj().#w += val(),
    ];
    for (const run of cases) {
      try { run(); log('no throw'); } catch (e) { log(e.constructor.name); }
    }
  }
}
A.test(new A());`,
  },
  {
    name: 'deleting a super member in moved code throws a ReferenceError after its key',
    sets: FIELD_SETS,
    lowered: 'delete',
    source: `class Base { static x = 1; p = 2; }
function attempt(name, run) {
  try { run(); log(name, 'no throw'); } catch (e) { log(name, e.constructor.name); }
}
class X extends Base {
  #m() { return delete super.p; }
  static #s() { return delete super[key('s')]; }
  static run() {
    attempt('instance method', () => new X().#m());
    attempt('static method', () => X.#s());
  }
}
attempt('static field', () => { class A extends Base { static y = delete super.x; } });
attempt('computed key', () => { class B extends Base { static y = delete (super[key('k')]); } });
attempt('arrow', () => { class C extends Base { static f = () => delete super.x; } C.f(); });
attempt('block', () => { class D extends Base { static z = 1; static { delete super.x; } } });
X.run();
log(Base.x)`,
  },
  {
    name: 'private members of a class whose name a method declares for itself',
    sets: FIELD_SETS,
    lowered: '#',
    source: `class Test {
  static #x = 1;
  static #m() { return 'm'; }
  #i = 2;
  static m() { const Test = 2; return this.#x + Test; }
  static n(o) { let Test = 1; return [#x in o, #m in o, Test].join(); }
  static p() { return ((Test) => Test.#m())(this); }
  q(Test) { return [Test.#i, #i in Test, this.#i].join(); }
  static r() { class Test { static t(o) { return #x in o; } } return Test.t(this); }
}
log(Test.m(), Test.n(Test), Test.n({}), Test.p(), new Test().q(new Test()), Test.r())`,
  },
  {
    name: 'a static private field is not in a class whose static initialiser threw before it',
    sets: FIELD_SETS,
    lowered: '#',
    source: `var ref, during;
try {
  class C {
    static a = (ref = this, 0);
    static t(o) { return [#y in o, #z in o, #m in o].join(); }
    static #z = (during = this.t(this), 1);
    static b = (() => { throw new Error('stop'); })();
    static #y = 1;
    static #m() {}
  }
} catch (e) { log(e.message); }
log(during, ref.t(ref), ref.t({}));
const D = class { static #y = 1; static t(o) { return #y in o; } };
log(D.t(D), D.t({}))`,
  },
  {
    name: 'a base class initialises its fields before the constructor parameters run',
    sets: [...FIELD_SETS, 'class-properties-arrows'],
    lowered: '#',
    source: `class A {
  y = 1;
  #z = 2;
  constructor(a, { b } = {}, o = this.y, p = this.#z, { [this.k()]: q } = { k: 'q' }, ...r) {
    this.value = [a, b, o, p, q, r.length, arguments.length].join();
    if (a === 'ret') return { returned: true };
  }
  k() { return 'k'; }
}
log(new A().value, new A(1, { b: 2 }, 3, 4, { k: 5 }, 6, 7).value, A.length, A.name);
log(new A('ret').returned)`,
  },
  {
    name: 'constructor parameters run after the fields see the new target and their arrows',
    sets: FIELD_SETS,
    lowered: '\tx = ',
    source: `class B {
  x = 'x';
  constructor(f = () => [this.x, new.target === B], g = new.target) { this.f = f; this.g = g; }
}
class C extends B {}
log(new B().f().join(), new B().g === B, new C().g === C, B.length)`,
  },
  {
    name: 'anonymous classes keep the name their position gives, or none',
    sets: FIELD_SETS,
    lowered: 'static n',
    source: `var Foo = class { static n = 1 };
var Bar = class { #x = 1; has(o) { return #x in o; } };
let Baz; Baz = (class { static m = this.name });
const o = { Q: class { static n = 1 }, 'a b': class { static n = 1 }, 7: class { static n = 1 } };
const p = { __proto__: class { static n = 1 } };
function f(q = class { static n = 1 }) { return q.name; }
const { d = class { static n = 1 } } = {};
let e; ({ e = class { static n = 1 } } = {});
let g; [g = class { static n = 1 }] = [];
let i = null; i ??= class { static n = 1 };
const unnamed = [class { static n = 1 }, class { #y; }];
class C {
  static c = class { static z = 1 };
  static #t = class { static z = 1 };
  static t() { return C.#t; }
}
log(Foo.name, Bar.name, Baz.name, Baz.m, o.Q.name, o['a b'].name, o[7].name, Object.getPrototypeOf(p).name);
log(f(), d.name, e.name, g.name, i.name, C.c.name, C.t().name);
log(...unnamed.map((k) => JSON.stringify(k.name)))`,
  },
  {
    name: 'a field keeps naming its anonymous function value',
    sets: FIELD_SETS,
    lowered: 'static s',
    source: `class F {
  f = function () {};
  g = (() => {});
  #p = () => {};
  static #q = () => {};
  [key('k')] = () => {};
  [Symbol.iterator] = function* () {};
  128 = () => {};
  'a b' = class {};
  static s = () => {};
  n = function named() {};
  static names(o) {
    return [o.f, o.g, o.#p, F.#q, o.k, o[Symbol.iterator], o[128], o['a b'], F.s, o.n]
      .map((v) => v.name).join();
  }
}
log(F.names(new F()))`,
  },
  {
    // Loose fields are assigned, and assigning `__proto__` sets the prototype.
    name: 'a field named __proto__ names its function or class value',
    sets: ['class-properties'],
    lowered: 'static z',
    source: `class P {
  __proto__ = () => {};
  static __proto__ = class { static z = 1 };
}
const own = (o) => Object.getOwnPropertyDescriptor(o, '__proto__').value.name;
log(own(new P()), own(P))`,
  },
];

// The code without the contents of its string literals (printed in double
// quotes), where a name such as "#x" may stand for what was lowered.
function withoutStrings(code) {
  return code.replace(/"(?:[^"\\\n]|\\.)*"/g, '""');
}

for (const snippet of SNIPPETS) {
  for (const set of snippet.sets) {
    test(`${snippet.name} (${set})`, () => {
      const { code, original, lowered } = differential(snippet.source, set);
      assert.ok(!withoutStrings(code).includes(snippet.lowered), `still ${snippet.lowered} in:\n${code}`);
      assert.deepEqual(lowered, original, code);
    });
  }
}

// Private `accessor` properties, which this Node cannot run as written:
// the lowered program must behave as the same class written with a storage
// field, a getter and a setter, and keep no private name outside a class.
const ACCESSOR_USES = `
  #m() { return this.#a; }
  static #n(o) { return #s in o; }
  static run() {
    const a = new A();
    log(a.#m(), A.#s, A.#n(A), A.#n(a), #a in a, #a in {});
    a.#a = 2; a.#a++; [a.#a] = [a.#a * 10]; A.#s += 1;
    log(a.#m(), A.#s, A.t);
    try { A.#m.call({}); } catch (e) { log(e.constructor.name); }
  }
}
A.run()`;
const ACCESSOR_CASES = {
  written: `class A {
  accessor #a = 1;
  static accessor #s = 's';
  static t = A.#s;` + ACCESSOR_USES,
  reference: `class A {
  #a_storage = 1;
  get #a() { return this.#a_storage; }
  set #a(value) { this.#a_storage = value; }
  static #s_storage = 's';
  static get #s() { return this.#s_storage; }
  static set #s(value) { this.#s_storage = value; }
  static t = A.#s;` + ACCESSOR_USES,
};

for (const set of FIELD_SETS) {
  test(`private accessors are lowered like a storage field with a getter and a setter (${set})`, () => {
    const lowered = lowerSync('snippet.js', ACCESSOR_CASES.written, set);
    assert.ok(!lowered.fatal, lowered.errors.map((e) => e.message).join('; '));
    assert.ok(!lowered.code.includes('#'), lowered.code);
    assert.deepEqual(runInRealm(lowered.code), runInRealm(ACCESSOR_CASES.reference), lowered.code);
  });
}

// Arrows holding `super`, with arrow lowering on. Where the class lowering
// rewrites that `super` into a helper call (static code, private methods),
// the arrow becomes a function like any other; where the `super` stays
// (instance fields, methods, or class properties not lowered), so does the
// arrow. Either way the output lowers again to itself and reads the same
// `this` and `super`.
const SUPER_BASE = `class P {
  get x() { return 'P.x of ' + this.tag; }
  set x(v) { log('P.x =', v, 'on', this.tag); }
  m(a) { return 'P.m of ' + this.tag + ' ' + a; }
  static get x() { return 'static P.x of ' + this.tag; }
  static set x(v) { log('static P.x =', v, 'on', this.tag); }
  static m(a) { return 'static P.m of ' + this.tag + ' ' + a; }
}
`;
const SUPER_ARROWS = [
  // `arrowsLeft`: an arrow stays with class properties lowered too.
  { name: 'a static field', source: `class A extends P { static tag = 'A'; static f = () => super.x; }
log(A.f())` },
  { name: 'nested arrows of a static field', source: `class A extends P { static tag = 'A'; static f = () => () => () => super.x; }
log(A.f()()())` },
  { name: 'a static field arrow reading this and super', source: `class A extends P {
  static tag = 'A';
  static f = () => [this.tag, super.x, () => this === A];
}
const [t, x, same] = A.f.call({ tag: 'other' });
log(t, x, same())` },
  { name: 'assignment, computed member and call on super', source: `class A extends P {
  static tag = 'A';
  static set = () => super.x = 1;
  static get = (k) => super[k];
  static call = () => super.m(2);
  static compound = () => super.x += '!';
}
log(A.set(), A.get('x'), A.call(), A.compound())` },
  { name: 'a static field holding super and an arrow reading this', source: `class A extends P { static tag = 'A'; static f = [super.x, () => this.tag]; }
log(A.f[0], A.f[1]())` },
  { name: 'a static block', source: `class A extends P {
  static tag = 'A';
  static { const f = () => [this.tag, super.x]; log(...f()); }
}
log(typeof A)` },
  { name: 'a private static field', source: `class A extends P {
  static tag = 'A';
  static #f = () => () => super.m(this.tag);
  static run() { return A.#f()(); }
}
log(A.run())` },
  { name: 'private methods, getters and setters', source: `class A extends P {
  tag = 'a';
  #m() { return () => [this.tag, super.x, () => super.m(this.tag)]; }
  get #g() { return () => super.x; }
  set #s(v) { (() => { super.x = v; })(); }
  static tag = 'A';
  static #t() { return () => [this.tag, super.x]; }
  run() { const [t, x, c] = this.#m()(); this.#s = 5; return [t, x, c(), this.#g()]; }
  static run() { return A.#t()(); }
}
log(...new A().run(), ...A.run())` },
  { name: 'arrows in the parameters of private methods', source: `class A extends P {
  tag = 'a';
  #m(a = () => super.x, { b = () => () => [this.tag, super.m(1)] } = {}, c = a) {
    return [a(), ...b()(), c === a, (() => this.tag)()];
  }
  static tag = 'A';
  static #s(f = () => super.m(this.tag), g = () => [super.x, f]) { return [f(), g()[0], g()[1] === f]; }
  run(other) { return [...this.#m(), ...other.#m()]; }
  static run() { return A.#s(); }
}
const other = new A();
other.tag = 'other';
log(...new A().run(other), ...A.run())` },
  { name: 'instance fields behind a super call in the parameters', source: `class A extends P {
  tag = 'a';
  x = super.x;
  f = () => [this.tag, super.m(1), super.x = 3, () => super[this.tag === 'a' ? 'x' : 'm']];
  o = { tag: 'o', m() { return super.hasOwnProperty === Object.prototype.hasOwnProperty; } };
  constructor(a = super()) { const [t, m, s, g] = this.f(); log(this.x, t, m, s, g(), this.o.m()); }
}
log(new A().x)` },
  { name: 'instance fields', arrowsLeft: true, source: `class A extends P {
  tag = 'a';
  f = () => [this.tag, super.x];
  g = () => () => super.m(this.tag);
  h = () => this.tag;
}
const a = new A();
log(...a.f(), a.g()(), a.h.call({ tag: 'other' }))` },
];

for (const c of SUPER_ARROWS) {
  for (const set of ['class-properties-arrows', 'arrows']) {
    test(`arrows holding super: ${c.name} (${set})`, () => {
      const source = SUPER_BASE + c.source;
      const { code, original, lowered } = differential(source, set);
      assert.deepEqual(lowered, original, code);
      assert.ok(!original.result.startsWith('threw'), original.result);
      const arrowsLeft = set === 'arrows' || c.arrowsLeft === true;
      assert.equal(code.includes('=>'), arrowsLeft, code);
      if (arrowsLeft) assert.ok(code.includes('super.'), code);
      const again = lowerSync('snippet.js', code, set);
      assert.ok(!again.fatal, again.errors.map((e) => e.message).join('; '));
      assert.equal(again.code, code);
    });
  }
}

// Async arrows of static code holding `super`, with async functions lowered
// as well: the `super` left in the generator made of such an arrow is the
// static code's, rewritten like the rest of it, and arrows kept for it
// inside become functions. An object literal's method keeps its own.
const SUPER_ASYNC_ARROWS = [
  { name: 'a static field', source: `class A extends P {
  static tag = 'A';
  static f = async () => [this.tag, super.x, await super.m(1), super.x = 2];
}
A.f().then((v) => log(...v))` },
  { name: 'arrows and an object method in a static async arrow', source: `class A extends P {
  static tag = 'A';
  static f = async () => [() => super.x, () => () => [this.tag, super.m(3)],
    { tag: 'o', m() { return [super.hasOwnProperty === Object.prototype.hasOwnProperty, () => this.tag]; } }];
}
A.f().then(([a, b, o]) => log(a(), ...b()(), o.m()[0], o.m()[1]()))` },
  { name: 'a static block and a private static field', source: `class A extends P {
  static tag = 'A';
  static #g = async () => super.m(await 4);
  static { const f = async () => [this.tag, super.x]; this.p = f(); }
  static run() { return A.#g(); }
}
Promise.all([A.p, A.run()]).then(([p, g]) => log(...p, g))` },
];

for (const c of SUPER_ASYNC_ARROWS) {
  test(`async arrows holding super: ${c.name} (class-properties-async-arrows)`, async () => {
    const source = SUPER_BASE + c.source;
    const set = 'class-properties-async-arrows';
    const out = lowerSync('snippet.js', source, set);
    assert.ok(!out.fatal, out.errors.map((e) => e.message).join('; '));
    const { code } = out;
    // The static code reads only `super.x` and `super.m`.
    assert.ok(!/=>|\basync\b|super\.[xm]/.test(code), code);
    assert.equal(code.includes('super.hasOwnProperty'), c.source.includes('super.hasOwnProperty'), code);
    const original = await runInRealmAsync(source);
    assert.ok(!original.result.startsWith('threw'), original.result);
    assert.ok(original.log.length > 0);
    assert.deepEqual(await runInRealmAsync(code), original, code);
    const again = lowerSync('snippet.js', code, set);
    assert.ok(!again.fatal, again.errors.map((e) => e.message).join('; '));
    assert.equal(again.code, code);
  });
}

test('deep arrows holding super in static code become functions or give "nesting too deep"', () => {
  for (const depth of [500, 100000]) {
    const source = `class A extends B { static x = ${'() => '.repeat(depth)}super.x; }`;
    const out = lowerSync('a.mjs', source, 'class-properties-arrows');
    if (depth === 100000) {
      assert.ok(out.fatal && out.errors.some((e) => e.message === 'nesting too deep'));
      continue;
    }
    assert.ok(!out.fatal, JSON.stringify(out.errors[0]));
    assert.ok(!out.code.includes('=>') && !out.code.includes('super.'));
    assert.equal(out.code.split('function()').length - 1, depth);
  }
});

test('private member uses at depth give code or "nesting too deep", never a crash', () => {
  const depth = 100000;
  const cases = [
    `class A { #x; m() { return ${'('.repeat(depth)}this.#x${')'.repeat(depth)}; } }`,
    `class A { #a; m(o) { return o${'?.#a.b'.repeat(depth)}; } }`,
    `class A { #x; m() { ${'this.#x = '.repeat(depth)}1; } }`,
  ];
  for (const source of cases) {
    for (const set of FIELD_SETS) {
      const out = lowerSync('a.mjs', source, set);
      if (out.fatal) {
        assert.ok(out.errors.some((e) => e.message === 'nesting too deep'), JSON.stringify(out.errors[0]));
      } else {
        assert.ok(!out.code.includes('#'), set);
      }
    }
  }
});

test('deep code in moved class code gives code or "nesting too deep", never a crash', () => {
  const depth = 100000;
  const cases = [
    `class A { static x = ${'() => '.repeat(depth)}this; }`,
    `class A { static { ${'{'.repeat(depth)}${'}'.repeat(depth)} } }`,
    `class A { #m() { ${'{'.repeat(depth)}${'}'.repeat(depth)} } }`,
    `class B extends A { x = 1; constructor() { ${'super('.repeat(depth)}${')'.repeat(depth)}; } }`,
    `class A { x = ${'class { y = '.repeat(depth)}1${' }'.repeat(depth)}; }`,
  ];
  for (const source of cases) {
    const out = lowerSync('a.mjs', source, 'class-properties');
    if (out.fatal) {
      assert.ok(out.errors.some((e) => e.message === 'nesting too deep'), JSON.stringify(out.errors[0]));
    } else {
      assert.ok(out.code.length > 0);
    }
  }
});
