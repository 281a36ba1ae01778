// Draws the view trees that the native side builds and sends the user's
// actions back over the host bridge. The page keeps no state of its own.
(() => {
  "use strict";

  const SVG_NS = "http://www.w3.org/2000/svg";
  const SVG_TAGS = new Set(["svg", "circle", "path", "rect"]);
  const HTML_TAGS = new Set([
    "div", "section", "p", "h1", "h2", "h3", "span", "strong", "em", "small",
    "button", "label", "input", "canvas", "br", "ul", "ol", "li", "bdi",
  ]);
  // Deeper trees than this are not screens; they are cut off instead of
  // risking the stack.
  const MAX_DEPTH = 64;

  const QR_SIZE = 148;
  const QR_DARK = 0x00;
  const QR_LIGHT = 0xff;

  // The Latin faces every screen uses, loaded before the page asks for its
  // first drawing so that no text shows in a fallback font first; a face
  // that cannot load does not hold the page up longer than this.
  const FIRST_FACES = ["500 14px Manrope", "700 14px Manrope", "700 22px Sora"];
  const FACE_WAIT_MS = 1500;

  // ---- host bridge -------------------------------------------------------
  // The relay lives in an isolated script world; both sides talk through DOM
  // events whose details are JSON texts.

  let nextCallId = 1;
  const pendingCalls = new Map();

  function callHost(name, args) {
    const id = nextCallId++;
    return new Promise((resolve, reject) => {
      pendingCalls.set(id, { resolve, reject });
      const detail = JSON.stringify({ id, name, args: args === undefined ? {} : args });
      document.dispatchEvent(new CustomEvent("kelvora-call", { detail }));
    });
  }

  function onHostReply(event) {
    if (typeof event.detail !== "string") return;
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (reply === null || typeof reply !== "object") return;
    const call = pendingCalls.get(reply.id);
    if (call === undefined) return;
    pendingCalls.delete(reply.id);
    if (reply.ok === true) {
      call.resolve(reply.value);
    } else {
      call.reject(new Error(typeof reply.error === "string" ? reply.error : "host call failed"));
    }
  }

  function sendAction(action) {
    callHost("page_action", { action }).catch(() => {});
  }

  // ---- attributes --------------------------------------------------------

  const ATTRIBUTE_NAME = /^[A-Za-z_][A-Za-z0-9_.:-]*$/;

  function isScriptUrl(value) {
    // Browsers ignore ASCII whitespace and control characters inside a
    // scheme, so "java\tscript:" counts too.
    const compact = value.replace(/[\u0000-\u0020\u007f]/g, "").toLowerCase();
    return compact.startsWith("javascript:") || compact.startsWith("vbscript:");
  }

  function isSafeAttribute(name, value) {
    return typeof value === "string"
      && ATTRIBUTE_NAME.test(name)
      && !name.toLowerCase().startsWith("on")
      && !isScriptUrl(value);
  }

  // The attributes a tree node asks for, in its order, unsafe ones left out.
  function wantedAttributes(node) {
    const attrs = node.attrs;
    if (attrs === null || typeof attrs !== "object" || Array.isArray(attrs)) return [];
    return Object.entries(attrs).filter(([name, value]) => isSafeAttribute(name, value));
  }

  // Makes the element's attributes exactly `wanted`, touching only what
  // differs; when the names differ, all are set again so their order stays
  // that of the tree. `kept` names attributes the drawing itself owns.
  function syncAttributes(element, wanted, kept) {
    const current = [...element.attributes].map((a) => a.name).filter((name) => !kept.has(name));
    const names = wanted.map(([name]) => name);
    const sameNames = current.length === names.length && current.every((name, i) => name === names[i]);
    if (!sameNames) {
      for (const name of current) element.removeAttribute(name);
    }
    for (const [name, value] of wanted) {
      if (sameNames && element.getAttribute(name) === value) continue;
      try {
        element.setAttribute(name, value);
      } catch {
        continue;
      }
    }
    // A checkbox shows the state the tree says, also after the user clicked it.
    if (element instanceof HTMLInputElement) {
      const checked = names.includes("checked");
      if (element.checked !== checked) element.checked = checked;
    }
  }

  // ---- user actions ------------------------------------------------------

  function isCheckbox(element) {
    return element instanceof HTMLInputElement && element.type === "checkbox";
  }

  // One listener each on the main element: elements keep their places across
  // drawings, and an action is read from the element when the user acts.
  function listenForActions(app) {
    app.addEventListener("click", (event) => {
      const target = event.target instanceof Element ? event.target.closest("[data-action]") : null;
      if (target === null || !app.contains(target) || isCheckbox(target)) return;
      sendAction(target.getAttribute("data-action"));
    });
    app.addEventListener("change", (event) => {
      const target = event.target;
      if (!isCheckbox(target) || !target.hasAttribute("data-action")) return;
      sendAction(target.getAttribute("data-action"));
    });
  }

  // ---- QR canvas ---------------------------------------------------------

  function isModuleGrid(rows) {
    return Array.isArray(rows)
      && rows.length > 0
      && rows.every((row) => typeof row === "string" && row.length === rows[0].length)
      && rows[0].length > 0;
  }

  const drawnGrids = new WeakMap();  // canvas -> the grid it shows, as text

  // Every pixel takes the colour of the module under it, so the symbol stays
  // sharp at any module count without smoothing. A canvas that shows the
  // grid already is left alone.
  function drawModuleGrid(canvas, rows) {
    const key = JSON.stringify(rows);
    if (drawnGrids.get(canvas) === key && canvas.width === QR_SIZE && canvas.height === QR_SIZE) return;
    drawnGrids.set(canvas, key);
    canvas.width = QR_SIZE;
    canvas.height = QR_SIZE;
    if (!isModuleGrid(rows)) return;
    const context = canvas.getContext("2d");
    if (context === null) return;
    const image = context.createImageData(QR_SIZE, QR_SIZE);
    const rowCount = rows.length;
    const columnCount = rows[0].length;
    for (let y = 0; y < QR_SIZE; y++) {
      const row = rows[Math.floor((y * rowCount) / QR_SIZE)];
      for (let x = 0; x < QR_SIZE; x++) {
        const shade = row[Math.floor((x * columnCount) / QR_SIZE)] === "#" ? QR_DARK : QR_LIGHT;
        const offset = (y * QR_SIZE + x) * 4;
        image.data[offset] = shade;
        image.data[offset + 1] = shade;
        image.data[offset + 2] = shade;
        image.data[offset + 3] = 0xff;
      }
    }
    context.putImageData(image, 0, 0);
  }

  // ---- tree --------------------------------------------------------------
  // A drawing changes the elements in place: the same element stays for the
  // same position and tag, with its attributes and texts brought up to date,
  // so that focus, a pressed button and the scroll position survive it. A
  // tree that has not changed changes nothing.

  const NO_KEPT = new Set();
  const QR_KEPT = new Set(["width", "height"]);

  function createElementFor(tag) {
    if (SVG_TAGS.has(tag)) return document.createElementNS(SVG_NS, tag);
    if (HTML_TAGS.has(tag)) return document.createElement(tag);
    return null;
  }

  function isElementNode(node) {
    return node !== null && typeof node === "object" && !Array.isArray(node) && typeof node.tag === "string";
  }

  // Whether a tree node is drawn at all: a text, or a known element.
  function isDrawable(node, depth) {
    if (typeof node === "string") return true;
    if (!isElementNode(node) || depth > MAX_DEPTH) return false;
    const tag = node.tag.toLowerCase();
    return SVG_TAGS.has(tag) || HTML_TAGS.has(tag);
  }

  function fits(existing, node) {
    if (existing === undefined || existing === null) return false;
    if (typeof node === "string") return existing.nodeType === Node.TEXT_NODE;
    if (existing.nodeType !== Node.ELEMENT_NODE) return false;
    const tag = node.tag.toLowerCase();
    const namespace = SVG_TAGS.has(tag) ? SVG_NS : "http://www.w3.org/1999/xhtml";
    return existing.localName === tag && existing.namespaceURI === namespace;
  }

  // Brings `element` up to `node`: attributes, children, its QR grid.
  function updateElement(element, node, depth) {
    const hasGrid = element instanceof HTMLCanvasElement && node.qr !== undefined;
    syncAttributes(element, wantedAttributes(node), hasGrid ? QR_KEPT : NO_KEPT);
    syncChildren(element, node.children, depth + 1);
    if (hasGrid) drawModuleGrid(element, node.qr);
  }

  function buildNode(node, depth) {
    if (typeof node === "string") return document.createTextNode(node);
    const element = createElementFor(node.tag.toLowerCase());
    if (element !== null) updateElement(element, node, depth);
    return element;
  }

  function drawAt(parent, existing, node, depth) {
    if (fits(existing, node)) {
      if (typeof node === "string") {
        if (existing.data !== node) existing.data = node;
      } else {
        updateElement(existing, node, depth);
      }
      return;
    }
    const built = buildNode(node, depth);
    if (built === null) return;
    if (existing === undefined || existing === null) parent.appendChild(built);
    else parent.replaceChild(built, existing);
  }

  function syncChildren(parent, children, depth) {
    const wanted = Array.isArray(children) ? children : [];
    let index = 0;
    for (const child of wanted) {
      let drawable = false;
      try {
        drawable = isDrawable(child, depth);
        if (drawable) drawAt(parent, parent.childNodes[index], child, depth);
      } catch {
        drawable = false;
      }
      if (drawable && parent.childNodes[index] !== undefined) index++;
    }
    while (parent.childNodes.length > index) parent.removeChild(parent.lastChild);
  }

  // The screen a tree shows, as the native side marks it on one of its
  // top-level elements; a tree for another screen starts at the top.
  function screenOf(children) {
    if (!Array.isArray(children)) return null;
    for (const node of children) {
      if (isElementNode(node) && node.attrs !== null && typeof node.attrs === "object"
          && typeof node.attrs["data-screen"] === "string") {
        return node.attrs["data-screen"];
      }
    }
    return null;
  }

  let drawnScreen = null;

  // Tab and Shift+Tab go round the page's own controls: past the last one
  // the focus would leave the page for the web view itself, which a screen
  // reader can say nothing about.
  const FOCUSABLE = "button, input, [tabindex]:not([tabindex='-1'])";

  function keepTabInPage(app) {
    document.addEventListener("keydown", (event) => {
      if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
      const controls = [...app.querySelectorAll(FOCUSABLE)].filter((e) => !e.disabled);
      if (controls.length === 0) return;
      const first = controls[0];
      const last = controls[controls.length - 1];
      const here = document.activeElement;
      const inside = here !== null && app.contains(here);
      if (event.shiftKey && (!inside || here === first)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (!inside || here === last)) {
        event.preventDefault();
        first.focus();
      }
    });
  }

  // What a screen reader announces, once each: the screen and the card
  // title a drawing shows and the state in its chip, when one of them
  // changed (a session starting or ending, a new state). The drawings of
  // every second change neither, and say nothing.
  let announcer = null;
  let announced = "";

  function announcementOf(app) {
    const parts = [];
    const title = app.querySelector("h1, .card [role='heading']");
    if (title !== null) parts.push(title.textContent.trim());
    const chip = app.querySelector(".chip");
    if (chip !== null) parts.push(chip.textContent.trim());
    return parts.filter((part) => part !== "").join(". ");
  }

  function announceChanges(app) {
    if (announcer === null) {
      announcer = document.createElement("div");
      announcer.className = "announcer";
      announcer.setAttribute("role", "status");
      announcer.setAttribute("aria-live", "polite");
      announcer.setAttribute("aria-atomic", "true");
      document.body.appendChild(announcer);
    }
    const text = announcementOf(app);
    if (text === announced) return;
    announced = text;
    announcer.textContent = text;
  }

  function kelvoraDraw(tree) {
    try {
      const app = document.getElementById("app");
      if (app === null) return;
      let children = tree;
      if (typeof children === "string") children = JSON.parse(children);
      if (!Array.isArray(children)) return;
      syncChildren(app, children, 0);
      const screen = screenOf(children);
      if (screen !== drawnScreen) {
        if (drawnScreen !== null) window.scrollTo(0, 0);
        drawnScreen = screen;
      }
      announceChanges(app);
    } catch {
      // A broken tree leaves the screen as it was.
    }
  }

  // The style sheet, and with it its font faces, is known to the document
  // only once it has loaded; a deferred script may run before that.
  function styleSheetsLoaded() {
    if (document.readyState === "complete") return Promise.resolve();
    return new Promise((resolve) => window.addEventListener("load", resolve, { once: true }));
  }

  function firstFacesLoaded() {
    const loads = styleSheetsLoaded()
      .then(() => Promise.all(FIRST_FACES.map((face) => document.fonts.load(face, "kelvora"))));
    const patience = new Promise((resolve) => setTimeout(resolve, FACE_WAIT_MS));
    return Promise.race([loads, patience]).catch(() => {});
  }

  // A line from the window itself, above the screen the engine draws.
  function kelvoraNotice(text) {
    let notice = document.querySelector("body > .notice");
    if (typeof text !== "string" || text === "") {
      if (notice !== null) notice.remove();
      return;
    }
    if (notice === null) {
      notice = document.createElement("p");
      notice.className = "notice small";
      notice.setAttribute("role", "note");
      document.body.insertBefore(notice, document.body.firstChild);
    }
    notice.textContent = text;
  }

  Object.defineProperty(window, "kelvoraNotice", { value: kelvoraNotice, writable: false, configurable: false });
  Object.defineProperty(window, "kelvoraDraw", { value: kelvoraDraw, writable: false, configurable: false });
  document.addEventListener("kelvora-reply", onHostReply);
  const app = document.getElementById("app");
  if (app !== null) {
    listenForActions(app);
    keepTabInPage(app);
  }
  firstFacesLoaded().then(() => callHost("page_ready", {})).catch(() => {});
})();
