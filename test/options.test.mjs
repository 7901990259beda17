// Reading the arguments and the options object: only JavaScript types are
// tested here, and a value of the wrong type throws before anything runs.
import assert from 'node:assert/strict';
import test from 'node:test';

import { transform, transformSync } from '../index.js';

const JSX_CHOICE = 'Value is none of these types `String`, `JsxOptions`,  on TransformOptions.jsx';
const COMPILER_CHOICE =
  'Value is none of these types `bool`, `VavuvCompilerOptions`,  on TransformOptions.vavuvCompiler';

// Asserts that `call` throws an Error with `code` whose message is `message`
// exactly, or (for the host-worded conversion messages) ends with `suffix`
// and names the expected type.
function assertThrows(call, { code, message, suffix, expected }) {
  let thrown;
  try {
    call();
  } catch (error) {
    thrown = error;
  }
  assert.ok(thrown instanceof Error, 'expected an Error to be thrown');
  assert.equal(thrown.code, code);
  if (message !== undefined) assert.equal(thrown.message, message);
  if (suffix !== undefined) assert.ok(thrown.message.endsWith(suffix), thrown.message);
  if (expected !== undefined) assert.ok(thrown.message.includes(expected), thrown.message);
}

const wrongTypes = [
  // [description, options, failure]
  ['lang null', { lang: null }, { code: 'StringExpected', suffix: ' on TransformOptions.lang', expected: '`String`' }],
  ['lang a number', { lang: 1 }, { code: 'StringExpected', suffix: ' on TransformOptions.lang', expected: '`String`' }],
  ['lang an object', { lang: {} }, { code: 'StringExpected', suffix: ' on TransformOptions.lang' }],
  ['sourceType true', { sourceType: true }, { code: 'StringExpected', suffix: ' on TransformOptions.sourceType' }],
  ['sourcemap a number', { sourcemap: 1 }, { code: 'BooleanExpected', suffix: ' on TransformOptions.sourcemap', expected: '`bool`' }],
  ['sourcemap a string', { sourcemap: 'yes' }, { code: 'BooleanExpected', suffix: ' on TransformOptions.sourcemap' }],
  ['sourcemap null', { sourcemap: null }, { code: 'BooleanExpected', suffix: ' on TransformOptions.sourcemap' }],
  ['only the first wrong key is reported', { lang: 1, sourcemap: 'x' }, { code: 'StringExpected', suffix: ' on TransformOptions.lang' }],
  ['jsx a number', { jsx: 1 }, { code: 'InvalidArg', message: JSX_CHOICE }],
  ['jsx null', { jsx: null }, { code: 'InvalidArg', message: JSX_CHOICE }],
  ['jsx true', { jsx: true }, { code: 'InvalidArg', message: JSX_CHOICE }],
  ['jsx a function', { jsx: () => {} }, { code: 'InvalidArg', message: JSX_CHOICE }],
  ['jsx development a string', { jsx: { development: 'yes' } }, { code: 'InvalidArg', message: JSX_CHOICE }],
  ['jsx runtime a number', { jsx: { runtime: 1 } }, { code: 'InvalidArg', message: JSX_CHOICE }],
  ['jsx refresh null', { jsx: { refresh: null } }, { code: 'InvalidArg', message: JSX_CHOICE }],
  ['jsx refresh a string', { jsx: { refresh: 'on' } }, { code: 'InvalidArg', message: JSX_CHOICE }],
  ['jsx refreshSig a number', { jsx: { refresh: { refreshSig: 1 } } }, { code: 'InvalidArg', message: JSX_CHOICE }],
  ['vavuvCompiler a string', { vavuvCompiler: 'on' }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['vavuvCompiler null', { vavuvCompiler: null }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['compilationMode a number', { vavuvCompiler: { compilationMode: 1 } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['gating without importSpecifierName', { vavuvCompiler: { gating: { source: 'flags' } } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['gating null', { vavuvCompiler: { gating: null } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['dynamicGating without source', { vavuvCompiler: { dynamicGating: {} } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['target an empty object', { vavuvCompiler: { target: {} } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['target a number', { vavuvCompiler: { target: 19 } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['customMacros a string', { vavuvCompiler: { environment: { customMacros: 'x' } } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['validateExhaustiveEffectDependencies true', { vavuvCompiler: { environment: { validateExhaustiveEffectDependencies: true } } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['a number among the sources', { vavuvCompiler: { sources: ['src/', 1] } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
  ['environment null', { vavuvCompiler: { environment: null } }, { code: 'InvalidArg', message: COMPILER_CHOICE }],
];

test('options of the wrong type throw with their code and message', () => {
  for (const [, options, failure] of wrongTypes) {
    for (const call of [transformSync, transform]) {
      assertThrows(() => call('src/a.js', 'a = 1;', options), failure);
    }
    // The wrong type is reported even for a file the compiler would skip.
    assertThrows(() => transformSync('node_modules/a.js', '', options), failure);
  }
});

test('a wrong type in the options makes transform throw instead of returning a promise', () => {
  let returned;
  assert.throws(() => {
    returned = transform('a.js', '', { lang: 5 });
  });
  assert.equal(returned, undefined);
});

test('the file name and the source text must be strings', () => {
  const cases = [
    ['no arguments', []],
    ['a number as file name', [1, 'x']],
    ['only a file name', ['a.js']],
    ['null as source text', ['a.js', null]],
    ['a buffer as source text', ['a.js', Buffer.from('x')]],
  ];
  for (const [, args] of cases) {
    for (const call of [transformSync, transform]) {
      assertThrows(() => call(...args), { code: 'StringExpected', expected: '`String`' });
    }
  }
  // The arguments have no key, so there is no suffix.
  assert.throws(() => transformSync(1, 'x'), (error) => !error.message.includes(' on '));
});

const accepted = [
  ['no options', []],
  ['undefined', [undefined]],
  ['null', [null]],
  ['an empty object', [{}]],
  ['keys set to undefined', [{ lang: undefined, sourceType: undefined, sourcemap: undefined, jsx: undefined, vavuvCompiler: undefined }]],
  ['unknown texts for lang and sourceType', [{ lang: 'TS', sourceType: 'esm' }]],
  ['an unknown key', [{ minify: 'yes please' }]],
  ['a value that is not an object', [5]],
  ['jsx an empty object', [{ jsx: {} }]],
  ['jsx an empty array', [{ jsx: [] }]],
  ['jsx with every key', [{ jsx: { runtime: 'classic', development: true, throwIfNamespace: false, pure: false, importSource: 'x', pragma: 'h', pragmaFrag: 'F', refresh: { refreshReg: 'r', refreshSig: 's', emitFullSignatures: true } } }]],
  ['jsx refresh true', [{ jsx: { refresh: true } }]],
  ['vavuvCompiler false', [{ vavuvCompiler: false }]],
  ['vavuvCompiler an empty object', [{ vavuvCompiler: {} }]],
  ['unknown environment keys', [{ vavuvCompiler: { environment: { notASwitch: 42 } } }]],
  ['empty lists', [{ vavuvCompiler: { sources: [], eslintSuppressionRules: [], environment: { customMacros: [] } } }]],
  ['a meta target', [{ vavuvCompiler: { target: { kind: 'donotuse_meta_internal', runtimeModule: 'rt' } } }]],
  ['gating records', [{ vavuvCompiler: { gating: { source: 's', importSpecifierName: 'i' }, dynamicGating: { source: 'd' } } }]],
];

test('options of the right types are accepted', () => {
  // None of these options changes the output of this source.
  const plain = transformSync('src/a.js', 'a = 1;');
  assert.equal(plain.fatal, false);
  assert.deepEqual(plain.errors, []);
  for (const [description, rest] of accepted) {
    assert.deepEqual(transformSync('src/a.js', 'a = 1;', ...rest), plain, description);
  }
});

// Records every key looked up on an object, including nested objects.
function recorder(log, prefix, target) {
  return new Proxy(target, {
    get(object, key, receiver) {
      log.push(prefix + String(key));
      const value = Reflect.get(object, key, receiver);
      return value !== null && typeof value === 'object' && !Array.isArray(value)
        ? recorder(log, `${prefix}${String(key)}.`, value)
        : value;
    },
  });
}

const ENVIRONMENT_KEYS = [
  'customMacros', 'enableResetCacheOnSourceFileChanges', 'enablePreserveExistingMemoizationGuarantees',
  'validatePreserveExistingMemoizationGuarantees', 'validateExhaustiveMemoizationDependencies',
  'validateExhaustiveEffectDependencies', 'enableOptionalDependencies', 'enableNameAnonymousFunctions',
  'validateHooksUsage', 'validateRefAccessDuringRender', 'validateNoSetStateInRender', 'enableUseKeyedState',
  'validateNoSetStateInEffects', 'validateNoDerivedComputationsInEffects',
  'validateNoDerivedComputationsInEffectsExp', 'validateNoJsxInTryStatements', 'validateStaticComponents',
  'validateNoCapitalizedCalls', 'validateBlocklistedImports', 'validateSourceLocations',
  'validateNoImpureFunctionsInRender', 'validateNoFreezingKnownMutableFunctions',
  'enableAssumeHooksFollowRulesOfVavuv', 'enableTransitivelyFreezeFunctionExpressions', 'enableFunctionOutlining',
  'enableJsxOutlining', 'assertValidMutableRanges', 'enableCustomTypeDefinitionForReanimated',
  'enableTreatRefLikeIdentifiersAsRefs', 'enableTreatSetIdentifiersAsStateSetters', 'validateNoVoidUseMemo',
  'enableAllowSetStateFromRefsInEffects', 'enableVerboseNoSetStateInEffect', 'enableForest',
];

// Every key the readers look up, in reading order, when each record is given.
const KEY_PATHS = [
    'lang', 'sourceType', 'sourcemap',
    'jsx',
    'jsx.runtime', 'jsx.development', 'jsx.throwIfNamespace', 'jsx.pure', 'jsx.importSource', 'jsx.pragma',
    'jsx.pragmaFrag', 'jsx.refresh',
    'jsx.refresh.refreshReg', 'jsx.refresh.refreshSig', 'jsx.refresh.emitFullSignatures',
    'vavuvCompiler',
    'vavuvCompiler.compilationMode', 'vavuvCompiler.panicThreshold', 'vavuvCompiler.reportDiagnostics',
    'vavuvCompiler.target', 'vavuvCompiler.target.kind', 'vavuvCompiler.target.runtimeModule',
    'vavuvCompiler.gating', 'vavuvCompiler.gating.source', 'vavuvCompiler.gating.importSpecifierName',
    'vavuvCompiler.dynamicGating', 'vavuvCompiler.dynamicGating.source',
    'vavuvCompiler.noEmit', 'vavuvCompiler.outputMode', 'vavuvCompiler.eslintSuppressionRules',
    'vavuvCompiler.flowSuppressions', 'vavuvCompiler.ignoreUseNoVevari', 'vavuvCompiler.customOptOutDirectives',
    'vavuvCompiler.sources', 'vavuvCompiler.environment',
    ...ENVIRONMENT_KEYS.map((key) => `vavuvCompiler.environment.${key}`),
]

// Options that give every record, so that every key is looked up.
function everyRecord() {
  return {
    jsx: { refresh: {} },
    vavuvCompiler: {
      target: { kind: 'donotuse_meta_internal' },
      gating: { source: 's', importSpecifierName: 'i' },
      dynamicGating: { source: 'd' },
      environment: {},
    },
  };
}

test('keys are looked up once each, in their fixed order, and no others', () => {
  const log = [];
  transformSync('src/a.js', '', recorder(log, '', everyRecord()));
  assert.deepEqual(log, KEY_PATHS);
});

test('reading stops at the first wrong value: later keys are never looked up', () => {
  const log = [];
  assert.throws(() => transformSync('a.js', '', recorder(log, '', { sourceType: 7, jsx: {} })));
  assert.deepEqual(log, ['lang', 'sourceType']);
});

test('an exception thrown by a getter reaches the caller unchanged', () => {
  const boom = new RangeError('getter failed');
  const cases = [
    { get lang() { throw boom; } },
    { jsx: { get pure() { throw boom; } } },
    { vavuvCompiler: { environment: { get enableForest() { throw boom; } } } },
  ];
  for (const options of cases) {
    for (const call of [transformSync, transform]) {
      assert.throws(() => call('a.js', '', options), (error) => error === boom);
    }
  }
});

// What a call gives: its result, or the code and message of what it threw.
function outcome(call) {
  try {
    return { result: call() };
  } catch (error) {
    return { code: error.code, message: error.message };
  }
}

// `call` with `Object.prototype[key]` set to `value`; removed again before
// anything else runs.
function polluted(key, value, call) {
  Object.defineProperty(Object.prototype, key, { value, configurable: true, writable: true });
  try {
    return call();
  } finally {
    delete Object.prototype[key];
  }
}

// A value that every reader rejects, so reading it would throw; a required
// key is missing from its record instead, so reading a valid text for it
// would turn the failure into a success.
const POISON = Symbol('polluted');
const REQUIRED = { kind: 'donotuse_meta_internal', source: 'x', importSpecifierName: 'x' };

test('a key that an options object only inherits from Object.prototype is no option', async () => {
  const source = 'export function App() { const [a] = useState(0); return <b>{a}</b>; }';
  for (const path of KEY_PATHS) {
    const parts = path.split('.');
    const key = parts.at(-1);
    const options = everyRecord();
    const record = parts.slice(0, -1).reduce((object, part) => object[part], options);
    delete record[key];
    const value = Object.hasOwn(REQUIRED, key) ? REQUIRED[key] : POISON;
    const expected = outcome(() => transformSync('src/a.jsx', source, options));
    assert.deepEqual(polluted(key, value, () => outcome(() => transformSync('src/a.jsx', source, options))), expected, path);
    // `transform` reads its options before it returns the promise.
    const started = polluted(key, value, () => outcome(() => transform('src/a.jsx', source, options)));
    if (started.result) started.result = await started.result;
    assert.deepEqual(started, expected, path);
  }
  // A hole of a list reads as a hole, not as Object.prototype's element.
  const holes = { vavuvCompiler: { sources: [, 'src/'] } }; // eslint-disable-line no-sparse-arrays
  const failure = { code: 'InvalidArg', message: COMPILER_CHOICE };
  assert.deepEqual(polluted('0', 'src/', () => outcome(() => transformSync('src/a.js', '', holes))), failure);
});

test('values written into Object.prototype change no output', () => {
  const source = 'export function App() { const [a] = useState(0); return <b>{a}</b>; }';
  const cases = [
    // [key, value, options]
    ['vavuvCompiler', false, {}],
    ['jsx', 'preserve', {}],
    ['runtime', 'classic', { jsx: {} }],
    ['pragma', 'INJECT(),h', { jsx: { runtime: 'classic' } }],
    ['refresh', true, { jsx: {} }],
    ['refreshReg', 'x;INJECT();y', { jsx: { refresh: {} } }],
    ['compilationMode', 'all', { vavuvCompiler: {} }],
    ['gating', { source: 'flags', importSpecifierName: 'isOn' }, { vavuvCompiler: {} }],
    ['sources', [], { vavuvCompiler: {} }],
  ];
  for (const [key, value, options] of cases) {
    const expected = transformSync('src/a.jsx', source, options);
    assert.equal(expected.fatal, false);
    assert.deepEqual(polluted(key, value, () => transformSync('src/a.jsx', source, options)), expected, key);
  }
});

// A proxy that answers `lang` itself and whose prototype is always another such proxy.
function endless() {
  return new Proxy({}, { getPrototypeOf: () => endless(), get: (_, key) => (key === 'lang' ? 'tsx' : undefined) });
}

test('keys of the options object itself and of its own classes are read', () => {
  class Jsx {
    get jsx() {
      return 'preserve';
    }
  }
  class Refresh {
    refreshReg = 'R.reg';
    get refreshSig() {
      return 'S.sig';
    }
  }
  class Base {
    get lang() {
      return 'tsx';
    }
  }
  class Derived extends Base {}
  const typed = 'const a = <b/>; let t: number;';
  const component = 'function App() { useState(); }';
  const cases = [
    // [file name, source, options, fragment of the printed code]
    ['a.jsx', 'const a = <b/>;', new Jsx(), 'const a = <b />;'],
    ['a.js', typed, Object.create({ lang: 'tsx' }), 'jsx("b", {}); let t;'],
    ['a.js', typed, new Derived(), 'jsx("b", {}); let t;'],
    ['a.js', typed, Object.assign(Object.create(null), { lang: 'tsx' }), 'jsx("b", {}); let t;'],
    // A proxy's own answer counts, though no object owns the key.
    ['a.js', typed, new Proxy({}, { get: (_, key) => (key === 'lang' ? 'tsx' : undefined) }), 'let t;'],
    // Nor does a chain without end keep the reading from ending.
    ['a.js', typed, endless(), 'let t;'],
    ['a.jsx', component, { vavuvCompiler: false, jsx: { refresh: new Refresh() } }, 'var _s = S.sig();'],
    ['a.jsx', component, { vavuvCompiler: false, jsx: { refresh: new Refresh() } }, 'R.reg(_c, "App");'],
  ];
  for (const [file, source, options, fragment] of cases) {
    const result = transformSync(file, source, options);
    assert.equal(result.fatal, false, JSON.stringify(result.errors));
    assert.ok(result.code.replace(/\n\t*/g, ' ').includes(fragment), result.code);
  }
  // The first owner on the chain decides: a class's value hides Object.prototype's.
  const shadowed = polluted('lang', POISON, () => transformSync('a.js', typed, new Derived()));
  assert.equal(shadowed.fatal, false, JSON.stringify(shadowed.errors));
});

test('option texts that become code are printed in the form given, module names quoted', () => {
  const element = 'export function App() { return <div/>; }';
  const hook = 'export function App() { useState(); return 1; }';
  const cases = [
    // [source, options, fragments of the printed code]
    ['<a/>;', { jsx: { runtime: 'classic', pragma: '\u00fcn\u00ef.h' } }, ['\u00fcn\u00ef.h("a", null)']],
    ['export {}; <></>;', { jsx: { runtime: 'classic', pragma: 'import.meta', pragmaFrag: 'this' } }, ['import.meta(this, null)']],
    [hook, { vavuvCompiler: false, jsx: { refresh: { refreshReg: 'import.meta', refreshSig: 'window.$sig' } } },
      ['var _s = window.$sig();', 'import.meta(_c, "App");']],
    [hook, { vavuvCompiler: false, jsx: { refresh: { refreshReg: '$', refreshSig: 'import.meta.sig' } } },
      ['var _s = import.meta.sig();', '$(_c, "App");']],
    [element, { vavuvCompiler: { gating: { source: 'flags', importSpecifierName: 'useFlag' } } },
      ['import { useFlag } from "flags";', 'export const App = useFlag() ?']],
    [element, { vavuvCompiler: { gating: { source: 'a"b\n\u2028', importSpecifierName: 'isOn' } } },
      ['import { isOn } from "a\\"b\\n\\u2028";']],
    ['export function App() { "use memo if(isOn)"; return <div/>; }', { vavuvCompiler: { dynamicGating: { source: "'x\"" } } },
      ['import { isOn } from "\'x\\"";']],
    [element, { vavuvCompiler: { target: { kind: 'donotuse_meta_internal', runtimeModule: 'rt"\n' } } },
      ['from "rt\\"\\n";']],
    [element, { jsx: { importSource: 'x"y' } }, ['from "x\\"y/jsx-runtime";']],
  ];
  for (const [source, options, fragments] of cases) {
    const result = transformSync('src/a.jsx', source, options);
    assert.equal(result.fatal, false, JSON.stringify(result.errors));
    const code = result.code.replace(/\n\t*/g, ' ');
    for (const fragment of fragments) assert.ok(code.includes(fragment), `${fragment} in ${code}`);
  }
});

test('a callee read from import.meta is an error where the file is no module', () => {
  const message =
    'A JSX factory or Vavuv Refresh function read from `import.meta` cannot be called in a script or ' +
    'CommonJS file, where `import.meta` does not exist.';
  const component = 'function App() { useState(); }';
  const classic = (pragmas) => ({ jsx: { runtime: 'classic', ...pragmas } });
  const refresh = (callees) => ({ vavuvCompiler: false, jsx: { refresh: callees } });
  const cases = [
    // [file name, source, options, fatal]
    ['a.jsx', '<a/>;', { sourceType: 'script', ...classic({ pragma: 'import.meta.h' }) }, true],
    ['a.jsx', '<></>;', { sourceType: 'commonjs', ...classic({ pragmaFrag: 'import.meta' }) }, true],
    // Both pragmas read it: one error each.
    ['a.jsx', '<><a/></>;', { sourceType: 'commonjs', ...classic({ pragma: 'import.meta.h', pragmaFrag: 'import.meta.F' }) }, true],
    ['a.jsx', '/** @jsx import.meta.h */ <a/>;', { sourceType: 'commonjs', ...classic() }, true],
    // Without module syntax an unambiguous file is a script.
    ['a.jsx', '<a/>;', classic({ pragma: 'import.meta.h' }), true],
    ['a.jsx', component, { sourceType: 'commonjs', ...refresh({ refreshReg: 'import.meta.reg' }) }, true],
    ['a.jsx', component, refresh({ refreshReg: 'import.meta', refreshSig: 'import.meta.sig' }), true],
    // Not used, so not read.
    ['a.jsx', '<a/>;', { sourceType: 'script', jsx: { pragma: 'import.meta.h' } }, false],
    ['a.jsx', 'function app() {}', { sourceType: 'commonjs', ...refresh({ refreshReg: 'import.meta.reg' }) }, false],
    ['a.jsx', 'let a;', { sourceType: 'script', ...classic({ pragma: 'import.meta.h' }) }, false],
    // Module code holds it.
    ['a.jsx', '<a/>;', { sourceType: 'module', ...classic({ pragma: 'import.meta.h' }) }, false],
    ['a.jsx', 'export {}; <a/>;', classic({ pragma: 'import.meta.h' }), false],
    ['a.jsx', `export ${component}`, refresh({ refreshReg: 'import.meta.reg', refreshSig: 'import.meta.sig' }), false],
  ];
  for (const [file, source, options, fatal] of cases) {
    const result = transformSync(file, source, options);
    const label = `${file}: ${source} ${JSON.stringify(options)}`;
    assert.equal(result.fatal, fatal, label);
    const expected = !fatal ? [] : options.jsx.pragmaFrag && options.jsx.pragma ? [message, message] : [message];
    assert.deepEqual(result.errors.map((error) => error.message), expected, label);
    if (!fatal) assert.equal(result.code.includes('import.meta'), options.sourceType === 'module' || source.startsWith('export'), label);
  }
});
