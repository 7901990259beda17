// @fail a namespace exports from its body, not from a block inside it
namespace N { if (true) { export const a = 1; } }
