// The compiled components of the corpus in fixtures/vavuv-compiler render
// like their uncompiled source (see helpers/vavuv-harness.mjs), and the
// check itself catches a wrong memo cache.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { checkFixture, holdsCache, makeSandbox, runSteps, transformFixture } from './helpers/vavuv-harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const corpusDir = join(here, 'fixtures', 'vavuv-compiler');
const harnessDir = join(here, 'fixtures', 'vavuv-harness');

// Fixtures whose compiled run is known to differ, with the reason. A listed
// fixture that passes fails the run until it is taken off the list.
const knownFailures = new Map([]);

test('every corpus fixture renders the same compiled and uncompiled', async (t) => {
  const sandbox = makeSandbox();
  t.after(() => sandbox.remove());
  const files = readdirSync(corpusDir).filter((f) => /\.[jt]sx$/.test(f)).sort();
  const memoized = [];
  const unchanged = [];
  for (const file of files) {
    const name = file.replace(/\.[jt]sx$/, '');
    await t.test(name, async (st) => {
      const source = readFileSync(join(corpusDir, file), 'utf8');
      let outcome;
      try {
        const { plain, compiled, diagnostics } = transformFixture(`test/fixtures/vavuv-compiler/${file}`, source);
        if (holdsCache(compiled)) memoized.push(name);
        else unchanged.push(diagnostics.length > 0 ? `${name} (${[...new Set(diagnostics)].join('; ')})` : name);
        outcome = await checkFixture(sandbox, name, plain, compiled);
      } catch (error) {
        if (!knownFailures.has(name)) throw error;
        st.diagnostic(`${name}: known failure (${knownFailures.get(name)})`);
        return;
      }
      assert.ok(!knownFailures.has(name), `${name} now passes: take it off the known failures`);
      // A fixture must be able to show memoization: some step repeats the
      // props and renders something counted.
      const repeats = outcome.plain.filter((r) => r.repeat);
      assert.ok(repeats.length > 0, `${name}: no step repeats the previous props`);
      assert.ok(repeats.every((r) => r.jsx + r.work > 0), `${name}: a repeated step makes nothing counted`);
    });
  }
  t.diagnostic(`${memoized.length} of ${files.length} fixtures compiled to memoized code`);
  // Before code generation nothing holds a cache; then only the fixtures
  // the compiler stopped on are worth naming.
  const named = memoized.length > 0 ? unchanged : unchanged.filter((u) => u.includes(' ('));
  for (const entry of named) t.diagnostic(`without a memo cache: ${entry}`);
});

// Wrong compiler runtimes, each of which the check must catch on a fixture
// memoized by hand: the message says what differed.
const SENTINEL = 'Symbol.for("vavuv.memo_cache_sentinel")';
const wrongRuntimes = [
  [
    'one cache shared by every component',
    `let shared = null;\nexports.c = (n) => (shared ??= new Array(64).fill(${SENTINEL}));\n`,
    /compiled run error/,
  ],
  ['a new cache on every render', `exports.c = (n) => new Array(n).fill(${SENTINEL});\n`, /the props repeat/],
  [
    'slots that start undefined',
    "const { useRef } = require('./index.cjs');\n" +
      'exports.c = (n) => { const ref = useRef(null); return (ref.current ??= new Array(n)); };\n',
    /compiled tree differs/,
  ],
];

test('the check passes memoization done right and catches a wrong cache runtime', async (t) => {
  const read = (name) => readFileSync(join(harnessDir, name), 'utf8');
  const lower = (name) => transformFixture(`test/fixtures/vavuv-harness/${name}`, read(name)).plain;
  const plain = lower('labels.jsx');
  const compiled = lower('labels.compiled.jsx');
  assert.ok(holdsCache(compiled) && !holdsCache(plain));

  const right = makeSandbox();
  t.after(() => right.remove());
  const outcome = await checkFixture(right, 'labels', plain, compiled);
  assert.equal(outcome.memoizes, true);

  for (const [what, runtime, message] of wrongRuntimes) {
    const sandbox = makeSandbox({ compilerRuntime: runtime });
    t.after(() => sandbox.remove());
    await assert.rejects(checkFixture(sandbox, 'labels', plain, compiled), message, what);
  }

  // Faults of compiled code itself, made by editing the hand-memoized text.
  const faults = [
    ['a scope missing a dependency', 'if ($[0] !== props.text)', `if ($[0] === ${SENTINEL})`, /compiled tree differs/],
    ['a scope that never stores its value', '$[1] = t0;', '', /compiled run error/],
    ['an element made outside any scope', 'const $ = _c(6);', 'const $ = _c(6);\n  void (<b />);', /elements made compiled/],
    ['a computation made twice', 't0 = <h1>{work(props.text)}</h1>;', 't0 = <h1>{work(work(props.text))}</h1>;', /computations compiled/],
  ];
  for (const [what, from, to, message] of faults) {
    const text = read('labels.compiled.jsx');
    assert.ok(text.includes(from), what);
    const wrong = transformFixture('test/fixtures/vavuv-harness/wrong.jsx', text.replace(from, to)).plain;
    await assert.rejects(checkFixture(right, 'labels', plain, wrong), message, what);
  }
});

