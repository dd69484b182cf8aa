#!/usr/bin/env python3
"""A fixture HTTP server for the tests: answers from a routes file and records every request.

Usage: http_fixture_server.py ROUTES_JSON REQUEST_LOG

Listens on 127.0.0.1 on a free port and prints "PORT <n>" on its first line of output.
The routes file is read again for every request, so a test may change the answers at any
time. It holds a JSON list; the first route that fits answers:

  {"method": "GET",            optional: any method when missing
   "path": "/a?b=c",           the request target exactly as sent
   "prefix": true,             optional: the target only has to start with "path"
   "status": 200,
   "headers": [["Content-Type", "application/json"]],
   "body_b64": "...",          the answer body, base64
   "delay": 30,                optional: seconds to wait before answering
   "gate": "name",             optional: wait (at most 60 s) until the file "gate-name" exists
                               beside the routes file, so a test decides when the answer comes
   "close": true}              optional: drop the connection without an answer

A request no route fits gets 404. Each request is appended to the log file as one JSON line
before it is answered: method, target, headers (names in lower case) and body (base64).
The server ends when its standard input closes (the test process went away).
"""
import base64
import json
import os
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
import threading
import time

ROUTES_FILE = sys.argv[1]
LOG_FILE = sys.argv[2]
LOG_LOCK = threading.Lock()


def load_routes():
    try:
        with open(ROUTES_FILE, "r", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body_b64": base64.b64encode(body).decode("ascii"),
        }
        with LOG_LOCK:
            with open(LOG_FILE, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

        for route in load_routes():
            method = route.get("method")
            if method and method != self.command:
                continue
            path = route.get("path", "")
            if route.get("prefix"):
                if not self.path.startswith(path):
                    continue
            elif self.path != path:
                continue
            if route.get("delay"):
                time.sleep(float(route["delay"]))
            if route.get("gate"):
                gate = os.path.join(os.path.dirname(ROUTES_FILE), "gate-" + route["gate"])
                waited = 0.0
                while not os.path.exists(gate) and waited < 60:
                    time.sleep(0.02)
                    waited += 0.02
            if route.get("close"):
                self.close_connection = True
                return
            answer = base64.b64decode(route.get("body_b64", ""))
            self.send_response(int(route.get("status", 200)))
            for name, value in route.get("headers", []):
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)
            return

        answer = b"no route"
        self.send_response(404)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any
    do_DELETE = handle_any


def exit_when_parent_goes():
    # The test process holds our standard input open; when it ends, so do we.
    sys.stdin.read()
    os._exit(0)


def main():
    threading.Thread(target=exit_when_parent_goes, daemon=True).start()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
