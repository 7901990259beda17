// End to end, the source map of real files read with the `source-map`
// package: every mapping that starts at an identifier of the original leads
// to the same identifier in the printed code, and every identifier that the
// printed code keeps is reached by such a mapping.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { SourceMapConsumer } from 'source-map';

import { transformSync } from '../index.js';

// These tests are about other stages: the Vavuv compiler stays off.
const OFF = { vavuvCompiler: false };

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const sourceMapLib = path.dirname(require.resolve('source-map/lib/util.js'));

const FILES = [
  // Sizeable real sources: the map reader's own code.
  path.join(sourceMapLib, 'source-map-generator.js'),
  path.join(sourceMapLib, 'source-node.js'),
  path.join(sourceMapLib, 'util.js'),
  // TypeScript (erasable syntax only, so that the checks below hold once
  // types are stripped) and JSX, with non-ASCII and astral text before
  // identifiers.
  path.join(here, 'fixtures', 'sourcemap-e2e', 'inventory.ts'),
  path.join(here, 'fixtures', 'sourcemap-e2e', 'todo-list.tsx'),
];

// Words that are not names of anything a map should point at: reserved
// words and the contextual keywords of JavaScript and TypeScript.
const KEYWORDS = new Set(
  (
    'break case catch class const continue debugger default delete do else enum export extends ' +
    'false finally for function if import in instanceof new null return super switch this throw ' +
    'true try typeof var void while with yield let static implements interface package private ' +
    'protected public await async of get set as from type declare readonly abstract namespace ' +
    'module keyof infer is asserts satisfies unique accessor override constructor out global ' +
    'any unknown never number string boolean bigint symbol object undefined'
  ).split(' '),
);

// Keywords after which "/" divides.
const VALUE_KEYWORDS = new Set(['this', 'super', 'null', 'true', 'false']);

const ID_START = /[\p{ID_Start}$_]/u;
const ID_CONTINUE = /[\p{ID_Continue}$\u200c\u200d]/u;
const LINE_BREAK = /\r\n|[\n\r\u2028\u2029]/g;

// Offsets (UTF-16) at which each line starts.
function lineStarts(text) {
  const starts = [0];
  for (const match of text.matchAll(LINE_BREAK)) starts.push(match.index + match[0].length);
  return starts;
}

// Line (1-based) and column (0-based, UTF-16) of an offset.
function positionOf(starts, offset) {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return { line: lo + 1, column: offset - starts[lo] };
}

