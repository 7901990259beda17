// @fail an interface needs a name
interface { a: string }
