// Test-only runtime helper: an object whose property `_` can only be
// written; the write calls `fn` with `args` and the value.
module.exports = function toSetter(fn, args) {
  const target = {};
  Object.defineProperty(target, '_', {
    set(value) {
      fn(...(args || []), value);
    },
  });
  return target;
};
