// @fail a tuple member both optional and rest
type T = [...a?: string[]];
