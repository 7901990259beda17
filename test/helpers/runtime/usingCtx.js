// Test-only runtime helper: the disposal context of one lowered statement
// list. `u(value)` registers a `using` resource and `a(value)` an
// `await using` one, each returning the value; `e` receives the error of the
// protected code; `d()` disposes of the resources in reverse order, each
// error after the first wrapped as a SuppressedError over the one before,
// and throws what is left. With any `await using` resource `d()` returns a
// promise and awaits as the language does: each async disposal's result,
// and once for all the `await using` resources that had nothing to dispose
// (that last await is the caller's own `await` of the promise).
// A realm without the well-known disposal symbols (where this lowering is
// needed) keys resources by the registered symbols of the same description;
// the symbol is looked up at each registration, since a program may define
// it after the helper is loaded.
function wellKnown(name) {
  var symbol = Symbol[name];
  return typeof symbol === 'symbol' ? symbol : Symbol.for('Symbol.' + name);
}

module.exports = function _usingCtx() {
  var noError = {};
  var stack = [];
  var anyAsync = false;

  function suppressed(error, suppressedError) {
    if (typeof SuppressedError === 'function') return new SuppressedError(error, suppressedError);
    var wrapped = new Error('An error was suppressed during disposal.');
    wrapped.name = 'SuppressedError';
    wrapped.error = error;
    wrapped.suppressed = suppressedError;
    return wrapped;
  }

  function getMethod(value, key) {
    var method = value[key];
    if (method === undefined || method === null) return undefined;
    if (typeof method !== 'function') throw new TypeError('Property [' + String(key) + '] is not a function.');
    return method;
  }

  function register(value, isAsync) {
    if (value === null || value === undefined) {
      // Nothing to dispose, but an `await using` still awaits once.
      if (isAsync) stack.push({ value: value, method: undefined, isAsync: true });
      return value;
    }
    if (typeof value !== 'object' && typeof value !== 'function') {
      throw new TypeError('using declarations can only be used with objects, functions, null, or undefined.');
    }
    var method;
    if (isAsync) {
      method = getMethod(value, wellKnown('asyncDispose'));
      if (method === undefined) {
        var sync = getMethod(value, wellKnown('dispose'));
        if (sync !== undefined) {
          method = function () {
            try {
              sync.call(this);
              return Promise.resolve();
            } catch (error) {
              return Promise.reject(error);
            }
          };
        }
      }
    } else {
      method = getMethod(value, wellKnown('dispose'));
    }
    if (method === undefined) throw new TypeError('Object is not disposable.');
    stack.push({ value: value, method: method, isAsync: isAsync });
    return value;
  }

  var ctx = {
    e: noError,
    u: function (value) {
      return register(value, false);
    },
    a: function (value) {
      anyAsync = true;
      return register(value, true);
    },
    d: function () {
      var error = ctx.e;
      var record = function (thrown) {
        error = error === noError ? thrown : suppressed(thrown, error);
      };
      var finish = function () {
        if (error !== noError) throw error;
      };
      if (!anyAsync) {
        while (stack.length > 0) {
          var resource = stack.pop();
          try {
            resource.method.call(resource.value);
          } catch (thrown) {
            record(thrown);
          }
        }
        return finish();
      }
      return (async function () {
        var needsAwait = false;
        var hasAwaited = false;
        while (stack.length > 0) {
          var resource = stack.pop();
          if (!resource.isAsync && needsAwait && !hasAwaited) {
            await undefined;
            needsAwait = false;
          }
          if (resource.method !== undefined) {
            try {
              var result = resource.method.call(resource.value);
              if (resource.isAsync) {
                hasAwaited = true;
                await result;
              }
            } catch (thrown) {
              record(thrown);
            }
          } else {
            needsAwait = true;
          }
        }
        // Nulls that are all that was awaited take the one tick of the
        // caller's `await` of this promise, as they take one in the language.
        finish();
      })();
    },
  };
  return ctx;
};
