#!/usr/bin/env node
// The typesetting helper: one long-lived process that runs the Typst engine
// for the C++ back end. It reads requests from stdin and writes replies to
// stdout as length-prefixed frames (docs/formats/engine-protocol.md). Every
// request gets exactly one reply, malformed and unknown ones included.
//
// Standard output carries nothing but frames, so anything a library would
// print goes to standard error instead.
'use strict';

const fs = require('fs');
const path = require('path');

console.log = console.error;
console.info = console.error;

const MAX_FRAME = 512 * 1024 * 1024;

// Appended to the markup of a document compiled with its probes (and to a
// copy of the markup when probes are asked of one compiled without): the
// query interface answers values but not where they were placed, while
// markup of our own can read each element's location. It draws nothing, so
// the pages and the PDF are those of the markup alone.
//
// Its answer is a metadata element itself. Were it among the elements it
// queries, its own value would change between the engine's layout
// iterations and cost the compile a further iteration; so it reads the
// elements before its place and those after an end mark that follows it
// (the foreground of the last page comes after the body).
const PROBE_QUERY =
  '\n#context [#metadata(query(selector(metadata).before(here(), inclusive: false)' +
  '.or(selector(metadata).after(<qv-probes-end>, inclusive: false)))' +
  '.map(m => (value: m.value, page: m.location().page(), ' +
  'x: m.location().position().x / 1pt, y: m.location().position().y / 1pt))) <qv-probes>]' +
  '#metadata(none) <qv-probes-end>\n';

let typst = null;
let loadError = null;
try {
  typst = require('@myriaddreamin/typst-ts-node-compiler');
} catch (e) {
  loadError = e;
}

function packageVersion() {
  try {
    const p = require.resolve('@myriaddreamin/typst-ts-node-compiler/package.json');
    return JSON.parse(fs.readFileSync(p, 'utf8')).version;
  } catch (e) {
    return null;
  }
}

const state = {
  compiler: null,
  root: null, // the empty folder that is the engine's workspace root
  docs: new Map(), // handle -> { doc, markup, probes (null when compiled without) }
  nextDoc: 1,
  compiles: 0,
  gcDue: false,
};

class RequestError extends Error {
  constructor(messages) {
    super(messages.join('; '));
    this.messages = messages;
  }
}

function fail(message) {
  throw new RequestError([message]);
}

// Engine messages name the on-disk workspace root; the back end knows the
// world's virtual paths only ("/assets/x.png"), so the root is cut out.
function stripRoot(text) {
  if (!state.root) return text;
  return text.split(state.root + '/').join('/').split(state.root).join('/');
}

// Export failures arrive as exceptions whose text is the debug form of a
// list of diagnostics; each message is taken out of it and unescaped.
function messagesFromException(e) {
  const text = e && e.message !== undefined ? String(e.message) : String(e);
  const out = [];
  const re = /message: "((?:[^"\\]|\\.)*)"/g;
  let m;
  while ((m = re.exec(text)) !== null) out.push(stripRoot(unescapeDebug(m[1])));
  if (out.length === 0) out.push(stripRoot(text));
  return out;
}

function unescapeDebug(s) {
  return s.replace(/\\(u\{([0-9a-fA-F]+)\}|.)/g, (all, what, hex) => {
    if (hex !== undefined) return String.fromCodePoint(parseInt(hex, 16));
    switch (what) {
      case 'n': return '\n';
      case 't': return '\t';
      case 'r': return '\r';
      case '0': return '\0';
      default: return what;
    }
  });
}

function diagnosticsToMessages(err) {
  if (!err) return ['compile failed without diagnostics'];
  const list = err.shortDiagnostics || [];
  const out = [];
  for (const d of list) {
    if (d && d.severity !== undefined && d.severity !== 1 && d.severity !== 'error' && d.severity !== 'Error') {
      continue; // warnings are not reported
    }
    out.push(stripRoot(String(d && d.message !== undefined ? d.message : d)));
  }
  if (out.length === 0) out.push('compile failed: ' + String(err.kind || 'unknown error'));
  return out;
}

