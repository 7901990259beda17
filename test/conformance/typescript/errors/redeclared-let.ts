// @fail a lexical name declared twice is an early error of the semantic analysis
let a = 1;
let a = 2;
