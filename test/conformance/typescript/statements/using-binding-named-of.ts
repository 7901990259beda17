// @pass a `using` binding named `of`, written with an escape, in for-of heads
for (using o\u0066 of []);
for (using \u006ff of [x]) {}
async function f() {
  for await (using \u006ff of []);
  for (await using of of []);
}
