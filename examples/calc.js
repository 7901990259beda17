// Expressions print today; statements, TypeScript and JSX follow as the
// parser grows.
format(price * (1 + rate),
  /* digits */ 2, `EUR ${symbol}`)
