// @fail a minus sign before a type that is no number
type T = -x;
