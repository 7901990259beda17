// A child process of the pool: takes one test case at a time over IPC, runs
// the original program, transforms the test's text and runs the printed
// code, and answers with both outcomes. A job with `lower` set transforms
// with the test-only `lowerSync` and that set of lowerings; where this Node
// cannot compile the original, the lowered program runs alone. Before each step it names the step,
// so that the parent can tell which one hung or crashed the process.
//
// Started by pool.mjs only (it sets NUV_TEST262_EXEC_WORKER); loaded any
// other way (for example by a test runner scanning the directory) it does
// nothing.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { describe, runProgram } from './realm.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function loadTransform() {
  const require = createRequire(import.meta.url);
  const entry = process.env.NUV_TEST262_EXEC_TRANSFORM
    ? path.resolve(process.env.NUV_TEST262_EXEC_TRANSFORM)
    : path.resolve(here, '../../../index.js');
  return require(entry).transformSync;
}

// The test-only lowering entry: NUV_TEST262_EXEC_LOWER names a module that
// exports `lowerSync`, else the addon built beside the module.
function loadLower() {
  const require = createRequire(import.meta.url);
  const entry = process.env.NUV_TEST262_EXEC_LOWER
    ? path.resolve(process.env.NUV_TEST262_EXEC_LOWER)
    : path.resolve(here, '../../../build/testing/nuv_lowering_test.node');
  return require(entry).lowerSync;
}

/** Transforms one text; `ok` is false when the call threw or reported an error. */
export function transformText(transformSync, filename, text) {
  let result;
  try {
    result = transformSync(filename, text);
  } catch (error) {
    return { ok: false, error: `transformSync threw ${describe(error)}` };
  }
  const first = result.errors.find((diagnostic) => diagnostic.severity === 'Error');
  if (result.fatal || first) {
    const message = first ? first.message : 'fatal without an error diagnostic';
    return { ok: false, error: message.replace(/\s+/g, ' ').slice(0, 240) };
  }
  return { ok: true, code: result.code };
}

function compilesAsModule(source) {
  try {
    new vm.SourceTextModule(source);
    return true;
  } catch {
    return false;
  }
}

function compilesAsScript(source) {
  try {
    new vm.Script(source);
    return true;
  } catch {
    return false;
  }
}

/** The text that runs for a variant: the strict variant has the directive in front. */
export function variantText(source, variant) {
  return variant === 'strict' ? `"use strict";\n${source}` : source;
}

async function runCase(job, transformSync, step) {
  const source = fs.readFileSync(job.file, 'utf8');
  const text = variantText(source, job.variant);
  const module = job.variant === 'module';
  const base = {
    harnessDir: job.harnessDir,
    testFile: job.file,
    includes: job.includes,
    flags: job.flags,
    module,
    timeoutMs: job.timeoutMs,
  };

  // Lowered code may call runtime helpers, which the realm resolves.
  const helpers = job.lower ? { helpersDir: job.helpersDir } : {};
  const compiles = module ? compilesAsModule(text) : compilesAsScript(text);
  let original;
  if (job.lower && !compiles) {
    original = { ok: false, uncompilable: true, error: 'this Node cannot compile the original' };
  } else {
    step('original');
    original = await runProgram({ ...base, text });
  }

  step('transform');
  const transform = transformText(transformSync, module ? 'test.mjs' : 'test.js', text);
  if (!transform.ok || (!original.ok && !original.uncompilable)) {
    return { original, transform: { ok: transform.ok, error: transform.error } };
  }

  step('transformed');
  // Imported files are modules and are transformed as such. Some are meant
  // not to compile (the test expects the import to fail): when the engine
  // rejects a file too, it gets the file as written and fails the same way;
  // an error on a file the engine accepts is a transform error of this case.
  let fixtureError = null;
  const prepareModule = (file, fixtureSource) => {
    const name = path.basename(file).replace(/\.js$/, '.mjs');
    const fixture = transformText(transformSync, name, fixtureSource);
    if (fixture.ok) return fixture.code;
    if (!compilesAsModule(fixtureSource)) return fixtureSource;
    fixtureError ??= `in ${path.basename(file)}: ${fixture.error}`;
    throw new SyntaxError(`transform error in ${path.basename(file)}`);
  };
  // A slow test (one that loops over every code point, say) may take most
  // of its limit; the printed code gets room relative to the original's
  // time, so that load on the machine does not turn it into a failure.
  const timeoutMs = Math.max(job.timeoutMs, 3 * (original.ms ?? 0) + 2000);
  const transformed = await runProgram({ ...base, ...helpers, text: transform.code, prepareModule, timeoutMs });
  if (!transformed.ok && /timed out|did not finish|did not report/.test(transformed.error)) {
    transformed.error += ` (the original took ${original.ms} ms)`;
  }
  return {
    original,
    transform: fixtureError ? { ok: false, error: fixtureError } : { ok: true },
    transformed,
  };
}

function main() {
  let transformSync = null;
  const transformFor = (job) => {
    if (!job.lower) return (transformSync ??= loadTransform());
    const lowerSync = loadLower();
    return (filename, text) => lowerSync(filename, text, job.lower);
  };
  // A test may leave a rejected promise or a throwing job behind; it is that
  // test's business and must not end the process.
  process.on('unhandledRejection', () => {});
  process.on('uncaughtException', () => {});
  process.on('message', async (message) => {
    if (message.type === 'exit') {
      process.disconnect();
      process.exit(0);
    }
    if (message.type !== 'job') return;
    const step = (name) => process.send({ type: 'step', id: message.id, step: name });
    let result;
    try {
      result = await runCase(message.job, transformFor(message.job), step);
    } catch (error) {
      result = { internal: describe(error) };
    }
    process.send({ type: 'result', id: message.id, result });
  });
  process.send({ type: 'ready' });
}

if (process.env.NUV_TEST262_EXEC_WORKER === '1' && typeof process.send === 'function') main();
