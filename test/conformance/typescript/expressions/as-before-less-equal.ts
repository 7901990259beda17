// @pass `<=` after the type of an `as` expression compares
x = a as b <= c;
