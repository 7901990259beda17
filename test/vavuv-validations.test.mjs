// The compiler's rule checks as transformSync reports them: each case lists
// the messages it gives with their labels (label text, the source text the
// label marks), and a function that breaks a rule comes out as written.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { transformSync } from '../index.js';

const REFS =
  'Vavuv refs are values that are not needed for rendering. Refs should only be accessed ' +
  'outside of render, such as in event handlers or effects. Accessing a ref value (the `current` ' +
  'property) during render can cause your component not to update as expected';
const SET_STATE =
  'Calling setState during render may trigger an infinite loop.\n' +
  '* To reset state when other state/props change, store the previous value in state and update ' +
  'conditionally.\n' +
  '* To derive data from other state/props, compute the derived data during render without using state';
const SET_STATE_KEYED =
  'Calling setState during render may trigger an infinite loop.\n' +
  '* To reset state when other state/props change, use `const [state, setState] = ' +
  'useKeyedState(initialState, key)` to reset `state` when `key` changes.\n' +
  '* To derive data from other state/props, compute the derived data during render without using state';

const CONDITIONAL = 'Hooks must always be called in a consistent order and may not be called conditionally';
const AS_VALUE = 'Hooks may not be referenced as normal values; they must be called';
const ACCESS = 'Cannot access refs during render';

function run(source, environment = {}, extra = {}) {
  const vavuvCompiler = { reportDiagnostics: true, compilationMode: 'all', environment, ...extra };
  return transformSync('src/c.jsx', source, { vavuvCompiler });
}

function shape(source, errors) {
  return errors.map((e) => [e.message, e.labels.map((l) => [l.message, source.slice(l.start, l.end)])]);
}

