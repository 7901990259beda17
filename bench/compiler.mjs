// The Vavuv compiler's figures: MB/s of `transformSync` over component files
// with the compiler on (every function compiled, its checks switched on),
// and the slowdown factor against the same files with the compiler off.
// The files are the compiler's fixtures under test/fixtures and larger
// generated component files (many components per file, with state, memo
// blocks, effects, handlers and JSX). Each figure is the median of the CPU
// time of several runs.
//
// Then what the compiler does with the functions it selects, with its
// default options, over the compiler fixtures and the .jsx/.tsx files of the
// benchmark corpus (bench/corpus/, when fetched): functions selected,
// compiled, left as written with a diagnostic (by message), left as written
// silently, and files whose output no longer parses. The last two must be
// 0: the run fails otherwise. Counted by build/bench/nuv_bench_compiler_coverage
// (built with the tests, or `cmake --build build --target
// nuv_bench_compiler_coverage`); without it that part is skipped.
//
//   node bench/compiler.mjs [--runs N]      (also the last table of bench/run.mjs)
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..');

// Every `.jsx`/`.tsx` input under test/fixtures whose directory names the
// compiler.
function fixtureFiles() {
  const out = [];
  const walk = (dir, compiler) => {
    if (!existsSync(dir)) return;
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      const inCompiler = compiler || name.includes('vavuv');
      if (statSync(path).isDirectory()) walk(path, inCompiler);
      else if (inCompiler && /\.(jsx|tsx)(\.input)?$/.test(name)) {
        out.push([relative(root, path).replace(/\.input$/, ''), readFileSync(path, 'utf8')]);
      }
    }
  };
  walk(join(root, 'test', 'fixtures'), false);
  return out;
}

// One generated component; `i` varies names, props and the shape of its
// body so that files are not one function repeated.
function component(i) {
  const p = `p${i}`;
  return `
export function Card${i}({ ${p}, items, onSelect, title }) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const ref = useRef(null);
  const filtered = useMemo(() => items.filter((item) => item.name.includes(query)), [items, query]);
  const total = useMemo(() => filtered.reduce((sum, item) => sum + item.price * ${(i % 7) + 1}, 0), [filtered]);
  const select = useCallback((item) => {
    onSelect(item.id, ${p}.mode);
    setOpen(false);
  }, [onSelect, ${p}.mode]);
  useEffect(() => {
    if (open && ref.current) {
      ref.current.focus();
    }
  }, [open]);
  let badge;
  if (total > ${100 + i}) {
    badge = <span className="badge hot">{total}</span>;
  } else {
    badge = <span className="badge">{total}</span>;
  }
  return (
    <section className={open ? 'card open' : 'card'} data-index={${i}}>
      <header onClick={() => setOpen(!open)}>
        <h2>{title ?? 'Card ${i}'}</h2>
        {badge}
      </header>
      <input ref={ref} value={query} onChange={(e) => setQuery(e.target.value)} />
      <ul>
        {filtered.map((item) => (
          <li key={item.id} onClick={() => select(item)}>
            {item.name}: {item.price.toFixed(2)}
          </li>
        ))}
      </ul>
      {${p}.footer ? <footer>{${p}.footer}</footer> : null}
    </section>
  );
}
`;
}

export function generatedFiles() {
  const out = [];
  for (const [count, name] of [[10, 'small'], [40, 'medium'], [160, 'large']]) {
    let text = "import { useState, useMemo, useCallback, useEffect, useRef } from 'vavuv';\n";
    for (let i = 0; i < count; i++) text += component(i);
    out.push([`generated/${name}.jsx`, text]);
  }
  return out;
}

const COMPILER = {
  compilationMode: 'all',
  panicThreshold: 'none',
  environment: {
    validateExhaustiveMemoizationDependencies: true,
    validateExhaustiveEffectDependencies: 'all',
    validateNoDerivedComputationsInEffects: true,
  },
};

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// MB/s of CPU time of transformSync over the files, median of the runs.
function rate(transformSync, files, options, runs) {
  const bytes = files.reduce((n, [, text]) => n + Buffer.byteLength(text), 0);
  for (const [name, text] of files) transformSync(name, text, options);
  const seconds = [];
  for (let r = 0; r < runs; r++) {
    const start = process.cpuUsage();
    for (const [name, text] of files) transformSync(name, text, options);
    const used = process.cpuUsage(start);
    seconds.push((used.user + used.system) / 1e6);
  }
  return bytes / 1e6 / median(seconds);
}

