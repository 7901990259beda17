// @fail an export inside a function body is not at the top level of the module
function f() { export const z = 1; }
