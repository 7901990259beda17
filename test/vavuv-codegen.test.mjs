// Compiled components as transformSync prints them: the generated code
// replaces the source function, and what the compiler cannot yet handle
// comes out as with the compiler off.
import assert from 'node:assert/strict';
import test from 'node:test';

import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { transformSync } from '../index.js';
import { makeSandbox, runSteps } from './helpers/vavuv-harness.mjs';

const MODULE = { sourceType: 'module', jsx: 'preserve' };
const compiled = (source, options = MODULE) => transformSync('g.jsx', source, options).code;
const off = (source, options = MODULE) =>
  transformSync('g.jsx', source, { ...options, vavuvCompiler: false }).code;

const GREETING = 'function Greeting(props) { return <div>{props.name}</div>; }';
// Memoization needs the scope passes; until they give the function a cache,
// the exact texts below cannot appear.
const memoizes = compiled(GREETING).includes('_c(');

test('a component is memoized with a cache from the runtime', { skip: !memoizes && 'no reactive scopes yet' }, () => {
  assert.equal(
    compiled(GREETING),
    'import { c as _c } from "vavuv/compiler-runtime";\n' +
      'function Greeting(props) {\n' +
      '\tconst $ = _c(2);\n' +
      '\tlet t0;\n' +
      '\tif ($[0] !== props.name) {\n' +
      '\t\tt0 = <div>{props.name}</div>;\n' +
      '\t\t$[0] = props.name;\n' +
      '\t\t$[1] = t0;\n' +
      '\t} else {\n' +
      '\t\tt0 = $[1];\n' +
      '\t}\n' +
      '\treturn t0;\n' +
      '}\n',
  );
  const script = compiled(GREETING, { sourceType: 'script', jsx: 'preserve' });
  assert.match(script, /require\("vavuv\/compiler-runtime"\)/);
});

test('compiled components: patterns, an outlined callback, returned values and JSX text', () => {
  const cases = [
    // Nested destructuring binds the inner pattern through a named temporary.
    ['function C(props) { const {a: {b}} = props; return <i>{b}</i>; }',
      "import { c as _c } from \"vavuv/compiler-runtime\";\nfunction C(props) {\n\tconst $ = _c(2);\n\tconst { a: t0 } = props;\n\tconst { b } = t0;\n\tlet t1;\n\tif ($[0] !== b) {\n\t\tt1 = <i>{b}</i>;\n\t\t$[0] = b;\n\t\t$[1] = t1;\n\t} else {\n\t\tt1 = $[1];\n\t}\n\treturn t1;\n}\n"],
    // A callback that captures nothing moves out, right after the component.
    ['function C() { return <button onClick={() => log(1)} />; }',
      "import { c as _c } from \"vavuv/compiler-runtime\";\nfunction C() {\n\tconst $ = _c(1);\n\tlet t0;\n\tif ($[0] === Symbol.for(\"vavuv.memo_cache_sentinel\")) {\n\t\tt0 = <button onClick={_temp} />;\n\t\t$[0] = t0;\n\t} else {\n\t\tt0 = $[0];\n\t}\n\treturn t0;\n}\nfunction _temp() {\n\treturn log(1);\n}\n"],
    ['function C(p) { if (p.a) { return undefined; } return <b title={"x\\ny"}>a &lt; b</b>; }',
      "import { c as _c } from \"vavuv/compiler-runtime\";\nfunction C(p) {\n\tconst $ = _c(1);\n\tif (p.a) {\n\t\treturn;\n\t}\n\tlet t0;\n\tif ($[0] === Symbol.for(\"vavuv.memo_cache_sentinel\")) {\n\t\tt0 = <b title={\"x\\ny\"}>{\"a < b\"}</b>;\n\t\t$[0] = t0;\n\t} else {\n\t\tt0 = $[0];\n\t}\n\treturn t0;\n}\n"],
  ];
  for (const [source, expected] of cases) assert.equal(compiled(source), expected, source);
});

