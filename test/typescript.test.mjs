// TypeScript through the module: the output is JavaScript with the types,
// the type-only statements and the type-only imports and exports gone, and
// the CommonJS module forms lowered.
import assert from 'node:assert/strict';
import test from 'node:test';

import { transform, transformSync } from '../index.js';

const options = { vavuvCompiler: false };

const rows = [
  ['a.ts', 'let x: number = 1', 'let x = 1;\n'],
  ['a.ts', 'import { A, type B } from "m"; let x: A;', 'let x;\nexport {};\n'],
  ['a.ts', 'import type T from "m"; export const a = 1;', 'export const a = 1;\n'],
  ['a.ts', 'import {} from "m"', 'import "m";\n'],
  // The import stays for JSX, which may be lowered to calls of `Vavuv`.
  [
    'a.tsx',
    'import Vavuv from "vavuv"; export const el = <div/>;',
    'import Vavuv from "vavuv";\nimport { jsx as _jsx } from "vavuv/jsx-runtime";\nexport const el = /* @__PURE__ */ _jsx("div", {});\n',
  ],
  ['a.ts', '(x as any) = 1; (<any>x)++; x! += 1;', 'x = 1;\nx++;\nx += 1;\n'],
  ['a.ts', '(x as T)!.y; f<T>(a); a?.b!;', 'x.y;\nf(a);\na?.b;\n'],
  ['x.d.ts', 'declare const x: number; export declare function f(): void;', ''],
  // Only the last path component decides what is a declaration file.
  ['/srv/app.d.v2/src/index.ts', 'let a: number = 1;', 'let a = 1;\n'],
  ['a.ts', 'import fs = require("fs"); fs.read();', 'const fs = require("fs");\nfs.read();\n'],
  ['a.ts', 'import A = N.M; A.f();', 'var A = N.M;\nA.f();\n'],
  ['a.ts', 'export = foo;', 'module.exports = foo;\n'],
  ['a.ts', 'import a = N.M; import b = a.c;', ''],
  ['a.mts', 'export type { T } from "./t"; export const f = <T,>(x: T): T => x;', 'export const f = (x) => x;\n'],
  ['a.cts', 'class C<T> implements I { private x?: T; m(): void; m() {} }', 'class C {\n\tx;\n\tm() {}\n}\n'],
];

test('TypeScript comes out as JavaScript through both entry points', async () => {
  for (const [file, source, code] of rows) {
    const result = transformSync(file, source, options);
    assert.deepEqual(result.errors, [], `${file}: ${source}`);
    assert.equal(result.code, code, `${file}: ${source}`);
    assert.deepEqual(await transform(file, source, options), result, source);
  }
});

// JavaScript has no parameter decorators, and the module does not lower
// decorators, so they are refused rather than printed; other decorators stay.
test('parameter decorators are refused, each with its own label', () => {
  const source = 'class P { constructor(@inject private a: A) {} m(b, @p @q c) {} }';
  const result = transformSync('a.ts', source, options);
  assert.equal(result.fatal, true);
  assert.equal(result.code, '');
  assert.deepEqual(
    result.errors.map((error) => [error.message, source.slice(error.labels[0].start, error.labels[0].end)]),
    [
      ['Decorators are not valid here.', '@inject'],
      ['Decorators are not valid here.', '@p'],
      ['Decorators are not valid here.', '@q'],
    ],
  );
  const kept = transformSync('a.ts', '@dec class C { @dec m(a: number) {} }', options);
  assert.deepEqual(kept.errors, []);
  assert.equal(kept.code, '@dec class C {\n\t@dec m(a) {}\n}\n');
});

test('an assignment to a wrapped call is fatal', () => {
  // The parser already rejects this target, before any transform.
  const result = transformSync('a.ts', '(f() as any) = 1', options);
  assert.equal(result.fatal, true);
  assert.equal(result.code, '');
});

test('a source map of stripped TypeScript maps the kept code back to it', () => {
  const result = transformSync('a.ts', 'let x: number = 1;\nlet y: string = "s";\n', { ...options, sourcemap: true });
  assert.equal(result.code, 'let x = 1;\nlet y = "s";\n');
  assert.deepEqual(result.map.sources, ['a.ts']);
  assert.ok(result.map.mappings.includes(';'), result.map.mappings);
});

