// Runs one test262 program in a fresh realm (a vm context) the way the
// test262 interpreting rules ask: harness scripts first, then the test as a
// script or as a module, with the `$262` and `print` host bindings. Module
// tests and dynamic `import()` resolve `./name` next to the test file; with
// `prepareModule` set, every imported file's text goes through it first (so
// fixtures are run transformed too). With `helpersDir` set, the realm
// resolves the runtime helpers of lowered code ("@nuv-project/runtime/
// helpers/<name>", through `require` in scripts and `import` in modules) to
// the project's test-only helpers in that directory, evaluated inside the
// realm.
//
// Needs `--experimental-vm-modules` for modules and dynamic import, and
// `--expose-gc` for `$262.gc`.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

// The realm side of the host bindings. It runs inside every new context and
// receives the host functions, so that `$262` is an ordinary object of the
// test's realm and errors from the host surface as that realm's errors.
const BOOTSTRAP = new vm.Script(
  `(function (host) {
    var realmGlobal = globalThis;
    function rethrow(outcome) {
      if (outcome.foreign) {
        var Ctor = realmGlobal[outcome.name];
        throw typeof Ctor === 'function' ? new Ctor(outcome.message) : new Error(outcome.message);
      }
      throw outcome.value;
    }
    var $262 = {
      global: realmGlobal,
      createRealm: function createRealm() { return host.createRealm(); },
      evalScript: function evalScript(source) {
        var outcome = host.evalScript(String(source));
        if (outcome.thrown) rethrow(outcome);
        return outcome.value;
      },
      detachArrayBuffer: function detachArrayBuffer(buffer) {
        var outcome = host.detach(buffer);
        if (outcome.thrown) rethrow(outcome);
        return null;
      },
      gc: function gc() {
        var outcome = host.gc();
        if (outcome.thrown) rethrow(outcome);
      },
      agent: {},
    };
    Object.defineProperty(realmGlobal, '$262', {
      value: $262, writable: true, enumerable: false, configurable: true,
    });
    Object.defineProperty(realmGlobal, 'print', {
      value: function print(message) { host.print(String(message)); },
      writable: true, enumerable: false, configurable: true,
    });
    if (host.require) {
      Object.defineProperty(realmGlobal, 'require', {
        value: function require(specifier) { return host.require(String(specifier)); },
        writable: true, enumerable: false, configurable: true,
      });
    }
  })`,
  { filename: 'test262-host.js' },
);

// An exception from the host's own realm (a compile error from vm, a failed
// transfer) is re-created in the test's realm by name; anything the test
// threw stays as it is.
function outcomeOf(error) {
  if (error instanceof Error) return { thrown: true, foreign: true, name: error.name, message: error.message };
  return { thrown: true, value: error };
}

const harnessCache = new Map();

function harnessScript(harnessDir, name) {
  let script = harnessCache.get(name);
  if (!script) {
    const file = path.join(harnessDir, name);
    script = new vm.Script(fs.readFileSync(file, 'utf8'), { filename: `harness/${name}` });
    harnessCache.set(name, script);
  }
  return script;
}

/** One line describing a thrown value, for the failure list. */
export function describe(error) {
  try {
    if (error && typeof error === 'object') {
      const name = error.constructor && error.constructor.name ? error.constructor.name : 'Error';
      const message = typeof error.message === 'string' ? error.message : String(error);
      return `${name}: ${message}`.replace(/\s+/g, ' ').slice(0, 240);
    }
    return `threw ${String(error)}`.replace(/\s+/g, ' ').slice(0, 240);
  } catch {
    return 'threw a value that cannot be described';
  }
}

const HELPER_PREFIX = '@nuv-project/runtime/helpers/';
const HELPER_KEY = 'nuv-runtime-helper:';

/** The helper a specifier names, or null. */
export function helperName(specifier) {
  if (!specifier.startsWith(HELPER_PREFIX)) return null;
  const name = specifier.slice(HELPER_PREFIX.length);
  return /^[A-Za-z0-9_$]+$/.test(name) ? name : null;
}

