// The server of ./play --web and the site it serves: only the page's files, 400 for a
// broken request and serving on, validators with 304s, compressed bodies, --help and
// --host. Node's own HTTP client and raw sockets, no browser.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import http from "node:http";
import zlib from "node:zlib";
import { spawn, spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { serve, parseServeArguments } from "../../tools/serve-web.mjs";
import { webDir } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const serverScript = path.resolve(here, "../../tools/serve-web.mjs");
let server, port, site;
before(async () => {
  site = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-site-"));
  fs.writeFileSync(path.join(site, "index.html"), "<!doctype html><title>t</title>" + "x".repeat(4000));
  fs.writeFileSync(path.join(site, "icon-192.png"), Buffer.from([0x89, 0x50, 0x4e, 0x47]));
  fs.writeFileSync(path.join(site, ".hidden"), "secret");
  fs.mkdirSync(path.join(site, "sub"));
  server = await serve([site]);
  port = server.address().port;
});
after(() => {
  server.close();
  fs.rmSync(site, { recursive: true, force: true });
});

function get(pathname, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({ host: "127.0.0.1", port, path: pathname, headers }, (response) => {
      const chunks = [];
      response.on("data", (c) => chunks.push(c));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on("error", reject);
  });
}
// A request written by hand, for what a well-behaved client never sends.
function raw(text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1", () => socket.end(text));
    let answer = "";
    socket.on("data", (d) => { answer += d; });
    socket.on("end", () => resolve(answer));
    socket.on("error", reject);
  });
}

test("build-web/ holds the page's files and nothing of the build", () => {
  const files = fs.readdirSync(webDir).sort();
  assert.deepEqual(files, ["caveflyer.js", "caveflyer.wasm", "icon-192.png", "icon-512.png", "icon.svg", "index.html",
    "manifest.webmanifest", "page.css", "page.js", "settings.js", "sw.js", "touch.js"]);
});

test("a broken request gets 400, and the server serves on", async () => {
  for (const bad of ["/%", "/%zz", "/a%"]) assert.equal((await get(bad)).status, 400, bad);
  assert.match(await raw("GET /% HTTP/1.1\r\nHost: x\r\n\r\n"), /^HTTP\/1\.1 400/);
  assert.match(await raw("NONSENSE\r\n\r\n"), /^HTTP\/1\.1 400/);
  assert.match(await raw("GET http://elsewhere/index.html HTTP/1.1\r\nHost: x\r\n\r\n"), /^HTTP\/1\.1 400/);
  assert.equal((await get("/index.html")).status, 200);
});

test("only plain files inside the site: no parents, hidden files or folders", async () => {
  for (const name of ["/../package.json", "/%2e%2e/package.json", "/.hidden", "/sub", "/sub/", "/nothing.js"])
    assert.equal((await get(name)).status, 404, name);
  assert.equal((await get("/")).status, 200);
});

test("validators: a second fetch of an unchanged file is a 304 without a body", async () => {
  const first = await get("/index.html");
  assert.ok(first.headers.etag && first.headers["last-modified"]);
  const again = await get("/index.html", { "If-None-Match": first.headers.etag });
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
  assert.equal((await get("/index.html", { "If-Modified-Since": first.headers["last-modified"] })).status, 304);
  // Changed on disk: a new validator and the new body.
  fs.writeFileSync(path.join(site, "index.html"), "changed");
  const later = new Date(Date.now() + 5000);
  fs.utimesSync(path.join(site, "index.html"), later, later);
  const changed = await get("/index.html", { "If-None-Match": first.headers.etag });
  assert.equal(changed.status, 200);
  assert.equal(changed.body.toString(), "changed");
  fs.writeFileSync(path.join(site, "index.html"), "<!doctype html>" + "x".repeat(4000));
});

test("text and the program go compressed to a client that takes gzip; PNGs as they are", async () => {
  const plain = await get("/index.html");
  const packed = await get("/index.html", { "Accept-Encoding": "gzip, deflate" });
  assert.equal(plain.headers["content-encoding"], undefined);
  assert.equal(packed.headers["content-encoding"], "gzip");
  assert.ok(packed.body.length < plain.body.length / 4);
  assert.deepEqual(zlib.gunzipSync(packed.body), plain.body);
  assert.match(packed.headers.vary, /Accept-Encoding/);
  assert.equal((await get("/icon-192.png", { "Accept-Encoding": "gzip" })).headers["content-encoding"], undefined);
});

test("the command line: --help, bad arguments, and --host", () => {
  const help = spawnSync(process.execPath, [serverScript, "--help"], { encoding: "utf8" });
  assert.equal(help.status, 0);
  assert.match(help.stdout, /usage: .*serve-web\.mjs \[--host ADDR\] DIR \[PORT\]/);
  assert.match(help.stdout, /127\.0\.0\.1/);
  const cases = [
    [["d"], { host: "127.0.0.1", port: undefined, dir: "d" }],
    [["--host", "0.0.0.0", "d", "9000"], { host: "0.0.0.0", port: 9000, dir: "d" }],
    [["--host=192.168.1.5", "d"], { host: "192.168.1.5", port: undefined, dir: "d" }],
  ];
  for (const [args, want] of cases) assert.deepEqual(parseServeArguments(args), want, args.join(" "));
  for (const args of [[], ["--host"], ["d", "99999"], ["d", "80x"], ["--bogus", "d"], ["a", "1", "b"]])
    assert.ok(parseServeArguments(args).error, args.join(" "));
  const bad = spawnSync(process.execPath, [serverScript, "--port", "1"], { encoding: "utf8" });
  assert.equal(bad.status, 2);
  assert.match(bad.stderr, /unknown option/);
});

test("--host with another address serves there and says so with a warning", async () => {
  const child = spawn(process.execPath, [serverScript, "--host", "0.0.0.0", site, "0"], { stdio: ["ignore", "pipe", "pipe"] });
  try {
    let out = "";
    await new Promise((resolve, reject) => {
      child.stdout.on("data", (d) => {
        out += d;
        if (/Ctrl\+C/.test(out)) resolve();
      });
      child.on("exit", (code) => reject(new Error(`the server ended (${code}): ${out}`)));
    });
    assert.match(out, /warning: serving on 0\.0\.0\.0, not only this machine/);
    const at = Number(out.match(/:(\d+)\//)[1]);
    const status = await new Promise((resolve, reject) =>
      http.get({ host: "127.0.0.1", port: at, path: "/" }, (r) => { r.resume(); resolve(r.statusCode); }).on("error", reject));
    assert.equal(status, 200);
  } finally {
    child.kill();
  }
});
