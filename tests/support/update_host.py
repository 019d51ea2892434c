#!/usr/bin/env python3
"""The update host for the tests: real HTTPS servers on 127.0.0.1 that serve
the files of one folder, plus routes that misbehave on purpose.

Four servers share the folder: "main" (certificate from the test CA), "http"
(plain HTTP), "untrusted" (certificate from a CA nobody trusts) and
"wronghost" (test CA, but issued for another host name). A fifth port,
"mute", accepts connections and never says a word (not even TLS). Once
listening it prints "READY main=P http=P untrusted=P wronghost=P mute=P" and
serves until its standard input closes.

Every connection ends as TLS wants it, with a close_notify before the
socket closes, except where a route cuts it on purpose: there the socket
just closes, as when the line drops or an attacker cuts it.

Routes (query parameters in brackets):
  /<path>               the file, with Content-Length
  /nolength/<path>      the file, without Content-Length (ends at close)
  /truncated/<path>     announces the whole file, sends half, cuts
  /nolength-cut/<path>  without Content-Length, half the file, cuts
  /badlength/<path>     a Content-Length that is not a number
  /slowbody/<path>      headers and half the file, then a pause [ms]
  /drip/<ms>/<path>     the file, with Content-Length, one byte every <ms>
  /stall                a pause before anything is sent [ms]
  /status/<code>        that status
  /redirect             302 to another address [to]
  /raw-cut/<path>       the file as the whole response, its head included, as
                        it stands; then cuts

Every request is appended to the log file as one JSON line:
{"server": name, "path": raw path, "headers": [[name, value], ...]}.
"""

import argparse
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse


def make_handler(name, root, log_path, log_lock):
    class Handler(http.server.BaseHTTPRequestHandler):
        server_version = "ZorvexTestHost/1.0"

        # Set by a route that cuts its connection on purpose.
        cut = False

        def log_message(self, fmt, *args):
            pass

        def finish(self):
            try:
                super().finish()
            except OSError:
                pass  # the client went first
            if self.cut or not isinstance(self.connection, ssl.SSLSocket):
                return
            # close_notify, then the client's own or its hang-up.
            try:
                self.connection.settimeout(5)
                self.connection.unwrap()
            except (OSError, ValueError):
                pass

        def record(self):
            entry = {"server": name, "path": self.path,
                     "headers": [[k, v] for k, v in self.headers.items()]}
            with log_lock, open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")

        def file_bytes(self, rel):
            full = os.path.normpath(os.path.join(root, rel.lstrip("/")))
            if not full.startswith(os.path.normpath(root) + os.sep) or not os.path.isfile(full):
                return None
            with open(full, "rb") as f:
                return f.read()

        def not_found(self):
            body = b"not found"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            self.record()
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            path = urllib.parse.unquote(url.path)
            pause = int(query.get("ms", ["0"])[0]) / 1000.0

            def route(prefix):
                return path[len(prefix):] if path.startswith(prefix) else None

            if path.startswith("/status/"):
                code = int(path[len("/status/"):])
                body = b"status"
                self.send_response(code)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            if path == "/redirect":
                self.send_response(302)
                self.send_header("Location", query["to"][0])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if path == "/stall":
                time.sleep(pause)
                body = b"late"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return

            raw = route("/raw-cut/")
            if raw is not None:
                data = self.file_bytes(raw)
                if data is None:
                    self.not_found()
                    return
                self.wfile.write(data)
                self.wfile.flush()
                self.close_connection = True
                self.cut = True
                return

            drip = route("/drip/")
            if drip is not None and "/" in drip:
                gap, rel = drip.split("/", 1)
                data = self.file_bytes(rel)
                if data is None:
                    self.not_found()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.flush()
                for i in range(len(data)):
                    time.sleep(int(gap) / 1000.0)
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                return

            for prefix in ("/nolength/", "/truncated/", "/nolength-cut/", "/badlength/",
                           "/slowbody/"):
                rel = route(prefix)
                if rel is None:
                    continue
                data = self.file_bytes(rel)
                if data is None:
                    self.not_found()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if prefix == "/badlength/":
                    self.send_header("Content-Length", "12abc")
                elif prefix not in ("/nolength/", "/nolength-cut/"):
                    self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                if prefix == "/nolength/":
                    self.wfile.write(data)
                elif prefix == "/badlength/":
                    self.wfile.write(data)
                elif prefix in ("/truncated/", "/nolength-cut/"):
                    self.wfile.write(data[: len(data) // 2])
                    self.wfile.flush()
                    self.close_connection = True
                    self.cut = True
                elif prefix == "/slowbody/":
                    self.wfile.write(data[: len(data) // 2])
                    self.wfile.flush()
                    time.sleep(pause)
                    self.wfile.write(data[len(data) // 2:])
                return

            data = self.file_bytes(path)
            if data is None:
                self.not_found()
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    context = None

    def get_request(self):
        sock, address = super().get_request()
        if self.context is not None:
            # The handshake happens in the request's own thread, so a client
            # that refuses the certificate holds nobody up.
            sock = self.context.wrap_socket(sock, server_side=True,
                                            do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass  # refused certificates and hang-ups are the point of some tests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    for name in ("main", "untrusted", "wronghost"):
        parser.add_argument(f"--{name}-cert", required=True)
        parser.add_argument(f"--{name}-key", required=True)
    args = parser.parse_args()

    log_lock = threading.Lock()
    servers = {}
    for name in ("main", "http", "untrusted", "wronghost"):
        server = Server(("127.0.0.1", 0), make_handler(name, args.root, args.log, log_lock))
        if name != "http":
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(getattr(args, f"{name}_cert"), getattr(args, f"{name}_key"))
            server.context = context
        servers[name] = server
        threading.Thread(target=server.serve_forever, daemon=True).start()

    mute = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    mute.bind(("127.0.0.1", 0))
    mute.listen(16)
    held = []

    def hold_connections():
        while True:
            connection, _ = mute.accept()
            held.append(connection)

    threading.Thread(target=hold_connections, daemon=True).start()

    ports = [f"{n}={s.server_address[1]}" for n, s in servers.items()]
    ports.append(f"mute={mute.getsockname()[1]}")
    print("READY " + " ".join(ports), flush=True)
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
    for server in servers.values():
        server.shutdown()


if __name__ == "__main__":
    main()
