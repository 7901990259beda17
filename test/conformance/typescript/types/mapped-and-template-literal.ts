// @pass mapped types with modifiers and key remapping, template literal types
type Mutable<T> = { -readonly [K in keyof T]-?: T[K] };
type Getters<T> = { [K in keyof T as `get${Capitalize<string & K>}`]: () => T[K] };
type Path = `/${string}/${number}`;
type Pred = (x: unknown) => x is string;
function assert(x: unknown): asserts x is number {}
