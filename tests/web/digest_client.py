"""An HTTP client that answers the device's digest challenges itself, as a
browser does (qop=auth, one nonce per challenge, the request count growing), and
can send any header it likes, so that a test can replay or move one. It runs in
the device's network namespace: call it inside `dev.netns`."""
import hashlib
import http.client
import os
import re

from web_client import PORT, REALM


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def challenge_fields(header):
    return dict((m.group(1).lower(), m.group(2) if m.group(2) is not None else m.group(3))
                for m in re.finditer(r'(\w+)=(?:"([^"]*)"|([^\s,]+))', header or ""))


class DigestClient:
    def __init__(self, user, password, host="127.0.0.1"):
        self.user, self.password = user, password
        self.conn = http.client.HTTPConnection(host, PORT, timeout=20)
        self.nonce, self.nc = None, 0

    def authorization(self, method, uri, nonce=None, nc=None):
        nonce = nonce or self.nonce
        if nc is None:
            self.nc += 1
            nc = self.nc
        cnonce = os.urandom(8).hex()
        ha1 = md5(f"{self.user}:{REALM}:{self.password}")
        response = md5(f"{ha1}:{nonce}:{nc:08x}:{cnonce}:auth:{md5(f'{method}:{uri}')}")
        return (f'Digest username="{self.user}", realm="{REALM}", nonce="{nonce}", uri="{uri}", '
                f'algorithm=MD5, response="{response}", qop=auth, nc={nc:08x}, cnonce="{cnonce}"')

    def send(self, method, path, body=None, authorization=None):
        """One request; (status, WWW-Authenticate fields, body). A challenge's nonce is kept."""
        headers = {"Content-Type": "application/x-www-form-urlencoded"} if body is not None else {}
        if authorization:
            headers["Authorization"] = authorization
        self.conn.request(method, path, body=body, headers=headers)
        r = self.conn.getresponse()
        data = r.read()
        fields = challenge_fields(r.getheader("WWW-Authenticate"))
        if r.status == 401 and "nonce" in fields:
            self.nonce, self.nc = fields["nonce"], 0
        return r.status, fields, data

    def login(self, method, path, body=None, fresh=False):
        """The request with the login, on the kept nonce unless `fresh`; a stale
        nonce is replaced once, without asking anyone."""
        if fresh or self.nonce is None:
            self.send(method, path, body)
        status, fields, data = self.send(method, path, body, self.authorization(method, path))
        if status == 401 and fields.get("stale") == "true":
            status, fields, data = self.send(method, path, body, self.authorization(method, path))
        return status, fields, data

    def close(self):
        self.conn.close()
