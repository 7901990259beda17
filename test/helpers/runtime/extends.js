// Test-only runtime helper: `Object.assign`: the own enumerable properties
// (string and symbol keys) of each source after the first are set on the
// first, in order; null and undefined sources are skipped.
module.exports = function _extends(target) {
  for (var i = 1; i < arguments.length; i++) {
    var source = arguments[i];
    if (source === null || source === undefined) continue;
    var from = Object(source);
    var keys = Reflect.ownKeys(from);
    for (var j = 0; j < keys.length; j++) {
      var descriptor = Reflect.getOwnPropertyDescriptor(from, keys[j]);
      if (descriptor !== undefined && descriptor.enumerable) target[keys[j]] = from[keys[j]];
    }
  }
  return target;
};
