// Test-only runtime helper: the error of a write to a private method or a
// private name with only a getter.
module.exports = function readOnlyError(name) {
  throw new TypeError(`"${name}" is read-only`);
};
