#!/usr/bin/env python3
"""Loopback demo site for Kesmora: the customer-service site and the advertisement and
update site in one server (python3 standard library only).

Both built-in hosts of a demo build point here (http://127.0.0.1:PORT). Served:
  /tongji.php                   status text for the window title (UTF-8)
  /service/login/index          console login page (the web view's start page)
  /service/login/reg            sign-up page
  /download/                    download page
  /index/index/home?...         support chat page
  /api/ad_website.php?id=1..8   advertisement records: {"picture": ..., "site": ...}
  /pics/<file>                  tile pictures (PNG, JPEG, animated GIF, BMP, ICO, PCX, CUR)
  /sites/1..8                   the advertisers' pages
  /bb/1.txt                     published version text, percent-encoded UTF-8
  /desk/...                     a console that uses the desktop (desk_site.py)

Addresses inside records are built per request from the Host header, so they carry the
port the program really used.

For tests:
  --host ADDRESS           loopback (default 127.0.0.1) or a documentation address
                           (192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24) that the test
                           put on an interface of its own network namespace
  --port 0 --port-file F   take a free port and write its number to F once listening
  --log FILE               one line per request, "METHOD PATH?QUERY", in arrival order,
                           flushed at once
  --arrivals FILE          the same lines, each after the arrival time in seconds on the
                           system's monotonic clock (Python's time.monotonic(), shared
                           by every process): "SECONDS METHOD PATH?QUERY"
  --version-text TEXT      body of /bb/1.txt (default 1.0), sent as given
  --version-file FILE      body of /bb/1.txt read from FILE at every request (wins over
                           --version-text); rewrite the file to change the answer
  --override-dir DIR       a file in DIR named after the percent-encoded path and query
                           (urllib.parse.quote(path, safe="")), e.g.
                           "%2Fapi%2Fad_website.php%3Fid%3D2", replaces that answer; it is
                           read at every request, "{base}" in it becomes
                           http://HOST:PORT, and a file of the same name plus ".status"
                           holding a number sets the status code
  --cert FILE --key FILE   serve HTTPS instead of HTTP
  --start PATH             the console's start page (/service/login/index) redirects
                           to PATH, e.g. /desk/console (desk_site.py)
  --console-actions FILE   words that make the console pages act by themselves (read at
                           every request; console_site.py lists them)
  --down-file FILE         while FILE exists the site is down; it comes back when FILE
                           goes. What FILE holds is the kind of failure: empty or
                           "refuse": nothing listens on the port (connections are
                           refused); "reset": each connection is reset; "close": each
                           request is read and the connection closed without an
                           answer; "500", "502", "503", "504": each request gets that
                           status and a page of the server's own ("DOWN-PAGE status"),
                           as a reverse proxy answers in maintenance. Requests are then
                           logged as "DOWN PATH?QUERY"
  --stall-file FILE        a broken host, read at every request: while FILE holds
                           "silent" every request is read and never answered; while it
                           holds "drip" the answer's head promises a long body of which
                           one byte goes out every quarter of a second. Either holds
                           its connection until the client leaves, at most a minute,
                           then logs "END METHOD PATH?QUERY" (--log)

The console pages (login with a persistent cookie and local storage, links of every
scheme, windows on the same and another host) are in console_site.py.
"""

import argparse
import html
import ipaddress
import json
import mimetypes
import os
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import console_site
import desk_site

HERE = os.path.dirname(os.path.abspath(__file__))
TILES = 8
TILE_PICTURES = {
    1: "tile1.png",
    2: "tile2.jpg",
    3: "tile3.gif",
    4: "tile4.bmp",
    5: "tile5.ico",
    6: "tile6.pcx",
    7: "tile7.cur",
    8: "tile8.png",
}
ADVERTISERS = {
    1: "云帆办公用品",
    2: "橙光摄影工作室",
    3: "绿野农场直销",
    4: "紫檀家具",
    5: "红叶书店",
    6: "青石茶社",
    7: "金穗烘焙",
    8: "远山旅行社",
}
STALL_SECONDS = 60
STATUS_TEXT = "今日接待访客 128 人，在线客服 3 人"
CONTENT_TYPES = {
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".gif": "image/gif",
    ".bmp": "image/bmp",
    ".ico": "image/x-icon",
    ".cur": "image/x-icon",
    ".pcx": "image/x-pcx",
}

