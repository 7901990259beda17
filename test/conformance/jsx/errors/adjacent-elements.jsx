// @fail adjacent elements need an enclosing fragment
<a /><b />;
