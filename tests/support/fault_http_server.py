#!/usr/bin/env python3
"""Faults that nginx will not produce, for the downloader's tests.

Plain HTTP/1.1 on 127.0.0.1 only. Usage:
    fault_http_server.py <port file> <request log>
It binds a free port, writes the number to <port file>, and appends one line
per request to <request log>: "<method> <path> <Range or ->". Bodies are
pattern bytes: byte i is (i * 131 + i // 251) & 0xff.

Paths (<size> in bytes):
    /drop/<size>        HEAD offers ranges; a GET without a Range sends half
                        the body and closes the connection; with a Range it
                        sends the rest (206)
    /status/<code>      that status with no body (204, 404, 416, ...)
    /refuse/<size>      HEAD offers ranges; a GET with a Range gets 416, one
                        without gets the whole body
    /nonerange/<size>   "Accept-Ranges: none"; every GET gets the whole body
    /count/<size>       the whole body sent in pieces over PIECE_DELAY each,
                        counting the GETs in progress
    /stats              "<peak> <current>" of the counted GETs
"""

import http.server
import os
import socketserver
import sys
import threading
import time

# Every loop is bounded: bodies by their size, which is capped.
MAX_BODY_BYTES = 64 * 1024 * 1024
PIECE_BYTES = 16 * 1024
PIECE_DELAY_SECONDS = 0.02

counter_lock = threading.Lock()
counter = {"current": 0, "peak": 0}
log_lock = threading.Lock()


def pattern(start, end):
    return bytes(((i * 131 + i // 251) & 0xFF) for i in range(start, end))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = ""

    def log_message(self, *args):
        pass

    def note(self):
        with log_lock, open(Handler.log_path, "a") as log:
            log.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Range", "-")))

    def parts(self):
        pieces = self.path.strip("/").split("/")
        size = 0
        if len(pieces) > 1 and pieces[1].isdigit():
            size = min(int(pieces[1]), MAX_BODY_BYTES)
        return pieces[0], size

    def range_start(self):
        value = self.headers.get("Range", "")
        if not value.startswith("bytes=") or not value.endswith("-"):
            return None
        digits = value[len("bytes="):-1]
        return int(digits) if digits.isdigit() else None

    def head_only(self, size, ranges):
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.send_header("Content-Type", "application/octet-stream")
        if ranges:
            self.send_header("accept-ranges", ranges)
        self.end_headers()

    def body(self, status, start, end, size, close=False):
        self.send_response(status)
        self.send_header("Content-Length", str(size - start))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        if close:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(pattern(start, end))
        self.wfile.flush()
        if close:
            self.close_connection = True

    def empty(self, status):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_HEAD(self):
        self.note()
        kind, size = self.parts()
        if kind == "status":
            self.empty(size)
        elif kind in ("drop", "refuse"):
            self.head_only(size, "bytes")
        elif kind == "nonerange":
            self.head_only(size, "none")
        elif kind == "count":
            self.head_only(size, None)
        else:
            self.empty(404)

    def do_GET(self):
        self.note()
        kind, size = self.parts()
        start = self.range_start()
        if kind == "status":
            self.empty(size)
        elif kind == "drop" and start is None:
            # Promise the whole body, send half, hang up.
            self.body(200, 0, size // 2, size, close=True)
        elif kind == "drop":
            self.body(206, start, size, size)
        elif kind == "refuse" and start is not None:
            self.empty(416)
        elif kind in ("refuse", "nonerange"):
            self.body(200, 0, size, size)
        elif kind == "count":
            self.counted(size)
        elif kind == "stats":
            with counter_lock:
                text = ("%d %d" % (counter["peak"], counter["current"])).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(text)))
            self.end_headers()
            self.wfile.write(text)
        else:
            self.empty(404)

    def counted(self, size):
        with counter_lock:
            counter["current"] += 1
            counter["peak"] = max(counter["peak"], counter["current"])
        try:
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            for offset in range(0, size, PIECE_BYTES):
                self.wfile.write(pattern(offset, min(size, offset + PIECE_BYTES)))
                self.wfile.flush()
                time.sleep(PIECE_DELAY_SECONDS)
        finally:
            with counter_lock:
                counter["current"] -= 1


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: fault_http_server.py <port file> <request log>\n")
        return 2
    Handler.log_path = sys.argv[2]
    server = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".part", "w") as port_file:
        port_file.write(str(server.server_address[1]))
    # Renamed into place so that a reader never sees half a number.
    os.replace(sys.argv[1] + ".part", sys.argv[1])
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
