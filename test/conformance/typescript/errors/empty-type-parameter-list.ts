// @fail an empty type parameter list
function f<>() {}