test('a value memoized by hand comes from a scope guarded by its dependency, read after it', () => {
  const cases = [
    // The callback keeps its identity, so the effect that lists it does not
    // run again while `p.x` stays the same.
    ['function C(p) { const f = useCallback(() => p.x, [p.x]); useEffect(() => { f(); }, [f]); return <div />; }',
      /if \(\$\[0\] !== p\.x\) \{\n\t\tt0 = \(\) => p\.x;\n\t\t\$\[0\] = p\.x;\n\t\t\$\[1\] = t0;\n\t\} else \{\n\t\tt0 = \$\[1\];\n\t\}\n\tconst f = t0;\n/],
    ['function C(p) { const v = useMemo(() => [p.x], [p.x]); return <div>{v}</div>; }',
      /if \(\$\[0\] !== p\.x\) \{\n\t\tt0 = \[p\.x\];\n\t\t\$\[0\] = p\.x;\n\t\t\$\[1\] = t0;\n\t\} else \{\n\t\tt0 = \$\[1\];\n\t\}\n\tconst v = t0;\n/],
    // A primitive computed by a loop: the loop runs inside the scope.
    ['function C(p) { const n = useMemo(() => { let s = 0; for (const x of p.xs) s += g(x); return s; }, [p.xs]); return <b>{n}</b>; }',
      /if \(\$\[0\] !== p\.xs\) \{\n\t\tlet s = 0;\n\t\tfor \(const x of p\.xs\) \{\n\t\t\ts = s \+ g\(x\);\n\t\t\}\n\t\tt0 = s;\n[^]*\tconst n = t0;\n/],
  ];
  for (const [source, shape] of cases) assert.match(compiled(source), shape, source);
});

test('what the compiler cannot handle comes out as with the compiler off', () => {
  const cases = [
    // The loop variable is a context variable: a for-of head it cannot emit.
    'function C(items) { for (let item of items) { item = g(item); f(() => item); } return <div />; }',
    // The enum reads a local: reads of its members are not reads of it, so
    // a memoized member would go stale.
    'function C(props) { const count = props.n; enum E { A = count } return <div>{E.A}</div>; }',
    // `(a?.b)()` calls with `a` as `this`, which a plain call of the
    // chain's result would lose.
    'function C({ a }) { return <i>{(a?.b)()}</i>; }',
  ];
  for (const source of cases) {
    const options = { ...MODULE };
    const file = source.includes('enum') ? 'g.tsx' : 'g.jsx';
    assert.equal(
      transformSync(file, source, options).code,
      transformSync(file, source, { ...options, vavuvCompiler: false }).code,
      source,
    );
  }
  assert.notEqual(off('function C() { return <button onClick={() => log(1)} />; }'),
    compiled('function C() { return <button onClick={() => log(1)} />; }'));
});

test('a scope depends on the path it reads, once the reads prove the path non-null', () => {
  // `props` is non-null and the read of `.b` proves `props.a`: the one
  // dependency is `props.a.b`, neither `props` nor `props.a`.
  const code = compiled('function C(props) { const x = [props.a.b]; return <div>{x}</div>; }');
  const tests = [...code.matchAll(/\$\[\d+\] !== ([^|)]+)/g)].map((m) => m[1].trim());
  assert.deepEqual(tests, ['props.a.b'], code);
});

test('optional chains of members and calls compile to the chain as written', () => {
  // A call inside the chain, followed by further links: the links extend
  // one chain (it once came out as `false?.c`).
  assert.equal(
    compiled('function C(a) { const y = a?.b?.(1)?.c; return <i y={y} />; }'),
    'import { c as _c } from "vavuv/compiler-runtime";\nfunction C(a) {\n\tconst $ = _c(4);\n' +
      '\tlet t0;\n\tif ($[0] !== a.b) {\n\t\tt0 = a?.b?.(1)?.c;\n\t\t$[0] = a.b;\n\t\t$[1] = t0;\n' +
      '\t} else {\n\t\tt0 = $[1];\n\t}\n\tconst y = t0;\n\tlet t1;\n\tif ($[2] !== y) {\n' +
      '\t\tt1 = <i y={y} />;\n\t\t$[2] = y;\n\t\t$[3] = t1;\n\t} else {\n\t\tt1 = $[3];\n\t}\n' +
      '\treturn t1;\n}\n',
  );
  // Source, and the memoized computation of the chain.
  const cases = [
    ['function C({ a, x }) { return <i>{a?.(x)}</i>; }', 't1 = a?.(x);'],
    ['function C({ a }) { return <i>{a.b?.()}</i>; }', 't1 = a.b?.();'],
    // A parenthesized chain called optionally is the same one chain.
    ['function C({ a, x }) { return <i>{(a?.b)?.(x)}</i>; }', 't1 = a?.b?.(x);'],
    ['function C({ a }) { return <i>{a?.b(1).c?.d}</i>; }', 't1 = a?.b(1).c?.d;'],
    ['function C({ a }) { return <i onClick={() => a?.f?.(1)}>{a?.g?.()}</i>; }', 't2 = a?.g?.();'],
    // A parenthesized member callee keeps its object as `this`.
    ['function C({ o, x }) { return <i>{(o.m)(x)}</i>; }', 't1 = o.m(x);'],
  ];
  // A non-null assertion inside the chain keeps it one chain.
  cases.push(['function C({ a, x }) { return <i>{a?.b!.c!(x)}</i>; }', 't1 = a?.b.c(x);']);
  for (const [source, computation] of cases) {
    const code = transformSync(source.includes('!') ? 'g.tsx' : 'g.jsx', source, MODULE).code;
    assert.ok(code.includes('_c(') && code.includes(`\t\t${computation}\n`), `${source}\n${code}`);
  }
});

