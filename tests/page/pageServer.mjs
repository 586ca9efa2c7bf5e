// A static server for the page as the plug-in serves it: web/ at the root, and JUCE's front-end
// scripts under /js/juce/ (and at the root: the plug-in serves files by their last path
// component). Without a native side the page runs stand-alone, with mock values.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const WEB_DIR = path.join(ROOT, "web");
const JUCE_DIR = path.join(ROOT, "node_modules", "juce-framework-frontend-mirror");
const JUCE_FILES = new Set(["index.js", "check_native_interop.js"]);

const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// Maps a request to a file: anything under /js/juce/ from JUCE's front-end package, JUCE's two
// scripts also at the root (the plug-in serves files by their last path component), and
// everything else from web/.
function resolveRequest(urlPath) {
    const clean = decodeURIComponent(urlPath.split("?")[0]);
    const name = path.posix.basename(clean);
    if (clean.startsWith("/js/juce/")) return name ? path.join(JUCE_DIR, name) : null;
    if (JUCE_FILES.has(name) && clean === `/${name}`) return path.join(JUCE_DIR, name);
    const rel = clean === "/" ? "index.html" : clean.slice(1);
    const file = path.resolve(WEB_DIR, rel);
    return file.startsWith(WEB_DIR + path.sep) ? file : null;
}

export async function startServer(listenPort = 0) {
    const server = http.createServer((req, res) => {
        const file = resolveRequest(req.url);
        if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            res.writeHead(404).end();
            return;
        }
        res.writeHead(200, {
            "Content-Type": MIME[path.extname(file)] ?? "application/octet-stream",
            "Cache-Control": "no-store",
        });
        fs.createReadStream(file).pipe(res);
    });
    await new Promise((resolve) => server.listen(listenPort, "127.0.0.1", resolve));
    const { port } = server.address();
    return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

