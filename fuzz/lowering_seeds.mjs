// Writes fuzz seeds that aim the pipeline target's lowered call at one
// switch set each (see fuzz/input.h and the lowering bytes in
// fuzz/pipeline_target.cpp): the lowering fixtures of every set, the test262
// positives of each family that carry its features, and the decorator
// fixtures with the decorator sets.
//
//   node fuzz/lowering_seeds.mjs OUT_DIR [PER_FAMILY]
//
// PER_FAMILY (default 64) caps the test262 files per family; they are taken
// evenly from the family's sorted list, at most 6 KB each.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { parseMeta } from '../test/conformance/test262-exec/meta.mjs';
import { LOWER_FOLDERS, LOWER_SETS, findTest262Dir } from '../test/conformance/test262-exec/runner.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const [outDir, perFamilyText] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node fuzz/lowering_seeds.mjs OUT_DIR [PER_FAMILY]');
  process.exit(2);
}
const perFamily = Number(perFamilyText ?? 64);
fs.mkdirSync(outDir, { recursive: true });

// The set names in the order the target indexes them: the table's rows,
// then "all".
const table = fs.readFileSync(path.join(root, 'lib/nuv_pipeline/testing/switch_sets.def'), 'utf8');
const setNames = [...table.matchAll(/^NUV_SWITCH_SET\("([^"]+)"/gm)].map((m) => m[1]);
setNames.push('all');

// The file names of fuzz/input.h, by extension.
const NAME_INDEX = { '.js': 0, '.mjs': 1, '.cjs': 2, '.jsx': 3, '.ts': 4, '.tsx': 5, '.mts': 7 };
const OPTION_BYTES = 8;
const LOWERING_BYTES = 8;

let written = 0;
function addSeed(set, extension, source) {
  const setIndex = setNames.indexOf(set);
  const nameIndex = NAME_INDEX[extension];
  if (setIndex < 0 || nameIndex === undefined) return;
  const head = Buffer.alloc(1 + OPTION_BYTES + LOWERING_BYTES);
  head[0] = nameIndex | 0x10 | 0x80;
  head[1 + OPTION_BYTES] = setIndex;
  const bytes = Buffer.concat([head, Buffer.from(source)]);
  const name = crypto.createHash('sha1').update(bytes).digest('hex').slice(0, 16);
  fs.writeFileSync(path.join(outDir, `lower-${name}`), bytes);
  written++;
}

function filesUnder(dir) {
  const out = [];
  if (!fs.existsSync(dir)) return out;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(full));
    else out.push(full);
  }
  return out;
}

// The lowering fixtures: one folder per set, inputs beside their
// `.expected.js` outputs.
const fixtures = path.join(root, 'test/fixtures/lowering');
for (const set of fs.existsSync(fixtures) ? fs.readdirSync(fixtures).sort() : []) {
  for (const file of filesUnder(path.join(fixtures, set))) {
    if (file.includes('.expected.')) continue;
    addSeed(set, path.extname(file), fs.readFileSync(file));
  }
}

// The decorator fixtures of the corpus, with each decorator set.
const decoratorSets = setNames.filter((name) => name.includes('decorator'));
for (const file of filesUnder(path.join(root, 'test/conformance/typescript'))) {
  const text = fs.readFileSync(file, 'utf8');
  if (!/^\s*@/m.test(text)) continue;
  for (const set of decoratorSets) addSeed(set, path.extname(file), text);
}

// The test262 positives of each family.
const test262 = findTest262Dir();
if (test262) {
  const language = path.join(test262, 'test/language');
  const positives = [];
  for (const file of filesUnder(language)) {
    if (!file.endsWith('.js') || file.endsWith('_FIXTURE.js') || fs.statSync(file).size > 6144) continue;
    const source = fs.readFileSync(file, 'utf8');
    const meta = parseMeta(source);
    if (!meta.negative) positives.push({ file, source, meta });
  }
  for (const [set, features] of Object.entries(LOWER_SETS)) {
    if (features === null) continue;
    const folders = (LOWER_FOLDERS[set] ?? []).map((folder) => path.join(test262, 'test', folder));
    const chosen = [];
    for (const { file, source, meta } of positives) {
      const inFolder = folders.some((folder) => file.startsWith(folder));
      if (!inFolder && !meta.features.some((feature) => features.includes(feature))) continue;
      chosen.push({ source, module: meta.flags.has('module') });
    }
    const step = Math.max(1, Math.floor(chosen.length / perFamily));
    for (let i = 0; i < chosen.length; i += step) {
      addSeed(set, chosen[i].module ? '.mjs' : '.js', chosen[i].source);
    }
  }
}
console.log(`${written} lowering seeds`);
