// The page around caveflyer.wasm: the canvas and its scaling, the browser's input turned
// into the window frontend's events (key codes as the window has them), the buttons, and
// the test interface window.caveflyer. Nothing here changes the game: the program decides
// what every event means.
"use strict";
(function () {
  const canvas = document.getElementById("screen");
  const stage = document.getElementById("stage");
  const context = canvas.getContext("2d");
  // The marker's overlay: over the screen, in device pixels, never part of the picture.
  const overlay = document.getElementById("marker");
  const overlayContext = overlay.getContext("2d");
  // The picture itself (320 x 200, or 320K x 200K at ?view-scale=K); the visible canvas
  // is drawn from it.
  const picture = document.createElement("canvas");
  picture.width = 320;
  picture.height = 200;
  const pictureContext = picture.getContext("2d");
  let image = pictureContext.createImageData(320, 200);

  const params = new URLSearchParams(location.search);
  const scriptName = params.get("script");
  const events = [];
  const output = [];
  const errors = [];
  let live = false;
  let running = false;
  let startedAt = null;

  // The event kinds as web.cpp numbers them.
  const EV = { focusLost: 4, motion: 5, buttonDown: 6, buttonUp: 7, keyDown: 8, text: 9,
    padAxis: 10, padButtonDown: 11, padButtonUp: 12, padRemoved: 13 };

  // Key codes and modifier bits as the window frontend's key translation takes them.
  const scan = (code) => (1 << 30) | code;
  const keyCodes = {
    Enter: 13, Escape: 27, Backspace: 8, Tab: 9, Delete: 127,
    F1: scan(58), F2: scan(59), F3: scan(60), F4: scan(61), F5: scan(62), F6: scan(63),
    F7: scan(64), F8: scan(65), F9: scan(66), F10: scan(67), F11: scan(68),
    Insert: scan(73), Home: scan(74), PageUp: scan(75), End: scan(77), PageDown: scan(78),
    ArrowRight: scan(79), ArrowLeft: scan(80), ArrowDown: scan(81), ArrowUp: scan(82),
  };
  // The keypad by position, whatever Num Lock makes of it.
  const keypadCodes = { NumpadEnter: scan(88), Numpad0: scan(98) };
  for (let d = 1; d <= 9; ++d) keypadCodes["Numpad" + d] = scan(88 + d);
  const MOD = { shift: 0x0001, ctrl: 0x0040, alt: 0x0100, numLock: 0x1000 };

  // --- The picture --------------------------------------------------------------------

  // Letterboxed at 4:3 in the stage; the canvas holds the largest whole multiple of the
  // screen that fits in device pixels, drawn without smoothing, and CSS scales the rest
  // smoothly: sharp pixels, even at any size.
  function layout() {
    // The box's exact size: clientWidth and clientHeight round, and a rounded-up height
    // would push the picture a fraction of a pixel past the bar.
    const box = stage.getBoundingClientRect();
    const boxW = box.width, boxH = box.height;
    const w = Math.max(0, Math.floor(Math.min(boxW, (boxH * 4) / 3)));
    const h = Math.floor((w * 3) / 4);
    const ratio = window.devicePixelRatio || 1;
    const kx = Math.max(1, Math.min(16, Math.floor((w * ratio) / picture.width)));
    const ky = Math.max(1, Math.min(16, Math.floor((h * ratio) / picture.height)));
    for (const c of [canvas, overlay]) {
      c.style.width = w + "px";
      c.style.height = h + "px";
    }
    const ow = Math.max(1, Math.round(w * ratio)), oh = Math.max(1, Math.round(h * ratio));
    if (overlay.width !== ow || overlay.height !== oh) {
      overlay.width = ow;
      overlay.height = oh;
      drawMarker(markerShape);
    }
    if (canvas.width !== picture.width * kx || canvas.height !== picture.height * ky) {
      canvas.width = picture.width * kx;
      canvas.height = picture.height * ky;
      present();
    }
  }

  function present() {
    context.imageSmoothingEnabled = false;
    context.drawImage(picture, 0, 0, canvas.width, canvas.height);
  }

  function draw(rgba, width, height) {
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
      image = pictureContext.createImageData(width, height);
      layout();
    }
    image.data.set(rgba);
    pictureContext.putImageData(image, 0, 0);
    present();
  }

  // The marker as stick_marker.h shapes it, in the overlay's pixels: 21 numbers (frame,
  // turn band, speed band as x y w h; the centre; the dot; turning, moving; shown).
  let markerShape = null;
  function drawMarker(shape) {
    markerShape = shape;
    overlayContext.clearRect(0, 0, overlay.width, overlay.height);
    if (!shape || !shape[20]) return;
    const box = (i) => [shape[i], shape[i + 1], shape[i + 2], shape[i + 3]];
    const [fx, fy, fw, fh] = box(0);
    overlayContext.fillStyle = "rgba(0, 0, 0, 0.35)";
    overlayContext.fillRect(fx, fy, fw, fh);
    overlayContext.fillStyle = "rgba(255, 255, 255, 0.16)";
    overlayContext.fillRect(...box(4));
    overlayContext.fillRect(...box(8));
    overlayContext.fillStyle = "rgba(255, 255, 255, 0.43)";
    overlayContext.fillRect(fx, fy, fw, 1);
    overlayContext.fillRect(fx, fy + fh - 1, fw, 1);
    overlayContext.fillRect(fx, fy, 1, fh);
    overlayContext.fillRect(fx + fw - 1, fy, 1, fh);
    overlayContext.fillRect(shape[12], fy, 1, fh);
    overlayContext.fillRect(fx, shape[13], fw, 1);
    // Green at rest, amber while the stick turns or moves the craft.
    overlayContext.fillStyle = shape[18] || shape[19] ? "rgba(255, 176, 32, 0.9)" : "rgba(64, 230, 96, 0.9)";
    overlayContext.fillRect(...box(14));
  }

  window.addEventListener("resize", layout);
  document.addEventListener("fullscreenchange", () => {
    layout();
    // In full screen Chromium lets Esc reach the page when the keyboard is locked.
    if (document.fullscreenElement && navigator.keyboard && navigator.keyboard.lock)
      navigator.keyboard.lock(["Escape"]).catch(() => {});
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  // --- Input --------------------------------------------------------------------------

  const locked = () => document.pointerLockElement === canvas;
  // One request at a time: a second one while the first is pending is refused, and the
  // refusal would read as the pointer let go.
  let asking = false;
  function lock() {
    if (locked() || asking || !canvas.requestPointerLock) return;
    asking = true;
    const asked = canvas.requestPointerLock();
    if (asked && asked.catch) asked.catch(() => {});
  }

  // Motion counts only while the pointer is held; fractions of a pixel are kept.
  let restX = 0, restY = 0;
  document.addEventListener("mousemove", (e) => {
    if (!running || !live || !locked()) return;
    restX += e.movementX;
    restY += e.movementY;
    const dx = Math.trunc(restX), dy = Math.trunc(restY);
    restX -= dx;
    restY -= dy;
    if (dx !== 0 || dy !== 0) events.push({ kind: EV.motion, dx, dy });
  });
  // Left, right, and the middle button, which recentres the stick.
  const buttonBit = (e) => (e.button === 0 ? 1 : e.button === 2 ? 2 : e.button === 1 ? 4 : 0);
  canvas.addEventListener("mousedown", (e) => {
    if (!running || !live) return;
    e.preventDefault();
    // The browser grants the pointer only inside a click: ask now, not when the program
    // gets round to it.
    lock();
    const bit = buttonBit(e);
    if (bit) events.push({ kind: EV.buttonDown, button: bit });
  });
  document.addEventListener("mouseup", (e) => {
    if (!running || !live) return;
    const bit = buttonBit(e);
    if (bit) events.push({ kind: EV.buttonUp, button: bit });
  });
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  // The pointer let go (Esc, another window, a refusal): the window's focus loss. Only a
  // lock that was held, or asked for, can be lost.
  let held = false;
  const letGo = () => { if (running && live) events.push({ kind: EV.focusLost }); };
  document.addEventListener("pointerlockchange", () => {
    asking = false;
    const now = locked();
    if (held && !now) letGo();
    held = now;
  });
  document.addEventListener("pointerlockerror", () => {
    if (asking && !locked()) letGo();
    asking = false;
  });
  window.addEventListener("blur", letGo);

  document.addEventListener("keydown", (e) => {
    if (!running || !live) return;
    let modifiers = (e.shiftKey ? MOD.shift : 0) | (e.ctrlKey ? MOD.ctrl : 0) | (e.altKey ? MOD.alt : 0);
    let keycode = keypadCodes[e.code] || keyCodes[e.key] || 0;
    // A keypad digit that types its digit has Num Lock on.
    if (keypadCodes[e.code] && /^[0-9]$/.test(e.key)) modifiers |= MOD.numLock;
    const oneCharacter = [...e.key].length === 1;
    const altGraph = e.getModifierState && e.getModifierState("AltGraph");
    const types = oneCharacter && (altGraph || !(e.ctrlKey || e.altKey || e.metaKey));
    if (!keycode && !types) return;
    e.preventDefault();
    if (keycode) events.push({ kind: EV.keyDown, keycode, modifiers, repeat: e.repeat });
    if (types) events.push({ kind: EV.text, text: e.key });
  });

  // Pads with the standard mapping, polled whenever the program looks for input: the left
  // stick and the triggers as axes, the other buttons by their standard numbers (the
  // program maps them as the window maps SDL's).
  const pads = new Map();  // index -> what was last sent: { axes, buttons }
  const axisValue = (v) => Math.max(-32768, Math.min(32767, Math.round(v * 32767)));
  function pollPads() {
    if (!live || !navigator.getGamepads) return;
    const seen = new Set();
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected || pad.mapping !== "standard") continue;
      seen.add(pad.index);
      let last = pads.get(pad.index);
      if (!last) pads.set(pad.index, (last = { axes: [0, 0, 0, 0], buttons: [] }));
      const axes = [axisValue(pad.axes[0] || 0), axisValue(pad.axes[1] || 0),
        axisValue(pad.buttons[6] ? pad.buttons[6].value : 0), axisValue(pad.buttons[7] ? pad.buttons[7].value : 0)];
      axes.forEach((value, axis) => {
        if (value !== last.axes[axis]) events.push({ kind: EV.padAxis, axis, value });
      });
      last.axes = axes;
      pad.buttons.forEach((b, i) => {
        if (i === 6 || i === 7) return;  // the triggers went as axes
        if (!!b.pressed !== !!last.buttons[i]) events.push({ kind: b.pressed ? EV.padButtonDown : EV.padButtonUp, button: i });
        last.buttons[i] = b.pressed;
      });
    }
    for (const index of [...pads.keys()])
      if (!seen.has(index)) {
        pads.delete(index);
        events.push({ kind: EV.padRemoved });
      }
  }
  function nextEvent() {
    if (events.length === 0) pollPads();
    return events.shift();
  }

  // --- Buttons ------------------------------------------------------------------------

  function download(name, type, bytes) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
  function saveRecording() {
    const text = window.caveflyer.recording();
    if (text) download("caveflyer-recording.txt", "text/plain", text);
  }
  // The picture the player sees as an indexed PNG, as the window's F12 writes it.
  function screenshot() {
    if (!Module._caveflyerScreenshot) return null;
    const size = Module._malloc(4);
    const at = Module._caveflyerScreenshot(size);
    const bytes = Module.HEAPU8.slice(at, at + Module.HEAP32[size >> 2]);
    Module._free(size);
    return bytes;
  }
  function saveScreenshot() {
    const bytes = screenshot();
    if (bytes) download("caveflyer.png", "image/png", bytes);
  }
  // A button keeps no focus, so Space and Enter go on to the game.
  function button(id, action) {
    const b = document.getElementById(id);
    b.addEventListener("click", () => { b.blur(); action(); });
    return b;
  }
  button("fullscreen", toggleFullscreen);
  const saveButton = button("save", saveRecording);
  button("end-save", saveRecording);
  button("shot", saveScreenshot);
  button("again", () => location.reload());
  saveButton.disabled = true;

  // --- The program --------------------------------------------------------------------

  function ended(exitName, status) {
    running = false;
    window.caveflyer.running = false;
    if (locked()) document.exitPointerLock();
    window.caveflyer.exit = exitName || null;
    window.caveflyer.status = status;
    window.caveflyer.seconds = startedAt === null ? 0 : (performance.now() - startedAt) / 1000;
    window.caveflyer.ended = true;
    // The program's last words (the credit line), without the terminal's colour codes.
    const lines = (status === 0 ? output.slice(-3) : errors.slice(-5)).map((l) => l.replace(/\x1b\[[0-9;]*m/g, ""));
    document.getElementById("end-text").textContent = lines.join("\n");
    document.getElementById("end-save").hidden = !live || status !== 0;
    document.getElementById("end").hidden = false;
  }

  const heap = () => Module.HEAPU8;
  window.caveflyer = {
    running: false,  // the game is on (not loading, not ended)
    live: false,     // played by a person, not a script
    ended: false,
    exit: null,
    status: null,
    seconds: 0,  // from the game's start to its end, for the benchmark
    // The 64 000 colour indices of the screen.
    screen: () => Array.from(heap().subarray(Module._caveflyerScreen(), Module._caveflyerScreen() + 64000)),
    // The colour table: 768 values from 0 to 63.
    palette: () => Array.from(heap().subarray(Module._caveflyerPalette(), Module._caveflyerPalette() + 768)),
    // The --dump-state text once the program has ended; null before.
    state: () => (window.caveflyer.ended ? Module.UTF8ToString(Module._caveflyerState()) || null : null),
    // The session in the --record format (a live page only).
    recording: () => Module.UTF8ToString(Module._caveflyerRecording()),
    // The Screenshot button's PNG, as an array of bytes.
    screenshot: () => Array.from(screenshot() || []),
    // What the program wrote on its standard output and error.
    output,
    errors,
  };

  window.Module = {
    arguments: [location.search],
    // A program that cannot load or run (a missing caveflyer.wasm, a page opened as a
    // file rather than served) says so on the page instead of leaving it black.
    onAbort: (what) => {
      errors.push("caveflyer: the program stopped: " + what);
      if (!window.caveflyer.ended) ended("", 1);
    },
    print: (line) => { output.push(line); console.log(line); },
    printErr: (line) => { errors.push(line); console.error(line); },
    caveflyerPage: {
      draw,
      nextEvent,
      overlaySize: () => [overlay.width, overlay.height],
      drawMarker,
      setCapture: (on) => { if (on) lock(); else if (locked()) document.exitPointerLock(); },
      toggleFullscreen,
      started: (isLive) => {
        live = isLive;
        running = true;
        window.caveflyer.running = true;
        window.caveflyer.live = live;
        startedAt = performance.now();
        saveButton.disabled = !live;
      },
      ended,
    },
    preRun: [],
  };

  layout();
  // A scripted page plays a file served beside it: fetched first, then put where the
  // program reads it. A missing file is left for the program to report.
  const fetchScript = scriptName && /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/.test(scriptName)
    ? fetch(scriptName).then((r) => (r.ok ? r.arrayBuffer() : null)).catch(() => null)
    : Promise.resolve(null);
  fetchScript.then((bytes) => {
    if (bytes) Module.preRun.push(() => Module.FS.writeFile(scriptName, new Uint8Array(bytes)));
    const program = document.createElement("script");
    program.src = "caveflyer.js";
    document.body.appendChild(program);
  });
})();
