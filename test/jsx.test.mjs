// JSX lowering end to end: the printed calls, the warnings, and lowered
// modules and scripts run against a test-only `vavuv` package
// (fixtures/vavuv-runtime, copied into a temporary node_modules) whose
// runtimes build plain { type, key, props } records.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { transform, transformSync } from '../index.js';

const runtimeFixture = join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'vavuv-runtime');
const Fragment = Symbol.for('vavuv.fragment');

function compile(file, source, jsx, extra = {}) {
  const options = { vavuvCompiler: false, ...extra };
  if (jsx !== undefined) options.jsx = jsx;
  const result = transformSync(file, source, options);
  assert.equal(result.fatal, false, `${file}: ${result.errors.map((e) => e.message).join('; ')}`);
  return result;
}

// The code on one line, the way the cases below are written.
function oneLine(code) {
  return code.replace(/\n\t*/g, ' ').trim();
}

test('printed calls of the automatic and classic runtimes', () => {
  const cases = [
    ['a.jsx', 'export const a = <div/>;', undefined,
      'import { jsx as _jsx } from "vavuv/jsx-runtime"; export const a = /* @__PURE__ */ _jsx("div", {});'],
    ['a.jsx', '<div/>;', undefined,
      'var _vavuvJsxRuntime = require("vavuv/jsx-runtime"); /* @__PURE__ */ _vavuvJsxRuntime.jsx("div", {});'],
    ['a.jsx', 'export const a = <div><b/><i/></div>;', undefined,
      'import { jsx as _jsx, jsxs as _jsxs } from "vavuv/jsx-runtime"; export const a = /* @__PURE__ */ ' +
      '_jsxs("div", { children: [/* @__PURE__ */ _jsx("b", {}), /* @__PURE__ */ _jsx("i", {})] });'],
    ['a.jsx', 'export const a = <div key="k"/>;', undefined,
      'import { jsx as _jsx } from "vavuv/jsx-runtime"; export const a = /* @__PURE__ */ _jsx("div", {}, "k");'],
    ['a.jsx', 'export const a = <div {...p} key="k"/>;', undefined,
      'import { createElement as _createElement } from "vavuv"; export const a = /* @__PURE__ */ ' +
      '_createElement("div", { ...p, key: "k" });'],
    ['a.jsx', '<b/>; <div {...p} key="k"/>;', undefined,
      'var _vavuv = require("vavuv"); var _vavuvJsxRuntime = require("vavuv/jsx-runtime"); /* @__PURE__ */ ' +
      '_vavuvJsxRuntime.jsx("b", {}); /* @__PURE__ */ _vavuv.createElement("div", { ...p, key: "k" });'],
    ['a.jsx', '<a b="1">x</a>;', { runtime: 'classic' },
      '/* @__PURE__ */ Vavuv.createElement("a", { b: "1" }, "x");'],
    ['a.jsx', '<></>;', { runtime: 'classic' }, '/* @__PURE__ */ Vavuv.createElement(Vavuv.Fragment, null);'],
    ['a.jsx', '<a {...p}/>;', { runtime: 'classic' }, '/* @__PURE__ */ Vavuv.createElement("a", p);'],
    ['a.jsx', '<a/>;', { runtime: 'classic', pragma: 'h' }, '/* @__PURE__ */ h("a", null);'],
    ['a.jsx', '<a/>;', { runtime: 'classic', pragma: 'lib.h' }, '/* @__PURE__ */ lib.h("a", null);'],
    ['a.jsx', '<a/>;', { runtime: 'classic', pragma: 'this.h' }, '/* @__PURE__ */ this.h("a", null);'],
    ['a.jsx', '<a/>;', { runtime: 'classic', pragma: 'import.meta.h' },
      '/* @__PURE__ */ import.meta.h("a", null);', { sourceType: 'module' }],
    ['a.jsx', '<a/>;', { runtime: 'classic', pragma: 'a.b.c' }, '/* @__PURE__ */ a.b.c("a", null);'],
    ['a.jsx', '<></>;', { runtime: 'classic', pragma: 'h', pragmaFrag: 'this.F' },
      '/* @__PURE__ */ h(this.F, null);'],
    // The empty text stands for the default. (Unusable option texts are
    // rejected: option-values.test.mjs.)
    ['a.jsx', '<></>;', { runtime: 'classic', pragma: '', pragmaFrag: '' },
      '/* @__PURE__ */ Vavuv.createElement(Vavuv.Fragment, null);'],
    // An unusable pragma comment falls back to the default silently.
    ['a.jsx', '/** @jsx default.x */\n<a/>;', { runtime: 'classic' },
      '/** @jsx default.x */ /* @__PURE__ */ Vavuv.createElement("a", null);'],
    ['a.jsx', '/** @jsx INJECT(),h */\n<a/>;', { runtime: 'classic' },
      '/** @jsx INJECT(),h */ /* @__PURE__ */ Vavuv.createElement("a", null);'],
    ['a.jsx', '/* @jsxRuntime classic */\n<a/>;', undefined,
      '/* @jsxRuntime classic */ /* @__PURE__ */ Vavuv.createElement("a", null);'],
    ['a.jsx', '<p>a\n  b  \nc  </p>;', { runtime: 'classic' },
      '/* @__PURE__ */ Vavuv.createElement("p", null, "a b c  ");'],
    ['a.jsx', '<p title="x &amp; y"/>;', { runtime: 'classic' },
      '/* @__PURE__ */ Vavuv.createElement("p", { title: "x & y" });'],
    ['a.jsx', 'var Foo = Vavuv.createClass({});', undefined, 'var Foo = Vavuv.createClass({ displayName: "Foo" });'],
    ['src/Button.jsx', 'export default Vavuv.createClass({});', undefined,
      'export default Vavuv.createClass({ displayName: "Button" });'],
    ['a.jsx', 'var Foo = Vavuv.createClass({}, 1);', undefined, 'var Foo = Vavuv.createClass({}, 1);'],
    ['a.jsx', 'export const a = <div/>;', 'preserve', 'export const a = <div />;'],
  ];
  for (const [file, source, jsx, expected, extra] of cases) {
    assert.equal(oneLine(compile(file, source, jsx, extra).code), expected, `${file}: ${source}`);
  }
});

