// The Vavuv compiler as the module runs it: on by default outside
// node_modules, its diagnostics returned only when asked for.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { Severity, transformSync } from '../index.js';

const BLOCKED = 'import x from "blocked"; function Foo(){ return <div/>; }';
const blocklist = (extra = {}) => ({
  vavuvCompiler: {
    reportDiagnostics: true,
    environment: { validateBlocklistedImports: ['blocked'] },
    ...extra,
  },
});

test('a blocklisted import is reported as advice and nothing is compiled', () => {
  const result = transformSync('src/a.jsx', BLOCKED, blocklist());
  assert.equal(result.fatal, false);
  assert.equal(result.errors.length, 1);
  const [error] = result.errors;
  assert.equal(error.message, 'Import from a blocklisted module');
  assert.equal(error.severity, Severity.Advice);
  assert.equal(error.helpMessage, 'Remove the import from blocklisted module `blocked`');
  assert.equal(error.labels.length, 1);
  assert.equal(error.labels[0].message, '`blocked` is blocklisted');
  // The label marks the module's string, in UTF-8 byte offsets.
  assert.equal(error.labels[0].start, BLOCKED.indexOf('"blocked"'));
  assert.match(result.code, /function Foo\(\)/);
});

test('under the all_errors threshold the blocklisted import makes the call fatal', () => {
  const result = transformSync('src/a.jsx', BLOCKED, blocklist({ panicThreshold: 'all_errors' }));
  assert.equal(result.fatal, true);
  assert.equal(result.code, '');
  assert.equal(result.errors[0].message, 'Import from a blocklisted module');
});

test('a successful run returns its diagnostics only with reportDiagnostics', () => {
  const options = { vavuvCompiler: { environment: { validateBlocklistedImports: ['blocked'] } } };
  const result = transformSync('src/a.jsx', BLOCKED, options);
  assert.equal(result.fatal, false);
  assert.deepEqual(result.errors, []);
});

test('the default run leaves code without components as it was', () => {
  const source = 'const a = 1;\nfunction foo(b) {\n  return [a, b];\n}\nfoo(<div />);\n';
  const on = transformSync('src/a.jsx', source);
  const off = transformSync('src/a.jsx', source, { vavuvCompiler: false });
  assert.equal(on.fatal, false);
  assert.equal(on.code, off.code);
});

test('a suppression comment inside a component is reported when asked for', () => {
  const source =
    'function Foo() {\n  // eslint-disable-next-line vavuv-hooks/exhaustive-deps\n  return <div/>;\n}\n';
  const result = transformSync('src/a.jsx', source, { vavuvCompiler: { reportDiagnostics: true } });
  assert.equal(result.fatal, false);
  assert.deepEqual(
    result.errors.map((e) => e.message),
    ['Vavuv rule suppression prevents optimization'],
  );
});

test('the lowering reports what it cannot compile, and the code stays as written', () => {
  const source =
    'const Foo = (a) => a ? this : 1n;\n' +
    'function Bar() { var x = 1; return x; }\n' +
    'function Baz() { class C {} return 1; }\n';
  const options = { vavuvCompiler: { reportDiagnostics: true, compilationMode: 'all' } };
  const result = transformSync('src/a.js', source, options);
  assert.equal(result.fatal, false);
  assert.deepEqual(
    result.errors.map((e) => [e.message, e.severity]),
    [
      ['(BuildHIR::lowerExpression) Handle ThisExpression expressions', 'Advice'],
      ['(BuildHIR::lowerStatement) Handle var kinds in VariableDeclaration', 'Advice'],
      ['Inline `class` declarations are not supported', 'Warning'],
    ],
  );
  assert.equal(result.errors[0].labels[0].start, source.indexOf('this'));
  assert.equal(result.code, transformSync('src/a.js', source, { vavuvCompiler: false }).code);
  assert.deepEqual(transformSync('src/a.js', source, { vavuvCompiler: { compilationMode: 'all' } }).errors, []);
});

// The test-only module beside the real one (see async.test.mjs): its
// "compiler-fault/" files run the compiler with a fault switched on.
function faultModule() {
  const dir = process.env.NUV_BINDING_PATH
    ? dirname(resolve(process.env.NUV_BINDING_PATH))
    : join(dirname(fileURLToPath(import.meta.url)), '..', 'build');
  const path = join(dir, 'testing', 'nuv_broken_pipeline.node');
  assert.ok(existsSync(path), `${path} is built with the tests`);
  return createRequire(import.meta.url)(path);
}