PAGE = """<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>{title}</title>
<style>
body {{ font-family: "Noto Sans CJK SC", sans-serif; margin: 0; background: #f3f6fa; color: #223; }}
header {{ background: #1565c0; color: #fff; padding: 14px 24px; font-size: 20px; }}
main {{ max-width: 720px; margin: 32px auto; background: #fff; padding: 24px 32px;
        border-radius: 8px; box-shadow: 0 1px 4px rgba(0,0,0,.15); }}
label {{ display: block; margin: 12px 0 4px; }}
input {{ width: 100%; padding: 8px; box-sizing: border-box; }}
button {{ margin-top: 18px; padding: 8px 28px; background: #1565c0; color: #fff; border: 0;
          border-radius: 4px; }}
</style></head>
<body><header>{title}</header><main>
{body}
</main></body></html>
"""


def page(title, body):
    return PAGE.format(title=html.escape(title), body=body).encode("utf-8")


def reg_page(_query):
    return page("智能客服系统 · 注册使用", """
<form method="post" action="/service/login/reg">
  <label>手机号</label><input name="phone">
  <label>设置密码</label><input name="password" type="password">
  <button type="submit">注册</button>
</form>
""")


def download_page(_query):
    return page("智能客服系统 · 版本下载", """
<p>当前版本：1.0</p>
<p>演示站点不提供安装包下载。</p>
""")


def support_page(query):
    fields = "".join(
        f"<li>{html.escape(k)} = {html.escape(v[0]) if v else ''}</li>"
        for k, v in sorted(query.items()))
    return page("智能客服系统 · 官方客服", f"""
<p>您好，这里是官方客服（演示）。请问有什么可以帮您？</p>
<ul>{fields}</ul>
""")


class DemoSite(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, options):
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        super().__init__(address, DemoHandler)
        self.options = options
        self.log_lock = threading.Lock()
        self.log_file = open(options.log, "a", encoding="utf-8") if options.log else None
        self.arrivals_file = (open(options.arrivals, "a", encoding="utf-8")
                              if options.arrivals else None)

    def record(self, method, target):
        arrived = time.monotonic()
        with self.log_lock:
            if self.log_file is not None:
                self.log_file.write(f"{method} {target}\n")
                self.log_file.flush()
            if self.arrivals_file is not None:
                self.arrivals_file.write(f"{arrived:.6f} {method} {target}\n")
                self.arrivals_file.flush()


class DemoHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Head and body go out in two writes: with Nagle's algorithm the body of an answer on
    # a kept connection waits for the client's delayed acknowledgement (about 40 ms a
    # request), a stall that servers in service do not impose.
    disable_nagle_algorithm = True
    server_version = "KesmoraDemo/1.0"

    def log_message(self, *_args):
        pass  # the request log is the site's own (--log)

    # --- answering

    def send(self, status, body, content_type, head_only=False, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if not head_only:
            self.wfile.write(body)

    def base(self):
        scheme = "https" if self.server.options.cert else "http"
        host = self.headers.get("Host") or "%s:%d" % self.server.server_address[:2]
        return f"{scheme}://{host}"

    def not_found(self):
        return 404, page("页面不存在", "<p>页面不存在（404）。</p>"), "text/html; charset=utf-8"

    # --- the site

    def override(self, target):
        folder = self.server.options.override_dir
        if not folder:
            return None
        name = os.path.join(folder, urllib.parse.quote(target, safe=""))
        try:
            with open(name, "rb") as f:
                body = f.read().replace(b"{base}", self.base().encode("ascii"))
        except OSError:
            return None
        status = 200
        try:
            with open(name + ".status", encoding="ascii") as f:
                status = int(f.read().strip())
        except (OSError, ValueError):
            pass
        content_type = mimetypes.guess_type(urllib.parse.urlsplit(target).path)[0]
        return status, body, content_type or "text/plain; charset=utf-8"

    def version_text(self, query):
        options = self.server.options
        if "v" in query:
            return query["v"][0].encode("utf-8")
        if options.version_file:
            try:
                with open(options.version_file, "rb") as f:
                    return f.read()
            except OSError:
                pass
        return options.version_text.encode("utf-8")

    def record_body(self, query):
        try:
            tile = int(query.get("id", [""])[0])
        except ValueError:
            return None
        if tile not in TILE_PICTURES:
            return None
        base = self.base()
        return json.dumps({
            "id": tile,
            "picture": f"{base}/pics/{TILE_PICTURES[tile]}",
            "site": f"{base}/sites/{tile}",
        }).encode("ascii")

    def picture(self, name):
        root = os.path.abspath(self.server.options.root)
        path = os.path.abspath(os.path.join(root, name))
        if os.path.dirname(path) != root or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            body = f.read()
        kind = CONTENT_TYPES.get(os.path.splitext(path)[1].lower(), "application/octet-stream")
        return 200, body, kind

    def site_page(self, tile):
        if not tile.isdigit() or int(tile) not in ADVERTISERS:
            return None
        name = ADVERTISERS[int(tile)]
        return 200, page(f"{name}（示例广告主 {tile}）", f"""
<p>这是示例广告主“{html.escape(name)}”的页面，由演示站点提供。</p>
<p>点击广告位 {tile} 打开了这里。</p>
"""), "text/html; charset=utf-8"

    def answer(self, method, target, form=None):
        found = self.override(target)
        if found is not None:
            return found
        parts = urllib.parse.urlsplit(target)
        path, query = parts.path, urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        console = console_site.answer(self, method, path, query, form, page)
        if console is not None:
            return console
        html_pages = {
            "/service/login/reg": reg_page,
            "/download/": download_page,
            "/index/index/home": support_page,
        }
        if path in html_pages:
            return 200, html_pages[path](query), "text/html; charset=utf-8"
        if path == "/tongji.php":
            return 200, STATUS_TEXT.encode("utf-8"), "text/plain; charset=utf-8"
        if path == "/bb/1.txt":
            return 200, self.version_text(query), "text/plain; charset=utf-8"
        if path == "/api/ad_website.php":
            body = self.record_body(query)
            if body is not None:
                return 200, body, "application/json"
        if path.startswith("/pics/"):
            found = self.picture(path[len("/pics/"):])
            if found is not None:
                return found
        if path.startswith("/sites/"):
            found = self.site_page(path[len("/sites/"):])
            if found is not None:
                return found
        if path == "/favicon.ico":
            return self.picture(TILE_PICTURES[5]) or self.not_found()
        return self.not_found()

    # --- a broken host (--stall-file)

    def stall_mode(self):
        name = self.server.options.stall_file
        if not name:
            return ""
        try:
            with open(name, encoding="ascii") as f:
                mode = f.read().strip()
        except (OSError, ValueError):
            return ""
        return mode if mode in ("silent", "drip") else ""

    def stall(self, method, mode):
        """Holds the connection until the client leaves or STALL_SECONDS pass."""
        deadline = time.monotonic() + STALL_SECONDS
        try:
            if mode == "drip":
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(1 << 20))
                self.end_headers()
                self.wfile.flush()
            self.connection.settimeout(0.25)
            while time.monotonic() < deadline:
                if mode == "drip":
                    self.wfile.write(b" ")
                    self.wfile.flush()
                try:
                    if self.connection.recv(1) == b"":
                        break  # the client left
                except socket.timeout:
                    pass
        except OSError:
            pass
        self.close_connection = True
        self.server.record("END", f"{method} {self.path}")

    # --- a host that is down in another way than refusing (--down-file)

    def down_mode(self):
        mode = read_down_mode(self.server.options)
        return mode if mode in DOWN_ANSWERS else ""

    def answer_down(self, mode):
        self.server.record("DOWN", self.path)
        self.close_connection = True
        if mode == "reset":
            # A zero linger time makes the close a reset.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            return
        if mode == "close":
            return
        body = f"<!DOCTYPE html><title>DOWN-PAGE {mode}</title><p>DOWN-PAGE {mode}</p>"
        self.send(int(mode), body.encode("ascii"), "text/html; charset=utf-8")

    def handle_method(self, method):
        down = self.down_mode()
        if down:
            self.answer_down(down)
            return
        self.server.record(method, self.path)
        mode = self.stall_mode()
        if mode:
            self.stall(method, mode)
            return
        form = None
        raw = b""
        length = int(self.headers.get("Content-Length") or 0)
        if length > 0:
            raw = self.rfile.read(min(length, 1 << 20))
            form = urllib.parse.parse_qs(raw.decode("utf-8", "replace"))
        if desk_site.answer(self, method, raw):
            return
        status, body, kind, *headers = self.answer(method, self.path, form)
        self.send(status, body, kind, head_only=(method == "HEAD"),
                  headers=headers[0] if headers else ())

    def do_GET(self):
        self.handle_method("GET")

    def do_HEAD(self):
        self.handle_method("HEAD")

    def do_POST(self):
        self.handle_method("POST")