// The identifiers of a source text, with their positions. A small tokenizer
// that steps over comments, strings, template text, regular expressions and
// (with `jsx`) JSX text and attribute strings; keywords are left out except
// as property names after a dot.
function identifiers(text, { jsx }) {
  const starts = lineStarts(text);
  const found = [];
  // The previous significant token decides whether "/" starts a regular
  // expression and "<" an element.
  let prev = { kind: 'start', text: '' };

  const expressionCanStart = () => {
    if (prev.kind === 'start') return true;
    if (prev.kind === 'number' || prev.kind === 'string' || prev.kind === 'name') return false;
    if (prev.kind === 'keyword') return !VALUE_KEYWORDS.has(prev.text);
    return ![')', ']', '}'].includes(prev.text);
  };

  const readName = (i) => {
    let j = i;
    while (j < text.length) {
      const cp = text.codePointAt(j);
      const ch = String.fromCodePoint(cp);
      if (!(j === i ? ID_START.test(ch) : ID_CONTINUE.test(ch))) break;
      j += ch.length;
    }
    return j;
  };

  const skipQuoted = (i) => {
    const quote = text[i];
    let j = i + 1;
    while (j < text.length && text[j] !== quote) j += text[j] === '\\' ? 2 : 1;
    return j + 1;
  };

  const skipRegExp = (i) => {
    let j = i + 1;
    let inClass = false;
    while (j < text.length) {
      const c = text[j];
      if (c === '\\') j += 2;
      else if (c === '[') (inClass = true), j++;
      else if (c === ']') (inClass = false), j++;
      else if (c === '/' && !inClass) break;
      else j++;
    }
    j++;
    while (j < text.length && /[a-z]/i.test(text[j])) j++;
    return j;
  };

  const record = (name, offset, jsxName = false) =>
    found.push({ name, offset, jsxName, ...positionOf(starts, offset) });

  // JavaScript from `i`; with `closing`, up to and past the "}" that closes
  // the brace opened before `i`.
  function scanCode(i, closing) {
    let depth = 0;
    while (i < text.length) {
      const c = text[i];
      const next = text[i + 1];
      if (/\s/.test(c)) {
        i++;
      } else if (c === '/' && next === '/') {
        while (i < text.length && !/[\n\r\u2028\u2029]/.test(text[i])) i++;
      } else if (c === '/' && next === '*') {
        i = text.indexOf('*/', i + 2) + 2;
      } else if (c === '"' || c === "'") {
        i = skipQuoted(i);
        prev = { kind: 'string', text: c };
      } else if (c === '`') {
        i = scanTemplate(i + 1);
        prev = { kind: 'string', text: c };
      } else if (/[0-9]/.test(c) || (c === '.' && /[0-9]/.test(next))) {
        i++;
        const exponentSign = () => /[+-]/.test(text[i]) && /[eE]/.test(text[i - 1]);
        while (i < text.length && (/[\w.]/.test(text[i]) || exponentSign())) i++;
        prev = { kind: 'number', text: '' };
      } else if (c === '#' && ID_START.test(String.fromCodePoint(text.codePointAt(i + 1)))) {
        const end = readName(i + 1);
        record(text.slice(i, end), i);
        prev = { kind: 'name', text: text.slice(i, end) };
        i = end;
      } else if (ID_START.test(String.fromCodePoint(text.codePointAt(i)))) {
        const end = readName(i);
        const word = text.slice(i, end);
        const afterDot = prev.kind === 'punct' && (prev.text === '.' || prev.text === '?.');
        if (afterDot || !KEYWORDS.has(word)) record(word, i);
        prev = { kind: !afterDot && KEYWORDS.has(word) ? 'keyword' : 'name', text: word };
        i = end;
      } else if (c === '/' && expressionCanStart()) {
        i = skipRegExp(i);
        prev = { kind: 'string', text: '/' };
      } else if (c === '<' && jsx && expressionCanStart() && /^[>\p{ID_Start}$_]$/u.test(next ?? '')) {
        i = scanElement(i);
        prev = { kind: 'string', text: '<' };
      } else if (c === '{') {
        depth++;
        i++;
        prev = { kind: 'punct', text: c };
      } else if (c === '}') {
        i++;
        if (depth === 0 && closing) return i;
        depth--;
        prev = { kind: 'punct', text: c };
      } else if (c === '?' && next === '.' && !/[0-9]/.test(text[i + 2])) {
        i += 2;
        prev = { kind: 'punct', text: '?.' };
      } else {
        i++;
        prev = { kind: 'punct', text: c };
      }
    }
    return i;
  }

  // Template text from `i` (after the backtick or a substitution's "}") to
  // past the closing backtick.
  function scanTemplate(i) {
    while (i < text.length) {
      if (text[i] === '\\') {
        i += 2;
      } else if (text[i] === '`') {
        return i + 1;
      } else if (text[i] === '$' && text[i + 1] === '{') {
        prev = { kind: 'punct', text: '{' };
        i = scanCode(i + 2, true);
      } else {
        i++;
      }
    }
    return i;
  }

  // A JSX element or fragment from its "<" to past its end.
  function scanElement(i) {
    i++;
    const skipSpace = () => {
      while (/\s/.test(text[i])) i++;
    };
    const tagName = () => {
      const start = i;
      while (i < text.length && /[\p{ID_Continue}$.:-]/u.test(text[i])) i++;
      let at = start;
      for (const part of text.slice(start, i).split('.')) {
        if (/^[\p{ID_Start}$_][\p{ID_Continue}$]*$/u.test(part)) record(part, at, true);
        at += part.length + 1;
      }
    };
    const expression = () => {
      prev = { kind: 'punct', text: '{' };
      i = scanCode(i + 1, true);
    };
    skipSpace();
    if (text[i] !== '>') tagName();
    for (;;) {
      skipSpace();
      if (text[i] === '/' && text[i + 1] === '>') return i + 2;
      if (text[i] === '>') break;
      if (text[i] === '{') {
        expression();
      } else {
        tagName();
        skipSpace();
        if (text[i] === '=') {
          i++;
          skipSpace();
          if (text[i] === '"' || text[i] === "'") i = text.indexOf(text[i], i + 1) + 1;
          else if (text[i] === '{') expression();
          else if (text[i] === '<') i = scanElement(i);
        }
      }
    }
    i++;
    // Children, up to and past the closing tag.
    while (i < text.length) {
      if (text[i] === '<' && text[i + 1] === '/') {
        i += 2;
        skipSpace();
        tagName();
        return text.indexOf('>', i) + 1;
      }
      if (text[i] === '<') i = scanElement(i);
      else if (text[i] === '{') expression();
      else i++;
    }
    return i;
  }

  scanCode(0, false);
  return found;
}

const key = (line, column) => `${line}:${column}`;

