// @fail a member access after a decorator call needs parentheses
@foo().bar class A {}