test('development: the file-name variable, positions in UTF-16 units, and no this before super', () => {
  const dev = { development: true };
  const options = { vavuvCompiler: false, sourceType: 'module', jsx: dev };
  assert.equal(
    oneLine(transformSync('a.jsx', '<div/>;', options).code),
    'var _jsxFileName = "a.jsx"; import { jsxDEV as _jsxDEV } from "vavuv/jsx-dev-runtime"; ' +
      '/* @__PURE__ */ _jsxDEV("div", {}, void 0, false, { fileName: _jsxFileName, lineNumber: 1, ' +
      'columnNumber: 1 }, this);',
  );
  const emoji = transformSync('a.jsx', 'const s = "😀", a = <i/>;', options).code;
  assert.match(emoji, /columnNumber: 21\n/);
  const derived = transformSync('a.jsx', 'class A extends B { constructor() { super(); () => <i/>; } m() { return <b/>; } }', options).code;
  assert.match(oneLine(derived), /_jsxDEV\("i", \{\}, void 0, false, \{ [^}]* \}\);/);
  assert.match(oneLine(derived), /_jsxDEV\("b", \{\}, void 0, false, \{ [^}]* \}, this\);/);
});

test('warnings: a valueless key and namespace tags', () => {
  const key = compile('a.jsx', 'export const a = <div key/>;');
  assert.match(oneLine(key.code), /_jsx\("div", \{ key: true \}\)/);
  assert.deepEqual(
    key.errors.map((e) => [e.severity, e.message, e.labels.map((l) => [l.start, l.end])]),
    [['Warning', 'Please provide an explicit key value. Using "key" as a shorthand for "key={true}" is not allowed.', [[22, 25]]]],
  );
  const ns = compile('a.jsx', 'export const a = <svg:path/>;');
  assert.deepEqual(
    ns.errors.map((e) => [e.severity, e.message]),
    [['Warning', "Namespace tags are not supported by default. Vavuv's JSX doesn't support namespace tags. You can set `throwIfNamespace: false` to bypass this warning."]],
  );
  assert.deepEqual(compile('a.jsx', 'export const a = <svg:path/>;', { throwIfNamespace: false }).errors, []);
});

// A temporary folder with the `vavuv` package in node_modules.
function sandbox() {
  const root = mkdtempSync(join(tmpdir(), 'nuv-jsx-'));
  const pkg = join(root, 'node_modules', 'vavuv');
  mkdirSync(pkg, { recursive: true });
  for (const name of readdirSync(runtimeFixture)) {
    copyFileSync(join(runtimeFixture, name), join(pkg, name.replace(/\.source$/, '')));
  }
  return root;
}

const list = {
  type: 'ul',
  key: null,
  props: { id: 'l', children: [{ type: 'li', key: 'a', props: { children: 'x' } }, 'text'] },
};

