// `npm run bench`: throughput of the compiler on real code.
//
// Fetches the corpus (bench/fetch_corpus.sh: published packages from the npm
// registry, never committed), builds the stage benchmark, then prints for
// each corpus set the MB/s of parse, semantic analysis, transform, print and
// print with a source map (C++, single-threaded, as the pipeline times its
// stages under the options `transformSync` passes; "-" for a stage that does
// not run yet), of the driver's whole call, and of `transformSync` end to end
// with and without source maps (through the Node-API module), all with the
// Vavuv compiler off (its own table comes last); for the JSX /
// TSX set also with `jsx: { development: true, refresh: true }`. Beside them,
// each figure as a multiple of a byte pass over the same files (one table
// lookup per byte, timed by the stage benchmark in the same runs): the
// ratios hold on a loaded machine where MB/s do not. Every figure is the
// median of the CPU time of several runs. Last, the parallel row: the same
// files through `transform` with the worker pool at 1, 2, 4, 8 and the core
// count threads (one child process per size, UV_THREADPOOL_SIZE), in MB/s of
// wall time and as the speed-up over one thread. Then the lowering rows: the
// whole call with each named switch set of the test bench. Last, each
// lowering family's cost: the transformer stage (the parser's for the
// pattern check) with every switch off, with each family on and with all,
// on the whole corpus, where most files have nothing to lower (the cost of
// the family's gates), and on a corpus dense in the family's features (its
// test262 positives, or the decorator fixtures), as MB/s and the percentage
// over all-off on the same files.
//
//   node bench/run.mjs [--runs N]
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

import { median, poolRate } from './measure.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..');
const corpus = join(here, 'corpus');
const runsArg = process.argv.indexOf('--runs');
const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 5;

// A child of the parallel row: `--parallel-child FILE...` prints the MB/s of
// `transform` over the files on this process's pool, median of the runs.
if (process.argv[2] === '--parallel-child') {
  const { transform } = await import(join(root, 'index.js'));
  const files = process.argv.slice(3).filter((a, i, all) => a !== '--runs' && all[i - 1] !== '--runs');
  const texts = files.map((p) => [relative(root, p), readFileSync(p, 'utf8')]);
  const mbps = await poolRate(transform, texts, { vavuvCompiler: false }, runs, Math.max(texts.length, 256));
  console.log(JSON.stringify({ mbps }));
  process.exit(0);
}

execFileSync('bash', [join(here, 'fetch_corpus.sh')], { stdio: 'inherit' });
execFileSync('cmake', ['--build', join(root, 'build'), '--target', 'nuv_bench_pipeline'], {
  stdio: 'inherit',
});
const { transformSync } = await import(join(root, 'index.js'));

function walk(dir, out = []) {
  for (const name of readdirSync(dir)) {
    if (name === 'node_modules') continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path, out);
    else out.push(path);
  }
  return out;
}

function version(pkg) {
  try {
    return JSON.parse(readFileSync(join(corpus, pkg, 'package.json'), 'utf8')).version;
  } catch {
    return '?';
  }
}

const all = walk(corpus);
const isTs = (p) => /\.(ts|mts|cts)$/.test(p) && !/\.d\.(ts|mts|cts)$/.test(p);
const largest = (files) =>
  files.reduce((best, p) => (!best || statSync(p).size > statSync(best).size ? p : best), null);
const under = (pkg) => (p) => p.startsWith(join(corpus, pkg) + '/');

const sets = [
  {
    name: 'TypeScript sources',
    packages: ['zod', 'rxjs'],
    files: all.filter((p) => isTs(p) && (under('zod')(p) || under('rxjs')(p))),
  },
  {
    name: 'large JavaScript file',
    packages: ['three'],
    files: [largest(all.filter((p) => under('three')(p) && /\.js$/.test(p)))].filter(Boolean),
  },
  {
    name: 'JavaScript libraries',
    packages: ['lodash', 'moment', 'd3'],
    files: all.filter(
      (p) => /\.(js|mjs|cjs)$/.test(p) && ['lodash', 'moment', 'd3'].some((k) => under(k)(p)),
    ),
  },
  {
    name: 'declaration file',
    packages: ['typescript'],
    files: [join(corpus, 'typescript', 'lib', 'lib.dom.d.ts')].filter((p) => all.includes(p)),
  },
  {
    name: 'JSX / TSX',
    packages: ['@tanstack/solid-router'],
    files: all.filter((p) => /\.(jsx|tsx)$/.test(p)),
    jsxVariant: { jsx: { development: true, refresh: true } },
  },
].filter((set) => set.files.length > 0);

// Seconds of CPU time of transformSync over the files, median of the runs.
function endToEnd(files, options) {
  const inputs = files.map((p) => [relative(root, p), readFileSync(p, 'utf8')]);
  // One untimed pass warms the module and the host.
  for (const [name, text] of inputs) transformSync(name, text, options);
  const times = [];
  for (let r = 0; r < runs; r++) {
    const start = process.cpuUsage();
    for (const [name, text] of inputs) transformSync(name, text, options);
    const used = process.cpuUsage(start);
    times.push((used.user + used.system) / 1e6);
  }
  return median(times);
}