const FAULT = 'injected compiler fault';

test('an internal error inside a pass is an Invariant of that function', () => {
  const result = faultModule().transformSync('compiler-fault/pass.jsx', 'const Foo = (a) => a + 1;');
  assert.equal(result.fatal, false);
  assert.deepEqual(result.errors.map((e) => e.message), [FAULT]);
  assert.equal(transformSync('a.jsx', 'function Foo() { return <div/>; }').fatal, false);
});

test('an internal error outside any function is thrown as an Error', async () => {
  const fault = faultModule();
  const source = 'function Foo() { return <div/>; }';
  assert.throws(
    () => fault.transformSync('compiler-fault/program.jsx', source),
    (error) => error instanceof Error && error.message === FAULT,
  );
  await assert.rejects(fault.transform('compiler-fault/program.jsx', source), { message: FAULT });
  assert.equal(transformSync('a.jsx', source).fatal, false);
});

test('under server output an object literal with a method passes the scope rows', () => {
  const source = 'function Foo() {\n  const o = { m() {} };\n  return <div o={o} />;\n}\n';
  const result = transformSync('src/a.jsx', source, {
    vavuvCompiler: { outputMode: 'ssr', reportDiagnostics: true, panicThreshold: 'all_errors' },
  });
  assert.equal(result.fatal, false);
  assert.deepEqual(result.errors.map((e) => e.message), []);
});

// Shapes that the final output checks once discarded without a word: values
// of conditionals, logical and optional expressions stored or passed on,
// TypeScript type parameters, nested functions with rest parameters, loop
// updates that are sequences, conditionals or logical expressions. Each
// compiles to memoized code with no diagnostic, even where any would be
// fatal.
test('stored value-block results, type parameters, rest parameters and value-block loop updates compile', () => {
  const cases = [
    ['a.jsx', "export function A({ u }) { const t = u ? 'a' : 'b'; return <b>{t}</b>; }"],
    ['a.jsx', "export function A({ t = 'x' }) { return <b>{t}</b>; }"],
    ['a.jsx', 'export function A({ u }) { const v = u?.a; return <b>{v}</b>; }'],
    ['a.jsx', "export function A({ u }) { const v = u ?? 'n'; return <b>{v}</b>; }"],
    ['a.jsx', "export function A({ u }) { const v = u || 'n'; return <b>{v}</b>; }"],
    ['a.jsx', "export function A({ u }) { const v = u && 'n'; return <b>{v}</b>; }"],
    ['a.jsx', "export function A({ c }) { const p = JSON.parse(c ? '1' : '2'); return <p>{p}</p>; }"],
    ['a.jsx', 'export function A({ u, n }) { return <p title={`${u ? n : 0}`}>x</p>; }'],
    ['a.tsx', 'export function List<T>({ xs }: { xs: T[] }) { const ys = xs.slice() as T[]; return <b>{ys.length}</b>; }'],
    ['a.jsx', 'export function A() { const f = (...a) => a; return <b onClick={f} />; }'],
    ['a.jsx', 'export function A({ p }) { const f = (x, ...a) => p + a.length; return <b onClick={f} />; }'],
    // A loop update whose value is a value block's result.
    ['a.jsx', 'export function A({ n }) { let s = 0; for (let i = 0, j = n; i < j; i++, j--) s += i; return <b>{s}</b>; }'],
    ['a.jsx', 'export function A({ n, c }) { let s = 0; for (let i = 0; i < n; c ? i++ : (i += 2)) s += i; return <b>{s}</b>; }'],
    ['a.jsx', 'export function A({ n, c }) { let s = 0; for (let i = 0; i < n; i++ || c()) s += i; return <b>{s}</b>; }'],
  ];
  for (const [file, source] of cases) {
    const result = transformSync(file, source, {
      vavuvCompiler: { reportDiagnostics: true, panicThreshold: 'all_errors' },
    });
    assert.deepEqual(result.errors.map((e) => e.message), [], source);
    assert.equal(result.fatal, false, source);
    assert.match(result.code, /_c\(\d+\)/, source);
  }
});

