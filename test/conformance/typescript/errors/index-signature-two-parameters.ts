// @fail an index signature with two parameters
type T = { [a: string, b: string]: number };
