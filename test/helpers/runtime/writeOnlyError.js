// Test-only runtime helper: the error of a read of a private name with only
// a setter.
module.exports = function writeOnlyError(name) {
  throw new TypeError(`"${name}" is write-only`);
};
