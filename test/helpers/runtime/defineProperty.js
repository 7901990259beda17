// Test-only runtime helper: defines a public class field as an own data
// property, as [[DefineOwnProperty]] does, the key through ToPropertyKey
// (ToPrimitive with hint "string"). Helpers are evaluated without
// `require`, so the conversion is written out here.
function isObject(value) {
  return (typeof value === 'object' && value !== null) || typeof value === 'function';
}

// Hint "string": toString first, then valueOf.
function ordinaryToPrimitive(object) {
  for (const name of ['toString', 'valueOf']) {
    const method = object[name];
    if (typeof method === 'function') {
      const result = method.call(object);
      if (!isObject(result)) return result;
    }
  }
  throw new TypeError('Cannot convert object to primitive value');
}

function toPropertyKey(value) {
  let key = value;
  if (isObject(value)) {
    const exotic = value[Symbol.toPrimitive];
    if (exotic !== undefined && exotic !== null) {
      key = exotic.call(value, 'string');
      if (isObject(key)) {
        throw new TypeError('Cannot convert object to primitive value');
      }
    } else {
      key = ordinaryToPrimitive(value);
    }
  }
  return typeof key === 'symbol' ? key : String(key);
}

module.exports = function defineProperty(object, key, value) {
  Object.defineProperty(object, toPropertyKey(key), {
    value,
    enumerable: true,
    configurable: true,
    writable: true,
  });
  return object;
};
