// @pass type arguments after expressions: calls, instantiation expressions, tagged templates, and comparisons that stay comparisons
const a1 = f<string>(x);
const a2 = f<string>;
const a3 = new Map<string, Array<number>>();
const a4 = obj.method<A, B>?.();
const a5 = tag<T>`text`;
const a6 = f<T>
(x);
const a7 = a < b && c > d;
const a8 = a < b >= c;
const a9 = (a < b) > c;
const a10 = f<T> as unknown;
const a11 = g<<T>(x: T) => T>(h);
const a12 = a<b<c>>(d);
const a13 = a < b >> c;
declare const f: any, g: any, h: any, x: any, obj: any, tag: any, a: any, b: any, c: any, d: any;
