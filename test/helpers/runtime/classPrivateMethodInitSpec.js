// Test-only runtime helper: brands an object with a class's private
// methods, refusing a second branding.
module.exports = function classPrivateMethodInitSpec(object, brand) {
  if (brand.has(object)) {
    throw new TypeError('Cannot initialize the same private elements twice on an object');
  }
  brand.add(object);
};
