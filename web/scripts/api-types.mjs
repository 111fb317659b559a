// Writes TypeScript types for the schemas of the API document
// (src/api/meta/openapi.json) to generated/api.d.ts, so the build checks the
// client's own types against what the service documents (src/api/contract.ts).
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';

const source = new URL('../../src/api/meta/openapi.json', import.meta.url);
const target = new URL('../generated/api.d.ts', import.meta.url);
const { components } = JSON.parse(readFileSync(source, 'utf8'));

function typeOf(schema) {
  if (schema.$ref) return schema.$ref.split('/').pop();
  if ('const' in schema) return JSON.stringify(schema.const);
  if (schema.enum) return schema.enum.map((v) => JSON.stringify(v)).join(' | ');
  if (schema.oneOf) return schema.oneOf.map((s) => `(${typeOf(s)})`).join(' | ');
  const types = [].concat(schema.type ?? []);
  if (types.length > 1) return types.map((t) => typeOf({ ...schema, type: t })).join(' | ');
  switch (types[0]) {
    case 'string': return 'string';
    case 'integer':
    case 'number': return 'number';
    case 'boolean': return 'boolean';
    case 'null': return 'null';
    case 'array': return `Array<${typeOf(schema.items ?? {})}>`;
    case 'object': return objectOf(schema);
    default: return 'unknown';
  }
}

function objectOf(schema) {
  if (!schema.properties) return 'Record<string, unknown>';
  const required = new Set(schema.required ?? []);
  const members = Object.entries(schema.properties)
    .map(([name, member]) => `  ${JSON.stringify(name)}${required.has(name) ? '' : '?'}: ${typeOf(member)};`);
  return `{\n${members.join('\n')}\n}`;
}

const lines = ['// Generated from src/api/meta/openapi.json by scripts/api-types.mjs; do not edit.', ''];
for (const [name, schema] of Object.entries(components.schemas)) {
  lines.push(`export type ${name} = ${typeOf(schema)};`, '');
}
mkdirSync(new URL('.', target), { recursive: true });
writeFileSync(target, lines.join('\n'));
