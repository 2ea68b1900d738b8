// parse5's side of the HTML parser comparison (bench/htmlview/peers.sh):
// the same command line, loop and output as bench/htmlview/peer_bench.cpp.
//   node bench.mjs parse|roundtrip|fragment|fragment-roundtrip FILE...
//   parse5 MODE NAME BYTES US_PER_RUN      (one line per file)
// Each run decodes the UTF-8 bytes too, as ours does. QL_BENCH_SECONDS and
// QL_BENCH_ONCE as there.
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { parse, parseFragment, serialize } from 'parse5';

const budget = Number(process.env.QL_BENCH_SECONDS) > 0 ? Number(process.env.QL_BENCH_SECONDS) : 1;

// Processor time of the process, user and system, as peer_bench.cpp times.
function cpuMicros() {
  const u = process.cpuUsage();
  return u.user + u.system;
}

function fastestMicros(f) {
  if (process.env.QL_BENCH_ONCE === '1') { // one run, for a peak memory of one parse
    const t0 = cpuMicros();
    f();
    return cpuMicros() - t0;
  }
  f(); // warm-up
  const runs = [];
  const start = process.hrtime.bigint();
  do {
    const t0 = cpuMicros();
    f();
    runs.push(cpuMicros() - t0);
  } while (runs.length < 3 || Number(process.hrtime.bigint() - start) / 1e9 < budget);
  return runs.reduce((a, b) => Math.min(a, b));
}

const [mode, ...files] = process.argv.slice(2);
const fragment = mode === 'fragment' || mode === 'fragment-roundtrip';
const serialise = mode === 'roundtrip' || mode === 'fragment-roundtrip';
if (!files.length || (!fragment && !serialise && mode !== 'parse')) {
  console.error('usage: node bench.mjs parse|roundtrip|fragment|fragment-roundtrip FILE...');
  process.exit(2);
}
const decoder = new TextDecoder('utf-8');
const bodyElement = parse('<body>').childNodes[0].childNodes[1];
let sink = 0;
for (const file of files) {
  const bytes = readFileSync(file);
  const us = fastestMicros(() => {
    const text = decoder.decode(bytes);
    const tree = fragment ? parseFragment(bodyElement, text) : parse(text);
    sink += serialise ? serialize(tree).length : tree.childNodes.length;
  });
  console.log(`parse5 ${mode} ${basename(file)} ${bytes.length} ${us.toFixed(1)}`);
}
if (sink === 0) process.exit(1);
