// @fail nothing may follow a parenthesized decorator
@(foo)(bar) class A {}
