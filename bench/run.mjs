// `npm run bench`: throughput of the compiler on real code.
//
// Fetches the corpus (bench/fetch_corpus.sh: published packages from the npm
// registry, never committed), builds the stage benchmark, then prints for
// each corpus set the MB/s of parse, semantic analysis, transform, print and
// print with a source map (C++, single-threaded, as the pipeline times its
// stages under the options `transformSync` passes; "-" for a stage that does
// not run yet), and of `transformSync` end to end with and without source
// maps (through the Node-API module). Every figure is the median of several
// runs.
//
//   node bench/run.mjs [--runs N]
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..');
const corpus = join(here, 'corpus');
const runsArg = process.argv.indexOf('--runs');
const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 5;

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
    packages: [],
    files: all.filter((p) => /\.(jsx|tsx)$/.test(p)),
  },
].filter((set) => set.files.length > 0);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

function endToEnd(files, sourcemap) {
  const inputs = files.map((p) => [relative(root, p), readFileSync(p, 'utf8')]);
  const bytes = inputs.reduce((n, [, text]) => n + Buffer.byteLength(text), 0);
  // One untimed pass warms the module and the host.
  for (const [name, text] of inputs) transformSync(name, text, { sourcemap });
  const rates = [];
  for (let r = 0; r < runs; r++) {
    const start = process.hrtime.bigint();
    for (const [name, text] of inputs) transformSync(name, text, { sourcemap });
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    rates.push(bytes / 1e6 / seconds);
  }
  return median(rates);
}

const bench = join(root, 'build', 'bench', 'nuv_bench_pipeline');
const rows = [];
for (const set of sets) {
  const stages = JSON.parse(
    execFileSync(bench, ['--runs', String(runs), ...set.files], { maxBuffer: 1 << 20 }).toString(),
  );
  rows.push({
    set: set.name,
    corpus: set.packages.map((p) => `${p}@${version(p)}`).join(' ') || '-',
    files: stages.files,
    MB: (stages.bytes / 1e6).toFixed(2),
    parse: stages.parse.toFixed(1),
    semantic: stages.semantic.toFixed(1),
    transform: stages.transform === null ? '-' : stages.transform.toFixed(1),
    print: stages.print.toFixed(1),
    'print+map': stages.print_map.toFixed(1),
    transformSync: endToEnd(set.files, false).toFixed(1),
    'transformSync+map': endToEnd(set.files, true).toFixed(1),
  });
}
console.log(`\nThroughput in MB/s, median of ${runs} runs, single-threaded:`);
console.table(rows);
