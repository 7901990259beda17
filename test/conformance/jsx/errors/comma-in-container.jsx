// @fail an unparenthesized comma list in a child container
<div>{a, b}</div>;
