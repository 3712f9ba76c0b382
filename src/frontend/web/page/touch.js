// The touch controls: a stick taken by a touch anywhere on its half of the screen, centred
// where the thumb lands, and buttons on the other half. They speak as a pad does (the left
// stick's axes, the shoulder and face buttons), so the program applies the pad's dead zone
// and range, and a touch session records and replays like any other. Each finger is
// followed by its own identifier, so steering and firing go together.
"use strict";
(function (exports) {
  // The standard Gamepad mapping's numbers, as the page sends a pad's.
  const PAD = { fire: 0, descend: 4, climb: 5 };
  const sizes = { small: 56, medium: 72, large: 92 };

  // A thumb's offset from where it landed as the two stick readings, -1 .. 1 each: full
  // deflection at `radius` pixels, and each axis by itself, as a pad's stick is read.
  function stickReading(dx, dy, radius) {
    const clamp = (v) => Math.max(-1, Math.min(1, v));
    return [clamp(dx / radius), clamp(dy / radius)];
  }

  // The readings as the axis values to send, so that the travel past the program's dead
  // zone starts where the game starts to answer: a turn 31 driver units off centre (30 and
  // less round to no turn), a move 7 off. A thumb just past the centre then turns the craft
  // at once, instead of the stick's dead zone and the game's band adding up. The travel to
  // the edge: 310 right, 320 left, 99 down, 100 up.
  const firstAnswer = [[30.6 / 320, 30.6 / 310], [6.6 / 100, 6.6 / 99]];
  function stickAxes(reading, deadZone) {
    const dz = Math.max(0, Math.min(0.9, Number.isFinite(deadZone) ? deadZone : 0.12));
    return reading.map((r, axis) => {
      if (r === 0) return 0;
      const first = firstAnswer[axis][r > 0 ? 1 : 0];
      return Math.sign(r) * (dz + (first + Math.abs(r) * (1 - first)) * (1 - dz));
    });
  }

  // `emit(event)` queues a pad event for the program; `onTouch()` says a finger is down on
  // the stick or a button (the page uses it to lift a pause and to know the player is on
  // touch); `onQuit()` is the menu's quit, which the page confirms.
  function create({ root, emit, onTouch, onQuit, size, side, deadZone }) {
    const zone = root.querySelector("#touch-stick-zone");
    const base = root.querySelector("#touch-stick-base");
    const knob = root.querySelector("#touch-stick-knob");
    const menuOpen = root.querySelector("#touch-menu-open");
    const menuItems = root.querySelector("#touch-menu-items");
    const unit = sizes[size] || sizes.medium;
    root.style.setProperty("--touch", unit + "px");
    root.classList.toggle("stick-right", side === "right");
    const radius = unit * 0.9;
    let stick = null;  // { id, x, y }: the finger on the stick and where it landed
    let sent = [0, 0];

    const axisValue = (v) => Math.max(-32768, Math.min(32767, Math.round(v * 32767)));
    function sendStick(reading) {
      stickAxes(reading, deadZone).forEach((v, axis) => {
        const value = axisValue(v);
        if (value !== sent[axis]) emit({ kind: "padAxis", axis, value });
        sent[axis] = value;
      });
    }
    const own = (list, id) => Array.from(list).find((t) => t.identifier === id);

    zone.addEventListener("touchstart", (e) => {
      e.preventDefault();
      onTouch();
      if (stick) return;
      const t = e.changedTouches[0];
      const box = zone.getBoundingClientRect();
      stick = { id: t.identifier, x: t.clientX, y: t.clientY };
      base.style.left = t.clientX - box.left + "px";
      base.style.top = t.clientY - box.top + "px";
      knob.style.transform = "translate(-50%, -50%)";
      base.classList.add("held");
    }, { passive: false });
    zone.addEventListener("touchmove", (e) => {
      e.preventDefault();
      const t = stick && own(e.changedTouches, stick.id);
      if (!t) return;
      const reading = stickReading(t.clientX - stick.x, t.clientY - stick.y, radius);
      knob.style.transform = `translate(calc(-50% + ${reading[0] * radius}px), calc(-50% + ${reading[1] * radius}px))`;
      sendStick(reading);
    }, { passive: false });
    const letGoStick = (e) => {
      if (!stick || !own(e.changedTouches, stick.id)) return;
      e.preventDefault();
      stick = null;
      base.classList.remove("held");
      // Springs back to the centre, as a pad's stick does.
      sendStick([0, 0]);
    };
    zone.addEventListener("touchend", letGoStick);
    zone.addEventListener("touchcancel", letGoStick);

    // The held buttons: down while any finger that started on them is down.
    for (const button of root.querySelectorAll("[data-pad]")) {
      const index = Number(button.dataset.pad);
      const fingers = (button.fingers = new Set());
      button.addEventListener("touchstart", (e) => {
        e.preventDefault();
        onTouch();
        if (fingers.size === 0) emit({ kind: "padButtonDown", button: index });
        for (const t of e.changedTouches) fingers.add(t.identifier);
        button.classList.add("held");
      }, { passive: false });
      const up = (e) => {
        e.preventDefault();
        for (const t of e.changedTouches) fingers.delete(t.identifier);
        if (fingers.size === 0 && button.classList.contains("held")) {
          button.classList.remove("held");
          emit({ kind: "padButtonUp", button: index });
        }
      };
      button.addEventListener("touchend", up);
      button.addEventListener("touchcancel", up);
    }

    // The menu: a tap types the game's key for it; Quit goes through the page's confirm.
    // The menu's taps do not go on from a pause: Quit's second tap must still find it.
    const tap = (element, action) => element.addEventListener("touchstart", (e) => {
      e.preventDefault();
      action();
    }, { passive: false });
    const setMenu = (open) => {
      menuItems.hidden = !open;
      menuOpen.setAttribute("aria-expanded", String(open));
    };
    tap(menuOpen, () => setMenu(menuItems.hidden));
    // The fixed turns and steps keep the menu open, for a few taps in a row.
    for (const item of menuItems.querySelectorAll("[data-key]"))
      tap(item, () => {
        emit({ kind: "text", text: item.dataset.key });
        if (!("stays" in item.dataset)) setMenu(false);
      });
    // Quit closes the menu: the pause it makes says how to quit for good.
    tap(root.querySelector("#touch-quit"), () => {
      setMenu(false);
      onQuit();
    });
    // A tap anywhere else on the controls' layer (the picture under it) is a tap on the
    // picture: it goes on from a pause. The menu's own taps do not.
    root.addEventListener("touchstart", (e) => {
      if (e.target.closest && e.target.closest("#touch-menu")) return;
      onTouch();
    }, { passive: true });

    return {
      show() {
        root.hidden = false;
        root.classList.remove("faded");
      },
      // While a pad or the mouse is in use the controls fade away; the next touch brings
      // them back.
      fade() {
        if (!root.hidden) root.classList.add("faded");
      },
      // Every finger up, as the page lets everything go when it loses the player.
      release() {
        if (stick) {
          stick = null;
          base.classList.remove("held");
          sendStick([0, 0]);
        }
        for (const button of root.querySelectorAll("[data-pad].held")) {
          button.classList.remove("held");
          button.fingers.clear();
          emit({ kind: "padButtonUp", button: Number(button.dataset.pad) });
        }
      },
    };
  }

  Object.assign(exports, { PAD, stickReading, stickAxes, create });
})(typeof module === "object" && module.exports ? module.exports : (globalThis.caveflyerTouch = {}));
