// @fail a `declare` field cannot be decorated
class A {
  @dec declare x: number;
}
