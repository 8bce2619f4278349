"""The demo site's console that uses the desktop (served by server.py under /desk/):

  /desk/console                 a console page: a chime on load, then the steps queued
                                with POST /desk/step, one per line, fields separated by
                                tabs (see CONSOLE); it reports what happened as
                                GET /desk/report?what=...&result=... (the request log of
                                server.py --log keeps them)
  /desk/step                    POST queues steps, GET hands out the next (204: none)
  /desk/chime.wav               the chime, a short tone
  /desk/file?name=N&size=S[&seconds=T]
                                S bytes of desk_bytes(S), offered as attachment "N" as
                                given (hostile names included); spread over T seconds
                                in ten parts when T is given (a download in progress)
  /desk/cutoff?size=S           announces S bytes, sends half of them and hangs up
  /desk/soak[?notify=0][&every=MS][&poll=MS]
                                a busy console for a working day: polls /desk/poll every
                                300 ms (poll=MS; 0: never) keeping nothing, and every
                                2 s (MS) shows a notification (not with notify=0) and a
                                new unread count in its title
  /desk/poll                    the poll's small answer

With server.py --start PATH, the console's start page /service/login/index redirects to
PATH (e.g. /desk/console).
"""

import collections
import io
import math
import socket
import threading
import time
import urllib.parse
import wave

STEPS = collections.deque()
STEPS_LOCK = threading.Lock()

CONSOLE = """<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>智能客服系统 · 控制台</title></head>
<body style="font-family: sans-serif">
<h1>智能客服系统 · 控制台</h1>
<p>演示：通知、标题计数、提示音、下载。</p>
<p>ticket 1024 · ticket 2048</p>
<ul id="done"></ul>
<script>
// Steps: "notify TAG TITLE BODY", "title TEXT", "viewport", "download URL", "geo", "mic",
// "zoom", "play", "keep TEXT", "hang" (the page's main thread never comes back) (fields
// separated by tabs). At its load the page reports what it keeps ("kept": local
// storage, then the cookie, joined by "|").
function report(what, result) {
  fetch("/desk/report?what=" + encodeURIComponent(what) + "&result=" +
        encodeURIComponent(result)).catch(() => {});
}
const chime = new Audio("/desk/chime.wav");
function play(label) {
  chime.currentTime = 0;
  chime.play().then(() => report(label, "allowed"), e => report(label, e.name));
}
function notify(tag, title, body) {
  Notification.requestPermission().then(answer => {
    report("permission", answer);
    if (answer !== "granted") return;
    const note = new Notification(title, {body: body, tag: tag});
    note.onclick = () => report("click", tag);
    note.onshow = () => report("shown", tag);
  });
}
function download(url) {
  const link = document.createElement("a");
  link.href = url;
  link.download = "";
  document.body.appendChild(link);
  link.click();
  link.remove();
}
const steps = {
  notify: a => notify(a[0], a[1], a[2]),
  title: a => { document.title = a[0]; report("title", a[0]); },
  viewport: () => report("viewport", window.innerHeight + "x" + window.innerWidth),
  download: a => download(a[0]),
  geo: () => navigator.geolocation.getCurrentPosition(
      () => report("geo", "allowed"), e => report("geo", "denied:" + e.code)),
  mic: () => navigator.mediaDevices.getUserMedia({audio: true}).then(
      () => report("mic", "allowed"), e => report("mic", e.name)),
  zoom: () => report("zoom", window.devicePixelRatio.toFixed(2)),
  play: () => play("play"),
  hang: () => setTimeout(() => { for (;;) {} }, 0),
  keep: a => {
    localStorage.setItem("kesmora_kept", a[0]);
    document.cookie = "kesmora_kept=" + encodeURIComponent(a[0]) + "; Max-Age=86400; Path=/";
    report("keep", a[0]);
  },
};
function kept() {
  const cookie = document.cookie.match(/(?:^|; )kesmora_kept=([^;]*)/);
  return (localStorage.getItem("kesmora_kept") || "") + "|" +
         (cookie ? decodeURIComponent(cookie[1]) : "");
}
function run(line) {
  const fields = line.split("\\t");
  const step = steps[fields[0]];
  if (step) step(fields.slice(1));
  const item = document.createElement("li");
  item.textContent = line;
  document.getElementById("done").appendChild(item);
}
function poll() {
  fetch("/desk/step").then(r => r.status === 200 ? r.text() : "").then(text => {
    if (text) text.split("\\n").filter(l => l).forEach(run);
  }).catch(() => {}).finally(() => setTimeout(poll, 200));
}
window.addEventListener("resize", () => report("zoom", window.devicePixelRatio.toFixed(2)));
play("play");
report("kept", kept());
report("zoom", window.devicePixelRatio.toFixed(2));
poll();
</script></body></html>
"""


