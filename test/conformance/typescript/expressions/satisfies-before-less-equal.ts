// @pass `<=` after the type of a `satisfies` expression compares
a satisfies b <= c;
