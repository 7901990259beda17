// @fail an import inside a block is not at the top level of the module
{ import x from "m"; }
