// Test helper: a fake OpenAI-compatible chat service on 127.0.0.1 and a server that accepts
// connections and never answers. Prints "<answering port> <silent port>", then serves until killed.
import { createServer } from "node:http";
import { createServer as createTcpServer } from "node:net";

const answering = createServer((request, response) => {
  let body = "";
  request.on("data", (chunk) => (body += chunk));
  request.on("end", () => {
    const authorised = request.headers.authorization === "Bearer sk-wine-test";
    response.writeHead(authorised ? 200 : 401, { "content-type": "application/json" });
    response.end(JSON.stringify({ choices: [{ message: { content: "连接正常：fake model here" } }] }));
  });
});
const silent = createTcpServer(() => {});  // holds every connection open, answers nothing
await new Promise((resolve) => answering.listen(0, "127.0.0.1", resolve));
await new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
console.log(`${answering.address().port} ${silent.address().port}`);
