// @fail the element is never closed
const a = <div><span></span>;
