// @fail a second call in a decorator needs parentheses
@foo()() class A {}
