// Test-only runtime helper: applies legacy decorators, last first. With two
// arguments they decorate a class and each may return a replacement; with
// four they decorate a member of `target` under `key`: `desc` null reads the
// member's descriptor, each decorator may return a new one, and the result
// is defined on `target`.
module.exports = function _decorate(decorators, target, key, desc) {
  var count = arguments.length;
  var result = count < 3 ? target : desc === null ? (desc = Object.getOwnPropertyDescriptor(target, key)) : desc;
  for (var i = decorators.length - 1; i >= 0; i--) {
    var decorator = decorators[i];
    if (!decorator) continue;
    var next = count < 3 ? decorator(result) : count > 3 ? decorator(target, key, result) : decorator(target, key);
    result = next || result;
  }
  if (count > 3 && result) Object.defineProperty(target, key, result);
  return result;
};
