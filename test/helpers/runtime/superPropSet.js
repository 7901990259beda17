// Test-only runtime helper: `super[key] = value` through `home` with
// `receiver` as `this` of a setter; a failed set throws in strict code.
module.exports = function superPropSet(home, key, value, receiver, strict) {
  if (!Reflect.set(Object.getPrototypeOf(home), key, value, receiver) && strict) {
    throw new TypeError('Cannot assign to read only property ' + String(key));
  }
  return value;
};
