// @pass decorators: names with member accesses, called once, or parenthesized
@foo.bar() @baz @(foo().bar) @(qux)
class A {
  @foo.bar() m() {}
  @(foo()()) x = 1;
}
