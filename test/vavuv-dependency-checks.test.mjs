// The compiler's checks of written dependency lists and of state derived in
// effects, as transformSync reports them: each case lists the messages with
// their labels (label text, the source text the label marks).
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { transformSync } from '../index.js';

function run(source, environment, extra = {}) {
  const vavuvCompiler = { reportDiagnostics: true, environment, ...extra };
  return transformSync('src/c.jsx', source, { vavuvCompiler });
}

function shape(source, errors) {
  return errors.map((e) => [e.message, ...e.labels.map((l) => [l.message, source.slice(l.start, l.end)])]);
}

const COMPONENT = 'function C({a, b}) {\n';
// The preserved-memoization check is left to its own tests: it judges the
// scopes the compiler builds, which these cases are not about.
const NO_PRESERVE = {
  enablePreserveExistingMemoizationGuarantees: false,
  validatePreserveExistingMemoizationGuarantees: false,
};
const MEMO_FLAG = { validateExhaustiveMemoizationDependencies: true, ...NO_PRESERVE };

// [name, body of C, environment, extra options, expected shape]
const CASES = [
  ['a memo block missing what its callback reads',
    'const v = useMemo(() => a.x, []);\nreturn <div>{v}</div>; }', MEMO_FLAG, {},
    [['Found missing memoization dependencies',
      ['This dependency list is missing values used by the callback', '[]'],
      ['Missing dependency `a.x`', 'a.x']]]],
  ['a callback covered by its list', 'const f = useCallback(() => a.x.y, [a.x]);\nreturn <div onClick={f}/>; }',
    MEMO_FLAG, {}, []],
  ['an overly precise list entry',
    'const v = useMemo(() => g(a), [a.y]);\nreturn <div>{v}</div>; }', MEMO_FLAG, {},
    [['Found missing/extra memoization dependencies', ['Missing dependency `a`', 'a'],
      ['Overly precise dependency `a.y`, use `a` instead', 'a.y']]]],
  ['memo blocks are not checked without the switch',
    'const v = useMemo(() => a.x, []);\nreturn <div>{v}</div>; }', NO_PRESERVE, {}, []],
  ['an effect listing what it does not read',
    'useEffect(() => { console.log(a); }, [a, b]);\nreturn <div/>; }',
    { validateExhaustiveEffectDependencies: 'all' }, {},
    [['Found extra effect dependencies', ['Unnecessary dependency `b`', 'b']]]],
  ['an effect missing what it reads',
    'useEffect(() => { console.log(a, b); }, [a]);\nreturn <div/>; }',
    { validateExhaustiveEffectDependencies: 'all' }, {},
    [['Found missing effect dependencies',
      ['This dependency list is missing values used by the callback', '[a]'],
      ['Missing dependency `b`', 'b']]]],
  ['missing-only leaves extra entries alone',
    'useEffect(() => { console.log(a); }, [a, b]);\nreturn <div/>; }',
    { validateExhaustiveEffectDependencies: 'missing-only' }, {}, []],
  ['extra-only leaves missing entries alone',
    'useEffect(() => { console.log(a, b); }, [a]);\nreturn <div/>; }',
    { validateExhaustiveEffectDependencies: 'extra-only' }, {}, []],
  ['a state setter need not be listed',
    'const [x, setX] = useState(0);\nuseEffect(() => { setX(a); }, [a]);\nreturn <div>{x}</div>; }',
    { validateExhaustiveEffectDependencies: 'all' }, {}, []],
  ['an effect storing a value derived from both its dependencies',
    'const [s, setS] = useState("");\nuseEffect(() => { setS(a + " " + b); }, [a, b]);\nreturn <div>{s}</div>; }',
    { validateNoDerivedComputationsInEffects: true }, {},
    [['Values derived from props and state should be calculated during render, not in an effect',
      ['This state update stores a value that can be calculated during render', 'setS'],
      ['These reactive values contribute to the derived state', 'a'], [null, 'b']]]],
  ['a third dependency the callback never reads',
    'const c = b.c;\nconst [s, setS] = useState("");\nuseEffect(() => { setS(a + " " + b); }, [a, b, c]);\nreturn <div>{s}</div>; }',
    { validateNoDerivedComputationsInEffects: true }, {}, []],
  ['a setter fed from one of two dependencies',
    'const [s, setS] = useState("");\nuseEffect(() => { setS(a); }, [a, b]);\nreturn <div>{s}</div>; }',
    { validateNoDerivedComputationsInEffects: true }, {}, []],
  ['a branch on a dependency',
    'const [s, setS] = useState("");\nuseEffect(() => { if (a) { setS(a + b); } }, [a, b]);\nreturn <div>{s}</div>; }',
    { validateNoDerivedComputationsInEffects: true }, {}, []],
];

test('dependency lists and derived state are reported by the switched-on checks', () => {
  for (const [name, body, environment, extra, expected] of CASES) {
    const source = COMPONENT + body;
    assert.deepEqual(shape(source, run(source, environment, extra).errors), expected, name);
  }
});

const HELP_START =
  'Using an effect triggers an additional render which can hurt performance and user experience, ' +
  'potentially briefly showing stale values to the user\n\nThis setState call is setting a derived ' +
  'value that depends on the following reactive sources:\n\n';

