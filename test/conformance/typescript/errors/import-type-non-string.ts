// @fail an import type whose argument is no string
type T = import(m);
