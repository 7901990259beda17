// @fail an unknown label is an early error of the semantic analysis
const e = <div />;
while (true) {
  break missing;
}
