// @fail two type members on one line without a separator
type T = { a: string b: number };
