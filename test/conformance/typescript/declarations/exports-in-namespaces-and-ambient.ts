// @pass exports in namespace bodies, ambient modules and global augmentations
namespace A.B {
  export const x = 1;
  export namespace C { export function f() {} }
  import y = A.B.x;
  export import z = A.B.x;
}
declare namespace D {
  export const v: number;
  namespace E { export type T = 1; }
}
declare module "m" {
  export default function g(): void;
  export { g as h };
  import type { I } from "n";
}
declare global {
  interface Window { a: number }
}
export {};
