// The offline copy of the page: this build's files in a cache named after the build, so
// the page starts and plays without a network. A new build has a new name here, which
// makes the browser install it on the next visit; it then drops every older copy.
"use strict";
const version = "@CAVEFLYER_SITE_VERSION@";
const cacheName = "caveflyer-" + version;
const files = ["./", "index.html", "page.js", "settings.js", "touch.js", "page.css", "caveflyer.js", "caveflyer.wasm",
  "manifest.webmanifest", "icon.svg", "icon-192.png", "icon-512.png"];

self.addEventListener("install", (event) => {
  // Fetched past the browser's own cache, so the copy is this build's and nothing older.
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files.map((f) => new Request(f, { cache: "reload" }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith("caveflyer-") && n !== cacheName).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's own files come from the copy; anything else (a script beside the page) from
// the network. The address's query is the program's, not part of the file's name.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(request, { ignoreSearch: request.mode === "navigate" }))
    .then((hit) => hit || fetch(request)));
});