const DISPOSAL_SYMBOLS = new vm.Script(
  `['dispose', 'asyncDispose'].forEach(function (name) {
    if (typeof Symbol[name] !== 'symbol') Object.defineProperty(Symbol, name, { value: Symbol('Symbol.' + name) });
  });`,
  { filename: 'disposal-symbols.js' },
);

class Run {
  constructor({ testFile, prepareModule, helpersDir = null }) {
    this.testFile = testFile;
    this.prepareModule = prepareModule;
    this.helpersDir = helpersDir;
    this.helperValues = new Map(); // context -> Map(name -> value)
    this.printed = [];
    this.modules = new Map(); // absolute path -> vm.Module
    this.ready = new Map(); // vm.Module -> Promise of its evaluation
    this.realm = this.createRealm();
  }

  createRealm() {
    const context = vm.createContext();
    const host = {
      print: (message) => {
        this.printed.push(message);
      },
      createRealm: () => vm.runInContext('$262', this.createRealm()),
      evalScript: (source) => {
        try {
          const script = new vm.Script(source, {
            filename: 'evalScript.js',
            importModuleDynamically: (specifier) => this.importDynamic(specifier, this.testFile, context),
          });
          return { thrown: false, value: script.runInContext(context) };
        } catch (error) {
          return outcomeOf(error);
        }
      },
      detach: (buffer) => {
        try {
          structuredClone(buffer, { transfer: [buffer] });
          return { thrown: false };
        } catch (error) {
          return outcomeOf(error);
        }
      },
      gc: () => {
        if (typeof globalThis.gc !== 'function') return outcomeOf(new Error('gc is not exposed'));
        globalThis.gc();
        return { thrown: false };
      },
    };
    if (this.helpersDir) host.require = (specifier) => this.requireHelper(specifier, context);
    BOOTSTRAP.runInContext(context)(host);
    return context;
  }

  // A helper's CommonJS text evaluated once per realm; its `module.exports`.
  requireHelper(specifier, context) {
    const name = helperName(specifier);
    const file = name === null ? null : path.join(this.helpersDir, `${name}.js`);
    if (file === null || !fs.existsSync(file)) {
      const ErrorCtor = vm.runInContext('Error', context);
      throw new ErrorCtor(`Cannot find module '${specifier}'`);
    }
    let values = this.helperValues.get(context);
    if (!values) this.helperValues.set(context, (values = new Map()));
    if (!values.has(name)) {
      // The symbols are the built-in half of the feature, which lowering
      // cannot give: a realm that lacks them gets them the way a polyfill
      // would, before the program that disposes of resources runs.
      if (name === 'usingCtx') DISPOSAL_SYMBOLS.runInContext(context);
      const wrapper = new vm.Script(`(function (module, exports) {${fs.readFileSync(file, 'utf8')}\n})`, {
        filename: `helpers/${name}.js`,
      }).runInContext(context);
      const module = vm.runInContext('({ exports: {} })', context);
      wrapper(module, module.exports);
      values.set(name, module.exports);
    }
    return values.get(name);
  }

  resolve(specifier, referrer) {
    if (this.helpersDir && helperName(specifier) !== null) return HELPER_KEY + specifier;
    return path.resolve(path.dirname(referrer), specifier);
  }

  linker() {
    return (specifier, referencing) =>
      this.load(this.resolve(specifier, referencing.identifier), referencing.context);
  }

