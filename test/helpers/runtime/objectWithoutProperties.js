// Test-only runtime helper: object rest. A new object with the own
// enumerable properties of `source` (string and symbol keys, in
// [[OwnPropertyKeys]] order) whose keys are not in `excluded` (property
// keys: strings and symbols), defined as data properties.
module.exports = function objectWithoutProperties(source, excluded) {
  if (source === null || source === undefined) {
    throw new TypeError('Cannot destructure ' + source);
  }
  var target = {};
  var from = Object(source);
  var keys = Reflect.ownKeys(from);
  for (var i = 0; i < keys.length; i++) {
    var key = keys[i];
    if (excluded.indexOf(key) !== -1) continue;
    var descriptor = Reflect.getOwnPropertyDescriptor(from, key);
    if (descriptor === undefined || !descriptor.enumerable) continue;
    Object.defineProperty(target, key, {
      value: from[key],
      writable: true,
      enumerable: true,
      configurable: true,
    });
  }
  return target;
};
