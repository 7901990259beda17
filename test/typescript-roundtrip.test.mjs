// The TypeScript round trip through the module: every TypeScript source of
// the sets below strips to JavaScript that parses with no error, and
// transforming that JavaScript again gives the same text. The sets are the
// positive cases of test/conformance/typescript, the large sources of
// test/conformance/fetch_large_sources.sh and the TypeScript sources of the
// benchmark corpus (bench/fetch_corpus.sh); the fetched ones are skipped when
// absent. Files that fail go on test/conformance/typescript-strip.expected,
// which may only shrink; NUV_TS_ROUNDTRIP_WRITE_EXPECTED=1 rewrites it
// (entries of files this run did not see are kept).
//
// Then the execution round trip: the listed runnable fixtures of the
// conformance set run under Node without an exception, and the programs of
// test/fixtures/typescript-exec print what their .expected files say.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { transformSync } from '../index.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const expectedPath = path.join(root, 'test/conformance/typescript-strip.expected');
const runnablePath = path.join(root, 'test/conformance/typescript.runnable');
const options = { vavuvCompiler: false };

const SETS = [
  { name: 'conformance', dir: 'test/conformance/typescript', positiveOnly: true },
  { name: 'large', dir: 'test/conformance/large' },
  { name: 'corpus', dir: 'bench/corpus' },
];

function tsFilesUnder(dir) {
  const out = [];
  const walk = (current) => {
    const entries = fs.readdirSync(current, { withFileTypes: true });
    entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const entry of entries) {
      const full = path.join(current, entry.name);
      if (entry.isDirectory()) {
        if (entry.name !== 'node_modules') walk(full);
      } else if (/\.(ts|tsx|mts|cts)$/.test(entry.name)) {
        out.push(full);
      }
    }
  };
  if (fs.existsSync(dir)) walk(dir);
  return out;
}

// The name the stripped output is read back under: the same file as
// JavaScript (JSX stays JSX until it is lowered).
function javascriptName(file) {
  return file.replace(/\.([mc]?)ts(x?)$/, (_, kind, x) => `.${kind}js${x}`);
}

// The distinct messages of a result's errors.
const messages = (result) => [...new Set(result.errors.map((e) => e.message))].join(' | ');

// `null` when the file strips and reads back unchanged, else the reason.
function roundTrip(file, source) {
  const stripped = transformSync(file, source, options);
  if (stripped.fatal) return `strip: ${messages(stripped)}`;
  const again = transformSync(javascriptName(file), stripped.code, options);
  if (again.errors.length > 0) return `reparse: ${messages(again)}`;
  if (again.code !== stripped.code) return 'the second transform changed the text';
  return null;
}

function parseList(text) {
  const map = new Map();
  for (const line of text.split('\n')) {
    const trimmed = line.trim();
    if (trimmed === '' || trimmed.startsWith('#')) continue;
    const at = trimmed.search(/\s/);
    map.set(at < 0 ? trimmed : trimmed.slice(0, at), at < 0 ? '' : trimmed.slice(at).trim());
  }
  return map;
}

const HEADER = `# TypeScript sources whose strip round trip fails (test/typescript-roundtrip.test.mjs).
# This list may only shrink.
`;

test('every TypeScript source strips to JavaScript that transforms again to the same text', (t) => {
  const expected = fs.existsSync(expectedPath) ? parseList(fs.readFileSync(expectedPath, 'utf8')) : new Map();
  const seen = new Map();
  const unexpected = [];
  const nowPassing = [];
  for (const set of SETS) {
    let passed = 0;
    let failed = 0;
    let listed = 0;
    const files = tsFilesUnder(path.join(root, set.dir));
    for (const full of files) {
      const rel = path.relative(root, full).split(path.sep).join('/');
      const source = fs.readFileSync(full, 'utf8');
      if (set.positiveOnly && !source.startsWith('// @pass')) continue;
      const reason = roundTrip(rel, source);
      seen.set(rel, reason);
      if (reason === null) {
        passed++;
        if (expected.has(rel)) nowPassing.push(rel);
      } else {
        failed++;
        if (expected.has(rel)) listed++;
        else unexpected.push(`${rel}: ${reason}`);
      }
    }
    t.diagnostic(
      files.length === 0
        ? `${set.name}: skipped (${set.dir} is not there)`
        : `${set.name}: ${passed} passed, ${failed} failed (${listed} listed)`,
    );
  }
  if (process.env.NUV_TS_ROUNDTRIP_WRITE_EXPECTED === '1') {
    const next = new Map([...expected].filter(([file]) => !seen.has(file)));
    for (const [file, reason] of seen) if (reason !== null) next.set(file, reason);
    const lines = [...next].sort(([a], [b]) => (a < b ? -1 : 1)).map(([f, r]) => `${f}  ${r}`);
    fs.writeFileSync(expectedPath, HEADER + lines.join('\n') + '\n');
    return;
  }
  assert.deepEqual(
    { unexpected, nowPassing },
    { unexpected: [], nowPassing: [] },
    'new failures must be fixed; files that now pass must leave the list',
  );
});

function writeProgram(dir, file, code) {
  let name = path.basename(javascriptName(file));
  // A plain .js file with module syntax runs as a module.
  if (name.endsWith('.js') && /^(import|export)\b/m.test(code)) name = name.replace(/\.js$/, '.mjs');
  const out = path.join(dir, name);
  fs.writeFileSync(out, code);
  return out;
}

function runNode(file) {
  return execFileSync(process.execPath, [file], { encoding: 'utf8', timeout: 60_000, stdio: 'pipe' });
}

test('the runnable conformance fixtures run under Node after stripping', () => {
  const listed = fs
    .readFileSync(runnablePath, 'utf8')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
  assert.ok(listed.length > 0);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nuv-ts-run-'));
  try {
    for (const rel of listed) {
      const result = transformSync(rel, fs.readFileSync(path.join(root, rel), 'utf8'), options);
      assert.equal(result.fatal, false, rel);
      assert.doesNotThrow(() => runNode(writeProgram(dir, rel, result.code)), rel);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('stripped programs print what their TypeScript sources print', () => {
  const fixtures = path.join(root, 'test/fixtures/typescript-exec');
  const inputs = fs.readdirSync(fixtures).filter((name) => name.endsWith('.input')).sort();
  assert.ok(inputs.length > 0);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nuv-ts-exec-'));
  try {
    for (const input of inputs) {
      const file = input.slice(0, -'.input'.length);
      const result = transformSync(file, fs.readFileSync(path.join(fixtures, input), 'utf8'), options);
      assert.deepEqual(result.errors, [], file);
      const output = runNode(writeProgram(dir, file, result.code));
      assert.equal(output, fs.readFileSync(path.join(fixtures, `${file}.expected`), 'utf8'), file);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
