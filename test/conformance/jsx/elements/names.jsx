// @pass intrinsic, component, dashed, member and namespaced names
<div />;
<Foo />;
<data-foo />;
<Foo-bar />;
<this />;
<a.b.c></a.b.c>;
<this.x></this.x>;
<svg:path></svg:path>;
