// @fail the closing tag names another element
<div></span>;
