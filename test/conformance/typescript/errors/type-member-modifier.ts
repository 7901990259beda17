// @fail an accessibility modifier on a type member
type T = { public x: number };
