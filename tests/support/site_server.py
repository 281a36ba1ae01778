"""A web server for browser tests: every address it is asked for answers
with a small page whose title and heading are that address's host and path.
Listens on 127.0.0.1 port 80 (HTTP) and 443 (HTTPS with a certificate made
for the run), so that with a private /etc/hosts pages are served under
real-looking names. Prints "ready" once both listen, then "served <host><path>
<epoch ms>" for every page."""
import html
import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0]
        where = html.escape(host + self.path)
        body = ("<!doctype html><html><head><meta charset=utf-8><title>%s</title></head>"
                "<body><h1>%s</h1><p>A page served for a test.</p></body></html>"
                % (where, where)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        print("served %s%s %d" % (host, self.path, time.time() * 1000), flush=True)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def certificate(folder):
    key, cert = os.path.join(folder, "site.key"), os.path.join(folder, "site.crt")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=test-site", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    return key, cert


def main():
    folder = sys.argv[1]
    plain = Server(("127.0.0.1", 80), Handler)
    secure = Server(("127.0.0.1", 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    key, cert = certificate(folder)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