// Stripped TypeScript must be JavaScript an engine reads for the file's
// module kind. A type checker merges declarations and overloads under one
// exported name; what stays once the types are gone may export each name
// once, hold one default export, and in a script or CommonJS file hold no
// module syntax at all (nor the `export {}` that keeps a module a module).
const moduleSyntaxRows = [
  ['a.ts', 'import type { T } from "x"; let v: T | undefined;', { sourceType: 'script' }, 'let v;\n'],
  ['a.cts', 'import type { T } from "x"; let v: T;', {}, 'let v;\n'],
  ['a.ts', 'import type { T } from "x"; let v: T;', { sourceType: 'commonjs' }, 'let v;\n'],
  ['a.cts', 'import x = require("y"); export = x;', {}, 'const x = require("y");\nmodule.exports = x;\n'],
  [
    'a.ts',
    'export enum E { A } export enum E { B = 1 }',
    {},
    'export let E = /* @__PURE__ */ function(E) {\n\tE[E["A"] = 0] = "A";\n\treturn E;\n}({});\n' +
      'E = /* @__PURE__ */ function(E) {\n\tE[E["B"] = 1] = "B";\n\treturn E;\n}(E || {});\n',
  ],
  [
    'a.ts',
    'export class C {} export namespace C { export const a = 1; }',
    {},
    'export class C {}\n(function(_C) {\n\tconst a = _C.a = 1;\n})(C || (C = {}));\n',
  ],
  ['a.ts', 'export default function f(a: string): void; export default function f(a) {}', {}, 'export default function f(a) {}\n'],
  ['a.ts', 'export default interface I {} export default class C {}', {}, 'export default class C {}\n'],
  ['a.ts', 'type T = 1; export default T; export default 1;', {}, 'export default 1;\n'],
  ['a.ts', 'const x = 1; export { x }; export type { x as y }; export type x = 2;', {}, 'const x = 1;\nexport { x };\n'],
];

test('module syntax that a type checker merges or elides is kept as one engine-readable export', () => {
  for (const [file, source, extra, code] of moduleSyntaxRows) {
    const result = transformSync(file, source, { ...options, ...extra });
    assert.deepEqual(result.errors, [], `${file}: ${source}`);
    assert.equal(result.code, code, `${file}: ${source}`);
  }
});

// Each row: the message and the text of every label of the one error.
const rejectedModuleSyntaxRows = [
  ['a.ts', 'import { a } from "x"; a();', { sourceType: 'script' }, 'Cannot use import statement outside a module', ['import']],
  ['a.cts', 'export const x: number = 1;', {}, 'Cannot use export statement outside a module', ['export']],
  ['a.ts', 'export {};', { sourceType: 'script' }, 'Cannot use export statement outside a module', ['export']],
  ['a.ts', 'export default 1; export default 2;', {}, 'A module cannot have multiple default exports.', ['default', 'default']],
  [
    'a.ts',
    'export default function f(): void; export default function f() {}\nexport default class C {}',
    {},
    'A module cannot have multiple default exports.',
    ['default', 'default'],
  ],
  ['a.ts', 'const a = 1; export { a }; export { a };', {}, "Duplicated export 'a'", ['a', 'a']],
  ['a.ts', 'export function f() {} export function f() {}', {}, "Duplicated export 'f'", ['f', 'f']],
  ['a.ts', 'import { a } from "m"; export { a }; export * as a from "n";', {}, "Duplicated export 'a'", ['a', 'a']],
];

test('module syntax an engine would reject after stripping is reported, not printed', () => {
  for (const [file, source, extra, message, labels] of rejectedModuleSyntaxRows) {
    const result = transformSync(file, source, { ...options, ...extra });
    assert.equal(result.fatal, true, `${file}: ${source}`);
    assert.equal(result.code, '', `${file}: ${source}`);
    assert.deepEqual(
      result.errors.map((error) => [error.message, error.labels.map((label) => source.slice(label.start, label.end))]),
      [[message, labels]],
      `${file}: ${source}`,
    );
  }
});

test('the labels of a repeated default export are on its keywords, past comments', () => {
  const source = 'export /* default */ default 1; export // default\n default 2;';
  const result = transformSync('a.ts', source, options);
  assert.deepEqual(
    result.errors.map((error) => error.labels.map((label) => [label.start, label.end])),
    [[source.indexOf('default 1'), source.indexOf('default 2')].map((start) => [start, start + 7])],
  );
});
