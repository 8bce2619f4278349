"""The console part of the demo site: a login that keeps its session in a persistent
cookie and in local storage, links of every scheme, and windows opened on the same and
on another host. Used by server.py; python3 standard library only.

Pages:
  GET  /service/login/index       the console when the session cookie is there, else the
                                  login form
  POST /service/login/index       logs in: sets the cookie (30 days) and shows the console
  GET  /service/login/logout      drops the cookie
  GET  /service/console/redirect?to=ADDR
                                  302 to one of the console's own non-web addresses
  GET  /service/console/popup?kind=K
                                  the page opened in a new window; it reports what it
                                  sees of its opener
  GET  /service/console/flood?to=own|other
                                  a page that calls window.open 50 times at its load
                                  (without a click) and again at each click on the one
                                  button that covers it: same-host windows or
                                  other-host ones
  GET  /service/console/state?... /service/console/popup-state?... /service/console/done?...
                                  reports of the pages' scripts (answered 204; the
                                  request log keeps them)

Actions: the words of the actions file (read at every request) make the pages act by
themselves, for tests:
  login:NAME   the login form fills in NAME and sends itself
  schemes      the console first covers itself with one link that the operator clicks
               (a real click, as from the desktop): each click reports
               /service/console/clicked?n=N and points the link at the next non-web
               address; after the last one the link goes and the console tries every
               non-web address by every route (link, redirect, script, form, frame, new
               window) by script, then covers itself with a link to a page on another
               host in a new window (a click on it must reach the desktop's browser) and
               reports /service/console/done?step=schemes
  loaded       the login and console pages report /service/login/loaded?page=P at their
               load event (for start-up measurements)
  typing       the login page is covered by one input field, focused, that reports
               /service/console/typed?text=TEXT (its whole text) at every keystroke,
               /service/console/typed?text= once it is ready and
               (each of these followed by &stored=S&cookie=C: the text it keeps
               in local storage and in a cookie at every keystroke, as the last
               run left them)
               /service/console/typed?clicked=T when the mouse is pressed on it
  popups       the console covers itself with a link that takes three clicks (each
               reports /service/console/clicked?popup=N): the first opens a same-host
               window by script, the second by the target=_blank link itself, the third
               an other-host window by script; then it reports
               /service/console/done?step=popups
"""

import html
import json
import re
import urllib.parse

COOKIE = "kesmora_console"
STORAGE_KEY = "kesmora_console_user"
SESSION_SECONDS = 30 * 24 * 3600

# Addresses a chat could carry that must never leave the console.
NON_WEB = [
    "mailto:kefu@example.com",
    "tel:+8610123456",
    "sms:+8610123456",
    "smb://127.0.0.1/share",
    "ssh://demo@127.0.0.1/",
    "ftp://127.0.0.1/pub/",
    "file:///etc/passwd",
    "irc://127.0.0.1/kesmora",
    "magnet:?xt=urn:btih:0000000000000000000000000000000000000000",
    "kesmora-demo://run?cmd=calc",
    "vscode://file/etc/passwd",
    "x-scheme-handler:demo",
]


def user_of(cookie_header):
    for part in (cookie_header or "").split(";"):
        name, _, value = part.strip().partition("=")
        if name == COOKIE and re.fullmatch(r"[A-Za-z0-9_]{1,32}", value):
            return value
    return None


def actions(options):
    if not options.console_actions:
        return []
    try:
        with open(options.console_actions, encoding="utf-8") as f:
            return f.read().split()
    except OSError:
        return []


def load_report(acts, name):
    if "loaded" not in acts:
        return ""
    return ("<script>addEventListener('load', function () { new Image().src = "
            f"'/service/login/loaded?page={name}&t=' + Date.now(); }});</script>")


TYPING_FIELD = """
<input id="typed" autocomplete="off" style="position:fixed;left:0;top:0;width:100%;height:100%;
  z-index:9;font-size:32px;box-sizing:border-box">
<script>
var typed = document.getElementById('typed');
function typedCookie() {
  var m = document.cookie.match(/(?:^|; )kesmora_typed=([^;]*)/);
  return m ? decodeURIComponent(m[1]) : '';
}
function reportTyped() {
  new Image().src = '/service/console/typed?text=' + encodeURIComponent(typed.value) +
    '&stored=' + encodeURIComponent(localStorage.getItem('kesmora_typed') || '') +
    '&cookie=' + encodeURIComponent(typedCookie()) + '&t=' + Date.now();
}
function keepTyped() {
  localStorage.setItem('kesmora_typed', typed.value);
  document.cookie = 'kesmora_typed=' + encodeURIComponent(typed.value) + '; Max-Age=86400; Path=/';
}
typed.addEventListener('input', keepTyped);
typed.addEventListener('input', reportTyped);
typed.addEventListener('mousedown', function () {
  new Image().src = '/service/console/typed?clicked=' + Date.now();
});
typed.focus();
reportTyped();
</script>"""


