#!/usr/bin/env node
// Quick start: compiles one file and prints the code, the code frame of every
// diagnostic and, with --sourcemap, the source map.
//
//   node examples/transform.mjs examples/greeting.tsx
//   node examples/transform.mjs examples/greeting.tsx --sourcemap
import { readFileSync } from 'node:fs';
import { transformSync } from '../index.js';

const args = process.argv.slice(2);
const sourcemap = args.includes('--sourcemap');
const files = args.filter((arg) => arg !== '--sourcemap');
if (files.length !== 1) {
  console.error('usage: node examples/transform.mjs <file> [--sourcemap]');
  process.exit(2);
}

const [file] = files;
const result = transformSync(file, readFileSync(file, 'utf8'), { sourcemap });

for (const error of result.errors) {
  process.stderr.write(error.codeframe ?? `${error.severity}: ${error.message}\n`);
}
if (result.fatal) process.exit(1);

process.stdout.write(result.code);
if (result.map) console.log(JSON.stringify(result.map, null, 2));