SOAK = """<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>控制台</title></head>
<body style="font-family: sans-serif">
<h1>智能客服系统 · 控制台</h1>
<p id="count">0</p>
<script>
// A console at work: it keeps no references of its own, so what grows is the shell's.
let unread = 0;
const query = new URLSearchParams(location.search);
const notify = query.get("notify") !== "0";
const every = Number(query.get("every")) || 2000;
Notification.requestPermission();
const pollEvery = query.has("poll") ? Number(query.get("poll")) : 300;
if (pollEvery > 0) {
  setInterval(() => {
    fetch("/desk/poll").then(r => r.text()).catch(() => {});
  }, pollEvery);
}
setInterval(() => {
  unread += 1;
  document.title = "(" + unread + ") 控制台";
  document.getElementById("count").textContent = String(unread);
  if (notify && Notification.permission === "granted")
    new Notification("新消息", {body: "第 " + unread + " 条消息"});
}, every);
</script></body></html>
"""


def desk_bytes(size):
    """The body of /desk/file: a pattern that shows any lost, doubled or moved byte."""
    return bytes((i * 7 + i // 251) % 256 for i in range(size))


def desk_chime():
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"".join(
            int(8000 * math.sin(2 * math.pi * 880 * t / 8000)).to_bytes(2, "little", signed=True)
            for t in range(2400)))
    return out.getvalue()


def attachment(name):
    """Content-Disposition naming `name` as sent, hostile parts included."""
    return "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe="")


def send(handler, status, body, content_type, headers=()):
    handler.send_response(status)
    handler.send_header("Content-Type", content_type)
    for name, value in headers:
        handler.send_header(name, value)
    handler.send_header("Content-Length", str(len(body)))
    handler.send_header("Cache-Control", "no-store")
    handler.end_headers()
    handler.wfile.write(body)


def send_paced(handler, body, name, seconds):
    """The body in ten parts, `seconds` apart in all; the client sees it arrive."""
    handler.send_response(200)
    handler.send_header("Content-Type", "application/octet-stream")
    handler.send_header("Content-Disposition", attachment(name))
    handler.send_header("Content-Length", str(len(body)))
    handler.send_header("Cache-Control", "no-store")
    handler.end_headers()
    part = max(1, -(-len(body) // 10))
    for start in range(0, len(body), part):
        handler.wfile.write(body[start:start + part])
        handler.wfile.flush()
        time.sleep(min(seconds, 60.0) / 10)


def step(handler, method, raw):
    if method == "POST":
        with STEPS_LOCK:
            STEPS.append(raw.decode("utf-8", "replace"))
        send(handler, 204, b"", "text/plain")
        return
    with STEPS_LOCK:
        line = STEPS.popleft() if STEPS else ""
    send(handler, 200 if line else 204, line.encode("utf-8"), "text/plain; charset=utf-8")


def cut_off(handler, size):
    handler.send_response(200)
    handler.send_header("Content-Type", "application/octet-stream")
    handler.send_header("Content-Disposition", attachment("cut-off.bin"))
    handler.send_header("Content-Length", str(size))
    handler.end_headers()
    handler.wfile.write(desk_bytes(size // 2))
    handler.wfile.flush()
    handler.close_connection = True
    handler.connection.shutdown(socket.SHUT_RDWR)


def answer(handler, method, raw):
    """Answers the request when it is one of the desk's; True when it did."""
    parts = urllib.parse.urlsplit(handler.path)
    query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
    start = getattr(handler.server.options, "start", None)
    if parts.path == "/service/login/index" and start and method == "GET":
        send(handler, 302, b"", "text/plain", [("Location", start)])
    elif parts.path == "/desk/console":
        send(handler, 200, CONSOLE.encode("utf-8"), "text/html; charset=utf-8")
    elif parts.path == "/desk/soak":
        send(handler, 200, SOAK.encode("utf-8"), "text/html; charset=utf-8")
    elif parts.path == "/desk/poll":
        send(handler, 200, b'{"waiting":0}', "application/json")
    elif parts.path == "/desk/step":
        step(handler, method, raw)
    elif parts.path == "/desk/report":
        send(handler, 200, b"", "text/plain")
    elif parts.path == "/desk/chime.wav":
        send(handler, 200, desk_chime(), "audio/wav")
    elif parts.path == "/desk/file":
        name = query.get("name", ["file"])[0]
        body = desk_bytes(int(query.get("size", ["1000"])[0]))
        seconds = float(query.get("seconds", ["0"])[0])
        if seconds > 0:
            send_paced(handler, body, name, seconds)
        else:
            send(handler, 200, body, "application/octet-stream",
                 [("Content-Disposition", attachment(name))])
    elif parts.path == "/desk/cutoff":
        cut_off(handler, int(query.get("size", ["1000000"])[0]))
    else:
        return False
    return True
