// Differential snippets for the lowerings: a small program runs as written
// and as lowered by the test-only `lowerSync`, each in a fresh realm whose
// helpers log every read, write, key and call of the objects they track
// (with the receiver of each call). Both runs must log the same lines and
// end with the same value: that is what shows an object, a key or a callee
// evaluated exactly once and a call keeping its `this`.
//
// NUV_LOWERING_TEST_PATH names another build of nuv_lowering_test.node.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

export const addonPath = process.env.NUV_LOWERING_TEST_PATH
  ? path.resolve(process.env.NUV_LOWERING_TEST_PATH)
  : path.resolve(here, '../../build/testing/nuv_lowering_test.node');

export const { lowerSync } = require(addonPath);

// Runs before each snippet, in its realm, as written.
const PRELUDE = `
var __log = [];
var __names = new WeakMap();
var __proxies = new WeakMap();
function show(value) {
  if (typeof value === 'string') return JSON.stringify(value);
  if (typeof value === 'bigint') return value + 'n';
  if (value !== null && (typeof value === 'object' || typeof value === 'function')) {
    return __names.get(value) || (typeof value === 'function' ? 'function ' + value.name : 'object');
  }
  return String(value);
}
function log() { __log.push(Array.prototype.map.call(arguments, show).join(' ')); }
// The argument as a key, logged when computed.
function key(value) { log('key', value); return value; }
// A view of target that logs what is done to it, under name; objects and
// functions read from it are tracked too, named by their path. A function
// becomes a plain function that logs its receiver and arguments, so that
// reading its own methods (\`call\`, \`bind\`) is no event.
function track(target, name) {
  if (__proxies.has(target)) return __proxies.get(target);
  var view;
  if (typeof target === 'function') {
    view = function () {
      log.apply(null, ['call ' + name + ' this=' + show(this)].concat(Array.prototype.slice.call(arguments)));
      return target.apply(this, arguments);
    };
  } else {
    view = new Proxy(target, {
      get: function (t, k, receiver) {
        log('get ' + name + '.' + String(k));
        var value = Reflect.get(t, k, receiver);
        return value !== null && (typeof value === 'object' || typeof value === 'function')
          ? track(value, name + '.' + String(k)) : value;
      },
      set: function (t, k, value, receiver) {
        log('set ' + name + '.' + String(k) + ' =', value);
        return Reflect.set(t, k, value, receiver);
      },
      has: function (t, k) { log('has ' + name + '.' + String(k)); return Reflect.has(t, k); },
      deleteProperty: function (t, k) {
        log('delete ' + name + '.' + String(k));
        return Reflect.deleteProperty(t, k);
      },
    });
  }
  __names.set(view, name);
  __proxies.set(target, view);
  return view;
}
`;

const HELPER_PREFIX = '@nuv-project/runtime/helpers/';
const helpersDir = path.resolve(here, '../helpers/runtime');

// The realm's `require` of lowered scripts: the test-only runtime helpers,
// each evaluated once in that realm.
function helperRequire(context) {
  const loaded = new Map();
  return (specifier) => {
    const name = specifier.startsWith(HELPER_PREFIX) ? specifier.slice(HELPER_PREFIX.length) : '';
    const file = path.join(helpersDir, `${name}.js`);
    if (!/^[A-Za-z0-9_$]+$/.test(name) || !fs.existsSync(file)) {
      throw new Error(`Cannot find module '${specifier}'`);
    }
    if (!loaded.has(name)) {
      const wrapper = vm.runInContext(`(function (module) {${fs.readFileSync(file, 'utf8')}\n})`, context);
      const module = vm.runInContext('({ exports: {} })', context);
      wrapper(module);
      loaded.set(name, module.exports);
    }
    return loaded.get(name);
  };
}

export function runInRealm(code) {
  const context = vm.createContext();
  context.require = helperRequire(context);
  vm.runInContext(PRELUDE, context, { filename: 'prelude.js' });
  let result;
  try {
    const value = vm.runInContext(code, context, { filename: 'snippet.js', timeout: 5000 });
    result = `value ${vm.runInContext('show', context)(value)}`;
  } catch (error) {
    result = `threw ${error && error.constructor ? error.constructor.name : typeof error}`;
  }
  return { log: JSON.parse(vm.runInContext('JSON.stringify(__log)', context)), result };
}

// `runInRealm` for code whose value is a promise: the log is read once the
// promise settles.
export async function runInRealmAsync(code) {
  const context = vm.createContext();
  context.require = helperRequire(context);
  vm.runInContext(PRELUDE, context, { filename: 'prelude.js' });
  let result;
  try {
    const value = await vm.runInContext(code, context, { filename: 'snippet.js', timeout: 5000 });
    result = `value ${vm.runInContext('show', context)(value)}`;
  } catch (error) {
    result = `threw ${error && error.constructor ? error.constructor.name : typeof error}`;
  }
  return { log: JSON.parse(vm.runInContext('JSON.stringify(__log)', context)), result };
}

/**
 * Lowers `source` with `set` and runs both; returns the lowered code and the
 * two runs.
 */
export function differential(source, set, fileName = 'snippet.js') {
  const lowered = lowerSync(fileName, source, set);
  if (lowered.fatal) {
    throw new Error(`lowering failed: ${lowered.errors.map((e) => e.message).join('; ')}`);
  }
  return { code: lowered.code, original: runInRealm(source), lowered: runInRealm(lowered.code) };
}
