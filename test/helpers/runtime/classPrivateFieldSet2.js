// Test-only runtime helper: writes a private field into its storage, which
// must hold the receiver; the assignment's value is the result.
module.exports = function classPrivateFieldSet2(storage, receiver, value) {
  if (!storage.has(receiver)) {
    throw new TypeError('Private element is not present on this object');
  }
  storage.set(receiver, value);
  return value;
};
