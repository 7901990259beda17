// Test-only runtime helper: checks that `receiver` carries a class's
// private elements (is the class itself, for static ones, or is in its
// brand set or storage) and returns `value`, or `receiver` when no value is
// given.
module.exports = function assertClassBrand(brand, receiver, value) {
  if (typeof brand === 'function' ? brand === receiver : brand.has(receiver)) {
    return arguments.length < 3 ? receiver : value;
  }
  throw new TypeError('Private element is not present on this object');
};
