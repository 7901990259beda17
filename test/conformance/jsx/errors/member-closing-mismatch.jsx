// @fail member chains must match at every level
<a.b></a.c>;
