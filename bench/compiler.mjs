// The Vavuv compiler's figures: MB/s of `transformSync` over component files
// with the compiler on (every function compiled, its checks switched on),
// and the slowdown factor against the same files with the compiler off.
// The files are the compiler's fixtures under test/fixtures and larger
// generated component files (many components per file, with state, memo
// blocks, effects, handlers and JSX). Each figure is the median of the CPU
// time of several runs.
//
//   node bench/compiler.mjs [--runs N]      (also the last table of bench/run.mjs)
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

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const runsArg = process.argv.indexOf('--runs');
  const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 5;
  const { transformSync } = await import(join(root, 'index.js'));
  console.log('Vavuv compiler: transformSync with the compiler off and on (CPU time, median)');
  console.table(compilerFigures(transformSync, runs));
}
