// Serves the editor's page on its own, as the plug-in serves it, for a look in any browser:
//   node scripts/serve-page.mjs [port]
// Without a native side the page runs stand-alone, with mock values.
import { startServer } from "../tests/page/pageServer.mjs";

const port = Number(process.argv[2] ?? 8080);
const server = await startServer(port);
console.log(`tondo page: ${server.url} (Ctrl+C to stop)`);
