// Test-only runtime helper: an async generator function from a generator
// function. Calling it calls the generator (parameter errors throw at once,
// as for async generators) and returns an object with `next`, `throw` and
// `return` that queue their requests and answer each with a promise, one
// at a time, as the language's async generator objects do:
// - a value marked by awaitAsyncGenerator is awaited and the generator
//   resumed with the result (or the rejection thrown into it);
// - a value yielded plainly is awaited before it is delivered (a rejection
//   is thrown into the generator at the `yield`); one passed on by a
//   delegated `yield*` is delivered as it is;
// - the return value is awaited (after the generator's `finally` blocks
//   ran, since `return` stays as written), but not `undefined`, which is
//   mostly the end of the body or a bare `return`; an exception rejects its
//   request and completes the generator;
// - `return(v)` on a generator paused at a `yield` awaits `v` first, and on
//   one not started or completed awaits `v` and answers with it, done;
//   `throw(e)` there rejects with `e`.
module.exports = function _wrapAsyncGenerator(fn) {
  return function () {
    return new AsyncGenerator(fn.apply(this, arguments));
  };
};

var AWAIT = Symbol.for('@nuv-project/runtime/await');
var RAW = Symbol.for('@nuv-project/runtime/raw');
var P = Promise;

// The language's `await` of the value, then one of the two callbacks.
function awaitValue(value, onFulfilled, onRejected) {
  (async function () {
    var result;
    try {
      result = await value;
    } catch (error) {
      onRejected(error);
      return;
    }
    onFulfilled(result);
  })();
}

function AsyncGenerator(gen) {
  var queue = [];
  // 'start', 'yield', 'running', 'returning' or 'done'.
  var state = 'start';

  function complete(result, isError) {
    var request = queue.shift();
    if (isError) request.reject(result);
    else request.resolve(result);
  }

  function drain() {
    while (queue.length > 0 && (state === 'start' || state === 'yield' || state === 'done')) {
      var request = queue[0];
      if (state === 'start' && request.kind !== 'next') state = 'done';
      if (state === 'done') {
        if (request.kind === 'return') {
          state = 'returning';
          awaitValue(
            request.value,
            function (value) {
              state = 'done';
              complete({ value: value, done: true }, false);
              drain();
            },
            function (error) {
              state = 'done';
              complete(error, true);
              drain();
            },
          );
          return;
        }
        if (request.kind === 'throw') complete(request.value, true);
        else complete({ value: undefined, done: true }, false);
        continue;
      }
      var resumedAtYield = state === 'yield';
      state = 'running';
      if (request.kind === 'return' && resumedAtYield) {
        awaitValue(
          request.value,
          function (value) {
            resume('return', value);
          },
          function (error) {
            resume('throw', error);
          },
        );
      } else {
        resume(request.kind, request.value);
      }
      return;
    }
  }

  function resume(method, argument) {
    var step;
    try {
      step = gen[method](argument);
    } catch (error) {
      state = 'done';
      complete(error, true);
      drain();
      return;
    }
    var value = step.value;
    if (step.done && value === undefined) {
      // Mostly the end of the body or a bare `return`, which do not await.
      state = 'done';
      complete({ value: undefined, done: true }, false);
      drain();
      return;
    }
    if (step.done) {
      awaitValue(
        value,
        function (result) {
          state = 'done';
          complete({ value: result, done: true }, false);
          drain();
        },
        function (error) {
          state = 'done';
          complete(error, true);
          drain();
        },
      );
      return;
    }
    if (value !== null && typeof value === 'object' && AWAIT in value) {
      var resumeBy = value[AWAIT];
      awaitValue(
        value.value,
        function (result) {
          resume(resumeBy, result);
        },
        function (error) {
          resume('throw', error);
        },
      );
      return;
    }
    if (value !== null && typeof value === 'object' && RAW in value) {
      state = 'yield';
      complete({ value: value.value, done: false }, false);
      drain();
      return;
    }
    awaitValue(
      value,
      function (result) {
        state = 'yield';
        complete({ value: result, done: false }, false);
        drain();
      },
      function (error) {
        resume('throw', error);
      },
    );
  }

  function enqueue(kind, value) {
    return new P(function (resolve, reject) {
      queue.push({ kind: kind, value: value, resolve: resolve, reject: reject });
      if (queue.length === 1) drain();
    });
  }

  this.next = function (value) {
    return enqueue('next', value);
  };
  this.throw = function (value) {
    return enqueue('throw', value);
  };
  this.return = function (value) {
    return enqueue('return', value);
  };
}

AsyncGenerator.prototype[Symbol.asyncIterator] = function () {
  return this;
};
