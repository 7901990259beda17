// @pass typeof queries with type arguments, import types with qualifiers, type arguments and attributes
type Q1 = typeof globalThis;
type Q2 = typeof a.b.c<string>;
type Q3 = typeof import("./m");
type Q4 = typeof import("./m").default<number>;
type I1 = import("m").A.B<C>;
type I2 = import("./data.json", { with: { type: "json" } });
type I3 = import("m", { with: { "resolution-mode": "import" } }).X;
type I4 = import("m", { assert: { type: "json", }, });
declare const a: { b: { c: <T>() => T } };
