// @fail a type-only import is module syntax too, and stays at the top level
function f() { import type { T } from "m"; }
