// Test-only runtime helper: adds a private field to an object, refusing a
// second initialisation of the same field (a constructor returning an
// object that already has it).
module.exports = function classPrivateFieldInitSpec(object, storage, value) {
  if (storage.has(object)) {
    throw new TypeError('Cannot initialize the same private elements twice on an object');
  }
  storage.set(object, value);
};
