// @pass literal types with negative numbers and bigints, template literal types
type L1 = 1 | -1 | 0x1f | 1e3 | -2n | 3n;
type L2 = "a" | 'b' | `c` | true | false | null | undefined | void;
type L3 = `${number}px` | `${"a" | "b"}-${string}`;
type L4<K extends string> = `on${Capitalize<K>}Changed`;
type L5 = `${ { a: string }["a"] }!`;
type L6 = `a${`b${`c${string}`}`}`;
