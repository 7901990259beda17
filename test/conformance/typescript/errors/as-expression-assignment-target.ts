// @fail an unparenthesized `as` expression is no assignment target
foo as any = 10;