def login_page(page, acts):
    auto = next((a[len("login:"):] for a in acts if a.startswith("login:")), "")
    script = load_report(acts, "login")
    if "typing" in acts:
        script += TYPING_FIELD
    if auto:
        script += f"""<script>
document.querySelector('[name=username]').value = {json.dumps(auto)};
document.querySelector('[name=password]').value = 'demo';
document.forms[0].submit();
</script>"""
    return page("智能客服系统 · 管理后台登录", f"""
<form method="post" action="/service/login/index">
  <label>账号</label><input name="username" autocomplete="username">
  <label>密码</label><input name="password" type="password" autocomplete="current-password">
  <button type="submit">登录</button>
</form>
<p><a href="/service/login/reg">注册新账号</a> · <a href="/download/">下载客户端</a></p>
{script}""")


SCHEMES_SCRIPT = """
var COVER_CSS = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:9;' +
  'background:rgba(21,101,192,.2);display:block';
function clickRound(done) {
  var cover = document.createElement('a'), n = 0;
  cover.id = 'click-me';
  cover.style.cssText = COVER_CSS;
  cover.href = NON_WEB[0];
  cover.addEventListener('click', function () {
    report('/service/console/clicked?n=' + (++n));
    setTimeout(function () {
      if (n < NON_WEB.length) { cover.href = NON_WEB[n]; return; }
      cover.remove();
      done();
    }, 0);
  });
  document.body.appendChild(cover);
}
function tryAll(done) {
  var list = NON_WEB, i = 0;
  var frames = [0, 1].map(function () {
    var f = document.createElement('iframe');
    f.style.display = 'none';
    document.body.appendChild(f);
    return f;
  });
  function step() {
    if (i >= list.length) { done(); return; }
    var target = list[i++];
    document.getElementById('link-' + (i - 1)).click();
    var blank = document.createElement('a');
    blank.href = target; blank.target = '_blank'; document.body.appendChild(blank); blank.click();
    window.open(target);
    frames[0].src = target;
    frames[1].src = '/service/console/redirect?to=' + encodeURIComponent(target);
    setTimeout(step, 150);
  }
  step();
}
function finishSchemes() {
  // A form and the page itself last: each would leave the page if it were let through.
  var form = document.getElementById('scheme-form');
  form.action = NON_WEB[4];
  form.submit();
  setTimeout(function () {
    location.href = '/service/console/redirect?to=' + encodeURIComponent(NON_WEB[0]);
    setTimeout(function () {
      location.href = NON_WEB[3];
      setTimeout(function () {
        // Windows need a click of the operator's: one more opens the other host's page.
        var last = document.createElement('a');
        last.id = 'other-host';
        last.href = OTHER_HOST + '/sites/3';
        last.target = '_blank';
        last.style.cssText = COVER_CSS;
        last.addEventListener('click', function () { setTimeout(function () { last.remove(); }, 0); });
        document.body.appendChild(last);
        report('/service/console/done?step=schemes');
      }, 500);
    }, 500);
  }, 500);
}
"""

POPUPS_SCRIPT = """
function popups() {
  // Windows need a click of the operator's, one each: a cover takes three clicks.
  var cover = document.createElement('a'), n = 0;
  cover.id = 'popup-cover';
  cover.style.cssText = COVER_CSS;
  cover.href = '/service/console/popup?kind=link';
  cover.target = '_blank';
  cover.addEventListener('click', function (e) {
    report('/service/console/clicked?popup=' + (++n));
    if (n === 2)
      return; // the link itself opens its window
    e.preventDefault();
    if (n === 1) {
      window.open('/service/console/popup?kind=open', 'kesmora_open', 'width=640,height=480');
      return;
    }
    cover.remove();
    window.open(OTHER_HOST + '/sites/4');
    report('/service/console/done?step=popups');
  });
  document.body.appendChild(cover);
}
"""


