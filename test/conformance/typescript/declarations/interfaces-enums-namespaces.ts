// @pass interfaces, enums, namespaces, type aliases and overloads
interface Point<T = number> extends Base {
  readonly x: T;
  y?: T;
  [key: string]: unknown;
  move(dx: T, dy: T): this;
  new (x: T): Point<T>;
  (): void;
}
enum Color { Red, Green = 4, Blue = Green << 1 }
const enum Flags { A = 1 << 0, B = 1 << 1 }
namespace Outer.Inner {
  export const value = 1;
  export function f(): void {}
}
declare module "lib" {
  export function g(x: number): string;
}
function over(x: string): string;
function over(x: number): number;
function over(x: any) { return x; }
export type { Point };
import type { Q } from "./q";
