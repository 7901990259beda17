// @pass a spread child, an empty container, a comment-only container, a parenthesized sequence
<div>{...children}{}{/* note */}{(a, b)}</div>;
