// Parses SQL Server statements with an independent T-SQL grammar.
// Input: a folder of N.sql texts with their names in N.name. Exit 1 when
// one does not parse.
import { createRequire } from 'node:module';
const require = createRequire(import.meta.url);
const { Parser } = require('node-sql-parser');

const parser = new Parser();
const fs = require('node:fs');
const path = require('node:path');
const folder = process.argv[2];
const statements = fs.readdirSync(folder).filter((f) => f.endsWith('.sql')).map((f) => ({
  name: fs.readFileSync(path.join(folder, f.replace(/\.sql$/, '.name')), 'utf8'),
  sql: fs.readFileSync(path.join(folder, f), 'utf8'),
}));
let failed = 0;
for (const { name, sql } of statements) {
  try {
    parser.astify(sql, { database: 'transactsql' });
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${String(e.message).split('\n')[0]}\n${sql}\n`);
  }
}
console.log(`${statements.length - failed} parsed, ${failed} failed`);
process.exit(failed ? 1 : 0);
