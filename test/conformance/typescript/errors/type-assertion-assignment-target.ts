// @fail an unparenthesized type assertion is no assignment target
<string>foo = "100";
