// @fail an export inside a switch case is not at the top level of the module
switch (1) { case 1: export const x = 1; }
