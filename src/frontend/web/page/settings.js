// The page's own settings, kept in the browser's storage: what the player chose last time
// comes back, and the address still wins. Pure functions plus a small store, so the tests
// check the merging without a page.
"use strict";
(function (exports) {
  // Each setting: its address key (one the program takes, or the page's own), and how to
  // tell a stored value is one the page can use.
  const fields = {
    "stick-marker": { program: true, valid: (v) => v === "on" || v === "off" },
    "aim-marker": { program: true, valid: (v) => v === "on" || v === "off" },
    "mouse-sensitivity": { program: true, valid: (v) => /^[0-9.]{1,12}(,[0-9.]{1,12})?$/.test(v) },
    "view-scale": { program: true, valid: (v) => /^[1-4]$/.test(v) },
    "gamepad-dead-zone": { program: true, valid: (v) => /^[0-9.]{1,8}$/.test(v) },
    "first-run-card": { program: true, valid: (v) => v === "on" || v === "off" },
    "copilot": { program: true, valid: (v) => v === "on" || v === "off" },
    "touch-size": { program: false, valid: (v) => v === "small" || v === "medium" || v === "large" },
    "touch-side": { program: false, valid: (v) => v === "left" || v === "right" },
  };
  const defaults = { "touch-size": "medium", "touch-side": "left" };
  const storageKey = "caveflyer.settings";

  // The stored text back as settings; anything unreadable or unknown is dropped, so a
  // damaged entry never stops the page.
  function parseStored(text) {
    let raw;
    try {
      raw = JSON.parse(text || "{}");
    } catch {
      return {};
    }
    const out = {};
    if (!raw || typeof raw !== "object") return out;
    for (const [key, value] of Object.entries(raw))
      if (Object.hasOwn(fields, key) && typeof value === "string" && fields[key].valid(value)) out[key] = value;
    return out;
  }

  // The query the program gets: the stored program settings first, then the address's
  // own pairs as written (so "?no-mouse" stays a bare key), which replace any stored value
  // of the same key. The page's own keys stay out.
  function programQuery(stored, search) {
    const address = new URLSearchParams(search);
    const pairs = [];
    for (const [key, value] of Object.entries(stored))
      if (fields[key] && fields[key].program && !address.has(key))
        pairs.push(encodeURIComponent(key) + "=" + encodeURIComponent(value));
    for (const pair of search.replace(/^\?/, "").split("&")) {
      if (pair === "") continue;
      const key = [...new URLSearchParams(pair).keys()][0];
      if (!(fields[key] && !fields[key].program)) pairs.push(pair);
    }
    return pairs.length ? "?" + pairs.join("&") : "";
  }

  // The same in two parts for the program, which checks the stored part itself and drops
  // what it refuses: the address's own program pairs, and the stored program settings the
  // address does not give.
  function addressQuery(search) {
    return programQuery({}, search);
  }
  function storedQuery(stored, search) {
    const address = new URLSearchParams(search);
    const pairs = [];
    for (const [key, value] of Object.entries(stored))
      if (fields[key] && fields[key].program && !address.has(key))
        pairs.push(encodeURIComponent(key) + "=" + encodeURIComponent(value));
    return pairs.length ? "?" + pairs.join("&") : "";
  }

  // The page's own settings in force: the address, else storage, else the default.
  function pageSetting(stored, search, key) {
    const fromAddress = new URLSearchParams(search).get(key);
    if (fromAddress !== null && fields[key].valid(fromAddress)) return fromAddress;
    return stored[key] || defaults[key];
  }

  // The browser's storage, where there is one (it can be switched off, or full).
  function load(storage) {
    try {
      return parseStored(storage.getItem(storageKey));
    } catch {
      return {};
    }
  }
  function save(storage, settings) {
    try {
      storage.setItem(storageKey, JSON.stringify(parseStored(JSON.stringify(settings))));
      return true;
    } catch {
      return false;
    }
  }
  function reset(storage) {
    try {
      storage.removeItem(storageKey);
    } catch {}
  }

  Object.assign(exports, { fields, defaults, storageKey, parseStored, programQuery, addressQuery, storedQuery, pageSetting, load, save,
    reset });
})(typeof module === "object" && module.exports ? module.exports : (globalThis.caveflyerSettings = {}));