// [name, source, environment, [[message, [[label, marked text], ...], help?], ...]]
const CASES = [
  ['a hook called in a branch', 'function C(p) { if (p.a) { useState(0); } return <div/>; }', {},
    [[CONDITIONAL, [['This Hook is called conditionally', 'useState']],
      'Call Hooks unconditionally at the top level of the component or custom Hook']]],
  ['a hook-named parameter called', 'function useFoo(useBar) { useBar(); }', {},
    [['Hooks must be the same function on every render, but this value may change over time',
      [['This Hook may change between renders', 'useBar'],
        ['This dynamic Hook value originates here', 'useBar']]]]],
  ['a hook called in an arrow of the component',
    'function C() { const f = () => { useState(0); }; return <div onClick={f}/>; }', {},
    [['Hooks must be called at the top level of a function component or custom Hook',
      [['This Hook is called inside a nested function', 'useState'],
        ['This is the nested function', '() => {']],
      'Cannot call useState within a function expression']]],
  ['a custom hook called in a nested function expression',
    'function C() { const f = function () { useThing(); }; return <div onClick={f}/>; }', {},
    [['Hooks must be called at the top level of a function component or custom Hook',
      [['This Hook is called inside a nested function', 'useThing'],
        ['This is the nested function', 'function () {']],
      'Cannot call hook within a function expression']]],
  // Constant propagation reads `s` as the global it holds, so the call is a
  // hook call; only the store uses the hook as a value.
  ['a global hook stored in a variable and called',
    'function C() { const s = useState; s(0); return <div/>; }', {},
    [[AS_VALUE, [['This Hook is used as a value', 'useState']]]]],
  ['a local that may hold a hook-named parameter, called',
    'function C(p, useB) { let h = p.f; if (p.a) { h = useB; } h(); return 1; }', {},
    [['Hooks must be the same function on every render, but this value may change over time',
      [['This Hook may change between renders', 'h'], ['This dynamic Hook value originates here', 'h']]]]],
  ['a hook of a namespace called in a branch, then at the top level',
    'function C(p) { if (p.a) { Vavuv.useState(0); } Vavuv.useContext(p.c); return 1; }', {},
    [[CONDITIONAL, [['This Hook is called conditionally', 'Vavuv.useState']]]]],
  ['a hook-named property of a local object', 'function C(p) { return p.useFoo(); }', {},
    [['Hooks must be the same function on every render, but this value may change over time',
      [['This Hook may change between renders', 'p.useFoo']]]]],
  ['a hook called in a loop', 'function C(p) { for (const x of p.xs) { useState(x); } return 1; }', {},
    [[CONDITIONAL, [['This Hook is called conditionally', 'useState']]]]],
  ['names that are not hook-like', 'function C(p) { const use = p.f; use(); const user = p.g; user(); return 1; }',
    {}, []],
  ['hooks called at the top level', 'function C() { const [a] = useState(0); useEffect(() => {}); return a; }',
    {}, []],

  ['the null-checked lazy initialisation of a ref',
    'function C(p) { const ref = useRef(null); if (ref.current == null) { ref.current = p.v; } return <div/>; }',
    {}, []],
  ['a ref written at the top level',
    'function C(p) { const ref = useRef(null); ref.current = p.v; return <div/>; }', {},
    [[ACCESS, [['Cannot update ref value during render', '.current'], ['This value is a ref', 'ref']]]]],
  ['a second write inside the null check',
    'function C(p) { const ref = useRef(null); if (ref.current == null) { ref.current = 1; ref.current = 2; } return <div/>; }',
    {}, [[ACCESS, [['Cannot update ref value during render', '.current'], ['This value is a ref', 'ref']]]]],
  ['a negated ref value as the null check',
    'function C(p) { const ref = useRef(null); if (!ref.current) { ref.current = p.v; } return <div/>; }', {},
    [[ACCESS, [['Cannot access ref value during render', 'ref.current']]]]],
  ['a ref value returned', 'function C() { const ref = useRef(null); return ref.current; }', {},
    [[ACCESS, [['Cannot access ref value during render', 'ref.current']]]]],
  ['a ref returned', 'function C() { const ref = useRef(null); return ref; }', {}, []],
  ['a null check kept as a value',
    'function C() { const ref = useRef(null); const b = ref.current == null; return b; }', {},
    [[ACCESS, [['Cannot access ref value during render', 'ref.current == null']]],
      [ACCESS, [['Cannot access ref value during render', 'b']]]]],
  ['one ref value in two attributes is reported once',
    'function C() { const ref = useRef(null); const v = ref.current; return <div a={v} b={v}/>; }', {},
    [[ACCESS, [['Cannot access ref value during render', 'ref.current']]]]],
  ['a handler reading a ref passed as a prop',
    'function C() { const ref = useRef(null); const h = () => { log(ref.current); }; return <Child onClick={h}/>; }',
    {}, []],
  ['a handler reading a ref called during render',
    'function C() { const ref = useRef(null); const h = () => ref.current; h(); return <div/>; }', {},
    [[ACCESS, [['This function accesses a ref value', 'h'], ['The ref is accessed here', 'ref.current']]]]],
  ['a ref passed to a plain function', 'function C() { const ref = useRef(null); f(ref); return <div/>; }', {},
    [[ACCESS, [['Passing a ref to a function may read its value during render', 'ref']]]]],
  ['a ref passed to useState', 'function C() { const ref = useRef(null); useState(ref); return <div/>; }', {},
    [[ACCESS, [['Passing a ref to a function may read its value during render', 'ref']]]]],
  ['a ref handed to an effect hook', 'function C() { const ref = useRef(null); useEffect(() => { ref.current = 1; }, [ref]); return <div ref={ref}/>; }',
    {}, []],
  ['refs unchecked when the switch is off',
    'function C() { const ref = useRef(null); return ref.current; }', { validateRefAccessDuringRender: false }, []],

  ['a setter called at the top level',
    'function C() { const [x, setX] = useState(0); setX(1); return x; }', {},
    [['Cannot call setState during render', [['Found setState() in render', 'setX']], SET_STATE]]],
  ['a local copy of a setter, known by its type',
    'function C() { const [x, setX] = useState(0); const f = setX; f(1); return x; }', {},
    [['Cannot call setState during render', [['Found setState() in render', 'f']], SET_STATE]]],
  ['a setter called in a branch', 'function C(p) { const [x, setX] = useState(0); if (p.a) setX(1); return x; }',
    {}, []],
  ['a setter called with keyed state on',
    'function C() { const [x, setX] = useState(0); setX(1); return x; }', { enableUseKeyedState: true },
    [['Cannot call setState during render', [['Found setState() in render', 'setX']], SET_STATE_KEYED]]],
  ['a function that sets state unconditionally, called during render',
    'function C() { const [x, setX] = useState(0); const reset = () => { setX(0); }; reset(); return x; }', {},
    [['Cannot call setState during render', [['Found setState() in render', 'reset']], SET_STATE]]],
  ['a function that sets state in a branch, called during render',
    'function C(p) { const [x, setX] = useState(0); const f = () => { if (p.a) setX(0); }; f(); return x; }', {},
    []],
  ['a setter reached through a method call',
    'function C(p) { const [x, setX] = useState(0); p.setX(1); return x; }', {}, []],
  ['setState unchecked when the switch is off',
    'function C() { const [x, setX] = useState(0); setX(1); return x; }', { validateNoSetStateInRender: false }, []],

  ['a useMemo callback with parameters', 'function C() { const v = useMemo((x, y) => x, []); return v; }', {},
    [['useMemo() callbacks may not accept parameters', [['Callbacks with parameters are not supported', 'x']]]]],
  ['an async useMemo callback with a parameter', 'function C() { const v = useMemo(async (x) => 1, []); return v; }', {},
    [['useMemo() callbacks may not accept parameters', [['Callbacks with parameters are not supported', 'x']]],
      ['useMemo() callbacks may not be async or generator functions',
        [['Async and generator functions are not supported', 'async']]]]],
  ['a useMemo callback reassigning a captured variable',
    'function C() { let n = 0; useMemo(() => { n = 1; n = 2; return n; }, []); return 1; }', {},
    [['useMemo() callbacks may not reassign variables declared outside of the callback',
      [['Cannot reassign variable', 'n'], ['This variable is captured from outside the callback', 'n']]],
      ['useMemo() callbacks may not reassign variables declared outside of the callback',
        [['Cannot reassign variable', 'n'], ['This variable is captured from outside the callback', 'n']]]]],
  // The callback checks pass it by; dropping the memoization reports it.
  ['a useMemo callback that is not inline', 'function C(p) { const v = useMemo(p.f, []); return v; }', {},
    [['Expected the first argument to be an inline function expression',
      [['Expected the first argument to be an inline function expression', 'p.f']]]]],
  ['useMemo on the namespace', 'function C() { const v = Vavuv.useMemo((x) => 1, []); return v; }', {},
    [['useMemo() callbacks may not accept parameters', [['Callbacks with parameters are not supported', 'x']]]]],
  ['a useMemo callback without a return',
    'function C() { const v = useMemo(() => { f(); }, []); return v; }', { validateNoVoidUseMemo: true },
    [['useMemo() callbacks must return a value', [['useMemo() callbacks must return a value', '() => {']]]]],
  ['a useMemo result left unused', 'function C() { useMemo(() => 1, []); return 1; }', { validateNoVoidUseMemo: true },
    [['useMemo() result is unused', [['useMemo() result is unused', 'useMemo']]]]],
  ['a bare return counts as a value, and a used result is fine',
    'function C() { const v = useMemo(() => { return; }, []); return v; }', { validateNoVoidUseMemo: true }, []],
  ['the void checks stay off by default', 'function C() { useMemo(() => { f(); }, []); return 1; }', {}, []],
  // `items ?? []` may be a fresh array: a handler pushing into it changes it
  // after render, as it would a plain `[]`.
  ...[
    ['a handler pushing into a defaulted array', 'items ?? []', 'push(n)'],
    ['a handler popping a conditionally created array', 'items ? items : []', 'pop()'],
  ].map(([name, init, call]) => {
    const source = `function C({ items }) { const list = ${init}; const [n, setN] = useState(0); ` +
      `const add = () => { list.${call}; setN(n + 1); }; return <p onClick={add}>{list.length}</p>; }`;
    return [name, source, {},
      [['Cannot modify local variables after render completes',
        [['This modifies `list`', 'list'],
          ['This function may (indirectly) reassign or modify `list` after render', 'add']]]]];
  }),
];

