// Measuring helpers shared by the benchmark scripts.

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// The MB/s of wall time of `transform` over `texts` ([name, text] pairs) on
// this process's pool, median of `runs` timed passes after one warm-up. The
// texts are repeated until there are at least `minCalls` calls, enough to
// keep every pool thread busy even for a small set.
export async function poolRate(transform, texts, options, runs, minCalls) {
  if (texts.length === 0) return 0;
  const inputs = [];
  while (inputs.length < minCalls) inputs.push(...texts);
  const bytes = inputs.reduce((n, [, text]) => n + Buffer.byteLength(text), 0);
  const once = () => Promise.all(inputs.map(([name, text]) => transform(name, text, options)));
  await once();
  const rates = [];
  for (let r = 0; r < runs; r++) {
    const start = process.hrtime.bigint();
    await once();
    rates.push(bytes / 1e6 / (Number(process.hrtime.bigint() - start) / 1e9));
  }
  return median(rates);
}
