// @fail a type parameter named like a keyword type
function f<string>() {}
