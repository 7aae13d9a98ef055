"""An FTP server (pyftpdlib) for the transfer-bound tests, started inside the
device's network namespace like device_peer.FtpServer:

    slow_ftp_server.py FOLDER USER PASSWORD MODE

MODE "list": the data connection of a listing trickles, two bytes a second;
"retr": that of a retrieve does; "throttled": a retrieve is sent at 32 KiB/s,
fast enough for the client to take it whole; "endless": a listing is an endless run of
generated names (up to 300 MB), sent as fast as the client takes it; "stor":
an upload is taken at 1.5 KB/s; "silent": no FTP at all, connections are
accepted and never answered (no banner)."""
import logging
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import BufferedIteratorProducer, DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

ENDLESS_BYTES = 300 * 1024 * 1024


class SlowUpload(ThrottledDTPHandler):
    read_limit = 1536


class Trickle(ThrottledDTPHandler):
    """Two bytes a second on the transfers of the trickled command, the others
    at once (a data connection is made on PORT, before its command is known)."""
    write_limit = 2
    trickled = ""

    def send(self, data):
        if getattr(self, "cmd", None) == self.trickled:
            return super().send(data)
        return DTPHandler.send(self, data)


def names():
    line = 0
    sent = 0
    while sent < ENDLESS_BYTES:
        chunk = b"".join(b"project%012d.q_p\r\n" % n for n in range(line, line + 2048))
        line += 2048
        sent += len(chunk)
        yield chunk


class Handler(FTPHandler):
    endless = False

    def ftp_NLST(self, path):
        if self.endless:
            self.push_dtp_data(BufferedIteratorProducer(names()), isproducer=True, cmd="NLST")
            return path
        return super().ftp_NLST(path)


def silent():
    listener = socket.create_server(("127.0.0.1", 21))
    sys.stderr.write("starting FTP server\n")
    sys.stderr.flush()
    held = []
    while True:
        held.append(listener.accept()[0])


def main():
    folder, user, password, mode = sys.argv[1:5]
    if mode == "silent":
        silent()
    config_logging(level=logging.DEBUG)  # the commands, as FtpServer.commands() reads them
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, folder, perm="elradfmw")
    Handler.authorizer = authorizer
    Handler.endless = mode == "endless"
    if mode in ("list", "retr", "throttled"):
        Trickle.trickled = {"list": "NLST", "retr": "RETR", "throttled": "RETR"}[mode]
        if mode == "throttled":
            Trickle.write_limit = 32 * 1024
        Handler.dtp_handler = Trickle
    if mode == "stor":
        Handler.dtp_handler = SlowUpload
    server = FTPServer(("127.0.0.1", 21), Handler)
    sys.stderr.write("starting FTP server\n")
    sys.stderr.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
