// Test-only runtime helper: ToPropertyKey (ToPrimitive with hint "string",
// then a symbol as it is and anything else through String).
module.exports = function toPropertyKey(value) {
  var key = value;
  if (value !== null && (typeof value === 'object' || typeof value === 'function')) {
    var exotic = value[Symbol.toPrimitive];
    if (exotic !== undefined && exotic !== null) {
      if (typeof exotic !== 'function') throw new TypeError('Symbol.toPrimitive is not callable');
      key = exotic.call(value, 'string');
      if (key !== null && (typeof key === 'object' || typeof key === 'function')) {
        throw new TypeError('Cannot convert object to primitive value');
      }
    } else {
      key = undefined;
      var methods = ['toString', 'valueOf'];
      var done = false;
      for (var i = 0; i < 2 && !done; i++) {
        var method = value[methods[i]];
        if (typeof method === 'function') {
          var result = method.call(value);
          if (result === null || (typeof result !== 'object' && typeof result !== 'function')) {
            key = result;
            done = true;
          }
        }
      }
      if (!done) throw new TypeError('Cannot convert object to primitive value');
    }
  }
  return typeof key === 'symbol' ? key : String(key);
};
