// Checks real answers against the API document (src/api/meta/openapi.json):
// every JSON answer the suites read goes through checkAnswer.
import { readFileSync } from 'node:fs';
import Ajv2020 from 'ajv/dist/2020.js';

const DOCUMENT = JSON.parse(readFileSync(new URL('../../src/api/meta/openapi.json', import.meta.url), 'utf8'));
const ajv = new Ajv2020({ strict: false, allErrors: true });
ajv.addSchema(DOCUMENT, 'openapi');
const compiled = new Map();

// Refs inside a schema taken out of the document point back into it.
function validatorFor(schema) {
  const text = JSON.stringify(schema).replaceAll('"#/components/', '"openapi#/components/');
  if (!compiled.has(text)) compiled.set(text, ajv.compile(JSON.parse(text)));
  return compiled.get(text);
}

// The documented path for a concrete one; literal segments win over parameters.
export function operationFor(method, path) {
  const parts = path.split('?')[0].split('/');
  let best;
  let bestLiterals = -1;
  for (const [template, item] of Object.entries(DOCUMENT.paths)) {
    const op = item[method.toLowerCase()];
    const segments = template.split('/');
    if (!op || segments.length !== parts.length) continue;
    let literals = 0;
    const fits = segments.every((segment, i) => {
      if (segment.startsWith('{')) return parts[i] !== '';
      literals += 1;
      return segment === decodeURIComponent(parts[i]);
    });
    if (fits && literals > bestLiterals) [best, bestLiterals] = [{ template, op }, literals];
  }
  return best;
}

function resolve(response) {
  const ref = response?.$ref;
  return ref ? DOCUMENT.components.responses[ref.split('/').pop()] : response;
}

// Throws when a JSON answer contradicts the document: a documented status
// whose body does not match its schema, an error body outside the envelope,
// or a success status the operation does not document.
export function checkAnswer(method, path, answer) {
  if (!String(answer.headers['content-type'] ?? '').startsWith('application/json')) return;
  if (answer.json === undefined) return;
  const found = operationFor(method, path);
  const where = `${method} ${path} ${answer.status}`;
  let response = found && resolve(found.op.responses[String(answer.status)]);
  if (!response && answer.status >= 400) response = resolve({ $ref: '#/components/responses/E400' });
  if (!response) {
    if (found) throw new Error(`${where}: status not in the API document (${found.template})`);
    return;
  }
  const schema = response.content?.['application/json']?.schema;
  if (!schema) throw new Error(`${where}: the document describes no JSON answer`);
  const validate = validatorFor(schema);
  if (!validate(answer.json)) {
    throw new Error(`${where}: answer does not match the API document: ${ajv.errorsText(validate.errors)}\n${answer.body.slice(0, 500)}`);
  }
}

export { DOCUMENT };
