// Test-only runtime helper: a property key unique to one private name.
let next = 0;
module.exports = function classPrivateFieldLooseKey(name) {
  return `__private_${next++}_${name}`;
};
