// Test-only runtime helper: an async function from a generator function.
// The returned function calls the generator with its own receiver and
// arguments inside a new promise (so an error in parameter defaults rejects
// it) and drives it: each value the generator yields is awaited as `await`
// does (Promise.resolve on the realm's original Promise, then the original
// `then`), and the generator resumes with the result or receives the
// rejection; its return value resolves the promise, its exception rejects it.
module.exports = function _asyncToGenerator(fn) {
  var P = Promise;
  var resolve = P.resolve;
  var then = P.prototype.then;
  return function () {
    var self = this;
    var args = arguments;
    return new P(function (resolvePromise, rejectPromise) {
      var gen = fn.apply(self, args);
      function step(method, arg) {
        var info;
        try {
          info = gen[method](arg);
        } catch (error) {
          rejectPromise(error);
          return;
        }
        if (info.done) {
          resolvePromise(info.value);
        } else {
          then.call(resolve.call(P, info.value), onFulfilled, onRejected);
        }
      }
      function onFulfilled(value) {
        step('next', value);
      }
      function onRejected(error) {
        step('throw', error);
      }
      step('next', undefined);
    });
  };
};
