// Test-only runtime helper: a decorator that records a design-time
// metadata entry in the realm's store, `globalThis.__designMetadata`: a list
// of { target, key, metadataKey, value }, in the order they were applied.
module.exports = function _decorateMetadata(metadataKey, value) {
  return function (target, key) {
    var store = globalThis.__designMetadata || (globalThis.__designMetadata = []);
    store.push({ target: target, key: key, metadataKey: metadataKey, value: value });
  };
};
