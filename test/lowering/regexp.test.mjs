// The RegExp literal transform: a rewritten literal matches exactly as the
// original (indices, captures, groups, match indices and the lastIndex
// sequence), under each switch alone and all eight at once; a pattern that
// does not parse ends the call with its one error.
import assert from 'node:assert/strict';
import test from 'node:test';
import vm from 'node:vm';

import { lowerSync } from './harness.mjs';

// [pattern, flags, sample strings]
const CASES = [
  ['a', 'y', ['aab', 'baa', '']],
  ['a', 'gy', ['aaba', 'ba']],
  ['[a-c]+', 'y', ['abcd', 'xabc']],
  ['\\d', 'gy', ['12a3', 'a12']],
  ['^a', 'my', ['a\na', '\na']],
  ['a|b', 'giy', ['AbBa', 'cab']],
  ['.', 's', ['\n', 'a', '\r\n']],
  ['a.b', 'gs', ['a\nb a\rb', 'ab']],
  ['^.$', 'su', ['\u{1F600}', '\n']],
  ['[^]', 's', ['\u2028']],
  ['\\u{1F600}', 'u', ['x\u{1F600}y', '\uD83D']],
  ['.', 'gu', ['a\u{1F600}b']],
  ['^[\\u{1F600}-\\u{1F64F}]$', 'u', ['\u{1F610}', '\u{1F650}']],
  ['\\S', 'gu', ['\u{10000} b']],
  ['\\p{L}+', 'u', ['héllo wörld', '123']],
  ['\\P{L}', 'gu', ['a1b2']],
  ['[\\p{Lu}\\d]+', 'gu', ['abCD12ef', 'x']],
  ['\\p{Script=Greek}', 'u', ['abγd', 'abc']],
  ['\\p{Emoji_Presentation}', 'gu', ['a\u{1F600}\u{1F601}']],
  ['[^\\p{ASCII}]', 'u', ['aé']],
  ['\\p{Nd}{2,}', 'u', ['a1234', 'a1']],
  ['(?<=a)b', '', ['ab', 'cb', 'aab']],
  ['(?<!a)b', 'g', ['ab cb b']],
  ['(?<=\\$)\\d+(\\.\\d+)?', '', ['cost $42.50', 'cost 42']],
  ['(?<=(\\d)(\\d))x', '', ['12x']],
  ['(?<=a(?=b)b)c', '', ['abc']],
  ['(?<!^)a', 'g', ['aaa']],
  ['(?<=^|,)\\w+', 'g', ['a,bb,ccc']],
  ['(?<year>\\d{4})-(?<month>\\d{2})', '', ['on 2024-05-01', 'none']],
  ['(?<x>a)\\k<x>', '', ['aa', 'ab']],
  ['(?<a>.)(?<b>.)', 'g', ['abcd']],
  ['(?:(?<q>\\w)|-)+', '', ['ab-']],
  ['(?<first>\\w+)\\s(?<last>\\w+)', 'i', ['Ada Lovelace']],
  ['(?<n>x)?y', '', ['y', 'xy']],
  ['(?<a>a)|(?<b>b)', 'g', ['ab']],
  ['(a)(b)?', 'd', ['ac', 'ab']],
  ['(?<w>\\w+)', 'dg', ['hi there']],
  ['b', 'd', ['abc', 'x']],
  ['(?<z>z)|y', 'dy', ['yz', 'zz']],
  ['[\\p{L}--[a-z]]', 'v', ['abC', 'ab']],
  ['[[a-z]&&[^aeiou]]+', 'v', ['hello', 'aei']],
  ['[\\q{abc|d}]', 'v', ['xabc', 'd']],
  ['\\p{RGI_Emoji}', 'v', ['a\u{1F600}']],
  ['[\\d--3]', 'gv', ['1234']],
  ['[[\\p{L}]--a]', 'v', ['ab']],
  ['a+', 'g', ['aa a']],
  ['(a)|b', '', ['b']],
  ['\\bfoo\\b', 'gi', ['Foo food foo']],
  ['(?=a)a', '', ['ba']],
  ['x*', 'gy', ['xxayx']],
  ['(?<=(?<d>\\d))x', 'd', ['1x']],
  ['(?<![a-z])\\d', 'gu', ['a1 2']],
  ['(?<g>\\p{Lu})', 'gu', ['aBcD']],
  ['^\\p{L}.', 'su', ['é\n']],
  ['(?<n>.)(?<=\\k<n>.)', 's', ['\n']],
  ['[^\\P{L}]', 'gu', ['a1b']],
  ['(?<s>a)', 'suyd', ['ab']],
  ['(?i:a)b', '', ['Ab', 'AB']],
  ['(?<=\\p{Lu})\\p{Ll}', 'gu', ['AbCd']],
];

