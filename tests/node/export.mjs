// Prints one table of a Jet file as CSV, in the conventions mdb-export uses
// with -D/-T '%Y-%m-%d %H:%M:%S': a header row, text and dates in double
// quotes (embedded quotes doubled), numbers bare, currency with 4 decimals,
// Yes/No as 0/1, Null as an empty bare field, binary as raw bytes in quotes.
//
//   node export.mjs FILE TABLE      one table
//   node export.mjs FILE            the table names, one a line (user tables)
//
// The tests run it beside mdb-export so that two independent readers see what
// our engine wrote.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, tableName] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));

if (tableName === undefined) {
  for (const name of reader.getTableNames()) process.stdout.write(name + "\n");
  process.exit(0);
}

const quote = (s) => '"' + s.replaceAll('"', '""') + '"';
const pad = (n) => String(n).padStart(2, "0");
// Jet dates carry no zone; mdb-reader builds them in UTC.
const formatDate = (d) =>
  `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ` +
  `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;

// Binary values keep their raw bytes, with quote bytes doubled as in text.
function doubleQuotes(bytes) {
  const out = [];
  for (const b of bytes) {
    out.push(b);
    if (b === 0x22) out.push(0x22);
  }
  return Buffer.from(out);
}

function cell(column, value) {
  if (value === null || value === undefined) return "";
  switch (column.type) {
    case "boolean":
      return value ? "1" : "0";
    case "datetime":
      return quote(formatDate(value));
    case "text":
    case "memo":
    case "repid":
      return quote(String(value));
    case "binary":
    case "ole":
      return Buffer.concat([Buffer.from('"'), doubleQuotes(Buffer.from(value)), Buffer.from('"')]);
    case "currency":
      return Number(value).toFixed(4);
    default:
      return String(value);
  }
}

const table = reader.getTable(tableName);
const columns = table.getColumns();
// Text goes out as UTF-8, binary values as their raw bytes.
const line = (cells) => {
  const parts = [];
  cells.forEach((c, i) => {
    if (i > 0) parts.push(Buffer.from(","));
    parts.push(Buffer.isBuffer(c) ? c : Buffer.from(c, "utf8"));
  });
  parts.push(Buffer.from("\n"));
  return Buffer.concat(parts);
};
const out = [line(columns.map((c) => c.name))];
for (const row of table.getData()) out.push(line(columns.map((c) => cell(c, row[c.name]))));
process.stdout.write(Buffer.concat(out));
