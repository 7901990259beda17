// @fail an index signature without a type annotation
type T = { [k: string] };
