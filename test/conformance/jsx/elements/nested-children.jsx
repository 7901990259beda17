// @pass text, nested elements and expression containers as children
const list = (
  <ul className="list">
    text &amp; more
    <li key={1}>{items[0]}</li>
    <li key={2}>
      <b>{a ? <i>x</i> : null}</b>
    </li>
  </ul>
);
