// @fail an `abstract` field cannot be decorated
abstract class A {
  @dec abstract x: number;
}
