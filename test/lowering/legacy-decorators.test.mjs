// Legacy decorators run: lowered snippets log what each decorator receives
// (target, key, descriptor, parameter index) and in what order, and the
// replacements they return take effect; refused and deep input end with
// diagnostics, never a crash.
import assert from 'node:assert/strict';
import test from 'node:test';

import { lowerSync, runInRealm } from './harness.mjs';

const SET = 'legacy-decorators';

// Decorators that log their arguments; `describe` names a target and a
// descriptor by their shape.
const PRELUDE = `
function describe(value) {
  if (typeof value === 'function') return 'class ' + value.name;
  if (value === undefined) return 'undefined';
  if (value === null) return 'null';
  if (typeof value === 'object' && typeof value.constructor === 'function' &&
      value === value.constructor.prototype) return value.constructor.name + '.prototype';
  if (typeof value === 'object') {
    return 'descriptor ' + ['value', 'get', 'set'].filter(function (k) { return value[k] !== undefined; }).join('+');
  }
  return String(value);
}
function tag(name) {
  return function (target, key, third) {
    log(name, describe(target), typeof key === 'symbol' ? key.toString() : String(key),
        typeof third === 'number' ? 'param ' + third : describe(third), arguments.length);
  };
}
`;

function run(source, set = SET) {
  const lowered = lowerSync('snippet.ts', PRELUDE + source, set);
  assert.deepEqual(lowered.errors.map((e) => e.message), [], source);
  return runInRealm(lowered.code);
}

test('decorators receive their targets, keys, descriptors and indices, last first', () => {
  const { log, result } = run(`
@tag('class') class C {
  constructor(@tag('ctor param 0') a, @tag('ctor param 1a') @tag('ctor param 1b') b) {}
  @tag('m outer') @tag('m inner') m(x, @tag('m param 1') y) {}
  @tag('static s') static s() {}
  @tag('field') field = 1;
  @tag('getter') get g() { return 1; }
  @tag('symbol') [Symbol.iterator]() {}
  @tag('numeric') 7() {}
}
'done'`);
  assert.equal(result, 'value "done"');
  assert.deepEqual(log, [
    '"m param 1" "C.prototype" "m" "param 1" 3',
    '"m inner" "C.prototype" "m" "descriptor value" 3',
    '"m outer" "C.prototype" "m" "descriptor value" 3',
    '"static s" "class C" "s" "descriptor value" 3',
    '"field" "C.prototype" "field" "undefined" 3',
    '"getter" "C.prototype" "g" "descriptor get" 3',
    '"symbol" "C.prototype" "Symbol(Symbol.iterator)" "descriptor value" 3',
    '"numeric" "C.prototype" "7" "descriptor value" 3',
    '"ctor param 1b" "class C" "undefined" "param 1" 3',
    '"ctor param 1a" "class C" "undefined" "param 1" 3',
    '"ctor param 0" "class C" "undefined" "param 0" 3',
    '"class" "class C" "undefined" "undefined" 1',
  ]);
});

test('returned classes and descriptors replace the originals', () => {
  const { log, result } = run(`
function replace(target) {
  return class Replaced extends target { static kind() { return 'replaced'; } };
}
function twice(target, key, descriptor) {
  var inner = descriptor.value;
  return { value: function () { return inner.call(this) * 2; }, writable: true, configurable: true };
}
@replace class C {
  static make() { return new C(); }
  @twice n() { return 21; }
}
var made = C.make();
log(C.name, C.kind(), made instanceof C, made.n());
var exported = C;
exported`);
  // The static method builds the decorated class through the alias.
  assert.deepEqual(log, ['"Replaced" "replaced" true 42']);
  assert.equal(result, 'value function Replaced');
});

