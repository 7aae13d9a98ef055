"""Headless Chromium in the device's network namespace, driven over its DevTools
protocol on a pipe (fd 3 to the browser, fd 4 back): JSON messages ended by a
zero byte. Digest logins are answered with the credentials given."""
import base64
import json
import os
import queue
import shutil
import subprocess
import threading
import time
from urllib.parse import urlsplit


class Chromium:
    def __init__(self, dev, profile, credentials=None):
        self.credentials = credentials
        self.dialogs = []  # the messages of the dialogs (confirm, alert) the pages opened
        self.auth_requests = 0  # the times the browser asked for the login
        self.accept_dialogs = False
        self.unreachable = set()  # URL paths whose requests fail as if the device did not answer
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        cmd = (f"exec {shutil.which('chromium')} --headless=new --no-sandbox --disable-gpu "
               f"--no-first-run --disable-extensions --remote-debugging-pipe "
               f"--user-data-dir={profile} --window-size=1000,900 about:blank "
               f"3<&{to_browser_r} 4>&{from_browser_w}")
        self.proc = subprocess.Popen(
            ["nsenter", "-t", str(dev.pid), "-U", "-n", "--preserve-credentials", "bash", "-c", cmd],
            pass_fds=(to_browser_r, from_browser_w), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next = 0
        self._replies = {}
        self._cond = threading.Condition()
        self._events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Page.enable", session=self.session)
        self.call("Fetch.enable", session=self.session, handleAuthRequests=True,
                  patterns=[{"urlPattern": "*"}])

    def _read(self):
        buf = b""
        while True:
            data = os.read(self._from_browser, 65536)
            if not data:
                break
            buf += data
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                self._dispatch(json.loads(raw))
        with self._cond:
            self._cond.notify_all()

    def _dispatch(self, msg):
        if "id" in msg:
            with self._cond:
                self._replies[msg["id"]] = msg
                self._cond.notify_all()
            return
        method, params = msg.get("method"), msg.get("params", {})
        session = msg.get("sessionId")
        if method == "Fetch.requestPaused":
            if urlsplit(params["request"]["url"]).path in self.unreachable:
                self._send("Fetch.failRequest", session, requestId=params["requestId"],
                           errorReason="ConnectionRefused")
            else:
                self._send("Fetch.continueRequest", session, requestId=params["requestId"])
        elif method == "Page.javascriptDialogOpening":
            with self._cond:
                self.dialogs.append(params.get("message"))
            self._send("Page.handleJavaScriptDialog", session, accept=self.accept_dialogs)
        elif method == "Fetch.authRequired":
            with self._cond:
                self.auth_requests += 1
            user, _, password = (self.credentials or ":").partition(":")
            answer = ({"response": "ProvideCredentials", "username": user, "password": password}
                      if self.credentials else {"response": "CancelAuth"})
            self._send("Fetch.continueWithAuth", session, requestId=params["requestId"],
                       authChallengeResponse=answer)

    def _send(self, method, session, **params):
        with self._cond:
            self._next += 1
            n = self._next
        msg = {"id": n, "method": method, "params": params}
        if session:
            msg["sessionId"] = session
        os.write(self._to_browser, json.dumps(msg).encode() + b"\0")
        return n

    def call(self, method, session=None, timeout=30, **params):
        n = self._send(method, session, **params)
        deadline = time.monotonic() + timeout
        with self._cond:
            while n not in self._replies:
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise AssertionError(f"no answer to {method}")
                self._cond.wait(left)
            reply = self._replies.pop(n)
        if "error" in reply:
            raise AssertionError(f"{method}: {reply['error']}")
        return reply["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", session=self.session, expression=expression,
                           returnByValue=True, awaitPromise=True)
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", session=self.session, url=url)

    def wait_until(self, expression, timeout=20):
        """Polls a JavaScript expression until it is true; returns its last value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"never true: {expression}; page: " +
                                     str(self.evaluate("document.body && document.body.innerText")))
            time.sleep(0.1)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", session=self.session, format="png")["data"]
        path.write_bytes(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except AssertionError:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_browser)
