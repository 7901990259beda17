// TypeScript enums, namespaces and class parameter properties through
// `transformSync`: the printed code (on one line: line breaks and the TAB
// indentation after them read as one space), the warnings, and small
// programs run after compiling.
import assert from 'node:assert/strict';
import test from 'node:test';
import vm from 'node:vm';

import { transform, transformSync } from '../index.js';

const options = { vavuvCompiler: false };

function compile(source, file = 'a.ts') {
  const result = transformSync(file, source, options);
  assert.equal(result.fatal, false, `${source}\n${result.errors.map((e) => e.message).join('\n')}`);
  return result;
}

function oneLine(code) {
  return code.replace(/\n\t*/g, ' ').trim();
}

const docs = 'https://nuv.dev/docs/transformer/typescript#partial-namespace-support';

test('enums', () => {
  const cases = [
    [
      'enum Color { Red, Green = "g", Blue = Red + 4, Next }',
      'var Color = /* @__PURE__ */ function(Color) { Color[Color["Red"] = 0] = "Red"; Color["Green"] = "g"; Color[Color["Blue"] = 4] = "Blue"; Color[Color["Next"] = 5] = "Next"; return Color; }(Color || {});',
    ],
    ['enum E {}', 'var E = /* @__PURE__ */ function(E) { return E; }(E || {});'],
    ['function f() { enum E {} }', 'function f() { let E = /* @__PURE__ */ function(E) { return E; }({}); }'],
    ['export enum E { A }', 'export let E = /* @__PURE__ */ function(E) { E[E["A"] = 0] = "A"; return E; }({});'],
    [
      'enum E { A } enum E { B = 2 }',
      'var E = /* @__PURE__ */ function(E) { E[E["A"] = 0] = "A"; return E; }(E || {}); E = /* @__PURE__ */ function(E) { E[E["B"] = 2] = "B"; return E; }(E || {});',
    ],
    ['enum F { A = f() }', 'var F = function(F) { F[F["A"] = f()] = "A"; return F; }(F || {});'],
    ['enum U { A = +"5" }', 'var U = /* @__PURE__ */ function(U) { U[U["A"] = +"5"] = "A"; return U; }(U || {});'],
    [
      'enum E { A = 1, C = f(A) }',
      'var E = function(E) { E[E["A"] = 1] = "A"; E[E["C"] = f(E.A)] = "C"; return E; }(E || {});',
    ],
    [
      'enum N { A = -Infinity, B }',
      'var N = /* @__PURE__ */ function(N) { N[N["A"] = -Infinity] = "A"; N[N["B"] = -Infinity] = "B"; return N; }(N || {});',
    ],
    ['declare enum D { A } const enum K { A = 1 }', 'var K = /* @__PURE__ */ function(K) { K[K["A"] = 1] = "A"; return K; }(K || {});'],
  ];
  for (const [source, expected] of cases) {
    const result = compile(source);
    assert.equal(oneLine(result.code), expected, source);
    assert.deepEqual(result.errors, [], source);
  }
});

test('a member without a value after a string one is an early error', () => {
  const result = transformSync('a.ts', 'enum S { A = "a", B }', options);
  assert.equal(result.fatal, true);
  assert.deepEqual(result.errors.map((e) => e.message), ['Enum member must have initializer.']);
});

