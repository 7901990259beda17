// @pass every member of a type literal: properties, methods, call, construct, index and accessor signatures
type M = {
  a: string;
  readonly b?: number,
  "quoted-key": boolean
  42: null;
  [Symbol.iterator](): Iterator<string>;
  m<T>(x: T): T;
  o?(): void;
  (x: number): string;
  new (x: string): M;
  <T>(x: T): T;
  readonly [key: string]: unknown;
  [index: number]: string;
  [key: `data-${string}`]: string;
  get size(): number;
  set size(value: number);
  get(): void;
  set: number;
  new: boolean;
  default: string;
};
