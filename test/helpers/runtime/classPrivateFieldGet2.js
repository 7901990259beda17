// Test-only runtime helper: reads a private field from its storage, which
// must hold the receiver.
module.exports = function classPrivateFieldGet2(storage, receiver) {
  if (!storage.has(receiver)) {
    throw new TypeError('Private element is not present on this object');
  }
  return storage.get(receiver);
};