def console_page(page, user, via, acts, base):
    other = urllib.parse.urlsplit(base)
    other_host = f"{other.scheme}://localhost:{other.port}"
    links = "".join(
        f'<li><a id="link-{i}" href="{html.escape(a)}">{html.escape(a)}</a></li>'
        for i, a in enumerate(NON_WEB))
    redirects = "".join(
        f'<li><a href="/service/console/redirect?to={urllib.parse.quote(a, safe="")}">'
        f'跳转到 {html.escape(a)}</a></li>' for a in NON_WEB[:3])
    run = []
    if "schemes" in acts:
        run.append("clickRound(function () { tryAll(finishSchemes); });")
    if "popups" in acts:
        run.append("popups();")
    return page("智能客服系统 · 控制台", f"""
<p>欢迎，<b id="user">{html.escape(user)}</b>。这是演示站点的模拟控制台。</p>
<p id="stored">本机保存的账号：</p>
<ul><li>待接待会话：2</li><li>今日已接待：128</li><li>在线客服：3</li></ul>
<h3>访客发来的链接</h3><ul>{links}</ul><ul>{redirects}</ul>
<form id="scheme-form" method="get" action="ssh://demo@127.0.0.1/"><button>提交表单</button></form>
<p><a id="popup-link" href="/service/console/popup?kind=link" target="_blank">在新窗口打开会话详情</a>
 · <a href="{other_host}/sites/5" target="_blank">在浏览器中打开外部网站</a></p>
<p><a href="/service/login/logout">退出登录</a></p>
<script>
var NON_WEB = {json.dumps(NON_WEB)};
var OTHER_HOST = {json.dumps(other_host)};
function report(path) {{ var i = new Image(); i.src = path + (path.indexOf('?') < 0 ? '?' : '&') + 't=' + Date.now(); }}
if ({json.dumps(via)} === 'login') localStorage.setItem('{STORAGE_KEY}', {json.dumps(user)});
var stored = localStorage.getItem('{STORAGE_KEY}') || '';
document.getElementById('stored').textContent += stored;
report('/service/console/state?via={via}&cookie={user}&storage=' + encodeURIComponent(stored));
{SCHEMES_SCRIPT}
{POPUPS_SCRIPT}
{"".join(run)}
</script>{load_report(acts, "console")}""")


def popup_page(page, user, kind):
    return page("演示弹窗", f"""
<p>会话详情（演示）。</p>
<script>
var seen = 'none';
try {{ seen = window.opener ? window.opener.location.pathname : 'none'; }} catch (e) {{ seen = 'blocked'; }}
var i = new Image();
i.src = '/service/console/popup-state?kind={html.escape(kind)}&cookie={user or ''}&opener=' + encodeURIComponent(seen);
</script>""")


def flood_page(page, to, base):
    other_host = base.replace("127.0.0.1", "localhost")
    target = "/service/console/popup?kind=flood" if to == "own" else other_host + "/sites/4?kind=flood"
    return page("演示弹窗轰炸", f"""
<button id="flood" style="position:fixed;left:0;top:0;width:100%;height:100%">打开</button>
<script>
function flood() {{ for (var n = 0; n < 50; ++n) window.open({json.dumps(target)} + '&n=' + n); }}
document.getElementById('flood').addEventListener('click', flood);
flood();
</script>""")


def answer(handler, method, path, query, form, page):
    """The console's answer as (status, body, content type, extra headers), or None when
    the address is not the console's."""
    options = handler.server.options
    acts = actions(options)
    user = user_of(handler.headers.get("Cookie"))
    kind = "text/html; charset=utf-8"
    if path == "/service/login/index" and method == "POST":
        name = (form or {}).get("username", [""])[0]
        name = re.sub(r"[^A-Za-z0-9_]", "", name)[:32] or "demo"
        cookie = f"{COOKIE}={name}; Max-Age={SESSION_SECONDS}; Path=/; HttpOnly; SameSite=Lax"
        return 200, console_page(page, name, "login", acts, handler.base()), kind, [("Set-Cookie", cookie)]
    if path == "/service/login/index":
        if user:
            return 200, console_page(page, user, "cookie", acts, handler.base()), kind, []
        return 200, login_page(page, acts), kind, []
    if path == "/service/login/logout":
        return 302, b"", kind, [("Set-Cookie", f"{COOKIE}=; Max-Age=0; Path=/"),
                                ("Location", "/service/login/index")]
    if path == "/service/console/redirect":
        target = query.get("to", [""])[0]
        if target in NON_WEB:
            return 302, b"", kind, [("Location", target)]
        return None
    if path == "/service/console/popup":
        return 200, popup_page(page, user, query.get("kind", ["open"])[0]), kind, []
    if path == "/service/console/flood":
        return 200, flood_page(page, query.get("to", ["own"])[0], handler.base()), kind, []
    if path in ("/service/console/state", "/service/console/popup-state", "/service/console/done",
                "/service/console/clicked", "/service/console/typed", "/service/login/loaded"):
        return 204, b"", "text/plain", []
    return None
