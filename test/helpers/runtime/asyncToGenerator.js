// Test-only runtime helper: an async function from a generator function.
// The returned function runs the generator with its own receiver and
// arguments inside an async function (so an error in parameter defaults
// rejects the promise), awaiting each value the generator yields with the
// language's own `await` and resuming it with the result or throwing the
// rejection into it; its return value resolves the promise.
module.exports = function _asyncToGenerator(fn) {
  return function () {
    var self = this;
    var args = arguments;
    return (async function () {
      var gen = fn.apply(self, args);
      var method = 'next';
      var argument;
      for (;;) {
        var info = gen[method](argument);
        if (info.done) return info.value;
        try {
          argument = await info.value;
          method = 'next';
        } catch (error) {
          argument = error;
          method = 'throw';
        }
      }
    })();
  };
};
