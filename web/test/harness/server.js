// A small web server for a built page, answering as the program's asset
// server does: any path that names no file gets the skeleton, and HTML goes
// out with the window's content security policy, completed with the digests
// of the page's scripts.

import { createHash } from "node:crypto";
import { readFile, readdir } from "node:fs/promises";
import { createServer } from "node:http";
import { join, normalize } from "node:path";

// The window's configured policy. The bridge of the real window posts to
// `ipc:`; the test build's fake bridge posts nowhere.
export const configuredPolicy = [
  "default-src 'self'",
  "img-src 'self' asset: data: blob:",
  "style-src 'self' 'unsafe-inline'",
  "script-src 'self'",
  "connect-src 'self' ipc:",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

export async function completedPolicy(root) {
  const digests = [];
  for (const name of await readdir(join(root, "assets"))) {
    if (!name.endsWith(".js")) continue;
    const bytes = await readFile(join(root, "assets", name));
    digests.push(`'sha256-${createHash("sha256").update(bytes).digest("base64")}'`);
  }
  digests.sort();
  return configuredPolicy.replace("script-src 'self'", ["script-src 'self'", ...digests].join(" "));
}

// `invoke`, when given, answers the page's commands (a benchmark's way from
// the program's own bridge to a real back end): it takes a request's JSON
// and answers the text to send back. Requests come over a WebSocket at
// /invoke, each {id, request} answered {id, answer}, a call costing about
// what the window's message handler costs, where a fetch would cost several
// milliseconds.
export async function servePage(root, { invoke } = {}) {
  const policy = await completedPolicy(root);
  const server = createServer(async (request, response) => {
    let path = decodeURIComponent(new URL(request.url, "http://page").pathname).replace(/\/$/, "");
    path = normalize(path === "" ? "/index.html" : path);
    let bytes;
    try {
      if (path.includes("..")) throw new Error("outside");
      bytes = await readFile(join(root, path));
    } catch {
      path = "/index.html";
      bytes = await readFile(join(root, path));
    }
    const extension = path.slice(path.lastIndexOf("."));
    const headers = { "Content-Type": types[extension] ?? "application/octet-stream", "Cache-Control": "no-store" };
    if (extension === ".html") headers["Content-Security-Policy"] = policy;
    response.writeHead(200, headers);
    response.end(bytes);
  });
  if (invoke) server.on("upgrade", (request, socket) => answerOverSocket(request, socket, invoke));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    policy,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// The little of RFC 6455 a page's text messages need: the handshake, masked
// text frames from the page (one frame a message), unmasked ones back.
function answerOverSocket(request, socket, invoke) {
  if (request.url !== "/invoke") {
    socket.destroy();
    return;
  }
  const accept = createHash("sha1").update(`${request.headers["sec-websocket-key"]}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest("base64");
  socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
  socket.setNoDelay(true);
  const send = (text) => {
    const body = Buffer.from(text, "utf8");
    const head = body.length < 126 ? Buffer.from([0x81, body.length])
      : body.length < 65536 ? Buffer.from([0x81, 126, body.length >> 8, body.length & 255])
        : Buffer.concat([Buffer.from([0x81, 127]), (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(body.length)); return b; })()]);
    socket.write(Buffer.concat([head, body]));
  };
  let pending = Buffer.alloc(0);
  socket.on("data", (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      if (pending.length < 2) return;
      const opcode = pending[0] & 15;
      let length = pending[1] & 127;
      let at = 2;
      if (length === 126) {
        if (pending.length < 4) return;
        length = pending.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (pending.length < 10) return;
        length = Number(pending.readBigUInt64BE(2));
        at = 10;
      }
      if (pending.length < at + 4 + length) return;
      const mask = pending.subarray(at, at + 4);
      const body = Buffer.from(pending.subarray(at + 4, at + 4 + length));
      pending = pending.subarray(at + 4 + length);
      for (let i = 0; i < body.length; i += 1) body[i] ^= mask[i % 4];
      if (opcode === 8) {
        socket.end();
        return;
      }
      if (opcode !== 1) continue;
      const { id, request: asked } = JSON.parse(body.toString("utf8"));
      Promise.resolve(invoke(asked)).then((answer) => send(`{"id":${Number(id)},"answer":${answer}}`));
    }
  });
  socket.on("error", () => socket.destroy());
}