// The render loop the check relies on: caches, hook slots, effects and
// context behave the way compiled code expects.
test('the test runtime keeps per-instance caches, runs effects after render and reads the nearest context', (t) => {
  const sandbox = makeSandbox();
  t.after(() => sandbox.remove());
  const { createRoot, useState, useEffect, useContext, createContext } = sandbox.vavuv;
  const { c } = sandbox.require('vavuv/compiler-runtime');
  const el = (type, props = {}, key = null) => ({ type, key, props });
  const events = [];
  const caches = [];
  const setters = [];
  const Theme = createContext('light');

  function Leaf(props) {
    const cache = c(2);
    caches.push([props.name, cache]);
    const [n, setN] = useState(0);
    setters.push(setN);
    const theme = useContext(Theme);
    useEffect(() => {
      events.push(`effect ${props.name} ${n}`);
      return () => events.push(`cleanup ${props.name} ${n}`);
    }, [n]);
    return el('i', { id: props.name, onClick: () => setN(n + 1), children: `${theme}:${n}` });
  }
  function App(props) {
    useEffect(() => {
      events.push('effect app');
    });
    const leaves = [el(Leaf, { name: 'a' }, 'a')];
    if (props.two) leaves.push(el(Theme.Provider, { value: 'dark', children: el(Leaf, { name: 'b' }) }, 'b'));
    return el('div', { children: leaves });
  }

  const root = createRoot();
  root.render(el(App, { two: true }));
  assert.deepEqual(events.splice(0), ['effect a 0', 'effect b 0', 'effect app']);
  root.fire('a', 'onClick');
  assert.deepEqual(events.splice(0), ['cleanup a 0', 'effect a 1', 'effect app']);
  assert.deepEqual(
    root.tree()[0].children.map((leaf) => leaf.children[0]),
    ['light:1', 'dark:0'],
  );
  root.render(el(App, { two: false }));
  assert.deepEqual(events.splice(0), ['cleanup b 0', 'effect app']);
  root.unmount();
  assert.deepEqual(events.splice(0), ['cleanup a 1']);

  const sentinel = Symbol.for('vavuv.memo_cache_sentinel');
  const aCaches = caches.filter(([name]) => name === 'a').map(([, cache]) => cache);
  const bCache = caches.find(([name]) => name === 'b')[1];
  assert.ok(aCaches.length >= 3 && aCaches.every((cache) => cache === aCaches[0]));
  assert.notEqual(bCache, aCaches[0]);
  assert.deepEqual(bCache, [sentinel, sentinel]);
  const aSetters = setters.filter((_, i) => caches[i][0] === 'a');
  assert.ok(aSetters.every((set) => set === aSetters[0]));

  // `memo` and `forwardRef` render the wrapped component on every pass with
  // its own hook slots; a forwarded ref arrives as the second argument.
  const { memo, forwardRef } = sandbox.vavuv;
  const seen = [];
  const Inner = forwardRef((props, ref) => {
    const [n, setN] = useState(0);
    seen.push([props.label, ref, Object.hasOwn(props, 'ref')]);
    return el('i', { id: 'inner', onClick: () => setN(n + 1), children: `${props.label}${n}` });
  });
  const Wrapped = memo(Inner);
  const handle = { current: null };
  const wrapped = createRoot();
  wrapped.render(el(Wrapped, { label: 'x', ref: handle }));
  wrapped.render(el(Wrapped, { label: 'x', ref: handle }));
  wrapped.fire('inner', 'onClick');
  assert.deepEqual(wrapped.tree()[0].children, ['x1']);
  assert.equal(seen.length, 3);
  assert.ok(seen.every(([label, ref, leaked]) => label === 'x' && ref === handle && !leaked));

  // Another component type at the same position starts with its own state.
  const First = () => el('b', { children: useState('first')[0] });
  const Second = () => el('b', { children: useState('second')[0] });
  const swap = createRoot();
  swap.render(el(First));
  swap.render(el(Second));
  assert.deepEqual(swap.tree()[0].children, ['second']);
});