// The table rows: per file set, MB/s off and on and the slowdown factor.
export function compilerFigures(transformSync, runs = 5) {
  const sets = [
    ['compiler fixtures', fixtureFiles()],
    ['generated components', generatedFiles()],
  ];
  const rows = [];
  for (const [name, files] of sets) {
    if (files.length === 0) continue;
    const off = rate(transformSync, files, { vavuvCompiler: false }, runs);
    const on = rate(transformSync, files, { vavuvCompiler: COMPILER }, runs);
    const kb = files.reduce((n, [, text]) => n + Buffer.byteLength(text), 0) / 1024;
    rows.push({
      set: name,
      files: files.length,
      KB: kb.toFixed(0),
      'MB/s compiler off': off.toFixed(1),
      'MB/s compiler on': on.toFixed(1),
      slowdown: `${(off / on).toFixed(2)}x`,
    });
  }
  return rows;
}

// The .jsx/.tsx files under `dir`, sorted, outside node_modules.
function componentFiles(dir, out = []) {
  if (!existsSync(dir)) return out;
  for (const name of readdirSync(dir).sort()) {
    if (name === 'node_modules') continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) componentFiles(path, out);
    else if (/\.(jsx|tsx)$/.test(name)) out.push(path);
  }
  return out;
}

const coverageTool = join(root, 'build', 'bench', 'nuv_bench_compiler_coverage');

// Per file set, the figures of the coverage tool; null without the tool.
export function compilerCoverage() {
  if (!existsSync(coverageTool)) return null;
  const sets = [
    ['compiler fixtures', componentFiles(join(root, 'test', 'fixtures', 'vavuv-compiler'))],
    ['benchmark corpus', componentFiles(join(here, 'corpus'))],
  ];
  const out = [];
  for (const [name, files] of sets) {
    if (files.length === 0) continue;
    const text = execFileSync(coverageTool, files.map((f) => relative(root, f)), {
      cwd: root,
      encoding: 'utf8',
      maxBuffer: 64 << 20,
    });
    out.push({ set: name, ...JSON.parse(text) });
  }
  return out;
}

function printCoverage(sets) {
  console.log('\nVavuv compiler: what happens to the functions it selects (default options)');
  console.table(
    sets.map((s) => {
      const diagnosed = Object.values(s.diagnosed).reduce((n, c) => n + c, 0);
      const share = (n) => (s.selected > 0 ? `${((100 * n) / s.selected).toFixed(1)}%` : '-');
      return {
        set: s.set,
        files: s.files,
        'not parsed': s.unparsed,
        selected: s.selected,
        compiled: `${s.compiled} (${share(s.compiled)})`,
        'with a diagnostic': `${diagnosed} (${share(diagnosed)})`,
        silently: s.silent.length,
        'outputs not parsing': s.broken_outputs.length,
      };
    }),
  );
  for (const s of sets) {
    const messages = Object.entries(s.diagnosed).sort((a, b) => b[1] - a[1]);
    if (messages.length > 0) {
      console.log(`${s.set}: left as written, by diagnostic`);
      for (const [message, count] of messages) console.log(`  ${String(count).padStart(5)}  ${message}`);
    }
    for (const where of s.silent) console.log(`${s.set}: left silently: ${where}`);
    for (const file of s.broken_outputs) console.log(`${s.set}: output does not parse: ${file}`);
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const runsArg = process.argv.indexOf('--runs');
  const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 5;
  const { transformSync } = await import(join(root, 'index.js'));
  console.log('Vavuv compiler: transformSync with the compiler off and on (CPU time, median)');
  console.table(compilerFigures(transformSync, runs));
  const coverage = compilerCoverage();
  if (coverage === null) {
    console.log(`\n(no ${relative(root, coverageTool)}: the coverage figures are skipped)`);
  } else {
    printCoverage(coverage);
    if (coverage.some((s) => s.silent.length > 0 || s.broken_outputs.length > 0)) {
      console.error('a function was left as written silently, or an output does not parse');
      process.exitCode = 1;
    }
  }
}
