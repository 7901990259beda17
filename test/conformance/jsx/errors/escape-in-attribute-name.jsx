// @fail a JSX attribute name cannot contain an escape
<a \u0062="1" />;
