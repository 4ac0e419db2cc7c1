"""The local site every subject opens, and the server that notes when each page reports back.

A page reports with a POST to /report/<event>; the server notes when it arrived and keeps the
answer open until the harness names the page to go to next, so that one launch walks through
every page while the harness measures between them."""

import http.server
import queue
import socket
import threading
import time

# A lab's sign-in page of modest size: styles, a form, a picture, a few paragraphs.
START_PAGE = """<!doctype html>
<html lang="ta"><head><meta charset="utf-8"><title>Pelunna Tamil Labs</title>
<style>
body { margin: 0; font-family: sans-serif; background: #f4f6fb; color: #223; }
header { background: #3366cc; color: white; padding: 16px 32px; font-size: 24px; }
main { max-width: 720px; margin: 32px auto; background: white; padding: 24px 32px;
       border-radius: 8px; box-shadow: 0 2px 8px rgba(0,0,0,.15); }
label { display: block; margin-top: 12px; }
input { width: 100%; padding: 8px; font-size: 16px; box-sizing: border-box; }
button { margin-top: 16px; padding: 10px 24px; background: #3380ff; color: white; border: 0;
         border-radius: 4px; font-size: 16px; }
</style></head>
<body>
<header>
<svg width="28" height="28" viewBox="0 0 28 28"><circle cx="14" cy="14" r="12" fill="#fff"/>
<rect x="11" y="6" width="6" height="11" rx="3" fill="#3366cc"/></svg>
பெலுன்னா தமிழ் ஆய்வகம் — Pelunna Tamil Labs</header>
<main>
<h1>வணக்கம்! Welcome back</h1>
<p>Sign in to continue your listening, reading and speaking exercises.</p>
<form onsubmit="return false">
<label>Learner ID <input name="id" autocomplete="off"></label>
<label>Password <input name="password" type="password"></label>
<button>Sign in</button>
</form>
<p>உச்சரிப்புப் பயிற்சிகளுக்கு ஒலிவாங்கி தேவை. The speaking exercises use your microphone.</p>
</main>
<script>
addEventListener('load', () => {
    fetch('/report/load', {method: 'POST', body: String(performance.now())})
        .then((answer) => answer.text())
        .then((next) => { if (next) location.href = next; });
});
</script>
</body></html>
"""

# Inserts the elements and frames one by one into the live document, as a page script building
# an exercise would, and reports how long until every frame has loaded and the result is laid out
# and painted.
MUTATION_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>mutation</title>
<style>iframe { width: 40px; height: 30px; border: 1px solid #ccc; }</style></head>
<body>
<script>
addEventListener('load', () => {
    const start = performance.now();
    let pending = %(frames)d;
    const report = () => {
        document.body.offsetHeight;
        requestAnimationFrame(() => setTimeout(() => {
            fetch('/report/mutation', {method: 'POST', body: String(performance.now() - start)})
                .then((answer) => answer.text())
                .then((next) => { if (next) location.href = next; });
        }));
    };
    for (let i = 0; i < %(elements)d; i++) {
        const row = document.createElement('div');
        row.className = 'row';
        row.textContent = 'வரி ' + i;
        document.body.appendChild(row);
    }
    for (let i = 0; i < %(frames)d; i++) {
        const frame = document.createElement('iframe');
        frame.addEventListener('load', () => { if (--pending === 0) report(); });
        frame.src = '/frame.html?' + i;
        document.body.appendChild(frame);
    }
});
</script>
</body></html>
"""

FRAME_PAGE = """<!doctype html><meta charset="utf-8"><p>சொல்</p>"""

# The loop's own duration goes with the report; the lines themselves are counted on the client's
# standard output.
FLOOD_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>flood</title></head>
<body>
<script>
addEventListener('load', () => {
    const start = performance.now();
    for (let i = 0; i < %(lines)d; i++) {
        console.log(i);
    }
    fetch('/report/flood', {method: 'POST', body: String(performance.now() - start)})
        .then((answer) => answer.text())
        .then((next) => { if (next) location.href = next; });
});
</script>
</body></html>
"""

IDLE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>idle</title></head>
<body><p>Done.</p>
<script>
addEventListener('load', () => { fetch('/report/idle', {method: 'POST', body: '0'}); });
</script>
</body></html>
"""

ELEMENTS = 10000
FRAMES = 200


class Site:
    """Serves the pages on localhost (IPv4 and IPv6) and hands the harness each report."""

    def __init__(self, port, flood_lines):
        self._pages = {
            "/start.html": START_PAGE,
            "/mutation.html": MUTATION_PAGE % {"elements": ELEMENTS, "frames": FRAMES},
            "/frame.html": FRAME_PAGE,
            "/flood.html": FLOOD_PAGE % {"lines": flood_lines},
            "/idle.html": IDLE_PAGE,
        }
        self._reports = queue.Queue()
        self._lock = threading.Lock()
        self._requests = {}  # path -> monotonic time of its first request since reset()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                now = time.monotonic()
                path = self.path.split("?", 1)[0]
                page = site._pages.get(path)
                with site._lock:
                    site._requests.setdefault(path, now)
                if page is None:
                    self._send(404, b"")
                    return
                self._send(200, page.encode(), "text/html; charset=utf-8")

            def do_POST(self):
                now = time.monotonic()
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length).decode(errors="replace")
                event = self.path.removeprefix("/report/")
                answer = queue.Queue(maxsize=1)
                site._reports.put((event, now, body, answer))
                try:
                    next_page = answer.get(timeout=120)
                except queue.Empty:
                    next_page = ""
                self._send(200, next_page.encode(), "text/plain")

            def _send(self, status, body, kind="text/plain"):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        class Server6(Server):
            address_family = socket.AF_INET6

        self._servers = [Server(("127.0.0.1", port), Handler)]
        try:
            self._servers.append(Server6(("::1", port), Handler))
        except OSError:
            pass  # no IPv6 loopback here: "localhost" then only means 127.0.0.1
        for server in self._servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()

    def reset(self):
        """Forgets what earlier runs asked for; a report still pending is answered empty."""
        with self._lock:
            self._requests = {}
        while True:
            try:
                _, _, _, answer = self._reports.get_nowait()
            except queue.Empty:
                return
            answer.put("")

    def first_request(self, path):
        with self._lock:
            return self._requests.get(path)

    def next_report(self, timeout):
        """(event, arrival time, body, answer) of the next report, or None after timeout; the
        page waits until answer(next_page) is called."""
        try:
            event, when, body, answer = self._reports.get(timeout=timeout)
        except queue.Empty:
            return None
        return event, when, body, answer.put

    def close(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()