  load(file, context, text) {
    const known = this.modules.get(file);
    if (known) return known;
    let module;
    if (file.startsWith(HELPER_KEY)) {
      const run = this;
      const specifier = file.slice(HELPER_KEY.length);
      module = new vm.SyntheticModule(
        ['default'],
        function () {
          this.setExport('default', run.requireHelper(specifier, context));
        },
        { context, identifier: file },
      );
    } else if (file.endsWith('.json')) {
      const source = fs.readFileSync(file, 'utf8');
      const parse = vm.runInContext('JSON.parse', context);
      module = new vm.SyntheticModule(
        ['default'],
        function () {
          this.setExport('default', parse(source));
        },
        { context, identifier: file },
      );
    } else {
      let source = text ?? fs.readFileSync(file, 'utf8');
      if (text === undefined && this.prepareModule) source = this.prepareModule(file, source);
      module = new vm.SourceTextModule(source, {
        context,
        identifier: file,
        importModuleDynamically: (specifier) => this.importDynamic(specifier, file, context),
        initializeImportMeta() {},
      });
    }
    this.modules.set(file, module);
    return module;
  }

  // Loads, links and evaluates an imported module; the host returns it and
  // the engine takes its namespace.
  importDynamic(specifier, referrer, context) {
    let module;
    try {
      module = this.load(this.resolve(specifier, referrer), context);
    } catch (error) {
      // A file that does not compile or cannot be read fails the import
      // with an error of the importing realm.
      if (!(error instanceof Error)) throw error;
      const name = /^[A-Za-z]+$/.test(error.name) ? error.name : 'Error';
      const Ctor = vm.runInContext(`typeof ${name} === 'function' ? ${name} : Error`, context);
      throw new Ctor(error.message);
    }
    let ready = this.ready.get(module);
    if (!ready) {
      ready = (async () => {
        if (module.status === 'unlinked') await module.link(this.linker());
        if (module.status === 'linked') await module.evaluate();
        return module;
      })();
      this.ready.set(module, ready);
    }
    return ready;
  }

  asyncVerdict() {
    for (const message of this.printed) {
      if (message === 'Test262:AsyncTestComplete') return { ok: true };
      if (message.startsWith('Test262:AsyncTestFailure:')) return { ok: false, error: message.slice(0, 240) };
    }
    return null;
  }
}

const turn = () => new Promise((resolve) => setImmediate(resolve));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Runs one program. `text` is the test's text as it should run (already
 * transformed for the second run, with the strict directive in front for the
 * strict variant).
 * @returns {Promise<{ ok: boolean, error?: string, ms: number }>}
 */
export async function runProgram({
  harnessDir,
  testFile,
  text,
  includes,
  flags,
  module,
  timeoutMs,
  prepareModule,
  helpersDir = null,
}) {
  const started = performance.now();
  const outcome = await runIn(new Run({ testFile, prepareModule, helpersDir }), {
    harnessDir,
    testFile,
    text,
    includes,
    flags,
    module,
    timeoutMs,
  });
  outcome.ms = Math.round(performance.now() - started);
  return outcome;
}

async function runIn(run, { harnessDir, testFile, text, includes, flags, module, timeoutMs }) {
  const context = run.realm;
  const isAsync = flags.includes('async');
  try {
    if (!flags.includes('raw')) {
      const names = ['assert.js', 'sta.js'];
      if (isAsync) names.push('doneprintHandle.js');
      names.push(...includes);
      for (const name of names) harnessScript(harnessDir, name).runInContext(context);
    }
    if (module) {
      const entry = run.load(testFile, context, text);
      await entry.link(run.linker());
      let timer;
      const expired = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error('module evaluation did not finish')), timeoutMs);
      });
      try {
        await Promise.race([entry.evaluate({ timeout: timeoutMs }), expired]);
      } finally {
        clearTimeout(timer);
      }
    } else {
      const script = new vm.Script(text, {
        filename: testFile,
        importModuleDynamically: (specifier) => run.importDynamic(specifier, testFile, context),
      });
      script.runInContext(context, { timeout: timeoutMs });
    }
  } catch (error) {
    return { ok: false, error: describe(error) };
  }
  if (!isAsync) return { ok: true };
  const deadline = Date.now() + timeoutMs;
  for (let i = 0; ; i++) {
    const verdict = run.asyncVerdict();
    if (verdict) return verdict;
    if (Date.now() > deadline) return { ok: false, error: 'async test did not report completion' };
    if (i < 20) await turn();
    else await sleep(5);
  }
}
