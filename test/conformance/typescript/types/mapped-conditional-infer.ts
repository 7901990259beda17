// @pass mapped types with every modifier and `as`, nested conditional types, infer with constraints
type P1<T> = { +readonly [K in keyof T]+?: T[K] };
type P2<T> = { -readonly [K in keyof T]-?: T[K] };
type P3<T> = { [K in keyof T as Exclude<K, "x">]: T[K] };
type P4<T> = { readonly [K in keyof T]?: T[K]; };
type P5<T> = { [K in keyof T]: T[K] extends Function ? K : never }[keyof T];
type C1<T> = T extends string ? "s" : T extends number ? "n" : "o";
type C2<T> = T extends [infer H extends string, ...infer R] ? [H, ...R] : never;
type C3<T> = T extends { a: infer U extends number } ? U : never;
type C4<T> = T extends (...args: infer A) => infer R ? [A, R] : never;
type C5<T> = T extends (infer U extends string ? 1 : 2) ? U : never;
type C6<T> = T extends infer U extends string ? U : never;
type C7<T> = T extends Promise<infer V> ? C7<V> : T;
