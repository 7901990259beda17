// @fail an empty type argument list
type T = Array<>;
