// @pass function and constructor types: parameters of every shape, type parameters, abstract constructors
type F1 = () => void;
type F2 = (a: string, b?: number, ...rest: boolean[]) => string;
type F3 = ([first, second]: [string, number], { a, b }: { a: 1; b: 2 }) => void;
type F4 = <T, const U extends readonly unknown[] = []>(x: T, ...u: U) => [T, ...U];
type F5 = (this: Window, event: Event) => void;
type F6 = new (...args: any[]) => object;
type F7 = abstract new () => object;
type F8 = (cb: (err: Error | null, value?: string) => void) => () => void;
type F9 = ((a: string) => void) | (new () => Date);
type F10 = (a = 1, b = x as (c: number) => void) => void;
let g: <T>(x: T) => T extends string ? "s" : "o";
declare const x: unknown;
