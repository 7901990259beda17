// Test-only runtime helper: marks a value that an async generator awaits
// (`await x` inside it), as opposed to one it yields. The mark is a
// registered symbol, so the generator helpers recognise it without sharing
// a module.
module.exports = function _awaitAsyncGenerator(value) {
  var mark = {};
  mark[Symbol.for('@nuv-project/runtime/await')] = 'next';
  mark.value = value;
  return mark;
};
