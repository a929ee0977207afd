#!/usr/bin/env python3
"""A small HTTPS file server for the update tests: serves a folder, logs each request path to a file.
A file named .delay in the folder holds seconds to wait before each answer (a slow server).

usage: https_server.py PORT FOLDER CERT KEY REQUEST_LOG
"""
import http.server
import os
import ssl
import sys
import time

port, folder, cert, key, request_log = sys.argv[1:6]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)

    def do_GET(self):
        with open(request_log, "a") as log:
            log.write(self.path + "\n")
        delay = os.path.join(folder, ".delay")
        if os.path.exists(delay):
            with open(delay) as seconds:
                time.sleep(float(seconds.read() or 0))
        super().do_GET()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("ready", flush=True)
server.serve_forever()
