// @fail an export inside a block is not at the top level of the module
{ export const y = 2; }
