// @fail a type annotation without a type
let x: = 1;
