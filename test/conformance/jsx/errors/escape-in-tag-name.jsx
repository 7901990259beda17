// @fail a JSX tag name cannot contain an escape
<\u0061 />;
