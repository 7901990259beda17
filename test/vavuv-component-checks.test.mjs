// The rule checks of the compiler end to end: what a program's run reports.
import assert from 'node:assert/strict';
import test from 'node:test';

import { transformSync } from '../index.js';

function report(source, environment, extra = {}) {
  const options = { vavuvCompiler: { reportDiagnostics: true, environment, ...extra } };
  const result = transformSync('src/a.jsx', source, options);
  return result.errors.map((e) => [e.message, ...e.labels.map((l) => l.message ?? '')]);
}

test('capitalized calls are reported unless the name is listed or all capitals', () => {
  const source = 'function C() { const a = Foo(); const b = FOO(); return <div>{a}{b}{Bar()}</div>; }';
  const detail = (name) => ['Capitalized function called without JSX', `\`${name}\` may be a component`];
  assert.deepEqual(report(source, { validateNoCapitalizedCalls: [] }), [detail('Foo'), detail('Bar')]);
  assert.deepEqual(report(source, { validateNoCapitalizedCalls: ['Bar'] }), [detail('Foo')]);
  assert.deepEqual(report(source, {}), []);
});

test('the JSX checks and the effect check run in lint mode only', () => {
  const source =
    'function C() {\n' +
    '  const [x, setX] = useState(0);\n' +
    '  useEffect(() => { setX(1); }, []);\n' +
    '  const Comp = make();\n' +
    '  let el;\n' +
    '  try { el = <Comp />; } catch (e) { el = null; }\n' +
    '  return el;\n' +
    '}\n';
  const environment = {
    validateNoSetStateInEffects: true,
    validateNoJsxInTryStatements: true,
    validateStaticComponents: true,
  };
  const lint = report(source, environment, { outputMode: 'lint' }).sort();
  assert.deepEqual(lint, [
    ['Avoid constructing JSX within try/catch', 'Avoid constructing JSX within try/catch'],
    ['Calling setState synchronously within an effect can trigger cascading renders',
      'Avoid calling setState() directly within an effect', 'This is the containing effect'],
    ['Cannot create components during render', 'This component is created during render',
      'The component is created during render here'],
  ]);
  assert.deepEqual(report(source, environment), []);
});
