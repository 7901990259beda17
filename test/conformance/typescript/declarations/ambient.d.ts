// @pass a declaration file
declare const version: string;
declare function greet(name: string): void;
declare class Widget<T> {
  private constructor();
  static create<T>(value: T): Widget<T>;
  get value(): T;
}
declare global {
  interface Window { widget: Widget<number>; }
}
export declare namespace api {
  type Id = string & { readonly brand: unique symbol };
}
export as namespace Lib;
