// @pass class members with modifiers, parameter properties, abstract and index members
abstract class Shape<T> extends Base implements Drawable, Sized {
  static #count = 0;
  declare readonly kind: string;
  protected abstract area(): number;
  private override name?: string = undefined;
  accessor size = 1;
  [key: string]: unknown;
  constructor(public readonly id: T, private label?: string) {
    super();
  }
  get count(): number { return Shape.#count; }
}
