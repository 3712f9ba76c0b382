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

  const settings = globalThis.caveflyerSettings;
  const stored = settings.load(window.localStorage);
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
    padAxis: 10, padButtonDown: 11, padButtonUp: 12, padRemoved: 13, keyUp: 14 };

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
      drawOverlay();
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
  let markerShape = null, aimShape = null;
  function drawMarker(shape) {
    markerShape = shape;
    drawOverlay();
  }
  // The aim marker as aim_marker.h shapes it: 33 numbers (the centre pixel, the four
  // arms and the frame as x y w h; the line width; the colour and the shadow as r g b a).
  function drawAim(shape) {
    aimShape = shape;
    drawOverlay();
  }
  // The co-pilot, notices and banners as overlay.h draws them: boxes of 8 numbers
  // (x y w h r g b a), in order.
  let boxes = [];
  function drawBoxes(list) {
    boxes = list;
    drawOverlay();
  }
  function drawOverlay() {
    overlayContext.clearRect(0, 0, overlay.width, overlay.height);
    drawStick(markerShape);
    drawAimShape(aimShape);
    for (let i = 0; i + 7 < boxes.length; i += 8) {
      overlayContext.fillStyle = `rgba(${boxes[i + 4]}, ${boxes[i + 5]}, ${boxes[i + 6]}, ${boxes[i + 7] / 255})`;
      overlayContext.fillRect(boxes[i], boxes[i + 1], boxes[i + 2], boxes[i + 3]);
    }
  }
  function drawStick(shape) {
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
  // Shadow first, so the cross shows on light and dark ground alike; the centre pixel
  // itself is never covered (the shape's arms stop short of it).
  function drawAimShape(shape) {
    if (!shape) return;
    const box = (i) => [shape[i], shape[i + 1], shape[i + 2], shape[i + 3]];
    const rgba = (i) => `rgba(${shape[i]}, ${shape[i + 1]}, ${shape[i + 2]}, ${shape[i + 3] / 255})`;
    const line = shape[24];
    const arms = [4, 8, 12, 16].map(box).filter((b) => b[2] > 0 && b[3] > 0);
    overlayContext.fillStyle = rgba(29);
    for (const [x, y, w, h] of arms) overlayContext.fillRect(x - line, y - line, w + 2 * line, h + 2 * line);
    overlayContext.fillStyle = rgba(25);
    for (const b of arms) overlayContext.fillRect(...b);
    const [fx, fy, fw, fh] = box(20);
    if (fw > 0 && fh > 0) {
      overlayContext.fillRect(fx, fy, fw, line);
      overlayContext.fillRect(fx, fy + fh - line, fw, line);
      overlayContext.fillRect(fx, fy, line, fh);
      overlayContext.fillRect(fx + fw - line, fy, line, fh);
    }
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

  // --- Pause --------------------------------------------------------------------------

  // The page holds the game whenever nobody can be at the stick: the tab hidden, the page
  // without focus, or the pointer let go (by Esc or otherwise) and not taken back. The
  // program waits at the next frame's start; nothing of the game moves meanwhile.
  const notice = document.getElementById("notice");
  const hold = { hidden: document.hidden, unfocused: false, freed: false };
  // Esc counts as a second press only once the first has been let go inside the pause,
  // whoever took the first one (the browser, to free the pointer, or the page).
  let escArmed = false;
  // The pointer let go by Esc, whose pause is taken already. The change comes later, and
  // may come after a second Esc has gone on to quit: it must not pause again then.
  let escFreed = false;
  const isPaused = () => running && live && (hold.hidden || hold.unfocused || hold.freed);
  // The pause came from the player's Esc (or the menu's Quit), not from leaving the tab.
  let byEsc = false;
  function updatePause() {
    const paused = isPaused();
    window.caveflyer.paused = paused;
    if (!paused) escArmed = false;
    notice.hidden = !paused;
    if (paused) {
      const go = touchUsed ? "Tap the picture to go on." : "Click the picture to go on.";
      // "again" only after an Esc or a Quit of the player's own: a tab switch lets go of
      // the pointer too.
      const quit = touchUsed ? (byEsc ? " Quit again leaves the game." : " Menu, Quit leaves the game.")
        : (byEsc ? " Esc again quits." : " Esc twice quits.");
      notice.textContent = hold.hidden || hold.unfocused ? "Paused while you are away. " + go : "Paused. " + go + quit;
    }
  }
  function pauseFor(reason) {
    if (!running || !live) return;
    if (reason === "freed") {
      if (!hold.freed) escArmed = false;
      hold.freed = true;
    }
    // Fingers and buttons down now would stay down: the program lets go of them.
    if (touch) touch.release();
    events.push({ kind: EV.focusLost });
    updatePause();
  }
  // Goes on after the player came back by a click or a touch. A focus loss the program has
  // not read yet is taken back: the game never saw the pause, and the pointer is held
  // again, so the program's idea of the capture stays the page's. Returns whether it was.
  function resume() {
    const before = events.length;
    for (let i = events.length - 1; i >= 0; --i) if (events[i].kind === EV.focusLost) events.splice(i, 1);
    hold.freed = false;
    byEsc = false;
    updatePause();
    return events.length !== before;
  }
  document.addEventListener("visibilitychange", () => {
    hold.hidden = document.hidden;
    if (document.hidden) pauseFor("hidden");
    else updatePause();
  });
  window.addEventListener("blur", () => {
    hold.unfocused = true;
    pauseFor("unfocused");
  });
  window.addEventListener("focus", () => {
    hold.unfocused = false;
    updatePause();
  });
  // Esc: the first frees the pointer (or leaves full screen) and pauses; only a second
  // one, pressed again while paused, reaches the game. No single Esc ends a game.
  function escapePressed() {
    if (isPaused() && escArmed) {
      resume();
      events.push({ kind: EV.keyDown, keycode: keyCodes.Escape, modifiers: 0, repeat: false });
      return;
    }
    if (locked()) {
      escFreed = true;
      document.exitPointerLock();
    } else if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    byEsc = true;
    pauseFor("freed");
  }
  notice.addEventListener("click", () => {
    resume();
    if (!touchUsed) lock();
  });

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
    if ((e.movementX || e.movementY) && !e.sourceCapabilities?.firesTouchEvents && touch) touch.fade();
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
    // gets round to it. A click on the picture is also what ends a pause.
    lock();
    const bit = buttonBit(e);
    // The click that goes on from a pause is only that, unless the program already let
    // go of the pointer, and then takes the click itself to capture it again.
    if (isPaused() && !hold.hidden && !hold.unfocused && resume()) {
      swallowed |= bit;
      return;
    }
    if (bit) events.push({ kind: EV.buttonDown, button: bit });
  });
  let swallowed = 0;  // buttons whose press went on from a pause: their release too
  document.addEventListener("mouseup", (e) => {
    if (!running || !live) return;
    const bit = buttonBit(e);
    if (swallowed & bit) {
      swallowed &= ~bit;
      return;
    }
    if (bit) events.push({ kind: EV.buttonUp, button: bit });
  });
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  // The pointer let go (Esc, another window, a refusal): the window's focus loss. Only a
  // lock that was held, or asked for, can be lost.
  let held = false;
  document.addEventListener("pointerlockchange", () => {
    asking = false;
    const now = locked();
    if (held && !now && !escFreed) pauseFor("freed");
    if (now) resume();
    held = now;
    escFreed = false;
  });
  document.addEventListener("pointerlockerror", () => {
    if (asking && !locked()) pauseFor("freed");
    asking = false;
  });

  document.addEventListener("keyup", (e) => {
    if (e.key === "Escape" && isPaused()) escArmed = true;
  });
  document.addEventListener("keydown", (e) => {
    if (!running || !live || !settingsForm.hidden) return;
    if (e.key === "Escape") {
      e.preventDefault();
      if (!e.repeat) escapePressed();
      return;
    }
    // F5 is the quick save, never the browser's reload, paused or not.
    if (e.key === "F5") e.preventDefault();
    // While paused, keys wait for the player to come back.
    if (isPaused()) return;
    let modifiers = (e.shiftKey ? MOD.shift : 0) | (e.ctrlKey ? MOD.ctrl : 0) | (e.altKey ? MOD.alt : 0);
    let keycode = keypadCodes[e.code] || keyCodes[e.key] || 0;
    // Letters and digits by their key too, as the window has them, so that bindings (P
    // pauses) work here as well; their text still types the character.
    if (!keycode && /^[A-Za-z0-9]$/.test(e.key)) keycode = e.key.toLowerCase().charCodeAt(0);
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

  // A key let go: the rewind's hold ends with it.
  document.addEventListener("keyup", (e) => {
    if (!running || !live || !settingsForm.hidden) return;
    const keycode = keypadCodes[e.code] || keyCodes[e.key] || 0;
    if (keycode) events.push({ kind: EV.keyUp, keycode, modifiers: 0 });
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
      let used = false;
      axes.forEach((value, axis) => {
        if (value !== last.axes[axis]) {
          events.push({ kind: EV.padAxis, axis, value });
          used = true;
        }
      });
      last.axes = axes;
      pad.buttons.forEach((b, i) => {
        if (i === 6 || i === 7) return;  // the triggers went as axes
        if (!!b.pressed !== !!last.buttons[i]) {
          events.push({ kind: b.pressed ? EV.padButtonDown : EV.padButtonUp, button: i });
          used = true;
        }
        last.buttons[i] = b.pressed;
      });
      if (used && touch) touch.fade();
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

  // Touch: the page's own controls, shown on a touch screen (or at the first touch).
  const touchRoot = document.getElementById("touch");
  let touchUsed = false;
  const touchEvent = { padAxis: EV.padAxis, padButtonDown: EV.padButtonDown, padButtonUp: EV.padButtonUp, text: EV.text };
  const touch = globalThis.caveflyerTouch.create({
    root: touchRoot,
    emit: (e) => {
      if (running && live) events.push({ ...e, kind: touchEvent[e.kind] });
    },
    onTouch: () => {
      useTouch();
      if (isPaused() && !hold.hidden && !hold.unfocused) resume();
    },
    onQuit: () => {
      useTouch();
      escapeTapped();
    },
    // The program's dead zone for the stick, as the page gives it.
    deadZone: parseFloat(new URLSearchParams(location.search).get("gamepad-dead-zone") ?? stored["gamepad-dead-zone"] ?? "0.12"),
    size: settings.pageSetting(stored, location.search, "touch-size"),
    side: settings.pageSetting(stored, location.search, "touch-side"),
  });
  function useTouch() {
    if (!touchUsed) {
      touchUsed = true;
      document.body.classList.add("touch");
      document.getElementById("hint").textContent =
        "Touch and drag on the left half to steer; the buttons fire, climb and descend.";
      layout();
    }
    touch.show();
  }
  // The menu's Quit: a first tap pauses, as Esc does, and a second one leaves.
  function escapeTapped() {
    if (isPaused()) escArmed = true;
    escapePressed();
  }
  if (navigator.maxTouchPoints > 0) useTouch();
  // A touch on the picture itself (beside the controls) goes on from a pause, and never
  // turns into a click that asks for the pointer.
  canvas.addEventListener("touchstart", (e) => {
    e.preventDefault();
    useTouch();
    if (isPaused() && !hold.hidden && !hold.unfocused) resume();
  }, { passive: false });
  notice.addEventListener("touchstart", (e) => {
    e.preventDefault();
    useTouch();
    resume();
  }, { passive: false });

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
  // The touch end screen: a tap here is a key, as any touch button is there.
  const againButton = document.getElementById("touch-again");
  againButton.addEventListener("touchstart", (e) => {
    e.preventDefault();
    events.push({ kind: EV.keyDown, keycode: keyCodes.Enter, modifiers: 0, repeat: false });
    againButton.hidden = true;
  }, { passive: false });
  againButton.addEventListener("click", () => {
    events.push({ kind: EV.keyDown, keycode: keyCodes.Enter, modifiers: 0, repeat: false });
    againButton.hidden = true;
  });
  // The card on how to play, again: H does the same.
  button("help", () => {
    if (running && live) events.push({ kind: EV.keyDown, keycode: "h".charCodeAt(0), modifiers: 0, repeat: false });
  });
  button("update", () => {
    if (running && live && window.caveflyer.frames() > 0 && !confirm("Reload for the new version? This game ends.")) return;
    location.reload();
  });
  saveButton.disabled = true;

  // The settings panel: what is stored, shown and edited; saving starts a new game with it.
  const settingsForm = document.getElementById("settings");
  function openSettings() {
    for (const field of settingsForm.elements)
      if (field.name) field.value = stored[field.name] || settings.defaults[field.name] || "";
    settingsForm.hidden = false;
    if (running && live) pauseFor("freed");
  }
  button("settings-open", openSettings);
  button("settings-close", () => { settingsForm.hidden = true; });
  // What the program says of a value for one of its settings: "" when it takes it. Asked
  // of the program itself, so the form allows exactly its ranges.
  function programVerdict(name, value) {
    if (!Module._caveflyerSettingError) return "";
    const encoded = new TextEncoder().encode(name + "\0" + value + "\0");
    const at = Module._malloc(encoded.length);
    Module.HEAPU8.set(encoded, at);
    const verdict = Module.UTF8ToString(Module._caveflyerSettingError(at, at + name.length + 1));
    Module._free(at);
    return verdict;
  }
  settingsForm.addEventListener("submit", (e) => {
    e.preventDefault();
    const chosen = {};
    let refused = false;
    for (const field of settingsForm.elements) {
      if (!field.name) continue;
      const message = document.getElementById("why-" + field.name);
      const value = field.value.trim();
      let verdict = "";
      if (value && settings.fields[field.name].program) verdict = programVerdict(field.name, value);
      else if (value && !settings.fields[field.name].valid(value)) verdict = field.name + ": not one of the choices";
      if (message) {
        message.textContent = verdict ? verdict.replace(/^[a-z-]+: /, "") : "";
        message.hidden = !verdict;
      }
      field.setAttribute("aria-invalid", verdict ? "true" : "false");
      if (verdict) refused = true;
      else if (value) chosen[field.name] = value;
    }
    if (refused) return;
    // Kept from before: the card once seen stays put away.
    if (stored["first-run-card"]) chosen["first-run-card"] = stored["first-run-card"];
    // A game under way ends with the reload: say so first.
    if (running && live && window.caveflyer.frames() > 0 && !confirm("Saving starts a new game. End this one?")) return;
    settings.save(window.localStorage, chosen);
    location.reload();
  });
  button("settings-reset", () => {
    if (running && live && window.caveflyer.frames() > 0 && !confirm("Reset the settings and end this game?")) return;
    settings.reset(window.localStorage);
    location.reload();
  });

  // --- The program --------------------------------------------------------------------

  // What the strip under the picture says about each ending.
  const endings = {
    "esc": "You left the game.",
    "end-screen-esc": "You left the game from its end-of-game screen.",
    "no-mouse": "The game found no pointer device and stopped.",
    "frames": "The run reached its frame limit.",
    "script-end": "The script ended.",
    "window-closed": "The game was closed.",
  };
  // The program's own last words as the text display shows them: without the terminal's
  // colour codes, and as text, never markup.
  const plain = (lines) => lines.map((l) => l.replace(/\x1b\[[0-9;]*m/g, ""));

  // The end, as the program left it: after a quit it has switched to its text display
  // (the credit line), which then takes the picture's place; an end on the graphics
  // screen leaves the picture as it is. The buttons sit under the picture, never over it.
  function ended(exitName, status, textMode) {
    running = false;
    window.caveflyer.running = false;
    if (locked()) document.exitPointerLock();
    notice.hidden = true;
    touchRoot.hidden = true;
    // The markers belong to a game being played; the picture stays as the program left it.
    markerShape = aimShape = null;
    drawOverlay();
    document.getElementById("hint").textContent = "\"Fly again\" starts a new game.";
    window.caveflyer.paused = false;
    window.caveflyer.exit = exitName || null;
    window.caveflyer.status = status;
    window.caveflyer.seconds = startedAt === null ? 0 : (performance.now() - startedAt) / 1000;
    window.caveflyer.ended = true;
    const endText = document.getElementById("end-text");
    if (textMode) {
      endText.textContent = plain(status === 0 ? output : errors.slice(-5)).join("\n");
      endText.hidden = false;
      document.getElementById("screen-box").hidden = true;
    }
    document.getElementById("end-what").textContent =
      status === 0 ? endings[exitName] || "The game ended." : "The game could not run.";
    document.getElementById("end-save").hidden = !live || status !== 0;
    // One "Save recording" after the end: the strip's, not the bar's as well.
    saveButton.hidden = !document.getElementById("end-save").hidden;
    againButton.hidden = true;
    document.getElementById("end").hidden = false;
    layout();
  }

  function programFailed(what) {
    errors.push("caveflyer: the program stopped: " + what);
    if (!window.caveflyer.ended) ended("", 1, true);
  }

  const heap = () => Module.HEAPU8;
  window.caveflyer = {
    running: false,  // the game is on (not loading, not ended)
    live: false,     // played by a person, not a script
    ended: false,
    exit: null,
    status: null,
    paused: false,   // held by the page: no frame advances
    seconds: 0,  // from the game's start to its end, for the benchmark
    // The frames the game has started.
    frames: () => (Module._caveflyerFrames ? Module._caveflyerFrames() : 0),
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
    // The stored settings under the address's own.
    arguments: [settings.addressQuery(location.search), settings.storedQuery(stored, location.search)],
    // A program that cannot load or run (a missing caveflyer.wasm, a page opened as a
    // file rather than served) says so on the page instead of leaving it black.
    onAbort: programFailed,
    print: (line) => { output.push(line); console.log(line); },
    printErr: (line) => { errors.push(line); console.error(line); },
    caveflyerPage: {
      // A stored setting the program refused (it says so over the picture): forgotten.
      // The card on how to play was put away: not shown by itself again (H brings it).
      cardPutAway: () => {
        stored["first-run-card"] = "off";
        settings.save(window.localStorage, stored);
      },
      // The end-of-game screen waits for a key: on touch, a button says how to go on.
      endScreen: (on) => {
        againButton.hidden = !(on && touchUsed);
      },
      // Whether the player is on touch, for the card's words.
      touch: () => touchUsed,
      // Tab and Shift+Tab: kept for the next visits, as the window keeps them.
      markers: (stick, aim) => {
        stored["stick-marker"] = stick ? "on" : "off";
        stored["aim-marker"] = aim ? "on" : "off";
        settings.save(window.localStorage, stored);
      },
      dropStored: (key) => {
        delete stored[key];
        settings.save(window.localStorage, stored);
      },
      draw,
      nextEvent,
      overlaySize: () => [overlay.width, overlay.height],
      drawBoxes,
      drawMarker,
      drawAim,
      // The program asks for the pointer only where the player can grant it: not on touch,
      // and not during a pause, which only a click lifts.
      setCapture: (on) => {
        if (on && !touchUsed && !isPaused()) lock();
        else if (!on && locked()) document.exitPointerLock();
      },
      // Asked again and again while paused: focus can come back without a focus event.
      paused: () => {
        if (hold.unfocused && document.hasFocus()) {
          hold.unfocused = false;
          updatePause();
        }
        return isPaused();
      },
      toggleFullscreen,
      started: (isLive) => {
        live = isLive;
        running = true;
        window.caveflyer.running = true;
        window.caveflyer.live = live;
        startedAt = performance.now();
        saveButton.disabled = !live;
        updatePause();
      },
      ended,
    },
    preRun: [],
  };

  layout();
  // Opened as a file, the browser will not load the program: say what to do instead.
  if (location.protocol === "file:") {
    document.getElementById("unserved").hidden = false;
    document.getElementById("screen-box").hidden = true;
    window.caveflyer.unserved = true;
    return;
  }
  // The offline copy: the service worker keeps this build's files for the next visits.
  // A newer build takes over from the copy at once; a page started from the older one says
  // so and offers to reload.
  if ("serviceWorker" in navigator) {
    const hadCopy = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener("controllerchange", () => {
      if (hadCopy) document.getElementById("update").hidden = false;
    });
    navigator.serviceWorker.register("sw.js").catch((error) => console.warn("caveflyer: no offline copy:", String(error)));
  }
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