// Checks the map of `text` printed as file `name`; gives how many mappings
// carried a name.
async function check(name, text) {
  const jsx = /\.[jt]sx$/.test(name);
  const result = transformSync(name, text, { sourcemap: true, ...OFF });
  assert.deepEqual(result.errors, [], name);
  const { code, map } = result;
  assert.deepEqual(map.sources, [name]);

  const original = identifiers(text, { jsx });
  const printed = identifiers(code, { jsx });
  const originalAt = new Map(original.map((id) => [key(id.line, id.column), id]));
  const printedAt = new Map(printed.map((id) => [key(id.line, id.column), id.name]));
  const originalLines = text.split(LINE_BREAK);
  const printedLines = code.split(LINE_BREAK);

  const wrong = [];
  const reached = new Set(); // original identifier positions a right mapping leads from
  let checked = 0;
  let named = 0;
  await SourceMapConsumer.with(map, null, (consumer) => {
    consumer.eachMapping((m) => {
      if (m.source !== name || m.originalLine == null) return;
      const at = key(m.originalLine, m.originalColumn);
      const source = originalAt.get(at)?.name;
      const target = printedAt.get(key(m.generatedLine, m.generatedColumn));
      const near = (lines, line, column) =>
        JSON.stringify(lines[line - 1].slice(column, column + 24));
      const where =
        `${name} ${at} -> ${m.generatedLine}:${m.generatedColumn}: ` +
        `${near(originalLines, m.originalLine, m.originalColumn)} printed ` +
        near(printedLines, m.generatedLine, m.generatedColumn);
      if (m.name != null) {
        // A name is the original text of an identifier printed differently.
        checked++;
        named++;
        const line = originalLines[m.originalLine - 1];
        if (!line.startsWith(m.name, m.originalColumn) || target === undefined) {
          wrong.push(`${where} (name ${JSON.stringify(m.name)})`);
        } else {
          reached.add(at);
        }
      } else if (source !== undefined) {
        // A JSX tag or attribute name may become a string or vanish once
        // JSX is lowered; it only has to be reached while it is printed.
        checked++;
        if (target === source) reached.add(at);
        else if (!originalAt.get(at).jsxName) wrong.push(where);
      }
    });
  });
  assert.deepEqual(wrong, [], `mappings from an identifier to something else in ${name}`);
  assert.ok(checked >= original.length / 2, `${name}: only ${checked} mappings start at names`);

  // Every identifier the printed code keeps is reached. Names the printer
  // drops (TypeScript-only ones, once types are stripped) are counted out:
  // a name printed g times of o needs at least min(o, g) of its original
  // places reached.
  const count = (ids) => {
    const counts = new Map();
    for (const id of ids) counts.set(id.name, (counts.get(id.name) ?? 0) + 1);
    return counts;
  };
  const printedCounts = count(printed);
  const unreached = new Map();
  for (const id of original) {
    if (!reached.has(key(id.line, id.column))) {
      if (!unreached.has(id.name)) unreached.set(id.name, []);
      unreached.get(id.name).push(key(id.line, id.column));
    }
  }
  const missing = [];
  for (const [word, o] of count(original)) {
    const needed = Math.min(o, printedCounts.get(word) ?? 0);
    const places = unreached.get(word) ?? [];
    if (o - places.length < needed) missing.push(`${word} at ${places.join(' ')}`);
  }
  assert.deepEqual(missing, [], `identifiers of ${name} that no mapping reaches`);
  return named;
}

for (const file of FILES) {
  test(`every identifier of ${path.basename(file)} maps to itself in the printed code`, () =>
    check(path.basename(file), readFileSync(file, 'utf8')));
}

test('an identifier written with escapes maps with its original text as the name', async () => {
  const source = 'const caf\\u00e9 = 1;\nexport const \\u{1d465} = caf\\u00e9;\n';
  const named = await check('escapes.js', source);
  assert.equal(named, 3);
});

test('the tokenizer finds names, not text', () => {
  const found = identifiers(
    [
      'const a = "b" + `c${d}e` + /f[/]g/.source; // h',
      'x.delete(y) / z; /* i */ #p in q;',
      'const 𝑥é = <A.B k="l" m={n}>o {p} <q-r /></A.B>;',
    ].join('\n'),
    { jsx: true },
  );
  assert.deepEqual(
    found.map(({ name, line, column }) => `${name}@${line}:${column}`),
    [
      ...['a@1:6', 'd@1:20', 'source@1:35'],
      ...['x@2:0', 'delete@2:2', 'y@2:9', 'z@2:14', '#p@2:25', 'q@2:31'],
      // Columns count UTF-16 units: the astral letter takes two.
      ...['𝑥é@3:6', 'A@3:13', 'B@3:15', 'k@3:17', 'm@3:23', 'n@3:26', 'p@3:32'],
      ...['A@3:44', 'B@3:46'],
    ],
  );
});
