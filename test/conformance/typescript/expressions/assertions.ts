// @pass as, satisfies, non-null assertions, type arguments on calls, definite assignment
let x!: number;
const a = value as unknown as string;
const b = { k: 1 } satisfies Record<string, number>;
const c = maybe!.deep!.value;
const d = make<string>("x");
const e = <number>other;
const f = new Map<string, number[]>();
