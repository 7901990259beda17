// Test-only runtime helper: `super[key]` read from `home` with `receiver`
// as `this` of a getter. With bit 2 of `flags` the result is a method to
// call: a function taking the argument list as an array.
module.exports = function superPropGet(home, key, receiver, flags) {
  const value = Reflect.get(Object.getPrototypeOf(home), key, receiver);
  if (flags & 2 && typeof value === 'function') {
    return (args) => value.apply(receiver, args);
  }
  return value;
};