test('a decorator with a private-in check runs inside the class, the class decoration after it', () => {
  // With class properties lowered the check's block moves after the class
  // and the private names become helper calls; the order and the answers
  // stay.
  const source = `
function seen(target) { log('class', describe(target)); }
function check(fn) {
  return function (target, key) { log('member', describe(target), key, fn(target), fn({})); };
}
@seen class C {
  @check((p) => #x in new p.constructor()) m() {}
  #x = 1;
}
@seen class S {
  static z = S.name;
  @check((p) => #s in p.constructor) @check((p) => #x in new p.constructor()) f = 2;
  #x = 1;
  static #s;
}
class Plain {
  @check((t) => #p in t) static n() {}
  static #p = 3;
}
log(typeof C, S.z);`;
  for (const set of [SET, 'legacy-decorators-class-properties', 'legacy-decorators-static-blocks']) {
    const { log } = run(source, set);
    assert.deepEqual(log, [
      '"member" "C.prototype" "m" true false',
      '"class" "class C"',
      '"member" "S.prototype" "f" true false',
      '"member" "S.prototype" "f" true false',
      '"class" "class S"',
      '"member" "class Plain" "n" true false',
      '"function" "S"',
    ], set);
  }
});

test('member and parameter decorators of a class expression end with one error at the first', () => {
  const message = 'Legacy decorators on members of a class expression are not supported';
  const cases = [
    ['x = class { @a m() {} @b n() {} };', '@a'],
    ['x = @dec class { m(@p a) {} };', '@p'],
    ['x = class { constructor(@p a) {} };', '@p'],
    ['x = class { @a static y = 1; };', '@a'],
  ];
  for (const [source, label] of cases) {
    const result = lowerSync('a.mts', `${source}\n`, SET);
    assert.equal(result.fatal, true, source);
    assert.deepEqual(result.errors.map((e) => e.message), [message], source);
    const [{ start, end }] = result.errors[0].labels;
    assert.equal(source.slice(start, end), label, source);
  }
  // A decorated class expression without member decorators keeps them;
  // an ambient class drops them silently.
  assert.deepEqual(lowerSync('a.mts', 'x = @dec class {};\n', SET).errors, []);
  const ambient = lowerSync('a.mts', 'declare class D { m(@p a): void; }\n', SET);
  assert.deepEqual([ambient.fatal, ambient.errors], [false, []]);
});

test('many decorators, many computed keys and deep nesting give code or "nesting too deep"', () => {
  const many = lowerSync('a.mts', `class C { ${'@d '.repeat(100000)}m() {} }\n`, SET);
  assert.equal(many.fatal, false);
  assert.equal(many.code.split('\n').filter((line) => line.trim() === 'd,').length, 99999);

  const keys = Array.from({ length: 100000 }, (_, i) => `@d [k${i}()]() {}`).join(' ');
  const named = lowerSync('a.mts', `class C { ${keys} }\n`, SET);
  assert.equal(named.fatal, false);
  assert.ok(named.code.includes('_decorate([d], C.prototype, _k99999, null);'));

  for (const depth of [200, 10000]) {
    let source = '';
    for (let i = 0; i < depth; i++) source += `@d class C${i} { m() { return C${i}; } static f() { `;
    source += '}'.repeat(depth * 2);
    const result = lowerSync('a.mts', source, SET);
    if (result.fatal) {
      assert.deepEqual([...new Set(result.errors.map((e) => e.message))], ['nesting too deep'], `${depth}`);
    } else {
      assert.deepEqual(result.errors, [], `${depth}`);
      // Each class drains before its outer class exits.
      assert.equal(result.code.split('\n').filter((l) => /^\t*C\d+ = _C\d* = _decorate/.test(l)).length, depth);
    }
  }
});

test('accessor properties keep their values per instance and class, and decorate as accessors', () => {
  const { log } = run(`
@tag('class') class C {
  @tag('x') accessor x = 1;
  @tag('y') static accessor y = 'y';
}
var a = new C(), b = new C();
a.x = 5;
C.y = 'z';
log(a.x, b.x, C.y, Object.keys(a).length);`);
  assert.deepEqual(log, [
    '"x" "C.prototype" "x" "descriptor get+set" 3',
    '"y" "class C" "y" "descriptor get+set" 3',
    '"class" "class C" "undefined" "undefined" 1',
    '5 1 "z" 0',
  ]);
});

// Lowered with metadata; the log lists each recorded entry as
// "target key metadataKey value".
function runMetadata(source, set = 'decorator-metadata') {
  const lowered = lowerSync('snippet.ts', `${PRELUDE}${source}
(globalThis.__designMetadata || []).forEach(function (entry) {
  var value = entry.value;
  var shown = Array.isArray(value) ? '[' + value.map(function (v) { return v && v.name || String(v); }).join(', ') + ']'
    : value && value.name || String(value);
  log(describe(entry.target), String(entry.key), entry.metadataKey, shown);
});`, set);
  assert.deepEqual(lowered.errors.map((e) => e.message), [], source);
  return { code: lowered.code, ...runInRealm(lowered.code) };
}

