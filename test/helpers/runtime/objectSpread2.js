// Test-only runtime helper: object spread, `objectSpread2(target, ...)`.
// Arguments at odd positions are spread values: their own enumerable
// properties (string and symbol keys, in [[OwnPropertyKeys]] order) are read
// and defined on the target as data properties; null and undefined are
// skipped. Arguments at even positions from 2 on are the literal's runs of
// plain properties: they are defined on the target with their descriptors,
// so accessors stay accessors. Returns the target.
module.exports = function objectSpread2(target) {
  for (var i = 1; i < arguments.length; i++) {
    var source = arguments[i];
    if (source === null || source === undefined) continue;
    var from = Object(source);
    var keys = Reflect.ownKeys(from);
    for (var j = 0; j < keys.length; j++) {
      var descriptor = Reflect.getOwnPropertyDescriptor(from, keys[j]);
      if (descriptor === undefined || !descriptor.enumerable) continue;
      if (i % 2 === 0) {
        Object.defineProperty(target, keys[j], descriptor);
        continue;
      }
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
