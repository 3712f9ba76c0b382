// A static file server for the browser build. As a program (see --help):
//   node tools/serve-web.mjs [--host ADDR] DIR [PORT]
// prints the address and serves until stopped. The tests import serve() and add a folder
// of their own scripts beside the page.
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".txt": "text/plain; charset=utf-8",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};
// Worth compressing: everything but the PNGs, which are compressed already.
const compressible = (type) => !type.startsWith("image/png") && type !== "application/octet-stream";

// What a request's path names: a plain file name inside a root, or null for anything
// else ("..", absolute paths, hidden files, folders). Throws URIError on a broken escape.
export function requestedName(url) {
  if (typeof url !== "string" || !url.startsWith("/")) throw new URIError("not a path");
  let name = decodeURIComponent(new URL(url, "http://localhost").pathname).replace(/^\/+/, "");
  if (name === "") name = "index.html";
  return /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/.test(name) ? name : null;
}

// A validator that changes whenever the file does.
const entityTag = (stat) => `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
const gzipped = new Map();  // path -> { tag, body }: each file compressed once per version

function answer(response, status, text, headers = {}) {
  response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", ...headers });
  response.end(text);
}

function handle(roots, request, response) {
  let name;
  try {
    name = requestedName(request.url);
  } catch {
    answer(response, 400, "bad request\n");
    return;
  }
  if (request.method !== "GET" && request.method !== "HEAD") {
    answer(response, 405, "method not allowed\n", { Allow: "GET, HEAD" });
    return;
  }
  let file = null, stat = null;
  for (const root of name ? roots : []) {
    try {
      const candidate = path.join(root, name);
      const s = fs.statSync(candidate);
      if (s.isFile()) {
        file = candidate;
        stat = s;
        break;
      }
    } catch {}
  }
  if (!file) {
    answer(response, 404, "not found\n");
    return;
  }
  const type = types[path.extname(file)] || "application/octet-stream";
  const tag = entityTag(stat);
  const headers = {
    "Content-Type": type,
    // Asked again each time, and answered with 304 while the file is the same.
    "Cache-Control": "no-cache",
    ETag: tag,
    "Last-Modified": stat.mtime.toUTCString(),
    Vary: "Accept-Encoding",
  };
  const since = request.headers["if-modified-since"];
  const match = request.headers["if-none-match"];
  const unchanged = match !== undefined
    ? match.split(",").map((t) => t.trim().replace(/^W\//, "")).includes(tag) || match.trim() === "*"
    : since !== undefined && Date.parse(since) >= Math.floor(stat.mtimeMs / 1000) * 1000;
  if (unchanged) {
    response.writeHead(304, headers);
    response.end();
    return;
  }
  let body;
  try {
    body = fs.readFileSync(file);
  } catch {
    answer(response, 404, "not found\n");
    return;
  }
  if (compressible(type) && /\bgzip\b/.test(request.headers["accept-encoding"] || "")) {
    let cached = gzipped.get(file);
    if (!cached || cached.tag !== tag) gzipped.set(file, (cached = { tag, body: zlib.gzipSync(body) }));
    body = cached.body;
    headers["Content-Encoding"] = "gzip";
  }
  headers["Content-Length"] = body.length;
  response.writeHead(200, headers);
  response.end(request.method === "HEAD" ? undefined : body);
}

// Serves the first of `roots` that has the file. A broken request gets 400, and nothing
// one request does stops the server.
export function serve(roots, port = 0, host = "127.0.0.1") {
  const server = http.createServer((request, response) => {
    try {
      handle(roots, request, response);
    } catch (error) {
      if (!response.headersSent) answer(response, 500, "server error\n");
      else response.destroy();
      console.error(`caveflyer: ${request.method} ${JSON.stringify(request.url)}: ${error.message}`);
    }
  });
  // A request line the parser cannot read: 400 on that connection, the server carries on.
  server.on("clientError", (error, socket) => {
    if (socket.writable) socket.end("HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    else socket.destroy();
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

const usage = `usage: node tools/serve-web.mjs [--host ADDR] DIR [PORT]
Serves the browser version in DIR (the folder holding index.html; ./play --web
builds build-web/ and serves it) until stopped with Ctrl+C.
  PORT         the port; without one 8080, or any free port if that is taken
  --host ADDR  the address to serve on (default 127.0.0.1, this machine only);
               0.0.0.0 serves every network this machine is on, so a phone on the
               same network can play; anyone there can then load the page
  --help       this text`;

// The command line as a value: { dir, port, host } or { help } or { error }.
export function parseServeArguments(args) {
  const out = { host: "127.0.0.1", port: undefined, dir: undefined };
  const rest = [];
  for (let i = 0; i < args.length; ++i) {
    const a = args[i];
    if (a === "--help" || a === "-h") return { help: true };
    if (a === "--host" || a.startsWith("--host=")) {
      const value = a === "--host" ? args[++i] : a.slice(7);
      if (!value) return { error: "--host needs an address" };
      out.host = value;
    } else if (a.startsWith("-")) return { error: `unknown option ${JSON.stringify(a.slice(0, 40))}` };
    else rest.push(a);
  }
  if (rest.length < 1 || rest.length > 2) return { error: "expected DIR and at most a PORT" };
  out.dir = rest[0];
  if (rest.length === 2) {
    if (!/^[0-9]{1,5}$/.test(rest[1]) || Number(rest[1]) > 65535) return { error: `PORT: expected 0 to 65535, got ${JSON.stringify(rest[1].slice(0, 40))}` };
    out.port = Number(rest[1]);
  }
  return out;
}

const loopback = (host) => host === "localhost" || host === "::1" || /^127\./.test(host);

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const parsed = parseServeArguments(process.argv.slice(2));
  if (parsed.help) {
    console.log(usage);
    process.exit(0);
  }
  if (parsed.error || !fs.existsSync(path.join(parsed.dir, "index.html"))) {
    console.error(`caveflyer: ${parsed.error || `${JSON.stringify(parsed.dir)} holds no index.html`}\n${usage}`);
    process.exit(2);
  }
  const { dir, host } = parsed;
  const port = parsed.port === undefined ? 8080 : parsed.port;
  const tryPort = (p) => serve([path.resolve(dir)], p, host).catch((error) => {
    if (parsed.port === undefined && error.code === "EADDRINUSE" && p !== 0) return tryPort(0);
    throw error;
  });
  tryPort(port).then(
    (server) => {
      const at = server.address().port;
      const shown = (h) => (h.includes(":") ? `[${h}]` : h);
      if (loopback(host)) {
        console.log(`caveflyer: open http://${shown(host)}:${at}/ (Ctrl+C stops the server)`);
        return;
      }
      // Every address a phone could use, for an address that takes them all.
      const addresses = host === "0.0.0.0" || host === "::"
        ? Object.values(os.networkInterfaces()).flat().filter((i) => i && !i.internal && (host === "::" || i.family === "IPv4")).map((i) => i.address)
        : [host];
      console.log(`caveflyer: warning: serving on ${shown(host)}, not only this machine: anyone who can reach it on the network can load the page`);
      for (const a of addresses.length ? addresses : [host]) console.log(`caveflyer: open http://${shown(a)}:${at}/`);
      console.log("caveflyer: Ctrl+C stops the server");
    },
    (error) => {
      console.error(`caveflyer: cannot serve on ${host} port ${port}: ${error.message}`);
      process.exit(1);
    });
}
