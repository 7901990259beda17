// Reads the front matter of a test262 file (the YAML block between `/*---`
// and `---*/`) far enough to plan and run the test: flags, includes,
// features and whether the test is negative. The block is a small, regular
// subset of YAML: `key: value`, `key: [a, b]`, and `key:` followed by
// indented `- item` lines or indented `sub: value` lines.

function inlineList(value) {
  const text = value.trim();
  if (!text.startsWith('[') || !text.endsWith(']')) return [];
  return text
    .slice(1, -1)
    .split(',')
    .map((item) => item.trim())
    .filter((item) => item !== '');
}

/**
 * @param {string} source
 * @returns {{ flags: Set<string>, includes: string[], features: string[],
 *             negative: null | { phase: string, type: string } }}
 */
export function parseMeta(source) {
  const meta = { flags: new Set(), includes: [], features: [], negative: null };
  const open = source.indexOf('/*---');
  if (open < 0) return meta;
  const close = source.indexOf('---*/', open + 5);
  if (close < 0) return meta;
  let key = '';
  for (const line of source.slice(open + 5, close).split(/\r?\n/)) {
    const text = line.trim();
    if (text === '') continue;
    const indented = line[0] === ' ' || line[0] === '\t';
    if (indented || text.startsWith('-')) {
      if (text.startsWith('-')) {
        const item = text.slice(1).trim();
        if (item === '') continue;
        if (key === 'includes') meta.includes.push(item);
        else if (key === 'features') meta.features.push(item);
        else if (key === 'flags') meta.flags.add(item);
      } else if (key === 'negative') {
        const colon = text.indexOf(':');
        if (colon < 0) continue;
        const sub = text.slice(0, colon).trim();
        const value = text.slice(colon + 1).trim();
        if (sub === 'phase' || sub === 'type') meta.negative[sub] = value;
      }
      continue;
    }
    const colon = text.indexOf(':');
    if (colon < 0) continue;
    key = text.slice(0, colon).trim();
    const value = text.slice(colon + 1);
    if (key === 'flags') for (const flag of inlineList(value)) meta.flags.add(flag);
    else if (key === 'includes') meta.includes.push(...inlineList(value));
    else if (key === 'features') meta.features.push(...inlineList(value));
    else if (key === 'negative') meta.negative = { phase: '', type: '' };
  }
  return meta;
}

/**
 * The ways a test is run: once as a module, once sloppy for raw and noStrict
 * tests, once strict for onlyStrict tests, else sloppy and strict.
 * @returns {Array<'sloppy' | 'strict' | 'module'>}
 */
export function variantsOf(meta) {
  if (meta.flags.has('module')) return ['module'];
  if (meta.flags.has('raw') || meta.flags.has('noStrict')) return ['sloppy'];
  if (meta.flags.has('onlyStrict')) return ['strict'];
  return ['sloppy', 'strict'];
}