const SETS = [
  'regexp-sticky', 'regexp-unicode', 'regexp-property-escapes', 'regexp-dotall',
  'regexp-lookbehind', 'regexp-named-groups', 'regexp-match-indices', 'regexp-set-notation',
  'regexp',
];

// Every match of `re` on `text` as JSON: one `exec` without g or y, else
// `exec` until it fails (bounded), each with the lastIndex after it.
function matches(re, text) {
  re.lastIndex = 0;
  const out = [];
  const repeat = re.global || re.sticky;
  for (let i = 0; i < (repeat ? 20 : 1); i++) {
    const m = re.exec(text);
    out.push(m && {
      index: m.index,
      captures: [...m],
      groups: m.groups ? { ...m.groups } : undefined,
      indices: m.indices ? [...m.indices].map((pair) => pair && [...pair]) : undefined,
      lastIndex: re.lastIndex,
    });
    if (!m) break;
  }
  return JSON.stringify(out);
}

function supported(pattern, flags) {
  try {
    new RegExp(pattern, flags);
    return true;
  } catch {
    return false;
  }
}

test('rewritten literals match exactly as the originals under every switch', () => {
  let rewritten = 0;
  let compared = 0;
  for (const [pattern, flags, samples] of CASES) {
    if (!supported(pattern, flags)) continue; // syntax this Node lacks
    const source = `(/${pattern}/${flags});\n`;
    const original = vm.runInNewContext(source);
    for (const set of SETS) {
      const lowered = lowerSync('a.js', source, set);
      assert.equal(lowered.fatal, false, `${source} ${set}: ${lowered.errors.map((e) => e.message)}`);
      if (lowered.code.startsWith('new RegExp(')) rewritten++;
      const copy = vm.runInNewContext(lowered.code);
      assert.equal(copy.source, original.source, `${source} ${set}`);
      assert.equal(copy.flags, original.flags, `${source} ${set}`);
      for (const text of samples) {
        assert.equal(matches(copy, text), matches(original, text), `${source} ${set} on ${JSON.stringify(text)}`);
        compared++;
      }
    }
  }
  // Each case uses some rewritten feature, so "regexp" rewrites every one.
  assert.ok(rewritten >= CASES.length / 2, `only ${rewritten} literals were rewritten`);
  assert.ok(compared > 500, `only ${compared} comparisons`);
});

test('a pattern that does not parse is the one fatal error, with the literal unchanged elsewhere', () => {
  const failed = lowerSync('a.mjs', '/(?<a>x)(?<a>y)/;\n', 'regexp-named-groups');
  assert.equal(failed.fatal, true);
  assert.deepEqual(
    failed.errors.map((e) => e.message),
    ['Invalid regular expression: Duplicated capturing group names'],
  );
  // Without a pattern switch the pattern is never parsed.
  const kept = lowerSync('a.mjs', '/(?<a>x)(?<a>y)/;\n', 'regexp-sticky');
  assert.deepEqual(kept, { fatal: false, code: '/(?<a>x)(?<a>y)/;\n', errors: [] });
});
