// @pass tuples with named, optional and rest elements; keyof, unique, readonly, indexed access and arrays
type T1 = [];
type T2 = [string, number?, ...boolean[]];
type T3 = [name: string, age?: number, ...rest: unknown[]];
type T4 = [first: string, ...middle: number[], last: boolean];
type T5 = readonly [x: number, y: number];
type T6 = readonly string[][];
type T7 = keyof typeof obj;
type T8 = T["a"]["b"][number];
type T9 = (A | B)[];
type T10 = [new: string, if: number, default?: boolean];
declare const sym: unique symbol;
declare const obj: { a: 1 };
