// @fail a set accessor signature with a return type
type T = { set x(v: number): void };
