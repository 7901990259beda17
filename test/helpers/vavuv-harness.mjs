// The semantic check of compiled components: a fixture is transformed with
// the compiler off and on, both modules render the fixture's steps in a
// sandbox holding the test-only `vavuv` package and the `probe`
// instrumentation, and the compiled run must give the same tree, log and
// error after every step while making no more elements and computations,
// and fewer on a step that repeats the previous props once its output holds
// a memo cache.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { transformSync } from '../../index.js';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures');

function copyPackage(from, to) {
  mkdirSync(to, { recursive: true });
  for (const name of readdirSync(from)) {
    copyFileSync(join(from, name), join(to, name.replace(/\.source$/, '')));
  }
}

// A temporary folder with `vavuv` and `probe` in node_modules. A
// `compilerRuntime` text replaces the package's compiler runtime.
export function makeSandbox({ compilerRuntime } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'nuv-semantics-'));
  const vavuvDir = join(root, 'node_modules', 'vavuv');
  copyPackage(join(fixtures, 'vavuv-runtime'), vavuvDir);
  copyPackage(join(fixtures, 'vavuv-probe'), join(root, 'node_modules', 'probe'));
  if (compilerRuntime !== undefined) writeFileSync(join(vavuvDir, 'compiler-runtime.cjs'), compilerRuntime);
  const require = createRequire(join(root, 'index.cjs'));
  return {
    root,
    vavuv: require('vavuv'),
    probe: require('probe'),
    require,
    modules: 0,
    remove() {
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// Both transforms of a fixture and the compiler's diagnostics; `file` is
// the name the compiler sees.
export function transformFixture(file, source) {
  const outputs = {};
  for (const [name, vavuvCompiler] of [['plain', false], ['compiled', { reportDiagnostics: true }]]) {
    const result = transformSync(file, source, { sourceType: 'module', vavuvCompiler });
    assert.equal(result.fatal, false, `${file} (${name}): ${result.errors.map((e) => e.message).join('; ')}`);
    outputs[name] = result.code;
    if (name === 'compiled') outputs.diagnostics = result.errors.map((e) => e.message);
  }
  return outputs;
}

// Whether compiled code holds a memo cache from the compiler runtime.
export function holdsCache(code) {
  return /["']vavuv\/compiler-runtime["']/.test(code);
}

function showValue(value, seen) {
  switch (typeof value) {
    case 'undefined':
      return 'undefined';
    case 'number':
      return Object.is(value, -0) ? '-0' : String(value);
    case 'bigint':
      return `${value}n`;
    case 'string':
      return JSON.stringify(value);
    case 'boolean':
      return String(value);
    case 'symbol':
      return value.toString();
    // Compiled code may name or outline a function differently: only that
    // there is one is compared.
    case 'function':
      return 'ƒ';
  }
  if (value === null) return 'null';
  if (seen.has(value)) return '<cycle>';
  seen.add(value);
  let text;
  if (Array.isArray(value)) {
    text = `[${value.map((v) => showValue(v, seen)).join(', ')}]`;
  } else if (value instanceof Map || value instanceof Set) {
    text = `${value.constructor.name}(${showValue([...value], seen)})`;
  } else {
    const fields = Object.keys(value).map((k) => `${JSON.stringify(k)}: ${showValue(value[k], seen)}`);
    text = `{${fields.join(', ')}}`;
  }
  seen.delete(value);
  return text;
}

// The rendered host records as markup, one element per line.
export function showTree(nodes, indent = '') {
  const lines = [];
  for (const node of nodes) {
    if (typeof node !== 'object') {
      lines.push(`${indent}${showValue(node, null)}`);
      continue;
    }
    const attributes = Object.keys(node.props).map((k) => ` ${k}=${showValue(node.props[k], new Set())}`);
    const key = node.key === null ? '' : ` key=${JSON.stringify(node.key)}`;
    if (node.children.length === 0) {
      lines.push(`${indent}<${node.tag}${key}${attributes.join('')}/>`);
    } else {
      lines.push(`${indent}<${node.tag}${key}${attributes.join('')}>`);
      lines.push(showTree(node.children, `${indent}  `));
      lines.push(`${indent}</${node.tag}>`);
    }
  }
  return lines.join('\n');
}

function sameProps(a, b) {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => Object.hasOwn(b, k) && Object.is(a[k], b[k]));
}

async function load(sandbox, label, code) {
  const path = join(sandbox.root, `${label.replace(/[^\w-]/g, '_')}.${sandbox.modules++}.mjs`);
  writeFileSync(path, code);
  return import(pathToFileURL(path));
}

// Renders a fixture module's steps: a plain object is the props of the next
// render, `{ $fire: [id, handler, ...args] }` calls a host element's handler.
// The last entry is the unmount, which runs the cleanups.
export function runSteps(sandbox, module) {
  const { default: Component, steps } = module;
  assert.equal(typeof Component, 'function', 'a fixture exports its component as default');
  assert.ok(Array.isArray(steps) && steps.length > 0, 'a fixture exports its steps');
  const { createRoot, stats } = sandbox.vavuv;
  const { counts, entries } = sandbox.probe;
  const root = createRoot();
  const results = [];
  let lastProps = null;
  const record = (action, repeat) => {
    const jsx = stats.jsx;
    const work = counts.work;
    const log = entries.length;
    let error = null;
    try {
      action();
    } catch (e) {
      error = e instanceof Error ? `${e.constructor.name}: ${e.message}` : `thrown ${showValue(e, new Set())}`;
    }
    results.push({
      tree: showTree(root.tree()),
      error,
      jsx: stats.jsx - jsx,
      work: counts.work - work,
      log: entries.slice(log),
      repeat,
    });
    return error === null;
  };
  for (const step of steps) {
    let ok;
    if (Object.hasOwn(step, '$fire')) {
      ok = record(() => root.fire(...step.$fire), false);
    } else {
      const repeat = lastProps !== null && sameProps(lastProps, step);
      lastProps = step;
      ok = record(() => root.render({ type: Component, key: null, props: { ...step } }), repeat);
    }
    if (!ok) return results;
  }
  record(() => root.unmount(), false);
  return results;
}

function describeStep(i, steps) {
  return i < steps.length ? `step ${i} (${showValue(steps[i], new Set())})` : 'unmount';
}

// Compares the two runs of one fixture; throws an assertion error naming
// the fixture, the step and what differs.
export function compareRuns(name, steps, plain, compiled, memoizes) {
  for (const [i, p] of plain.entries()) {
    assert.equal(p.error, null, `${name}: the uncompiled run fails at ${describeStep(i, steps)}`);
  }
  for (const [i, p] of plain.entries()) {
    const c = compiled[i];
    const where = `${name}: ${describeStep(i, steps)}`;
    assert.ok(c !== undefined, `${where}: the compiled run stopped early`);
    assert.equal(c.error, p.error, `${where}: compiled run error`);
    assert.equal(c.tree, p.tree, `${where}: compiled tree differs`);
    assert.deepEqual(c.log, p.log, `${where}: compiled log differs`);
    assert.ok(c.jsx <= p.jsx, `${where}: ${c.jsx} elements made compiled, ${p.jsx} uncompiled`);
    assert.ok(c.work <= p.work, `${where}: ${c.work} computations compiled, ${p.work} uncompiled`);
    if (memoizes && p.repeat) {
      assert.ok(
        c.jsx + c.work < p.jsx + p.work,
        `${where}: the props repeat, yet the compiled run made ${c.jsx} elements and ${c.work} ` +
          `computations against ${p.jsx} and ${p.work}`,
      );
    }
  }
}

// Runs one fixture's two transforms and compares them. Gives whether the
// compiled output memoizes and the uncompiled run's results.
export async function checkFixture(sandbox, name, plainCode, compiledCode) {
  const plainModule = await load(sandbox, `${name}.plain`, plainCode);
  const compiledModule = await load(sandbox, `${name}.compiled`, compiledCode);
  const plain = runSteps(sandbox, plainModule);
  const compiled = runSteps(sandbox, compiledModule);
  const memoizes = holdsCache(compiledCode);
  compareRuns(name, plainModule.steps, plain, compiled, memoizes);
  return { memoizes, plain };
}
