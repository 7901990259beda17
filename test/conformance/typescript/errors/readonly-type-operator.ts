// @fail the readonly type operator on a type that is no array or tuple
type T = readonly string;
