// @pass type parameters with variance, const, constraints and defaults
type V1<in T> = (x: T) => void;
type V2<out T> = () => T;
type V3<in out T> = (x: T) => T;
interface V4<in T, out U = T> { f(x: T): U }
class V5<const T extends readonly unknown[] = [], U = string> {}
function v6<const T, U extends keyof T = keyof T>(x: T, k: U): T[U] { return x[k]; }
const v7 = <T,>(x: T) => x;
const v8 = async <T extends object>(x: T): Promise<T> => x;
