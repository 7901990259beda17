// Test-only runtime helper: the RequireObjectCoercible check of a
// destructuring pattern that reads no property.
module.exports = function objectDestructuringEmpty(value) {
  if (value === null || value === undefined) {
    throw new TypeError('Cannot destructure ' + value);
  }
};