function needCompiler() {
  if (!state.compiler) fail('engine not initialised: fonts were not set');
  return state.compiler;
}

function enginePath(virtualPath) {
  if (typeof virtualPath !== 'string' || !virtualPath.startsWith('/assets/') ||
      virtualPath.split('/').some((p) => p === '..' || p === '.') || virtualPath.includes('\0')) {
    fail('invalid world path: ' + String(virtualPath));
  }
  return state.root + virtualPath;
}

function getDoc(header) {
  const entry = state.docs.get(header.doc);
  if (!entry) fail('unknown document handle: ' + String(header.doc));
  return entry;
}

function compileMarkup(compiler, markup) {
  const mainPath = state.root + '/main.typ';
  compiler.addSource(mainPath, markup);
  let result;
  try {
    result = compiler.compile({ mainFilePath: mainPath });
  } finally {
    // Trim the memoisation caches after every compile, failed or not.
    compiler.evictCache(10);
    state.compiles += 1;
    if (state.compiles % 10 === 0) state.gcDue = true;
  }
  if (result.hasError()) throw new RequestError(diagnosticsToMessages(result.takeError()));
  result.takeWarnings();
  const doc = result.result;
  if (!doc) fail('compile produced no document');
  return doc;
}

function probesOf(compiler, doc) {
  const found = compiler.query(doc, { selector: '<qv-probes>', field: 'value' });
  return Array.isArray(found) && Array.isArray(found[0]) ? found[0] : [];
}

// Splits the engine's whole-document SVG (pages stacked, shared glyph
// definitions first) into one standalone SVG per page.
function splitSvgPages(svg, most = Infinity) {
  const marker = '<g class="typst-page"';
  const starts = [];
  let at = svg.indexOf(marker);
  while (at !== -1) {
    starts.push(at);
    at = svg.indexOf(marker, at + marker.length);
  }
  if (starts.length === 0) return [];
  const end = svg.lastIndexOf('</svg>');
  if (end < starts[starts.length - 1]) fail('unexpected SVG output: no closing tag');
  const prefix = svg.slice(0, starts[0]);
  const rootEnd = prefix.indexOf('>');
  const rootTag = prefix.slice(0, rootEnd + 1);
  const rest = prefix.slice(rootEnd + 1);
  const pages = [];
  for (let i = 0; i < Math.min(starts.length, most); i++) {
    let page = svg.slice(starts[i], i + 1 < starts.length ? starts[i + 1] : end);
    const open = page.slice(0, page.indexOf('>') + 1);
    const w = attr(open, 'data-page-width');
    const h = attr(open, 'data-page-height');
    page = open.replace(/transform="translate\([^"]*\)"/, 'transform="translate(0, 0)"') + page.slice(open.length);
    const root = rootTag
      .replace(/viewBox="[^"]*"/, `viewBox="0 0 ${w} ${h}"`)
      .replace(/ width="[^"]*"/, ` width="${w}"`)
      .replace(/ height="[^"]*"/, ` height="${h}"`)
      .replace(/data-width="[^"]*"/, `data-width="${w}"`)
      .replace(/data-height="[^"]*"/, `data-height="${h}"`);
    pages.push(root + rest + page + '</svg>');
  }
  return pages;
}

// The distinct characters of every text run of the rich SVG's text layer,
// in order of first appearance: all that the missing-glyph check needs,
// read without rebuilding the frame tree.
function laidOutCharacters(svg) {
  const open = '<h5:div class="tsel"';
  const close = '</h5:div>';
  const seen = new Set();
  let out = '';
  let at = svg.indexOf(open);
  while (at !== -1) {
    const start = svg.indexOf('>', at + open.length);
    const end = start === -1 ? -1 : svg.indexOf(close, start);
    if (end === -1) fail('unexpected SVG output: an unclosed text run');
    const run = decodeXml(svg.slice(start + 1, end).replace(/<[^>]*>/g, ''));
    for (const c of run) {
      if (!seen.has(c)) {
        seen.add(c);
        out += c;
      }
    }
    at = svg.indexOf(open, end + close.length);
  }
  return out;
}

