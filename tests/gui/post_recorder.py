#!/usr/bin/env python3
# post_recorder.py FOLDER [STATUS LOCATION]: an HTTP server on 127.0.0.1 for the window's form
# posts. It prints "port N" once it listens, answers every POST with 200 (or with STATUS and a
# Location header, a redirection to LOCATION) and writes what it received to
# FOLDER/<n>.request (n = 1, 2, ...): the request line and the header lines as they came, a blank
# line, then the body's bytes. The file appears whole (written aside, then renamed).
import http.server
import os
import sys

folder = sys.argv[1]
status = int(sys.argv[2]) if len(sys.argv) > 3 else 200
location = sys.argv[3] if len(sys.argv) > 3 else None
count = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        global count
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        count += 1
        head = self.requestline + "\r\n"
        head += "".join("%s: %s\r\n" % (k, v) for k, v in self.headers.items())
        path = os.path.join(folder, "%d.request" % count)
        with open(path + ".part", "wb") as out:
            out.write(head.encode("latin-1") + b"\r\n" + body)
        os.rename(path + ".part", path)
        self.send_response(status)
        if location is not None:
            self.send_header("Location", location)
        self.send_header("Content-Length", "2")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(b"OK")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("port", server.server_address[1], flush=True)
server.serve_forever()
