// parse5's side of the comparison: the same inputs, the same loop as
// bench/htmlview/peer_bench.cpp. A body is parsed as a fragment in a body
// element and serialised back; a document is parsed and serialised whole.
//   node bench.mjs BODY.html DOC.html
import { readFileSync } from 'node:fs';
import { parse, parseFragment, serialize } from 'parse5';

function microsPerRun(f, budgetSeconds) {
  for (let i = 0; i < 3; i++) f();
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  do {
    f();
    runs++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < budgetSeconds);
  return (elapsed * 1e6) / runs;
}

function print(name, bytes, us) {
  const mbs = bytes / us;
  console.log(`parse5  ${name.padEnd(10)} ${us.toFixed(1).padStart(10)} us/run ${mbs.toFixed(1).padStart(8)} MB/s`);
}

const [bodyPath, docPath] = process.argv.slice(2);
const body = readFileSync(bodyPath, 'utf8');
const doc = readFileSync(docPath, 'utf8');
const bodyElement = parse('<body>').childNodes[0].childNodes[1];
let sink = 0;
print('body-10k', Buffer.byteLength(body), microsPerRun(() => {
  sink += serialize(parseFragment(bodyElement, body)).length;
}, 1.0));
print('doc-1m', Buffer.byteLength(doc), microsPerRun(() => {
  sink += serialize(parse(doc)).length;
}, 2.0));
if (sink === 0) process.exit(1);
