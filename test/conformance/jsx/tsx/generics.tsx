// @pass type arguments on an element, a generic arrow function with a trailing comma
const el = <List<string> items={xs} render={(x: string) => <li>{x}</li>} />;
const id = <T,>(x: T): T => x;
const n = value as number;