test('namespaces', () => {
  const cases = [
    [
      'export namespace A.B { export const x = 1; }',
      'export let A; (function(_A) { let B; (function(_B) { const x = _B.x = 1; })(B || (B = _A.B || (_A.B = {}))); })(A || (A = {}));',
    ],
    ['namespace T { export type X = number; }', ''],
    ['declare namespace D { const x: number; } declare module "m" {}', ''],
    ['namespace A { export const { a, b: [c] } = o; }', 'let A; (function(_A) { const { a, b: [c] } = o; _A.a = a, _A.c = c; })(A || (A = {}));'],
    ['function A() {} namespace A { export const x = 1; }', 'function A() {} (function(_A) { const x = _A.x = 1; })(A || (A = {}));'],
  ];
  for (const [source, expected] of cases) {
    const result = compile(source);
    assert.equal(oneLine(result.code), expected, source);
    assert.deepEqual(result.errors, [], source);
  }
  const warned = compile('namespace A { export let y; }');
  assert.equal(oneLine(warned.code), 'let A; (function(_A) { let y; })(A || (A = {}));');
  assert.equal(warned.errors.length, 1);
  assert.equal(warned.errors[0].severity, 'Warning');
  assert.ok(warned.errors[0].message.startsWith('Namespaces exporting non-const are not supported by Nuv. Change to const or see: '));
  assert.equal(warned.errors[0].message, `Namespaces exporting non-const are not supported by Nuv. Change to const or see: ${docs}`);
});

test('namespace bodies refuse a local export list', () => {
  const result = transformSync('a.ts', 'namespace N { const a = 1; export { a }; }', options);
  assert.equal(result.fatal, true);
  assert.deepEqual(result.errors.map((e) => e.message), ['Export declarations are not permitted in a namespace.']);
});

test('classes', () => {
  const cases = [
    ['class A { constructor(public x: number, y: string) {} }', 'class A { x; constructor(x, y) { this.x = x; } }'],
    [
      'class B extends A { constructor(private z = 1) { foo(); super(); bar(); } }',
      'class B extends A { z; constructor(z = 1) { foo(); super(); this.z = z; bar(); } }',
    ],
    ['class D { declare y: string; z!: number; }', 'class D { z; }'],
    ['class M { private m() {} }', 'class M { m() {} }'],
  ];
  for (const [source, expected] of cases) {
    const result = compile(source);
    assert.equal(oneLine(result.code), expected, source);
    assert.deepEqual(result.errors, [], source);
  }
});

test('lowered programs run', async () => {
  const programs = [
    ['enum E { A, B } console.log(E[1], E.B);', 'B 1'],
    ['enum C { Red = "r", Green = 3, Blue } console.log(C.Red, C[4], C.Blue, C[C.Green]);', 'r Blue 4 Green'],
    ['enum M { A = 1 } enum M { B = A + 1 } console.log(M.B, M[2], Object.keys(M).length);', '2 B 4'],
    ['namespace Outer.Inner { export const x = 40; export function f() { return x + 2; } } console.log(Outer.Inner.x, Outer.Inner.f());', '40 42'],
    ['namespace N { export enum E { A = 5 } } console.log(N.E.A, N.E[5]);', '5 A'],
    [
      'class Base { constructor(public a: number) {} } class Derived extends Base { constructor(private b: number, a: number) { super(a); } sum() { return this.a + this.b; } } console.log(new Derived(2, 3).sum(), Object.keys(new Derived(2, 3)).join());',
      '5 a,b',
    ],
  ];
  for (const [source, expected] of programs) {
    const { code } = compile(source);
    const lines = [];
    vm.runInNewContext(code, { console: { log: (...args) => lines.push(args.join(' ')) } });
    assert.equal(lines.join('\n'), expected, `${source}\n${code}`);
    assert.deepEqual(await transform('a.ts', source, options), transformSync('a.ts', source, options));
  }
});

test('deep input gives code or "nesting too deep"', async () => {
  const dotted = `namespace N0${Array.from({ length: 99999 }, (_, i) => `.N${i + 1}`).join('')} { export const x = 1; }`;
  const initializer = `enum E { A = 1, B = ${'f('.repeat(100000)}A${')'.repeat(100000)} }`;
  const nested = `${'namespace N { '.repeat(100000)}${'}'.repeat(100000)}`;
  for (const source of [dotted, initializer, nested]) {
    for (const result of [transformSync('a.ts', source, options), await transform('a.ts', source, options)]) {
      if (result.fatal) {
        assert.ok(result.errors.some((e) => e.message === 'nesting too deep'), source.slice(0, 40));
      } else {
        assert.ok(result.code.length > 0);
      }
    }
  }
});
