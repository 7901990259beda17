// @fail a constructor type with a this parameter
type T = new (this: Window) => void;
