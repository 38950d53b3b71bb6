"""Loopback HTTP server of the Chromium reference: the built pages, and a trivial `/ping` for the
round-trip reference (`/rt.html` calls it thousands of times with fetch)."""
import http.server
import socket
import socketserver
import sys

RT_PAGE = b"""<!doctype html><html><head><meta charset="UTF-8"><title>rt</title></head><body><script>
(async () => {
  for (let i = 0; i < 300; i++) await (await fetch('/ping')).json();
  const batches = [];
  for (let b = 0; b < 40; b++) {
    const t = performance.now();
    for (let i = 0; i < 100; i++) await (await fetch('/ping')).json();
    batches.push((performance.now() - t) / 100);
  }
  batches.sort((a, b) => a - b);
  document.title = 'RESULT ' + JSON.stringify({ median_ms: batches[20], min_ms: batches[0], max_ms: batches[39], calls: 4000 });
})().catch((e) => { document.title = 'RESULT ' + JSON.stringify({ error: String(e) }); });
</script></body></html>"""

PING = b'{"phase":"idle","remaining_secs":0,"running":false}'


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Headers and body go out as separate writes: without this, Nagle's algorithm and the
        # delayed ACK add 40 ms to every keep-alive request.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, *args):
        pass

    def _send(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/ping":
            return self._send(PING, "application/json")
        if self.path == "/rt.html":
            return self._send(RT_PAGE, "text/html")
        return super().do_GET()


def main():
    directory, port_file = sys.argv[1], sys.argv[2]

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    def handler(*a, **k):
        return Handler(*a, directory=directory, **k)

    with Server(("127.0.0.1", 0), handler) as httpd:
        with open(port_file, "w") as f:
            f.write(str(httpd.server_address[1]))
        httpd.serve_forever()


if __name__ == "__main__":
    main()
