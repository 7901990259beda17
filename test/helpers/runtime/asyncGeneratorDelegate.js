// Test-only runtime helper: `yield*` inside an async generator. It returns
// the sync iterator that the generator's own `yield*` delegates to: each
// request goes to the inner async iterator, the generator awaits the
// promise it returns (marked for the async generator helper, with the
// method to resume by), and the settled iterator result either ends the
// delegation (its value is that of `yield*`, or the generator's return
// value after a `return` request) or is yielded on as it is, not awaited
// again. A rejection is thrown into the generator. Without a `throw`
// method the inner iterator is closed and a TypeError thrown; without a
// `return` method a `return` request returns at once.
module.exports = function _asyncGeneratorDelegate(inner) {
  var AWAIT = Symbol.for('@nuv-project/runtime/await');
  var RAW = Symbol.for('@nuv-project/runtime/raw');
  // The pending request: null, or what settled results mean.
  var waiting = null;

  function awaitThen(promise, resume, mode) {
    waiting = mode;
    var mark = {};
    mark[AWAIT] = resume;
    mark.value = promise;
    return { done: false, value: mark };
  }
  function settle(result) {
    var mode = waiting;
    waiting = null;
    if (mode === 'missing-throw') throw new TypeError('The iterator does not provide a throw method');
    if (Object(result) !== result) throw new TypeError('Iterator result ' + String(result) + ' is not an object');
    if (result.done) return { done: true, value: result.value };
    var mark = {};
    mark[RAW] = true;
    mark.value = result.value;
    return { done: false, value: mark };
  }

  var delegate = {
    next: function (value) {
      if (waiting !== null) return settle(value);
      return awaitThen(inner.next(value), 'next', 'next');
    },
    throw: function (error) {
      if (waiting !== null) {
        waiting = null;
        throw error;
      }
      var thr = inner.throw;
      if (thr === undefined || thr === null) {
        var ret = inner.return;
        if (ret === undefined || ret === null) throw new TypeError('The iterator does not provide a throw method');
        return awaitThen(ret.call(inner), 'next', 'missing-throw');
      }
      return awaitThen(thr.call(inner, error), 'next', 'throw');
    },
    return: function (value) {
      if (waiting !== null) return settle(value);
      var ret = inner.return;
      if (ret === undefined || ret === null) return { done: true, value: value };
      return awaitThen(ret.call(inner, value), 'return', 'return');
    },
  };
  delegate[Symbol.iterator] = function () {
    return this;
  };
  return delegate;
};
