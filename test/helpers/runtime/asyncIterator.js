// Test-only runtime helper: GetIterator(value, async). The async iterator
// method when there is one, else the sync iterator adapted as the language
// does (each value awaited, the sync iterator closed when a value it
// produced rejects, a missing `throw` closing it with a TypeError). The
// `next` method is read once, as the iterator record keeps it. `next` and
// `return` pass a value on only when they were given one, so the methods
// they call see the argument count the loop used.
module.exports = function _asyncIterator(iterable) {
  var P = Promise;
  var resolve = P.resolve;
  if (iterable === null || iterable === undefined) {
    throw new TypeError(String(iterable) + ' is not async iterable');
  }
  var method = iterable[Symbol.asyncIterator];
  var iterator;
  if (method !== undefined && method !== null) {
    iterator = method.call(iterable);
    if (Object(iterator) !== iterator) throw new TypeError('Result of the Symbol.asyncIterator method is not an object');
    var next = iterator.next;
    return record(iterator, function () {
      return next.apply(iterator, arguments);
    });
  }
  method = iterable[Symbol.iterator];
  if (method === undefined || method === null) throw new TypeError('object is not async iterable');
  var sync = method.call(iterable);
  if (Object(sync) !== sync) throw new TypeError('Result of the Symbol.iterator method is not an object');
  var syncNext = sync.next;

  function close() {
    try {
      var ret = sync.return;
      if (ret !== undefined && ret !== null) ret.call(sync);
    } catch (ignored) {
      // The rejection is what propagates.
    }
  }
  // The step result of the sync iterator as a promise of an iterator
  // result, its value awaited as the language does.
  async function continuation(result, closeOnRejection) {
    if (Object(result) !== result) throw new TypeError('Iterator result ' + String(result) + ' is not an object');
    var done = !!result.done;
    var value;
    try {
      value = await result.value;
    } catch (error) {
      if (!done && closeOnRejection) close();
      throw error;
    }
    return { value: value, done: done };
  }
  function call(fn) {
    try {
      return fn();
    } catch (error) {
      return P.reject(error);
    }
  }
  var adapter = {
    next: function (value) {
      var args = arguments;
      return call(function () {
        return continuation(args.length > 0 ? syncNext.call(sync, value) : syncNext.call(sync), true);
      });
    },
    return: function (value) {
      var args = arguments;
      return call(function () {
        var ret = sync.return;
        if (ret === undefined || ret === null) return resolve.call(P, { value: value, done: true });
        return continuation(args.length > 0 ? ret.call(sync, value) : ret.call(sync), false);
      });
    },
    throw: function (value) {
      return call(function () {
        var thr = sync.throw;
        if (thr === undefined || thr === null) {
          var ret = sync.return;
          if (ret !== undefined && ret !== null) {
            var closed = ret.call(sync);
            if (Object(closed) !== closed) throw new TypeError('Iterator result is not an object');
          }
          throw new TypeError('The iterator does not provide a throw method');
        }
        return continuation(thr.call(sync, value), true);
      });
    },
  };
  return adapter;

  function record(target, nextMethod) {
    var result = {
      next: nextMethod,
    };
    Object.defineProperty(result, 'return', {
      get: function () {
        var ret = target.return;
        if (ret === undefined || ret === null) return ret;
        return function () {
          return ret.apply(target, arguments);
        };
      },
    });
    Object.defineProperty(result, 'throw', {
      get: function () {
        var thr = target.throw;
        if (thr === undefined || thr === null) return thr;
        return function (value) {
          return thr.call(target, value);
        };
      },
    });
    return result;
  }
};
