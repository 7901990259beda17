// @fail an attribute value container must hold an expression
<div a={} />;
