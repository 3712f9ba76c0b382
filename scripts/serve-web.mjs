// A static file server for the browser build, on 127.0.0.1 only. As a program:
//   node scripts/serve-web.mjs DIR [PORT]   (none: 8080 or, if taken, any free port)
// prints the address and serves until stopped. The tests import serve() and add a folder
// of their own scripts beside the page.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".txt": "text/plain; charset=utf-8",
  ".png": "image/png",
};

// Serves the first of `roots` that has the file; only plain names inside a root, so
// "..", absolute paths and hidden files get a 404.
export function serve(roots, port = 0) {
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, "http://localhost").pathname).replace(/^\/+/, "");
    if (name === "") name = "index.html";
    const plain = /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/.test(name);
    const file = plain && roots.map((root) => path.join(root, name)).find((f) => fs.existsSync(f) && fs.statSync(f).isFile());
    if (!file || (request.method !== "GET" && request.method !== "HEAD")) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found\n");
      return;
    }
    response.writeHead(200, {
      "Content-Type": types[path.extname(file)] || "application/octet-stream",
      "Cache-Control": "no-cache",
    });
    if (request.method === "HEAD") response.end();
    else fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const dir = process.argv[2];
  const asked = process.argv[3];
  // Without a port: 8080, or any free one if that is taken.
  const port = asked === undefined ? 8080 : Number(asked);
  if (!dir || !fs.existsSync(path.join(dir, "index.html"))) {
    console.error(`usage: node serve-web.mjs DIR [PORT]  (DIR holds index.html)`);
    process.exit(2);
  }
  const tryPort = (p) => serve([path.resolve(dir)], p).catch((error) => {
    if (asked === undefined && error.code === "EADDRINUSE" && p !== 0) return tryPort(0);
    throw error;
  });
  tryPort(port).then(
    (server) => console.log(`caveflyer: open http://127.0.0.1:${server.address().port}/ (Ctrl+C stops the server)`),
    (error) => {
      console.error(`caveflyer: cannot serve on port ${port}: ${error.message}`);
      process.exit(1);
    });
}
