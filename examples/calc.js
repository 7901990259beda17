// Plain JavaScript: printed in the printer's own layout, comments kept.
format(price * (1 + rate),
  /* digits */ 2, `EUR ${symbol}`)
