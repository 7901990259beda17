// Vavuv Refresh through the module: component registrations and hook
// signatures in the printed code, and the output run under Node with
// recording registration and signature functions.
import assert from 'node:assert/strict';
import test from 'node:test';
import vm from 'node:vm';

import { transform, transformSync } from '../index.js';

const OPTIONS = { vavuvCompiler: false, jsx: { refresh: true } };

// The printed code on one line.
function compile(source, refresh = true, file = 'a.jsx') {
  const result = transformSync(file, source, { vavuvCompiler: false, jsx: { refresh } });
  assert.deepEqual(result.errors, [], source);
  assert.equal(result.fatal, false, source);
  return result.code.replace(/\n\t*/g, ' ').trim();
}

test('registrations', () => {
  const cases = [
    ['function App() {}', 'function App() {} _c = App; var _c; $RefreshReg$(_c, "App");'],
    [
      'const Foo = memo(() => null);',
      'const Foo = memo(_c = () => null); _c2 = Foo; var _c, _c2; $RefreshReg$(_c, "Foo$memo"); $RefreshReg$(_c2, "Foo");',
    ],
    [
      'export default memo(forwardRef(() => null));',
      'export default _c3 = memo(_c2 = forwardRef(_c = () => null)); var _c, _c2, _c3; ' +
        '$RefreshReg$(_c, "%default%$memo$forwardRef"); $RefreshReg$(_c2, "%default%$memo"); $RefreshReg$(_c3, "%default%");',
    ],
  ];
  for (const [source, expected] of cases) assert.equal(compile(source), expected);
  for (const source of [
    'function app() {}',
    'const Foo = 1;',
    'const Foo = () => () => null;',
    'const Foo = () => null, Bar = () => null;',
    'const Foo = require("x");',
    'const Foo = import("x");',
    'const Foo = styled.div`a`;',
  ]) {
    assert.equal(compile(source).includes('$RefreshReg$'), false, source);
  }
  assert.ok(compile('const Foo = styled.div`a`; <Foo/>;').endsWith('var _c; $RefreshReg$(_c, "Foo");'));
});

test('registration callee options', () => {
  assert.equal(
    compile('export function App() {}', { refreshReg: 'import.meta.reg' }),
    'export function App() {} _c = App; var _c; import.meta.reg(_c, "App");',
  );
  assert.equal(
    compile('const R = {}; function App() {}', { refreshReg: 'R.reg' }),
    'const R = {}; function App() {} _c = App; var _c; R.reg(_c, "App");',
  );
});

test('hook signatures', () => {
  const source = 'function App() { const [count, setCount] = useState(0); useEffect(() => {}); }';
  assert.equal(
    compile(source, { emitFullSignatures: true }),
    'var _s = $RefreshSig$(); function App() { _s(); const [count, setCount] = useState(0); useEffect(() => {}); } ' +
      '_s(App, "useState{[count, setCount](0)}\\\\nuseEffect{}"); _c = App; var _c; $RefreshReg$(_c, "App");',
  );
  assert.ok(compile(source).includes('_s(App, "8FkJzHhZsFmVL5otHHrie84nHpk=");'));
  assert.ok(
    compile('import { useFoo } from "./foo"; export function App() { useFoo(); }').includes(
      '_s(App, "h6pmm+D1WB3eHMUbNYCujtjnoK0=", false, function() { return [useFoo]; });',
    ),
  );
  assert.ok(compile('export function App() { useBar(); }').includes('_s(App, "2Q+qQVulik5PRox7aREmLq7Y7YQ=", true);'));
  assert.equal(compile('function App() { if (x) { useState(0); } } useState(1);').includes('_s'), false);
  assert.equal(
    compile('const Foo = () => useState(0);'),
    'var _s = $RefreshSig$(); const Foo = () => { _s(); return useState(0); }; _s(Foo, "rGEI62VsuwnwPY/75ViYiWAYY24="); ' +
      '_c = Foo; var _c; $RefreshReg$(_c, "Foo");',
  );
  assert.ok(
    compile('const Foo = memo(() => { useState(0); });').includes(
      'const Foo = _s(memo(_c = _s(() => { _s(); useState(0); }, "rGEI62VsuwnwPY/75ViYiWAYY24=")), "rGEI62VsuwnwPY/75ViYiWAYY24=");',
    ),
  );
});

test('the asynchronous entry gives the same result', async () => {
  const source = 'const Foo = memo(() => { useState(0); }); export default function App() { useFoo(); }';
  assert.deepEqual(await transform('a.jsx', source, OPTIONS), transformSync('a.jsx', source, OPTIONS));
});

test('deep higher-order calls end in code or "nesting too deep", never a crash', async () => {
  const chain = (depth) => `export default ${'memo('.repeat(depth)}() => null${')'.repeat(depth)};`;
  const shallow = transformSync('a.jsx', chain(1000), OPTIONS);
  assert.equal(shallow.fatal, false);
  assert.ok(shallow.code.includes('$RefreshReg$(_c1001, "%default%");'));
  for (const result of [
    transformSync('a.jsx', chain(100000), OPTIONS),
    await transform('a.jsx', chain(100000), OPTIONS),
  ]) {
    assert.equal(result.fatal, true);
    assert.ok(result.errors.some((error) => error.message === 'nesting too deep'));
  }
});

test('the output runs: registrations get the functions, a component calls its signature first', () => {
  const source = [
    'function useCounter() { const [n] = useState(0); return n; }',
    'function App() { const n = useCounter(); useEffect(() => {}); return n; }',
    'const Memo = memo(() => { useState(1); return null; });',
  ].join('\n');
  const { code } = transformSync('a.jsx', source, OPTIONS);
  const log = [];
  const registered = [];
  const context = {
    $RefreshReg$: (value, id) => registered.push([value, id]),
    $RefreshSig$: () => {
      const signature = function (...args) {
        log.push(['signature', args.length === 0 ? 'body' : 'definition']);
        if (args.length > 0) signature.registered = args;
        return args[0];
      };
      return signature;
    },
    useState: (value) => {
      log.push(['useState']);
      return [value, () => {}];
    },
    useEffect: () => log.push(['useEffect']),
    memo: (component) => component,
  };
  vm.runInNewContext(`${code}\nthis.App = App; this.Memo = Memo;`, context);
  assert.deepEqual(
    registered.map(([value, id]) => [typeof value, id]),
    [
      ['function', 'App'],
      ['function', 'Memo$memo'],
      ['function', 'Memo'],
    ],
  );
  assert.equal(registered[0][0], context.App);
  assert.equal(registered[2][0], context.Memo);
  log.length = 0;
  assert.equal(context.App(), 0);
  assert.deepEqual(log, [['signature', 'body'], ['signature', 'body'], ['useState'], ['useEffect']]);
});
