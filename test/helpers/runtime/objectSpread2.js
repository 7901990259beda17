// Test-only runtime helper: object spread. Copies the own enumerable
// properties (string and symbol keys, in [[OwnPropertyKeys]] order) of each
// source after the first into the first, defining them as data properties;
// null and undefined sources are skipped. Returns the first argument.
module.exports = function objectSpread2(target) {
  for (var i = 1; i < arguments.length; i++) {
    var source = arguments[i];
    if (source === null || source === undefined) continue;
    var from = Object(source);
    var keys = Reflect.ownKeys(from);
    for (var j = 0; j < keys.length; j++) {
      var descriptor = Reflect.getOwnPropertyDescriptor(from, keys[j]);
      if (descriptor === undefined || !descriptor.enumerable) continue;
      Object.defineProperty(target, keys[j], {
        value: from[keys[j]],
        writable: true,
        enumerable: true,
        configurable: true,
      });
    }
  }
  return target;
};