// The cases whose function breaks no rule and compiles: the code it
// compiles to. Every other case comes out as written.
const COMPILED = {
  'hooks called at the top level':
    'function C() {\n\tconst [a] = useState(0);\n\tuseEffect(_temp);\n\treturn a;\n}\nfunction _temp() {}\n',
  'a setter called in a branch':
    'function C(p) {\n\tconst [x, setX] = useState(0);\n\tif (p.a) {\n\t\tsetX(1);\n\t}\n\treturn x;\n}\n',
  'a function that sets state in a branch, called during render':
    'function C(p) {\n\tconst [x, setX] = useState(0);\n\tconst f = () => {\n\t\tif (p.a) {\n\t\t\tsetX(0);\n\t\t}\n\t};\n' +
    '\tf();\n\treturn x;\n}\n',
  // The unread setter is no longer bound.
  'a setter reached through a method call': 'function C(p) {\n\tconst [x] = useState(0);\n\tp.setX(1);\n\treturn x;\n}\n',
  // Refs are stable and manual memoization is dropped: these compile too.
  "the null-checked lazy initialisation of a ref":
    "var _vavuvJsxRuntime = require(\"vavuv/jsx-runtime\");\nconst { c: _c } = require(\"vavuv/compiler-runtime\");\nfunction C(p) {\n\tconst $ = _c(1);\n\tconst ref = useRef(null);\n\tif (ref.current == null) {\n\t\tref.current = p.v;\n\t}\n\tlet t0;\n\tif ($[0] === Symbol.for(\"vavuv.memo_cache_sentinel\")) {\n\t\tt0 = /* @__PURE__ */ _vavuvJsxRuntime.jsx(\"div\", {});\n\t\t$[0] = t0;\n\t} else {\n\t\tt0 = $[0];\n\t}\n\treturn t0;\n}\n",
  "a handler reading a ref passed as a prop":
    "var _vavuvJsxRuntime = require(\"vavuv/jsx-runtime\");\nconst { c: _c } = require(\"vavuv/compiler-runtime\");\nfunction C() {\n\tconst $ = _c(1);\n\tconst ref = useRef(null);\n\tlet t0;\n\tif ($[0] === Symbol.for(\"vavuv.memo_cache_sentinel\")) {\n\t\tconst h = () => {\n\t\t\tlog(ref.current);\n\t\t};\n\t\tt0 = /* @__PURE__ */ _vavuvJsxRuntime.jsx(Child, { onClick: h });\n\t\t$[0] = t0;\n\t} else {\n\t\tt0 = $[0];\n\t}\n\treturn t0;\n}\n",
  "a ref handed to an effect hook":
    "var _vavuvJsxRuntime = require(\"vavuv/jsx-runtime\");\nconst { c: _c } = require(\"vavuv/compiler-runtime\");\nfunction C() {\n\tconst $ = _c(3);\n\tconst ref = useRef(null);\n\tlet t0;\n\tlet t1;\n\tif ($[0] === Symbol.for(\"vavuv.memo_cache_sentinel\")) {\n\t\tt0 = () => {\n\t\t\tref.current = 1;\n\t\t};\n\t\tt1 = [ref];\n\t\t$[0] = t0;\n\t\t$[1] = t1;\n\t} else {\n\t\tt0 = $[0];\n\t\tt1 = $[1];\n\t}\n\tuseEffect(t0, t1);\n\tlet t2;\n\tif ($[2] === Symbol.for(\"vavuv.memo_cache_sentinel\")) {\n\t\tt2 = /* @__PURE__ */ _vavuvJsxRuntime.jsx(\"div\", { ref });\n\t\t$[2] = t2;\n\t} else {\n\t\tt2 = $[2];\n\t}\n\treturn t2;\n}\n",
  // The callback's call runs once, as the source's memo runs it; a result
  // of cheap values alone is simply computed again.
  "a useMemo callback without a return":
    "const { c: _c } = require(\"vavuv/compiler-runtime\");\nfunction C() {\n\tconst $ = _c(1);\n\tlet t0;\n\tif ($[0] === Symbol.for(\"vavuv.memo_cache_sentinel\")) {\n\t\tf();\n\t\tt0 = undefined;\n\t\t$[0] = t0;\n\t} else {\n\t\tt0 = $[0];\n\t}\n}\n",
  "a useMemo result left unused":
    "function C() {\n\treturn 1;\n}\n",
  "a bare return counts as a value, and a used result is fine":
    "function C() {}\n",
  "the void checks stay off by default":
    "const { c: _c } = require(\"vavuv/compiler-runtime\");\nfunction C() {\n\tconst $ = _c(1);\n\tlet t0;\n\tif ($[0] === Symbol.for(\"vavuv.memo_cache_sentinel\")) {\n\t\tf();\n\t\tt0 = undefined;\n\t\t$[0] = t0;\n\t} else {\n\t\tt0 = $[0];\n\t}\n\treturn 1;\n}\n",
};