// The stage, whole-call and parallel rows run with the Vavuv compiler off:
// its cost has a table of its own, last.
const compilerOff = { vavuvCompiler: false };

const fixed = (n) => (n === null || n === undefined ? '-' : n.toFixed(1));
const cellOf = (stage) => (stage === null ? '-' : `${fixed(stage.mbps)} (${fixed(stage.ratio)}x)`);

const bench = join(root, 'build', 'bench', 'nuv_bench_pipeline');
const rows = [];
const ratioRows = [];
for (const set of sets) {
  const stages = JSON.parse(
    execFileSync(bench, ['--runs', String(runs), ...set.files], { maxBuffer: 1 << 20 }).toString(),
  );
  const mb = stages.bytes / 1e6;
  const bytePassSeconds = mb / stages.byte_pass;
  const sync = (options) => {
    const seconds = endToEnd(set.files, options);
    return { mbps: mb / seconds, ratio: seconds / bytePassSeconds };
  };
  const plain = sync({ sourcemap: false, ...compilerOff });
  const mapped = sync({ sourcemap: true, ...compilerOff });
  const variant = set.jsxVariant ? sync({ ...set.jsxVariant, ...compilerOff }) : null;
  rows.push({
    set: set.name,
    corpus: set.packages.map((p) => `${p}@${version(p)}`).join(' ') || '-',
    files: stages.files,
    MB: mb.toFixed(2),
    'byte pass': fixed(stages.byte_pass),
    parse: cellOf(stages.parse),
    semantic: cellOf(stages.semantic),
    transform: cellOf(stages.transform),
    print: cellOf(stages.print),
    'print+map': cellOf(stages.print_map),
    call: cellOf(stages.call),
    'call+map': cellOf(stages.call_map),
    transformSync: cellOf(plain),
    'transformSync+map': cellOf(mapped),
    'transformSync jsx dev+refresh': cellOf(variant),
  });
}
console.log(
  `\nMB/s and (multiple of the byte pass's time), median CPU time of ${runs} runs, single-threaded:`,
);
console.table(rows);

const cores = availableParallelism();
const sizes = [...new Set([1, 2, 4, 8, cores])].sort((a, b) => a - b);
const parallel = [];
for (const set of sets) {
  const row = { set: set.name };
  let single = 0;
  for (const size of sizes) {
    const out = execFileSync(
      process.execPath,
      [fileURLToPath(import.meta.url), '--parallel-child', '--runs', String(runs), ...set.files],
      { env: { ...process.env, UV_THREADPOOL_SIZE: String(size) }, maxBuffer: 1 << 20 },
    );
    const { mbps } = JSON.parse(out.toString());
    if (size === 1) single = mbps;
    row[`${size} thr`] = `${mbps.toFixed(1)} (${(mbps / single).toFixed(2)}x)`;
  }
  parallel.push(row);
}
console.log(
  `\ntransform on the worker pool: MB/s of wall time and (speed-up over one thread), median of ${runs} runs, ${cores} cores:`,
);
console.table(parallel);

// The lowering rows: the whole call (C++, single-threaded) with a switch set
// of the test bench, per corpus set, as MB/s and a multiple of the byte pass.
// The regular-expression rows: all eight switches, each alone, and the
// parser's pattern check; then the decorator, async and resource rows.
const LOWERING_ROWS = [
  'regexp',
  'regexp-sticky',
  'regexp-unicode',
  'regexp-property-escapes',
  'regexp-dotall',
  'regexp-named-groups',
  'regexp-lookbehind',
  'regexp-match-indices',
  'regexp-set-notation',
  'check-patterns',
  'legacy-decorators',
  'decorator-metadata',
  'decorator-metadata-loose-nulls',
  'legacy-decorators-class-properties',
  'legacy-decorators-static-blocks',
];
const lowering = [];
for (const name of LOWERING_ROWS) {
  const row = { lowering: name };
  for (const set of sets) {
    const out = execFileSync(bench, ['--runs', String(runs), '--set', name, ...set.files], {
      maxBuffer: 1 << 20,
    });
    row[set.name] = cellOf(JSON.parse(out.toString()).call);
  }
  lowering.push(row);
}
console.log(
  `\nThe whole call with a lowering switch set: MB/s and (multiple of the byte pass's time), median CPU time of ${runs} runs:`,
);
console.table(lowering);

// The lowering families. `set` is the switch set of the test bench (or the
// benchmark's "check-patterns"), `stage` the stage whose time is the family's
// cost, `dense` the feature-dense corpus.
const { LOWER_SETS, LOWER_FOLDERS, findTest262Dir } = await import(
  join(root, 'test/conformance/test262-exec/runner.mjs')
);
const { parseMeta } = await import(join(root, 'test/conformance/test262-exec/meta.mjs'));
const test262 = findTest262Dir();
const positives = [];
if (test262) {
  for (const path of walk(join(test262, 'test/language'))) {
    if (!path.endsWith('.js') || path.endsWith('_FIXTURE.js')) continue;
    const meta = parseMeta(readFileSync(path, 'utf8'));
    if (!meta.negative) positives.push({ path, features: meta.features });
  }
}
const withFeatures = (features, folders = []) =>
  positives
    .filter(
      ({ path, features: own }) =>
        own.some((f) => features.includes(f)) ||
        folders.some((folder) => path.startsWith(join(test262, 'test', folder))),
    )
    .map(({ path }) => path);
