// Test-only runtime helper: a parameter decorator as a member decorator
// that passes the parameter's index.
module.exports = function _decorateParam(index, decorator) {
  return function (target, key) {
    decorator(target, key, index);
  };
};