for (const [name, source, environment, expected] of CASES) {
  test(`validation: ${name}`, () => {
    const result = run(source, environment);
    assert.equal(result.fatal, false);
    assert.deepEqual(shape(source, result.errors), expected.map(([m, labels]) => [m, labels]));
    expected.forEach(([, , help], i) => {
      if (help !== undefined) assert.equal(result.errors[i].helpMessage, help);
    });
    assert.equal(result.code, COMPILED[name] ?? transformSync('src/c.jsx', source, { vavuvCompiler: false }).code);
  });
}

// A method the array has as reading only, or a value known to be the prop,
// leaves the handler to the other checks: these compile.
test('a handler reading a defaulted array, or mutating a prop, compiles', () => {
  for (const [init, call] of [['items ?? []', 'indexOf(n)'], ['items ?? []', 'map((x) => x)'], ['items', 'push(n)']]) {
    const source = `function C({ items }) { const list = ${init}; const [n, setN] = useState(0); ` +
      `const add = () => { list.${call}; setN(n + 1); }; return <p onClick={add}>{list.length}</p>; }`;
    const result = run(source);
    assert.deepEqual(shape(source, result.errors), [], source);
    assert.match(result.code, /_c\(\d+\)/, source);
  }
});

test('the ref descriptions are the refs text', () => {
  const result = run('function C() { const ref = useRef(null); return ref.current; }');
  assert.equal(result.errors[0].helpMessage, REFS);
});