test('lowered modules and scripts build the same trees at run time', async (t) => {
  const root = sandbox();
  t.after(() => rmSync(root, { recursive: true, force: true }));
  const require = createRequire(join(root, 'index.cjs'));
  let n = 0;
  async function run(file, source, jsx) {
    const code = compile(file, source, jsx).code;
    const isModule = /^(import|export) /m.test(code);
    const path = join(root, `case${n++}.${isModule ? 'mjs' : 'cjs'}`);
    writeFileSync(path, code);
    return isModule ? (await import(pathToFileURL(path))).el : require(path);
  }

  const ul = '<ul id="l"><li key="a">x</li>text</ul>';
  assert.deepStrictEqual(await run('a.jsx', `export const el = ${ul};`), list);
  assert.deepStrictEqual(await run('a.jsx', `module.exports = ${ul};`), list);
  assert.deepStrictEqual(
    await run('a.jsx', `import * as Vavuv from "vavuv"; export const el = ${ul};`, { runtime: 'classic' }),
    list,
  );
  assert.deepStrictEqual(
    await run('a.jsx', `const Vavuv = require("vavuv"); module.exports = ${ul};`, { runtime: 'classic' }),
    list,
  );

  // A key after a spread goes through createElement, in modules and scripts.
  const spread = { type: 'ul', key: 'k', props: { id: 'l', children: { type: 'li', key: null, props: {} } } };
  assert.deepStrictEqual(
    await run('a.jsx', 'const p = { id: "l" }; export const el = <ul {...p} key="k"><li/></ul>;'),
    spread,
  );
  assert.deepStrictEqual(
    await run('a.jsx', 'const p = { id: "l" }; module.exports = <ul {...p} key="k"><li/></ul>;'),
    spread,
  );

  // Fragments and nesting.
  const fragment = {
    type: Fragment,
    key: null,
    props: { children: [{ type: 'b', key: null, props: { children: { type: 'i', key: null, props: {} } } }, 'x'] },
  };
  assert.deepStrictEqual(await run('a.jsx', 'export const el = <><b><i/></b>x</>;'), fragment);
  assert.deepStrictEqual(await run('a.jsx', 'module.exports = <><b><i/></b>x</>;'), fragment);
  assert.deepStrictEqual(
    await run('a.jsx', 'import * as Vavuv from "vavuv"; export const el = <><b><i/></b>x</>;', { runtime: 'classic' }),
    fragment,
  );
  let deep = 'x';
  for (let i = 0; i < 200; i++) deep = { type: 'a', key: null, props: { children: deep } };
  assert.deepStrictEqual(await run('a.jsx', `export const el = ${'<a>'.repeat(200)}x${'</a>'.repeat(200)};`), deep);

  // Development elements carry their positions.
  const dev = await run('a.jsx', 'export const el = <ul>\n  <li key="a">x</li>\n  <li/>\n</ul>;', { development: true });
  assert.deepStrictEqual(dev, {
    type: 'ul',
    key: null,
    props: {
      children: [
        { type: 'li', key: 'a', props: { children: 'x' }, isStaticChildren: false,
          source: { fileName: 'a.jsx', lineNumber: 2, columnNumber: 3 } },
        { type: 'li', key: null, props: {}, isStaticChildren: false,
          source: { fileName: 'a.jsx', lineNumber: 3, columnNumber: 3 } },
      ],
    },
    isStaticChildren: true,
    source: { fileName: 'a.jsx', lineNumber: 1, columnNumber: 19 },
  });
  const devScript = await run('a.jsx', 'module.exports = <>\n\t<b/></>;', { development: true });
  assert.deepStrictEqual(devScript.props.children.source, { fileName: 'a.jsx', lineNumber: 2, columnNumber: 2 });
});

test('9,000 nested children, attribute values or fragments are lowered through both entry points', async () => {
  for (const [open, close] of [['<a>', '</a>'], ['<a b=', '/>'], ['<>', '</>']]) {
    const source = `x = ${open.repeat(8999)}<a/>${close.repeat(8999)};`;
    for (const result of [
      transformSync('a.jsx', source, { vavuvCompiler: false }),
      await transform('a.jsx', source, { vavuvCompiler: false, jsx: { development: true } }),
    ]) {
      assert.equal(result.fatal, false, open);
      assert.equal(result.code.split('/* @__PURE__ */').length - 1, 9000, open);
    }
  }
});

test('100,000 nested children or attribute values: code or "nesting too deep", never a crash', async () => {
  for (const [open, close] of [['<a>', '</a>'], ['<a b=', '/>']]) {
    const source = `x = ${open.repeat(99999)}<a/>${close.repeat(99999)};`;
    for (const result of [
      transformSync('a.jsx', source, { vavuvCompiler: false }),
      await transform('a.jsx', source, { vavuvCompiler: false }),
    ]) {
      if (result.fatal) {
        assert.ok(result.errors.some((e) => e.message === 'nesting too deep'), open);
      } else {
        assert.ok(result.code.length > 0, open);
      }
    }
  }
});
