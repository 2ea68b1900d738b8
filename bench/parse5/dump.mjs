// parse5 as a second oracle for the HTML parser's tests: reads cases, one
// per line, "CONTEXT<TAB>HEX" (CONTEXT "#document" or a context element as
// html5lib writes it: "div", "svg path", "math mi"; HEX the UTF-8 input in
// hex), and writes for each case one line, the tree in the html5lib test
// format ("| <html>" lines), UTF-8 in hex.
//   node dump.mjs < cases.txt > trees.txt
import { readFileSync } from 'node:fs';
import { parse, parseFragment, defaultTreeAdapter as A, html } from 'parse5';

const NS = { svg: html.NS.SVG, math: html.NS.MATHML };
const PREFIX = { [html.NS.SVG]: 'svg ', [html.NS.MATHML]: 'math ' };

function dump(nodes, depth, out) {
  for (const n of nodes) {
    const pad = '| ' + '  '.repeat(depth);
    if (n.nodeName === '#text') {
      out.push(`${pad}"${n.value}"`);
    } else if (n.nodeName === '#comment') {
      out.push(`${pad}<!-- ${n.data} -->`);
    } else if (n.nodeName === '#documentType') {
      const ids = n.publicId || n.systemId ? ` "${n.publicId}" "${n.systemId}"` : '';
      out.push(`${pad}<!DOCTYPE ${n.name}${ids}>`);
    } else {
      out.push(`${pad}<${PREFIX[n.namespaceURI] ?? ''}${n.tagName}>`);
      const attrs = n.attrs.map(a => [a.prefix ? `${a.prefix} ${a.name}` : a.name, a.value]);
      attrs.sort((x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0));
      for (const [name, value] of attrs) out.push(`| ${'  '.repeat(depth + 1)}${name}="${value}"`);
      if (n.content) {
        out.push(`| ${'  '.repeat(depth + 1)}content`);
        dump(n.content.childNodes, depth + 2, out);
      } else {
        dump(n.childNodes, depth + 1, out);
      }
    }
  }
}

function contextElement(name) {
  const [first, rest] = name.split(' ');
  if (rest) return A.createElement(rest, NS[first], []);
  return A.createElement(name, html.NS.HTML, []);
}

const lines = readFileSync(0, 'utf8').split('\n').filter(l => l.length > 0);
const results = [];
for (const line of lines) {
  const tab = line.indexOf('\t');
  const context = line.slice(0, tab);
  const input = Buffer.from(line.slice(tab + 1), 'hex').toString('utf8');
  const tree = context === '#document' ? parse(input) : parseFragment(contextElement(context), input);
  const out = [];
  dump(tree.childNodes, 0, out);
  results.push(Buffer.from(out.map(l => l + '\n').join(''), 'utf8').toString('hex'));
}
process.stdout.write(results.join('\n') + '\n');