test('metadata records design types, parameter types and return types as decorators run', () => {
  const { log } = runMetadata(`
function dec() {}
class Service {}
@dec class C {
  constructor(a: string, @dec b: Service) {}
  @dec m(a: number, b): Service { return new Service(); }
  @dec async later() {}
  @dec get g(): boolean { return true; }
  @dec field: string | null;
  @dec missing: NotDeclared;
}`);
  assert.deepEqual(log, [
    '"C.prototype" "m" "design:returntype" "Service"',
    '"C.prototype" "m" "design:paramtypes" "[Number, Object]"',
    '"C.prototype" "m" "design:type" "Function"',
    '"C.prototype" "later" "design:returntype" "Promise"',
    '"C.prototype" "later" "design:paramtypes" "[]"',
    '"C.prototype" "later" "design:type" "Function"',
    '"C.prototype" "g" "design:paramtypes" "[]"',
    '"C.prototype" "g" "design:type" "Boolean"',
    '"C.prototype" "field" "design:type" "Object"',
    // An undeclared type reads as Object at run time instead of throwing.
    '"C.prototype" "missing" "design:type" "Object"',
    '"class C" "undefined" "design:paramtypes" "[String, Service]"',
  ]);
});

test('enum annotations give the enum\'s member kind when it is declared before the class', () => {
  const source = `
enum Strings { a = "a", b = \`b\` }
enum Numbers { a, b = 2, c = -1 }
enum Mixed { a = 1, b = "b" }
enum Empty {}
enum Computed { a = f() }
class C {
  @dec strings: Strings;
  @dec numbers: Numbers;
  @dec mixed: Mixed;
  @dec empty: Empty;
  @dec computed: Computed;
  @dec later: Later;
}
enum Later { a = "a" }
`;
  const lowered = lowerSync('a.mts', source, 'decorator-metadata');
  assert.deepEqual(lowered.errors, []);
  const types = [...lowered.code.matchAll(/"design:type", (.*)\)\], C\.prototype, "(\w+)"/g)]
    .map(([, value, key]) => `${key}: ${value}`);
  assert.deepEqual(types, [
    'strings: String',
    'numbers: Number',
    'mixed: Object',
    'empty: Object',
    'computed: Object',
    'later: typeof Later === "undefined" ? Object : Later',
  ]);
});

test('deep unions and conditional types in annotations give code or "nesting too deep"', () => {
  for (const depth of [100, 100000]) {
    const union = `${'string | ('.repeat(depth)}string${')'.repeat(depth)}`;
    const conditional = `${'A extends B ? string : ('.repeat(depth)}string${')'.repeat(depth)}`;
    for (const type of [union, conditional]) {
      const result = lowerSync('a.mts', `class C { @dec x: ${type}; }\n`, 'decorator-metadata');
      if (result.fatal) {
        assert.deepEqual([...new Set(result.errors.map((e) => e.message))], ['nesting too deep']);
      } else {
        assert.deepEqual(result.errors, []);
        assert.ok(result.code.includes('_decorateMetadata("design:type", String)'), `${depth}`);
      }
    }
  }
});

test('with class properties or static-block lowering, the alias is assigned before static code reads it', () => {
  const source = `
function replace(target) { return class Replaced extends target {}; }
@tag('class') @replace class C {
  static y = 'y';
  static x = C.y;
  static { log('block', C.x, C.name); }
  @tag('field') f = 1;
}
log(C.name, C.x, new C().f);`;
  for (const set of ['legacy-decorators-class-properties', 'legacy-decorators-static-blocks']) {
    const lowered = lowerSync('snippet.ts', PRELUDE + source, set);
    assert.deepEqual(lowered.errors, [], set);
    assert.ok(!lowered.code.includes('static {'), set);
    assert.deepEqual(runInRealm(lowered.code).log, [
      '"block" "y" "C"',
      '"field" "C.prototype" "f" "undefined" 3',
      '"class" "class Replaced" "undefined" "undefined" 1',
      '"Replaced" "y" 1',
    ], set);
  }
});
