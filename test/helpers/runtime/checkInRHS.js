// Test-only runtime helper: the right side of `#x in value`, which must be
// an object.
module.exports = function checkInRHS(value) {
  if (Object(value) !== value) {
    throw new TypeError(
      `right-hand side of 'in' should be an object, got ${value === null ? 'null' : typeof value}`,
    );
  }
  return value;
};
