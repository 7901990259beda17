// @fail a conditional type without its false branch
type T<U> = U extends string ? 1;
