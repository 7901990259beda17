// @fail a member-chain property cannot contain a hyphen
<a.b-c />;
