// @pass string, expression, element and fragment values, spreads, bare names
<div {...props} a="x" b='y' c={1 + 2} d=<span /> e=<></> f ns:g="h" />;
