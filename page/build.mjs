// Builds the page's served files: copies the document and the script, writes
// the style sheet with its @font-face rules, and copies the font files out of
// the pinned @fontsource packages.
//
//   node build.mjs --out <dir>   write every file into <dir> (emptied first)
//   node build.mjs --list        print the served files, one a line
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const PAGE_DIR = dirname(fileURLToPath(import.meta.url));
const FONT_PACKAGES = join(PAGE_DIR, "node_modules", "@fontsource");
const FONT_FACES_MARKER = "/* @font-face rules */";

const UNICODE_RANGES = {
  "cyrillic-ext": "U+460-52F, U+1C80-1C8A, U+20B4, U+2DE0-2DFF, U+A640-A69F, U+FE2E-FE2F",
  cyrillic: "U+301, U+400-45F, U+490-491, U+4B0-4B1, U+2116",
  greek: "U+370-377, U+37A-37F, U+384-38A, U+38C, U+38E-3A1, U+3A3-3FF",
  vietnamese:
    "U+102-103, U+110-111, U+128-129, U+168-169, U+1A0-1A1, U+1AF-1B0, U+300-301, U+303-304, "
    + "U+308-309, U+323, U+329, U+1EA0-1EF9, U+20AB",
  "latin-ext":
    "U+100-2BA, U+2BD-2C5, U+2C7-2CC, U+2CE-2D7, U+2DD-2FF, U+304, U+308, U+329, U+1D00-1DBF, "
    + "U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF",
  latin:
    "U+0000-00FF, U+131, U+152-153, U+2BB-2BC, U+2C6, U+2DA, U+2DC, U+304, U+308, U+329, "
    + "U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD",
};

// One face per family, weight and subset. Embedded faces travel inside the
// style sheet as data: addresses instead of separate files.
const FAMILIES = [
  {
    family: "Manrope",
    package: "manrope",
    weights: [500, 700],
    subsets: ["cyrillic-ext", "cyrillic", "greek", "vietnamese", "latin-ext", "latin"],
    embedded: ["cyrillic-ext"],
  },
  { family: "Sora", package: "sora", weights: [700], subsets: ["latin-ext", "latin"], embedded: [] },
];

const FORMATS = [
  { extension: "woff2", format: "woff2", mime: "font/woff2" },
  { extension: "woff", format: "woff", mime: "font/woff" },
];

const COPIED_FILES = ["index.html", "assets/app.js"];
const STYLE_SOURCE = "assets/style.src.css";
const STYLE_OUTPUT = "assets/style.css";

function fontFaces() {
  const faces = [];
  for (const { family, package: pkg, weights, subsets, embedded } of FAMILIES) {
    for (const weight of weights) {
      for (const subset of subsets) {
        const base = `${pkg}-${subset}-${weight}-normal`;
        faces.push({ family, pkg, weight, subset, base, embedded: embedded.includes(subset) });
      }
    }
  }
  return faces;
}

function fontFileName(face, { extension }) {
  return `${face.base}.${extension}`;
}

function packageFontPath(face, format) {
  return join(FONT_PACKAGES, face.pkg, "files", fontFileName(face, format));
}

function servedFontFiles() {
  return fontFaces()
    .filter((face) => !face.embedded)
    .flatMap((face) => FORMATS.map((format) => `assets/${fontFileName(face, format)}`));
}

function servedFiles() {
  return [...COPIED_FILES, STYLE_OUTPUT, ...servedFontFiles()];
}

function fontSource(face, format) {
  if (!face.embedded) return `url("/assets/${fontFileName(face, format)}")`;
  const data = readFileSync(packageFontPath(face, format)).toString("base64");
  return `url("data:${format.mime};base64,${data}")`;
}

function fontFaceRule(face) {
  const sources = FORMATS.map((format) => `${fontSource(face, format)} format("${format.format}")`);
  return [
    "@font-face {",
    `  font-family: "${face.family}";`,
    "  font-style: normal;",
    `  font-weight: ${face.weight};`,
    "  font-display: swap;",
    `  src: ${sources.join(",\n       ")};`,
    `  unicode-range: ${UNICODE_RANGES[face.subset]};`,
    "}",
  ].join("\n");
}

function styleSheet() {
  const source = readFileSync(join(PAGE_DIR, STYLE_SOURCE), "utf8");
  if (!source.includes(FONT_FACES_MARKER)) {
    throw new Error(`${STYLE_SOURCE} has no "${FONT_FACES_MARKER}" marker`);
  }
  return source.replace(FONT_FACES_MARKER, () => fontFaces().map(fontFaceRule).join("\n\n"));
}

function checkFontPackages() {
  const missing = fontFaces()
    .flatMap((face) => FORMATS.map((format) => packageFontPath(face, format)))
    .filter((path) => !existsSync(path));
  if (missing.length === 0) return;
  const hint = existsSync(FONT_PACKAGES)
    ? `font files missing from the @fontsource packages: ${missing.join(", ")}`
    : "the font packages are not installed";
  throw new Error(`${hint}\nrun scripts/setup (it runs: npm ci --prefix page)`);
}

function writeOut(outDir) {
  checkFontPackages();
  const style = styleSheet();
  rmSync(outDir, { recursive: true, force: true });
  mkdirSync(join(outDir, "assets"), { recursive: true });
  for (const file of COPIED_FILES) copyFileSync(join(PAGE_DIR, file), join(outDir, file));
  writeFileSync(join(outDir, STYLE_OUTPUT), style);
  for (const face of fontFaces().filter((f) => !f.embedded)) {
    for (const format of FORMATS) {
      copyFileSync(packageFontPath(face, format), join(outDir, "assets", fontFileName(face, format)));
    }
  }
}

function main(argv) {
  if (argv[0] === "--list" && argv.length === 1) {
    process.stdout.write(`${servedFiles().join("\n")}\n`);
    return 0;
  }
  if (argv[0] === "--out" && argv.length === 2) {
    writeOut(argv[1]);
    return 0;
  }
  process.stderr.write("usage: node build.mjs --out <dir> | --list\n");
  return 2;
}

try {
  process.exitCode = main(process.argv.slice(2));
} catch (error) {
  process.stderr.write(`page build: ${error.message}\n`);
  process.exitCode = 1;
}
