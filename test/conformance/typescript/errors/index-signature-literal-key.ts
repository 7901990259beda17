// @fail an index signature keyed by a literal type
type T = { [k: "a"]: number };