test('lint mode draws where a value stored by an effect comes from', () => {
  const environment = { validateNoDerivedComputationsInEffectsExp: true };
  const lint = { outputMode: 'lint' };
  const fromProp =
    'function C({ value }) {\n  const [v, setV] = useState(0);\n' +
    '  useEffect(() => { setV(value * 2); }, [value]);\n  return <div>{v}</div>;\n}\n';
  const [finding, ...rest] = run(fromProp, environment, lint).errors;
  assert.deepEqual(rest, []);
  assert.equal(finding.message, 'You might not need an effect. Derive values in render, not effects.');
  assert.deepEqual(shape(fromProp, [finding])[0].slice(1),
    [['This should be computed during render, not in an effect', 'setV']]);
  const help = finding.helpMessage;
  assert.ok(help.startsWith(HELP_START + 'Props: [value]\n\nData Flow Tree:\n'), help);
  assert.match(help, /\n└── value \(Prop\)\n\nSee: \S+$/);

  // State flows in as a leaf of its own kind, beside the prop.
  const fromBoth =
    'function C({ value }) {\n  const [n, setN] = useState(0);\n  const [v, setV] = useState(0);\n' +
    '  useEffect(() => { setV(value + n); }, [value, n]);\n  return <div>{v}{n}</div>;\n}\n';
  const both = run(fromBoth, environment, lint).errors;
  assert.equal(both.length, 1);
  assert.ok(both[0].helpMessage.includes('Props: [value]\nState: [n]\n\n'), both[0].helpMessage);
  assert.ok(both[0].helpMessage.includes('├── value (Prop)\n└── n (State)'), both[0].helpMessage);

  // A setter also called from an event handler holds uses outside the effect.
  const alsoInHandler =
    'function C({ value }) {\n  const [v, setV] = useState(0);\n' +
    '  useEffect(() => { setV(value); }, [value]);\n' +
    '  return <button onClick={() => setV(0)}>{v}</button>;\n}\n';
  assert.deepEqual(run(alsoInHandler, environment, lint).errors, []);
  // Outside lint mode the derivation-tracking form does not run.
  assert.deepEqual(run(fromProp, environment).errors, []);
});

test('the derivation tree follows named values and gives up where the effect does more', () => {
  const environment = { validateNoDerivedComputationsInEffectsExp: true };
  const tree = (source) =>
    run(source, environment, { outputMode: 'lint' }).errors
      .filter((e) => e.message === 'You might not need an effect. Derive values in render, not effects.')
      .map((e) => e.helpMessage.split('Data Flow Tree:\n')[1].split('\n\nSee: ')[0]);
  const component = (effect, before = '') =>
    `function C({ value, cb }) {\n  const [v, setV] = useState(0);\n  ${before}\n  useEffect(() => { ${effect} }, [value]);\n  return <div>{v}</div>;\n}\n`;
  // Named values in between are drawn, the prop last.
  assert.deepEqual(tree(component('setV(label);', 'const doubled = value * 2; const label = "x" + doubled;')),
    ['└── label\n    └── doubled\n        └── value (Prop)']);
  // Every parameter of a hook is a source.
  assert.deepEqual(tree('function useThing(a, b) {\n  const [v, setV] = useState(0);\n' +
    '  useEffect(() => { setV(a + b); }, [a, b]);\n  return v;\n}\n'), ['├── a (Prop)\n└── b (Prop)']);
  // A method call on a global is fine; calling a global or a prop, or a
  // cleanup reading a source, is more than deriving.
  assert.deepEqual(tree(component('console.log(1); setV(value);')), ['└── value (Prop)']);
  assert.deepEqual(tree(component('track(); setV(value);')), []);
  assert.deepEqual(tree(component('cb(); setV(value);')), []);
  assert.deepEqual(tree(component('setV(value); return () => { f(value); };')), []);
  // A value carried around a loop still ends its tree.
  assert.equal(tree(component('setV(x);', 'let x = value; for (let i = 0; i < 3; i++) { x = x + i; }')).length, 1);
});

// fixtures/vavuv-dependency-violations/<name>.jsx.input with the compiler
// environment in <name>.jsx.options.json; <name>.jsx.expected: one line per
// diagnostic, its message, then " | label: marked text" per label.
// NUV_UPDATE_FIXTURES=1 writes the expected files.
test('dependency violation fixtures come out uncompiled with their diagnostics', () => {
  const dir = join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'vavuv-dependency-violations');
  const inputs = readdirSync(dir).filter((name) => name.endsWith('.input')).sort();
  assert.ok(inputs.length > 0);
  for (const input of inputs) {
    const file = input.slice(0, -'.input'.length);
    const source = readFileSync(join(dir, input), 'utf8');
    const environment = JSON.parse(readFileSync(join(dir, `${file}.options.json`), 'utf8'));
    const result = transformSync(file, source, { vavuvCompiler: { reportDiagnostics: true, environment } });
    const text = result.errors
      .map((e) => e.message + e.labels.map((l) => ` | ${l.message}: ${source.slice(l.start, l.end)}`).join('') + '\n')
      .join('');
    if (process.env.NUV_UPDATE_FIXTURES) writeFileSync(join(dir, `${file}.expected`), text);
    assert.equal(text, readFileSync(join(dir, `${file}.expected`), 'utf8'), file);
    assert.ok(result.errors.length > 0, file);
    assert.equal(result.code, transformSync(file, source, { vavuvCompiler: false }).code, file);
  }
});