const fixturesOf = (prefix) => {
  const dir = join(root, 'test/fixtures/lowering');
  return readdirSync(dir)
    .filter((name) => name.startsWith(prefix))
    .flatMap((name) => walk(join(dir, name)))
    .filter((p) => !p.includes('.expected.'));
};
const decoratorFixtures = [
  ...fixturesOf('legacy-decorators'),
  ...fixturesOf('decorator-metadata'),
  ...walk(join(root, 'test/conformance/typescript')).filter((p) => /^\s*@/m.test(readFileSync(p, 'utf8'))),
];
const family = (name, set, dense, stage = 'transform') => ({ name, set, dense, stage });
const regexpDense = withFeatures(LOWER_SETS.regexp, LOWER_FOLDERS.regexp);
const families = [
  family('operators', 'operators', withFeatures(LOWER_SETS.operators)),
  family('class-properties', 'class-properties', withFeatures(LOWER_SETS['class-properties'])),
  family('class-properties-loose', 'class-properties-loose', withFeatures(LOWER_SETS['class-properties-loose'])),
  family('object-rest-spread', 'object-rest-spread', withFeatures(LOWER_SETS['object-rest-spread'])),
  family('async', 'async', withFeatures(LOWER_SETS.async)),
  family(
    'explicit-resource-management',
    'explicit-resource-management',
    withFeatures(LOWER_SETS['explicit-resource-management']),
  ),
  family('legacy-decorators', 'legacy-decorators', decoratorFixtures),
  family('decorator-metadata', 'decorator-metadata', decoratorFixtures),
  family('regexp', 'regexp', regexpDense),
  family('check-patterns', 'check-patterns', regexpDense, 'parse'),
  family('all', 'all', []),
];
const corpusFiles = [...new Set(sets.flatMap((set) => set.files))];
// The stage of one set over files, or null where the set is not in this
// build or the files are missing.
function lowered(set, files, skipFatal) {
  if (files.length === 0) return null;
  try {
    const args = ['--runs', String(runs), '--set', set, ...(skipFatal ? ['--skip-fatal'] : []), ...files];
    return JSON.parse(execFileSync(bench, args, { maxBuffer: 1 << 20, stdio: ['ignore', 'pipe', 'ignore'] }).toString());
  } catch {
    return null;
  }
}
const percentOver = (base, stage) =>
  base && stage && base.mbps > 0 ? `${(((base.mbps / stage.mbps) - 1) * 100).toFixed(1)}%` : '-';
const familyRows = [];
const gateDefects = [];
const corpusOff = lowered('none', corpusFiles, false);
for (const f of families) {
  const onCorpus = lowered(f.set, corpusFiles, false);
  const corpusStage = onCorpus?.[f.stage] ?? null;
  const baseStage = corpusOff?.[f.stage] ?? null;
  const denseOff = f.dense.length ? lowered('none', f.dense, true) : null;
  const denseOn = f.dense.length ? lowered(f.set, f.dense, true) : null;
  const over = percentOver(baseStage, corpusStage);
  if (f.name !== 'all' && corpusStage && baseStage && baseStage.mbps / corpusStage.mbps > 1.05) {
    gateDefects.push(`${f.name} (${over})`);
  }
  familyRows.push({
    family: f.name,
    stage: f.stage,
    'corpus MB/s': corpusStage ? fixed(corpusStage.mbps) : '-',
    'corpus over off': over,
    'dense files': denseOn ? `${denseOn.files} (+${denseOn.skipped} fatal)` : '-',
    'dense MB/s': denseOn?.[f.stage] ? fixed(denseOn[f.stage].mbps) : '-',
    'dense over off': percentOver(denseOff?.[f.stage], denseOn?.[f.stage]),
  });
}
console.log(
  `\nEach lowering family's cost: the stage's MB/s with the family on, and its time over all-off on the same files (corpus: ${fixed(corpusOff?.transform?.mbps)} MB/s transform, ${fixed(corpusOff?.parse?.mbps)} MB/s parse with all off), median CPU time of ${runs} runs:`,
);
console.table(familyRows);
if (gateDefects.length) {
  console.log(`Gates costing more than 5% on the corpus with nothing to lower: ${gateDefects.join(', ')}`);
}

// The Vavuv compiler: the same call with the compiler off and on over
// component files (bench/compiler.mjs).
const { compilerFigures } = await import(join(here, 'compiler.mjs'));
console.log(`\nVavuv compiler: transformSync with the compiler off and on, median CPU time of ${runs} runs:`);
console.table(compilerFigures(transformSync, runs));
