// @fail a constructor cannot be decorated
class A {
  @dec constructor() {}
}
