"""Loopback HTTP peer for the script tests.

Prints its port, then answers on 127.0.0.1:
  /file/<name>      the bytes of <name> in the folder given as first argument
  /status/<code>    that status, with the echo below as body
  anything else     200 and the echo: a JSON array with one object holding the request's
                    method, path, content type and body as received
"""
import http.server
import json
import os
import sys

FOLDER = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path.startswith("/file/"):
            name = os.path.basename(self.path[len("/file/"):])
            path = os.path.join(FOLDER, name)
            if not os.path.isfile(path):
                self.answer(404, b"not found", "text/plain")
                return
            with open(path, "rb") as f:
                self.answer(200, f.read(), "application/octet-stream")
            return
        status = 200
        if self.path.startswith("/status/"):
            status = int(self.path[len("/status/"):])
        echo = [{
            "method": self.command,
            "path": self.path,
            "contentType": self.headers.get("Content-Type"),
            "body": body.decode("utf-8"),
            "length": length,
        }]
        self.answer(status, b"" if status == 204 else json.dumps(echo).encode("utf-8"))

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