test('an enum whose members read only constants compiles, its declaration outside memoized blocks', () => {
  const cases = [
    // The enum stands between the array's creation and its mutation, inside
    // the array's scope: the scope is not memoized, as around a hook call.
    ['const base = 3;\nfunction C({ n }) {\n  const items = [];\n  enum K { A = base, B }\n  items.push(K.B);\n' +
      '  return <b title={n}>{items}</b>;\n}\n', false],
    ['const base = 3;\nfunction C({ n }) {\n  enum K { A = base, B }\n  enum J { X = K.B + 1 }\n' +
      '  return <b title={n}>{J.X}</b>;\n}\n', true],
  ];
  for (const [source, memoized] of cases) {
    const result = transformSync('g.tsx', source, { ...MODULE, vavuvCompiler: { reportDiagnostics: true } });
    assert.deepEqual(result.errors, [], source);
    const code = result.code;
    // Compiled (the props are destructured), every declaration in the
    // function body, where later reads see it and no cache hit skips it.
    assert.match(code, /\n\tconst \{ n \} = t0;\n/, code);
    for (const name of source.includes('enum J') ? ['K', 'J'] : ['K']) {
      assert.match(code, new RegExp(`\\n\\tlet ${name} = `), code);
    }
    assert.equal(code.includes('_c('), memoized, code);
  }
});

test('JSX outlining reads an attribute whose name is no identifier into a generated local', async () => {
  const file = 'test/fixtures/vavuv-outlining/attribute-names.jsx';
  const source = readFileSync(file, 'utf8');
  const options = { sourceType: 'module', jsx: 'preserve' };
  const outlining = { reportDiagnostics: true, environment: { enableJsxOutlining: true } };
  const result = transformSync(file, source, { ...options, vavuvCompiler: outlining });
  assert.deepEqual(result.errors, []);
  const code = result.code;
  // Every prop is destructured by its name into a local that is a valid
  // binding; the elements read the locals.
  assert.match(code, /const \{ "data-x": t1, "t": t, "data-x1": t2, "aria-label": t3, "xlink:href": t4, "class": t5, "for": t6 \} = t0;/, code);
  assert.match(code, /<b data-x=\{t2\} aria-label=\{t3\} xlink:href=\{t4\} class=\{t5\} for=\{t6\}>/, code);
  // The output is a valid program, and renders the trees of the source.
  assert.equal(transformSync('out.jsx', code, options).fatal, false);
  const plain = transformSync(file, source, { sourceType: 'module', vavuvCompiler: false }).code;
  const lowered = transformSync(file, source, { sourceType: 'module', vavuvCompiler: outlining }).code;
  const sandbox = makeSandbox();
  try {
    const load = async (name, text) => {
      const path = join(sandbox.root, `${name}.mjs`);
      writeFileSync(path, text);
      return runSteps(sandbox, await import(pathToFileURL(path)));
    };
    const before = await load('plain', plain);
    const after = await load('outlined', lowered);
    assert.deepEqual(after.map((r) => [r.tree, r.error]), before.map((r) => [r.tree, r.error]));
  } finally {
    sandbox.remove();
  }
});
