// @pass unions, intersections, conditional types with infer, indexed and keyof types
type A = string | number | null;
type B = { a: 1 } & { b: 2 };
type C<T> = T extends (infer U)[] ? U : never;
type D<T> = T extends Promise<infer V extends object> ? V : T;
type E = keyof B;
type F = B["a"];
type G = readonly string[];
type H = [first: string, second?: number, ...rest: boolean[]];
type I = typeof import("./mod");
type J = (a: number, ...b: string[]) => void;
type K = new () => object;
type L = unique symbol;
