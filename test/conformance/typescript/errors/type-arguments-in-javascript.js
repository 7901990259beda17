// @fail type arguments in a JavaScript heritage clause
class A extends B<T> {}
