// @pass type predicates: `x is T`, `this is T`, `asserts x`, `asserts x is T`, `asserts this`
function isString(x: unknown): x is string { return typeof x === "string"; }
function assertDefined<T>(x: T): asserts x is NonNullable<T> {}
function assertTruthy(x: unknown): asserts x {}
class Node2 {
  isLeaf(): this is Leaf { return false; }
  check(): asserts this is Leaf {}
  check2(): asserts this {}
}
type Guard = (x: unknown) => x is number;
type Asserts = { assert(x: unknown): asserts x is string };
type NamedAsserts = asserts;
interface Leaf {}
