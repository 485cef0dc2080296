// A loopback HTTPS update server for the updater tests.
//
//   node update_server.js CERT KEY FOLDER
//
// Listens on 127.0.0.1 at a free port and prints the port on its first line
// of output. Every request path is appended to FOLDER/requests.log. How each
// path is answered is read from FOLDER/routes.json at every request, so a
// test can change it between two calls:
//
//   {"/path": {"file": "name"}}                  the file FOLDER/name, 200
//   {"/path": {"file": "name", "chunked": true}} the same without a length
//   {"/path": {"file": "name", "cut": N}}        announces the whole length,
//                                                sends N bytes and closes
//   {"/path": {"status": 204}}                   an empty answer
//   {"/path": {"redirect": "URL"}}               302 to URL
// Any other path answers 404.

'use strict';
const fs = require('fs');
const https = require('https');
const path = require('path');

const [cert, key, folder] = process.argv.slice(2);

function routes() {
  try {
    return JSON.parse(fs.readFileSync(path.join(folder, 'routes.json'), 'utf8'));
  } catch (e) {
    return {};
  }
}

const server = https.createServer(
  { cert: fs.readFileSync(cert), key: fs.readFileSync(key) },
  (req, res) => {
    fs.appendFileSync(path.join(folder, 'requests.log'), req.url + '\n');
    const route = routes()[req.url];
    if (!route) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
      return;
    }
    if (route.redirect) {
      res.writeHead(302, { location: route.redirect });
      res.end();
      return;
    }
    if (route.status) {
      res.writeHead(route.status);
      res.end();
      return;
    }
    const body = fs.readFileSync(path.join(folder, route.file));
    if (route.chunked) {
      res.writeHead(200, { 'content-type': 'application/octet-stream' });
      // Several writes, so the body goes out in chunks.
      for (let at = 0; at < body.length; at += 16384) res.write(body.subarray(at, at + 16384));
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length });
    if (route.cut !== undefined) {
      res.write(body.subarray(0, route.cut), () => res.socket.destroy());
      return;
    }
    res.end(body);
  },
);

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(server.address().port + '\n');
});
// Ends with the test: its standard input closes when the test is gone.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
