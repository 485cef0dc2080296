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

export async function servePage(root) {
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
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    policy,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