# The documentation ranges (TEST-NET-1, -2, -3): never routed, so a test may put one on
# an interface of its own network namespace without reaching anybody.
TEST_NETS = [ipaddress.ip_network(n) for n in ("192.0.2.0/24", "198.51.100.0/24", "203.0.113.0/24")]


def test_address(host):
    try:
        address = ipaddress.ip_address(host)
    except ValueError:
        return False
    return any(address in net for net in TEST_NETS)


def main(argv):
    parser = argparse.ArgumentParser(description="Kesmora's loopback demo site")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--port-file")
    parser.add_argument("--log")
    parser.add_argument("--arrivals")
    parser.add_argument("--root", default=os.path.join(HERE, "pics"),
                        help="folder of the tile pictures")
    parser.add_argument("--version-text", default="1.0")
    parser.add_argument("--version-file")
    parser.add_argument("--override-dir")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--console-actions")
    parser.add_argument("--down-file")
    parser.add_argument("--stall-file")
    parser.add_argument("--start")
    options = parser.parse_args(argv)
    if options.host not in ("127.0.0.1", "::1", "localhost") and not test_address(options.host):
        parser.error("the demo site listens on loopback or a documentation address only")

    port = options.port
    announced = False
    try:
        while True:
            if is_down(options):
                time.sleep(0.05)
                continue
            site = open_site(options, port)
            port = site.server_address[1]
            if not announced:
                announce(options, port)
                announced = True
            serve_until_down(site, options)
    except KeyboardInterrupt:
        pass


# The failures of --down-file in which the site still listens.
DOWN_ANSWERS = ("reset", "close", "500", "502", "503", "504")


def read_down_mode(options):
    """What the down file holds ("refuse" for an empty one), "" when the site is up."""
    if not options.down_file:
        return ""
    try:
        with open(options.down_file, encoding="ascii") as f:
            return f.read().strip() or "refuse"
    except (OSError, ValueError):
        return ""


def is_down(options):
    """True while nothing is to listen (the down file asks for refused connections)."""
    mode = read_down_mode(options)
    return bool(mode) and mode not in DOWN_ANSWERS


def open_site(options, port):
    site = DemoSite((options.host, port), options)
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        site.socket = context.wrap_socket(site.socket, server_side=True)
    return site


def announce(options, port):
    if options.port_file:
        temporary = options.port_file + ".tmp"
        with open(temporary, "w", encoding="ascii") as f:
            f.write(f"{port}\n")
        os.replace(temporary, options.port_file)
    scheme = "https" if options.cert else "http"
    print(f"demo site on {scheme}://{options.host}:{port}", flush=True)


def serve_until_down(site, options):
    """Serves until the down file appears (forever without one), then closes the
    listening socket so that connections are refused."""
    worker = threading.Thread(target=site.serve_forever, kwargs={"poll_interval": 0.05},
                              daemon=True)
    worker.start()
    try:
        while not is_down(options):
            time.sleep(0.05)
    finally:
        site.shutdown()
        site.server_close()
        worker.join()


if __name__ == "__main__":
    main(sys.argv[1:])
