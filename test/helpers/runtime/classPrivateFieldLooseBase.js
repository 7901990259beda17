// Test-only runtime helper: the object itself when it has the loose key of
// a private field as an own property.
module.exports = function classPrivateFieldLooseBase(receiver, key) {
  if (!Object.prototype.hasOwnProperty.call(receiver, key)) {
    throw new TypeError('attempted to use private field on non-instance');
  }
  return receiver;
};
