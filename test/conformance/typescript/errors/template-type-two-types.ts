// @fail a substitution of a template literal type holds one type
type T = `${A B}`;
