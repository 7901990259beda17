// Test-only runtime helper: the global object of the realm that evaluated
// it. The execution round trip uses it to check that runtime helpers resolve
// and run inside the test's realm.
module.exports = function realmGlobal() {
  return globalThis;
};