// Every function of the compiler fixtures that the compiler selects is
// compiled or reported, and every output parses (counted by the benchmark's
// coverage tool, built with the tests).
test('no function of the compiler fixtures is left as written silently', async () => {
  const { compilerCoverage } = await import('../bench/compiler.mjs');
  const coverage = compilerCoverage();
  assert.ok(coverage !== null, 'build/bench/nuv_bench_compiler_coverage is built with the tests');
  const fixtures = coverage.find((s) => s.set === 'compiler fixtures');
  assert.ok(fixtures.selected > 0);
  assert.deepEqual(fixtures.silent, []);
  assert.deepEqual(fixtures.broken_outputs, []);
  const diagnosed = Object.values(fixtures.diagnosed).reduce((n, c) => n + c, 0);
  assert.equal(fixtures.compiled + diagnosed, fixtures.selected);
});

// Dropping the diagnostics lets a function that has failed skip its last
// rows; the code must come out as when they are asked for, over every
// compiler fixture and the benchmark corpus's components.
test('the code is the same whether diagnostics are asked for or not', () => {
  const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
  const files = [];
  const walk = (dir) => {
    if (!existsSync(dir)) return;
    for (const name of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, name.name);
      if (name.isDirectory()) {
        if (name.name !== 'node_modules') walk(path);
      } else if (/\.(jsx|tsx)(\.input)?$/.test(name.name)) {
        files.push(path);
      }
    }
  };
  walk(join(root, 'test', 'fixtures', 'vavuv-compiler'));
  walk(join(root, 'bench', 'corpus'));
  assert.ok(files.length > 0);
  let failed = 0;
  for (const path of files) {
    const name = path.replace(/\.input$/, '');
    const source = readFileSync(path, 'utf8');
    const dropped = transformSync(name, source);
    const reported = transformSync(name, source, { vavuvCompiler: { reportDiagnostics: true } });
    if (reported.errors.length > 0) failed += 1;
    assert.equal(dropped.code, reported.code, path);
  }
  // Enough of them fail for the comparison to mean something.
  assert.ok(failed > 0);
});

// Constructs the lowering leaves uncompiled: the function stays as written
// and says why when diagnostics are asked for.
test('a function left as written for a construct the compiler skips says so', () => {
  const SKIPPED =
    'Compiling a function that holds a `using` declaration, or an enum declared in a block or reading variables of an enclosing function, is not yet supported';
  const cases = [
    ['a.tsx', 'export function A({ k }) { if (k) { enum E { X = 1 } return <b>{E.X}</b>; } return null; }'],
    ['a.tsx', 'export function A({ k }) { const f = () => { enum E { X = k } return E.X; }; return <b onClick={f}>x</b>; }'],
    ['a.jsx', 'export function A({ r }) { using x = r; return <b>{x}</b>; }'],
  ];
  for (const [file, source] of cases) {
    const result = transformSync(file, source, { vavuvCompiler: { reportDiagnostics: true } });
    assert.equal(result.fatal, false, source);
    assert.deepEqual(result.errors.map((e) => [e.message, e.severity]), [[SKIPPED, 'Advice']], source);
    assert.doesNotMatch(result.code, /_c\(/, source);
  }
});

// Hand-written memoization compiles under the strictest threshold and
// reports nothing: each fixture memoizing by hand comes out holding a memo
// cache, its useMemo/useCallback calls gone.
test('components memoizing by hand compile under all_errors with no diagnostic', () => {
  const dir = join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'vavuv-compiler');
  const fixtures = readdirSync(dir).filter((name) => /^memo-.*\.[jt]sx$/.test(name)).sort();
  assert.ok(fixtures.length > 0);
  const options = { sourceType: 'module', vavuvCompiler: { reportDiagnostics: true, panicThreshold: 'all_errors' } };
  for (const name of fixtures) {
    const result = transformSync(`src/${name}`, readFileSync(join(dir, name), 'utf8'), options);
    assert.equal(result.fatal, false, name);
    assert.deepEqual(result.errors.map((e) => e.message), [], name);
    assert.match(result.code, /vavuv\/compiler-runtime/, name);
    assert.doesNotMatch(result.code, /\buse(Memo|Callback)\(/, name);
  }
});

// Arguments that mutate a value whose memo block opens before the method is
// read: the call and its method stay in one block, and the function compiles.
test('a method call whose arguments mutate an earlier value compiles', () => {
  const here = dirname(fileURLToPath(import.meta.url));
  for (const name of ['evaluation-order.jsx', 'method-call-arguments-mutate.jsx']) {
    const file = join(here, 'fixtures', 'vavuv-compiler', name);
    const result = transformSync(file, readFileSync(file, 'utf8'), { vavuvCompiler: { reportDiagnostics: true } });
    assert.deepEqual(result.errors.map((e) => e.message), [], name);
    assert.match(result.code, /_c\(\d+\)/, name);
  }
});
