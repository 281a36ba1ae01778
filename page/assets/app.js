// Draws the view trees that the native side builds and sends the user's
// actions back over the host bridge. The page keeps no state of its own.
(() => {
  "use strict";

  const SVG_NS = "http://www.w3.org/2000/svg";
  const SVG_TAGS = new Set(["svg", "circle", "path", "rect"]);
  const HTML_TAGS = new Set([
    "div", "section", "p", "h1", "h2", "h3", "span", "strong", "em", "small",
    "button", "label", "input", "canvas", "br", "ul", "ol", "li",
  ]);
  // Deeper trees than this are not screens; they are cut off instead of
  // risking the stack.
  const MAX_DEPTH = 64;

  const QR_SIZE = 148;
  const QR_DARK = 0x00;
  const QR_LIGHT = 0xff;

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

  function applyAttributes(element, attrs) {
    if (attrs === null || typeof attrs !== "object" || Array.isArray(attrs)) return;
    for (const [name, value] of Object.entries(attrs)) {
      if (!isSafeAttribute(name, value)) continue;
      try {
        element.setAttribute(name, value);
      } catch {
        continue;
      }
      if (name === "checked" && element instanceof HTMLInputElement) element.checked = true;
    }
  }

  // ---- user actions ------------------------------------------------------

  function bindAction(element) {
    const action = element.getAttribute("data-action");
    if (action === null) return;
    const isCheckbox = element instanceof HTMLInputElement && element.type === "checkbox";
    element.addEventListener(isCheckbox ? "change" : "click", () => sendAction(action));
  }

  // ---- QR canvas ---------------------------------------------------------

  function isModuleGrid(rows) {
    return Array.isArray(rows)
      && rows.length > 0
      && rows.every((row) => typeof row === "string" && row.length === rows[0].length)
      && rows[0].length > 0;
  }

  // Every pixel takes the colour of the module under it, so the symbol stays
  // sharp at any module count without smoothing.
  function drawModuleGrid(canvas, rows) {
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

  function createElementFor(tag) {
    if (SVG_TAGS.has(tag)) return document.createElementNS(SVG_NS, tag);
    if (HTML_TAGS.has(tag)) return document.createElement(tag);
    return null;
  }

  // Returns the DOM node for one tree node, or null for anything that is not
  // a text or a known element.
  function buildNode(node, depth) {
    if (typeof node === "string") return document.createTextNode(node);
    if (node === null || typeof node !== "object" || Array.isArray(node)) return null;
    if (typeof node.tag !== "string" || depth > MAX_DEPTH) return null;
    const element = createElementFor(node.tag.toLowerCase());
    if (element === null) return null;
    applyAttributes(element, node.attrs);
    appendChildren(element, node.children, depth + 1);
    if (element instanceof HTMLCanvasElement && node.qr !== undefined) drawModuleGrid(element, node.qr);
    bindAction(element);
    return element;
  }

  function appendChildren(parent, children, depth) {
    if (!Array.isArray(children)) return;
    for (const child of children) {
      let built = null;
      try {
        built = buildNode(child, depth);
      } catch {
        built = null;
      }
      if (built !== null) parent.appendChild(built);
    }
  }

  function kelvoraDraw(tree) {
    try {
      const app = document.getElementById("app");
      if (app === null) return;
      let children = tree;
      if (typeof children === "string") children = JSON.parse(children);
      const fragment = document.createDocumentFragment();
      appendChildren(fragment, children, 0);
      app.replaceChildren(fragment);
    } catch {
      // A broken tree leaves the screen as it was.
    }
  }

  Object.defineProperty(window, "kelvoraDraw", { value: kelvoraDraw, writable: false, configurable: false });
  document.addEventListener("kelvora-reply", onHostReply);
  callHost("page_ready", {}).catch(() => {});
})();
