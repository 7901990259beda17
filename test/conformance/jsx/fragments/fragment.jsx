// @pass a fragment holding adjacent elements
const f = (
  <>
    <a />
    <b />
  </>
);
