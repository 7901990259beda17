// The Vavuv compiler's figures: MB/s of `transformSync` over component files
// with the compiler on (every function compiled, its checks switched on),
// and the slowdown factor against the same files with the compiler off.
// The files are the compiler's fixtures under test/fixtures and larger
// generated component files (many components per file, with state, memo
// blocks, effects, handlers and JSX). Each figure is the median of the CPU
// time of several runs, off and on taking turns within each run.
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
//   node bench/compiler.mjs [--runs N] [--growth-only]   (also the last table of bench/run.mjs)
//
// Between the two, the parallel table: `transform` on the host's worker pool
// over the corpus .tsx set, compiler off and on, at 1, 8 and the core count
// threads.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { median, poolRate } from './measure.mjs';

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

// MB/s of CPU time of transformSync over the files under each of the
// option sets, median of the runs; the sets take turns within each run, so
// that a change in the machine's load falls on all of them alike.
function rates(transformSync, files, optionSets, runs) {
  const bytes = files.reduce((n, [, text]) => n + Buffer.byteLength(text), 0);
  for (const options of optionSets) for (const [name, text] of files) transformSync(name, text, options);
  const seconds = optionSets.map(() => []);
  for (let r = 0; r < runs; r++) {
    optionSets.forEach((options, i) => {
      const start = process.cpuUsage();
      for (const [name, text] of files) transformSync(name, text, options);
      const used = process.cpuUsage(start);
      seconds[i].push((used.user + used.system) / 1e6);
    });
  }
  return seconds.map((s) => bytes / 1e6 / median(s));
}

// The .tsx files of the benchmark corpus, read.
function corpusTsxFiles() {
  return componentFiles(join(here, 'corpus'))
    .filter((f) => f.endsWith('.tsx'))
    .map((f) => [relative(root, f), readFileSync(f, 'utf8')]);
}