function attr(tag, name) {
  const m = new RegExp(' ' + name + '="([^"]*)"').exec(tag);
  return m ? m[1] : '0';
}

function decodeXml(s) {
  return s.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos);/g, (all, e) => {
    if (e[0] === '#') {
      return String.fromCodePoint(e[1] === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10));
    }
    return { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" }[e];
  });
}

// Rebuilds each page's frame tree from the rich SVG: a group ("typst-group"
// or a clipped group) holds items, a "typst-text" group is one text item
// whose text is its text-layer run, shapes and images are other items.
// Items are ["g", [...]], ["t", "text"], ["s"] (shape) and ["i"] (image).
function pageFrames(svg) {
  const pages = [];
  const tagRe = /<(\/?)([a-zA-Z0-9:]+)((?:[^>"]|"[^"]*")*?)(\/?)>/g;
  let stack = []; // open elements: { kind, items|text }
  let page = null;
  let depthInPage = 0;
  let m;
  let lastIndex = 0;
  while ((m = tagRe.exec(svg)) !== null) {
    const [whole, closing, name, attrs, selfClosing] = m;
    const textBefore = svg.slice(lastIndex, m.index);
    lastIndex = m.index + whole.length;
    if (!page) {
      if (!closing && name === 'g' && / class="typst-page"/.test(attrs)) {
        page = {
          width: parseFloat(attr(attrs, 'data-page-width')),
          height: parseFloat(attr(attrs, 'data-page-height')),
          items: [],
        };
        stack = [{ kind: 'frame', items: page.items }];
        depthInPage = 1;
      }
      continue;
    }
    const top = stack[stack.length - 1];
    if (top.kind === 'tsel' && textBefore.length > 0) top.text += decodeXml(textBefore);
    if (closing) {
      const el = stack.pop();
      depthInPage -= 1;
      if (el.kind === 'tsel') {
        // Add this run to the enclosing text item.
        for (let i = stack.length - 1; i >= 0; i--) {
          if (stack[i].kind === 'text') { stack[i].text += el.text; break; }
        }
      }
      if (depthInPage === 0) {
        pages.push(page);
        page = null;
      }
      continue;
    }
    let el;
    const owner = nearestItems(stack);
    if (name === 'g' && / class="typst-text"/.test(attrs)) {
      el = { kind: 'text', text: '' };
      owner.push(['t', el]);
    } else if (name === 'h5:div' && / class="tsel"/.test(attrs)) {
      el = { kind: 'tsel', text: '' };
    } else if (name === 'g' && (/ class="typst-group"/.test(attrs) || / clip-path=/.test(attrs))) {
      el = { kind: 'group', items: [] };
      owner.push(['g', el.items]);
    } else if (name === 'image' && !inside(stack, 'text')) {
      el = { kind: 'other' };
      owner.push(['i']);
    } else if (name === 'path' && / class="typst-shape"/.test(attrs)) {
      el = { kind: 'other' };
      owner.push(['s']);
    } else {
      el = { kind: 'other' };
    }
    if (!selfClosing) {
      stack.push(el);
      depthInPage += 1;
    }
  }
  return pages.map((p) => ({
    width: p.width,
    height: p.height,
    items: p.items.map(finishItem),
  }));
}

function nearestItems(stack) {
  for (let i = stack.length - 1; i >= 0; i--) {
    if (stack[i].items) return stack[i].items;
    if (stack[i].kind === 'text') return [];
  }
  return stack[0].items;
}

function inside(stack, kind) {
  return stack.some((e) => e.kind === kind);
}

function finishItem(item) {
  if (item[0] === 't') return ['t', item[1].text];
  if (item[0] === 'g') return ['g', item[1].map(finishItem)];
  return item;
}

// `options`: `standard` (absent or null for a plain PDF) and `timestamp`.
function exportPdf(compiler, doc, options) {
  const opts = {};
  if (options.standard !== undefined && options.standard !== null) opts.pdfStandard = String(options.standard);
  if (typeof options.timestamp === 'number') opts.creationTimestamp = options.timestamp;
  try {
    return compiler.pdf(doc, opts);
  } catch (e) {
    throw new RequestError(messagesFromException(e));
  }
}

const handlers = {
  hello() {
    return {
      reply: {
        engine: packageVersion(),
        node: process.versions.node,
        pid: process.pid,
      },
    };
  },

  init(header, frames) {
    if (typeof header.root !== 'string' || !path.isAbsolute(header.root)) fail('init needs an absolute root');
    state.root = header.root.replace(/\/+$/, '');
    state.compiler = typst.NodeCompiler.create({
      workspace: state.root,
      fontArgs: [{ fontBlobs: frames }],
    });
    state.docs.clear();
    return { reply: { fonts: frames.length } };
  },

  map(header, frames) {
    const compiler = needCompiler();
    if (frames.length !== 1) fail('map needs exactly one frame');
    compiler.mapShadow(enginePath(header.path), frames[0]);
    return { reply: {} };
  },

  unmap(header) {
    needCompiler().unmapShadow(enginePath(header.path));
    return { reply: {} };
  },

  compile(header, frames) {
    const compiler = needCompiler();
    if (frames.length !== 1) fail('compile needs exactly one frame');
    const exported = header.pdf !== undefined && header.pdf !== null;
    if (exported && (typeof header.pdf !== 'object' || Array.isArray(header.pdf))) fail('compile: pdf must be an object');
    const markup = frames[0].toString('utf8');
    const measured = header.probes === true;
    const doc = compileMarkup(compiler, measured ? markup + PROBE_QUERY : markup);
    const probes = measured ? probesOf(compiler, doc) : null;
    const handle = state.nextDoc++;
    state.docs.set(handle, { doc, markup, probes });
    const reply = { doc: handle, pages: doc.numOfPages };
    if (probes) reply.probes = probes;
    // The export of an issue rides on its compile: one exchange fewer. Its
    // failure does not fail the compile, the caller may export otherwise.
    if (exported) {
      try {
        return { reply, frames: [exportPdf(compiler, doc, header.pdf)] };
      } catch (e) {
        reply.pdf_errors = e instanceof RequestError ? e.messages : messagesFromException(e);
      }
    }
    return { reply };
  },

  pdf(header) {
    const compiler = needCompiler();
    const { doc } = getDoc(header);
    return { reply: {}, frames: [exportPdf(compiler, doc, header)] };
  },

  svg(header) {
    const compiler = needCompiler();
    const { doc } = getDoc(header);
    const svg = compiler.svg(doc);
    // The engine draws every page at once; the first alone is sent when
    // only it is shown.
    const pages = splitSvgPages(svg, header.first === true ? 1 : Infinity);
    const reply = header.chars === true ? { chars: laidOutCharacters(svg) } : {};
    return { reply, frames: pages.map((p) => Buffer.from(p, 'utf8')) };
  },

  chars(header) {
    const compiler = needCompiler();
    const { doc } = getDoc(header);
    return { reply: { chars: laidOutCharacters(compiler.svg(doc)) } };
  },

  frames(header) {
    const compiler = needCompiler();
    const { doc } = getDoc(header);
    return { reply: { pages: pageFrames(compiler.svg(doc)) } };
  },

  probes(header) {
    const compiler = needCompiler();
    const entry = getDoc(header);
    if (entry.probes) return { reply: { probes: entry.probes } };
    const probed = compileMarkup(compiler, entry.markup + PROBE_QUERY);
    return { reply: { probes: probesOf(compiler, probed) } };
  },

  release() {
    return { reply: {} };
  },

  stats() {
    return { reply: { docs: state.docs.size, compiles: state.compiles, rss: process.memoryUsage().rss } };
  },
};

function handle(header, frames) {
  if (Array.isArray(header.release)) {
    for (const h of header.release) state.docs.delete(h);
  }
  if (!typst) {
    fail('the Typst engine package @myriaddreamin/typst-ts-node-compiler could not be loaded ' +
      '(run "npm ci" in the engine folder): ' +
      String(loadError && loadError.message ? loadError.message.split('\n')[0] : loadError));
  }
  const fn = Object.prototype.hasOwnProperty.call(handlers, header.op) ? handlers[header.op] : null;
  if (!fn) fail('unknown request: ' + String(header.op));
  return fn(header, frames);
}

// ---- framing ---------------------------------------------------------------

function frame(buf) {
  const len = Buffer.alloc(4);
  len.writeUInt32LE(buf.length, 0);
  return [len, buf];
}

function send(header, frames) {
  const parts = [];
  const body = Object.assign({}, header, { frames: frames.length });
  parts.push(...frame(Buffer.from(JSON.stringify(body), 'utf8')));
  for (const f of frames) parts.push(...frame(Buffer.isBuffer(f) ? f : Buffer.from(f)));
  // Pipes are written synchronously on Linux, so a reply is complete
  // before the next request is read.
  process.stdout.write(Buffer.concat(parts));
}

function serve(header, frames) {
  const id = header && typeof header.id === 'number' ? header.id : null;
  try {
    if (id === null || typeof header.op !== 'string') fail('malformed request: needs a numeric id and an op');
    const out = handle(header, frames);
    send(Object.assign({ id, ok: true }, out.reply), out.frames || []);
  } catch (e) {
    const messages = e instanceof RequestError ? e.messages : messagesFromException(e);
    send({ id, ok: false, errors: messages }, []);
  }
}

let pending = [];
let pendingLen = 0;
let need = 4; // bytes needed before the next frame can be taken
let current = null; // { header, want, frames }

function takeFrames() {
  let buf = pending.length === 1 ? pending[0] : Buffer.concat(pending);
  let off = 0;
  need = 4;
  while (buf.length - off >= 4) {
    const len = buf.readUInt32LE(off);
    if (len > MAX_FRAME) {
      send({ id: null, ok: false, errors: ['frame too large: ' + len + ' bytes'] }, []);
      process.exit(2);
    }
    if (buf.length - off - 4 < len) {
      need = 4 + len;
      break;
    }
    const payload = buf.subarray(off + 4, off + 4 + len);
    off += 4 + len;
    onFrame(Buffer.from(payload));
  }
  buf = buf.subarray(off);
  pending = buf.length ? [buf] : [];
  pendingLen = buf.length;
  if (pendingLen < 4) need = 4;
}

function onFrame(payload) {
  if (current === null) {
    let header;
    try {
      header = JSON.parse(payload.toString('utf8'));
      if (header === null || typeof header !== 'object' || Array.isArray(header)) throw new Error('not an object');
    } catch (e) {
      send({ id: null, ok: false, errors: ['malformed request header: ' + e.message] }, []);
      return;
    }
    const want = Number.isInteger(header.frames) && header.frames > 0 ? header.frames : 0;
    current = { header, want, frames: [] };
  } else {
    current.frames.push(payload);
  }
  if (current.frames.length === current.want) {
    const { header, frames } = current;
    current = null;
    serve(header, frames);
    scheduleGc();
  }
}

// Dropped documents hold engine memory until their wrappers are collected.
// A collection every ten compiles slows the helper's growth; it runs after
// the reply is out and only when no request is waiting, so it does not
// lengthen an answer.
function scheduleGc() {
  if (!state.gcDue || typeof global.gc !== 'function') return;
  setImmediate(() => {
    if (!state.gcDue || current !== null || pendingLen > 0) return;
    state.gcDue = false;
    global.gc();
  });
}

process.stdin.on('data', (chunk) => {
  pending.push(chunk);
  pendingLen += chunk.length;
  // Chunks are joined only once a whole frame has arrived.
  if (pendingLen >= need) takeFrames();
});
process.stdin.on('end', () => process.exit(0));
// A host that quit while a request was in flight has closed the pipe its
// reply goes to: nobody is left to answer, so the helper ends quietly
// rather than with an unhandled error.
process.stdout.on('error', (e) => {
  if (e.code === 'EPIPE') process.exit(0);
  throw e;
});
