// @fail import type options keyed other than with
type T = import("m", { foo: {} });