test('under the all_errors threshold a conditional hook call makes the call fatal', () => {
  const source = 'function C(p) { if (p.a) { useState(0); } return <div/>; }';
  const result = run(source, {}, { panicThreshold: 'all_errors' });
  assert.equal(result.fatal, true);
  assert.equal(result.code, '');
  assert.equal(result.errors[0].message, CONDITIONAL);
});

test('ten nested arrows that never settle end quickly with one convergence error', () => {
  let body = 'let g = null; for (let i = 0; i < n; i++) { const h = () => g; g = h; } return g;';
  for (let k = 0; k < 10; k++) body = `const f${k} = () => { ${body} }; return f${k};`;
  const source = `function C({n}) { ${body} }`;
  const started = Date.now();
  const result = run(source);
  assert.ok(Date.now() - started < 1000, `${Date.now() - started} ms`);
  assert.deepEqual(result.errors.map((e) => e.message), ['Ref type environment did not converge']);
});

test('a component with more handlers side by side than the analysis bound compiles, and still reports a ref read', () => {
  const component = (extra, shown) => {
    let body = '';
    for (let i = 0; i < 1100; i++) body += `const f${i} = () => p.a${i};\n`;
    let children = '';
    for (let i = 0; i < 1100; i++) children += `<b onClick={f${i}} />`;
    return `function C(p) {\n${body}${extra}return <div>${shown}${children}</div>;\n}`;
  };
  const wide = run(component('', ''));
  assert.deepEqual(wide.errors, []);
  assert.match(wide.code, /_c\(/);
  const reading = run(`import { useRef } from 'vavuv';\n${component('const r = useRef(null);\n', '{r.current}')}`);
  assert.ok(reading.errors.some((e) => e.message === 'Cannot access refs during render'));
});

// test/fixtures/vavuv-violations/<name>.jsx.input: a component that breaks a
// rule; <name>.jsx.expected: one line per diagnostic, its message, then
// " | label: marked text" per label. The component stays as written.
test('violation fixtures come out uncompiled with their diagnostics', () => {
  const dir = join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'vavuv-violations');
  const inputs = readdirSync(dir).filter((name) => name.endsWith('.input')).sort();
  assert.ok(inputs.length > 0);
  for (const input of inputs) {
    const file = input.slice(0, -'.input'.length);
    const source = readFileSync(join(dir, input), 'utf8');
    const result = transformSync(file, source, { vavuvCompiler: { reportDiagnostics: true } });
    const lines = result.errors.map(
      (e) => e.message + e.labels.map((l) => ` | ${l.message}: ${source.slice(l.start, l.end)}`).join('') + '\n');
    assert.equal(lines.join(''), readFileSync(join(dir, `${file}.expected`), 'utf8'), file);
    assert.ok(lines.length > 0, file);
    assert.equal(result.code, transformSync(file, source, { vavuvCompiler: false }).code, file);
  }
});