// The table rows: per file set, MB/s off and on and the slowdown factor;
// for the corpus also with the default options, maps off and on.
export function compilerFigures(transformSync, runs = 5) {
  const sets = [
    ['compiler fixtures', fixtureFiles(), COMPILER],
    ['generated components', generatedFiles(), COMPILER],
    ['corpus .tsx, default options', corpusTsxFiles(), {}],
    ['corpus .tsx, default options, maps', corpusTsxFiles(), { sourcemap: true }],
  ];
  const rows = [];
  for (const [name, files, onOptions] of sets) {
    if (files.length === 0) continue;
    const [off, on] = rates(
      transformSync,
      files,
      [{ ...onOptions, vavuvCompiler: false }, onOptions === COMPILER ? { vavuvCompiler: COMPILER } : onOptions],
      runs,
    );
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

// Per set, the rows of the pipeline with their share of the compiler's
// program entry, top `top` rows (a row run twice counts once, summed).
export function printRowShares(sets, top = 12) {
  for (const s of sets) {
    const byName = new Map();
    for (const [row, ns] of s.row_ns) byName.set(row, (byName.get(row) ?? 0) + ns);
    const rows = [...byName.entries()].sort((a, b) => b[1] - a[1]);
    const inRows = rows.reduce((n, [, ns]) => n + ns, 0);
    console.log(
      `\n${s.set}: pipeline rows by share of the compiler's ${(s.compile_ns / 1e6).toFixed(1)} ms ` +
        `(rows ${(inRows / 1e6).toFixed(1)} ms, the rest selection, checks and rewriting)`,
    );
    console.table(
      rows.slice(0, top).map(([row, ns]) => ({
        row,
        ms: (ns / 1e6).toFixed(2),
        share: `${((100 * ns) / Math.max(1, s.compile_ns)).toFixed(1)}%`,
      })),
    );
  }
}

// Each growing shape as a component body of size `n`.
export const SHAPES = {
  'sequential for loops': [25, (n) => {
    let b = 'let s = 0;\n';
    for (let i = 0; i < n; i++) b += `for (let i${i} = 0; i${i} < props.n; i${i}++) { s += i${i} * ${i}; }\n`;
    return `${b}return <div>{s}</div>;`;
  }],
  statements: [250, (n) => {
    let b = 'let x = props.a;\n';
    for (let i = 0; i < n; i++) b += `x = x + ${i};\n`;
    return `${b}return <div>{x}</div>;`;
  }],
  'nested ifs': [8, (n) => {
    let b = 'let x = 0;\n';
    for (let i = 0; i < n; i++) b += `if (props.a${i}) { x += ${i};\n`;
    b += '}'.repeat(n);
    return `${b}\nreturn <div>{x}</div>;`;
  }],
  'nested callbacks': [8, (n) => {
    let f = 'props.x';
    for (let i = 0; i < n; i++) f = `(a${i}) => ${f} + a${i}`;
    return `const f = ${f};\nreturn <div onClick={f} />;`;
  }],
  'JSX depth': [25, (n) => `return ${'<div>'.repeat(n)}{props.x}${'</div>'.repeat(n)};`],
  'JSX children': [250, (n) => {
    let c = '';
    for (let i = 0; i < n; i++) c += `<span key="${i}">{props.a${i % 10}}</span>`;
    return `return <div>${c}</div>;`;
  }],
  'hook calls': [50, (n) => {
    let b = '';
    for (let i = 0; i < n; i++) b += `const [s${i}, set${i}] = useState(${i});\n`;
    return `${b}return <div onClick={() => set0(s${n - 1})}>{s0}</div>;`;
  }],
  '&& chain': [100, (n) => {
    let e = 'props.x';
    for (let i = 0; i < n; i++) e += ` && props.y${i}`;
    return `const v = ${e};\nreturn <div>{v}</div>;`;
  }],
  'JSX ternary chain': [50, (n) => {
    let e = 'null';
    for (let i = n - 1; i >= 0; i--) e = `props.k === ${i} ? <b>{${i}}</b> : ${e}`;
    return `return <div>{${e}}</div>;`;
  }],
  'switch cases': [100, (n) => {
    let b = 'let x;\nswitch (props.k) {\n';
    for (let i = 0; i < n; i++) b += `case ${i}: x = props.a + ${i}; break;\n`;
    return `${b}default: x = 0;\n}\nreturn <div>{x}</div>;`;
  }],
  'object literal': [250, (n) => {
    let o = '';
    for (let i = 0; i < n; i++) o += `k${i}: props.a + ${i}, `;
    return `const o = { ${o} };\nreturn <div {...o} />;`;
  }],
};

export function shapeFile(name, n) {
  const head = "import { useState } from 'vavuv';\n";
  if (name === 'components per file') {
    let t = head;
    for (let i = 0; i < n; i++) {
      t += `export function C${i}(props) {\n  const [v, setV] = useState(props.a);\n  return <div onClick={() => setV(v + ${i})}>{v}{props.b}</div>;\n}\n`;
    }
    return t;
  }
  return `${head}export function Component(props) {\n${SHAPES[name][1](n)}\n}\n`;
}

// CPU seconds of one transformSync call and the minor page faults it took,
// each the median of the runs. Faults in a call that repeats a call before it
// mean memory was handed back to the system in between and touched afresh.
function callSeconds(transformSync, name, text, options, runs) {
  transformSync(name, text, options);
  const seconds = [];
  const faults = [];
  for (let r = 0; r < runs; r++) {
    const before = process.resourceUsage().minorPageFault;
    const start = process.cpuUsage();
    transformSync(name, text, options);
    const used = process.cpuUsage(start);
    faults.push(process.resourceUsage().minorPageFault - before);
    seconds.push((used.user + used.system) / 1e6);
  }
  return { seconds: median(seconds), faults: median(faults) };
}

// The growth rows: per shape, the time at n and 4n, compiler off and on,
// and the row of the pipeline whose time grew most (with the tool).
export function growthFigures(transformSync, runs = 3) {
  const names = [...Object.keys(SHAPES), 'components per file'];
  const dir = existsSync(coverageTool) ? mkdtempSync(join(tmpdir(), 'nuv-growth-')) : null;
  const rows = [];
  for (const name of names) {
    const n = name === 'components per file' ? 50 : SHAPES[name][0];
    const small = shapeFile(name, n);
    const large = shapeFile(name, 4 * n);
    const onCalls = [small, large].map((t) => callSeconds(transformSync, 'shape.jsx', t, {}, runs));
    const on = onCalls.map((c) => c.seconds);
    const off = [small, large].map((t) =>
      callSeconds(transformSync, 'shape.jsx', t, { vavuvCompiler: false }, runs).seconds);
    const row = {
      shape: name,
      n: `${n} / ${4 * n}`,
      'ms off': `${(off[0] * 1e3).toFixed(1)} / ${(off[1] * 1e3).toFixed(1)}`,
      'ms on': `${(on[0] * 1e3).toFixed(1)} / ${(on[1] * 1e3).toFixed(1)}`,
      'growth on': `${(on[1] / Math.max(on[0], 1e-6)).toFixed(1)}x`,
      'page faults on': `${onCalls[0].faults} / ${onCalls[1].faults}`,
    };
    if (dir !== null) {
      const rowTimes = [small, large].map((t, i) => {
        const file = join(dir, `${i}.jsx`);
        writeFileSync(file, t);
        const out = JSON.parse(execFileSync(coverageTool, [file], { encoding: 'utf8', maxBuffer: 64 << 20 }));
        const byName = new Map();
        for (const [r, ns] of out.row_ns) byName.set(r, (byName.get(r) ?? 0) + ns);
        return byName;
      });
      let worst = null;
      for (const [r, ns] of rowTimes[1]) {
        const grew = ns - (rowTimes[0].get(r) ?? 0);
        if (worst === null || grew > worst[1]) worst = [r, grew, ns, rowTimes[0].get(r) ?? 0];
      }
      if (worst !== null) {
        row['row grown most'] = `${worst[0]} ${(worst[3] / 1e6).toFixed(1)} -> ${(worst[2] / 1e6).toFixed(1)} ms`;
      }
    }
    rows.push(row);
  }
  if (dir !== null) rmSync(dir, { recursive: true, force: true });
  return rows;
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

// A child of the parallel table: `--parallel-child on|off` prints the MB/s
// of wall time of `transform` over the corpus .tsx set on this process's
// pool (its size from UV_THREADPOOL_SIZE), median of the runs.
async function parallelChild(compilerOn, runs) {
  const { transform } = await import(join(root, 'index.js'));
  const files = corpusTsxFiles();
  const options = compilerOn ? {} : { vavuvCompiler: false };
  const mbps = await poolRate(transform, files, options, runs, Math.max(2 * files.length, 256));
  console.log(JSON.stringify({ mbps }));
}

// `transform` on the host pool over the corpus .tsx set with the default
// options, compiler off and on: MB/s of wall time at 1, 8 and the core count
// threads (one child process per size), and the speed-up over one thread.
export function parallelFigures(runs = 3) {
  if (corpusTsxFiles().length === 0) return [];
  const sizes = [...new Set([1, 8, availableParallelism()])].sort((a, b) => a - b);
  const rows = [];
  for (const mode of ['off', 'on']) {
    const row = { compiler: mode };
    let single = 0;
    for (const size of sizes) {
      const out = execFileSync(
        process.execPath,
        [fileURLToPath(import.meta.url), '--parallel-child', mode, '--runs', String(runs)],
        { env: { ...process.env, UV_THREADPOOL_SIZE: String(size) }, encoding: 'utf8' },
      );
      const { mbps } = JSON.parse(out);
      if (size === 1) single = mbps;
      row[`${size} thr`] = `${mbps.toFixed(1)} (${(mbps / single).toFixed(2)}x)`;
    }
    rows.push(row);
  }
  return rows;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const runsArg = process.argv.indexOf('--runs');
  const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 5;
  const childArg = process.argv.indexOf('--parallel-child');
  if (childArg > 0) {
    await parallelChild(process.argv[childArg + 1] === 'on', runs);
    process.exit(0);
  }
  const { transformSync } = await import(join(root, 'index.js'));
  if (process.argv.includes('--growth-only')) {
    console.log('Vavuv compiler: growth of each shape, 4x larger (CPU time, median)');
    console.table(growthFigures(transformSync));
    process.exit(0);
  }
  console.log('Vavuv compiler: transformSync with the compiler off and on (CPU time, median)');
  console.table(compilerFigures(transformSync, runs));
  const parallel = parallelFigures();
  if (parallel.length > 0) {
    console.log('\nVavuv compiler: transform on the worker pool, corpus .tsx set, default options (MB/s of wall time, speed-up over one thread)');
    console.table(parallel);
  }
  const coverage = compilerCoverage();
  if (coverage !== null) printRowShares(coverage);
  console.log('\nVavuv compiler: growth of each shape, 4x larger (CPU time, median)');
  console.table(growthFigures(transformSync));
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
