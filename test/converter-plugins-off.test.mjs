// The arrow-function converter and the styled-components and tagged-template
// plugins are built, but no option of the module reaches them: through the
// module, arrows, styled components and templates with a closing script tag
// come out as written (the printer still escapes "</script" where it can).
import assert from 'node:assert/strict';
import test from 'node:test';

import { transformSync } from '../index.js';

test('arrows keep their this, arguments and super', () => {
  for (const options of [undefined, { jsx: { development: true, refresh: true } }]) {
    const result = transformSync(
      'src/a.js',
      'class A extends B { async m() { return () => [this, arguments, super.x]; } }\n',
      options,
    );
    assert.equal(result.fatal, false);
    assert.equal(
      result.code,
      'class A extends B {\n\tasync m() {\n\t\treturn () => [\n\t\t\tthis,\n\t\t\targuments,\n\t\t\tsuper.x\n\t\t];\n\t}\n}\n',
    );
  }
});

test('styled components and script-closing templates are not rewritten', () => {
  const source =
    'import styled from "styled-components";\nexport const Button = styled.div`\n  color: red;\n`;\ntag`a</script>b`;\n';
  for (const file of ['/src/Button.js', '/src/Button.tsx']) {
    const result = transformSync(file, source);
    assert.equal(result.fatal, false);
    assert.ok(result.code.includes('styled.div`\n  color: red;\n`'), result.code);
    assert.ok(!result.code.includes('withConfig'), result.code);
    assert.ok(!result.code.includes('_templateObject'), result.code);
  }
});
