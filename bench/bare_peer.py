#!/usr/bin/env python3
"""The bare loopback peer of bench/tcp_roundtrip.py: the least a server can do.

TCP: reads a header ending with "/>"; without DATALEN it echoes the header,
with DATALEN it reads that many bytes more and answers a short header. UDP:
echoes each datagram to its sender. Prints "<tcp port> <udp port>" once
listening, then serves until it is terminated.
"""
import re
import socket
import threading

DATALEN = re.compile(rb'DATALEN="(\d+)"')
ACK = b'<TAVO DIR="ReplyOk"/>'


def serve_tcp_client(conn):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    buffer = b""
    with conn:
        while True:
            end = buffer.find(b"/>")
            while end < 0:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                buffer += chunk
                end = buffer.find(b"/>")
            header, buffer = buffer[:end + 2], buffer[end + 2:]
            m = DATALEN.search(header)
            if not m:
                conn.sendall(header)
                continue
            left = int(m.group(1)) - len(buffer)
            buffer = b""
            while left > 0:
                chunk = conn.recv(min(left, 1 << 20))
                if not chunk:
                    return
                left -= len(chunk)
            conn.sendall(ACK)


def serve_tcp(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_tcp_client, args=(conn,), daemon=True).start()


def serve_udp(sock):
    while True:
        data, sender = sock.recvfrom(65536)
        sock.sendto(data, sender)


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    threading.Thread(target=serve_udp, args=(udp,), daemon=True).start()
    print(listener.getsockname()[1], udp.getsockname()[1], flush=True)
    serve_tcp(listener)


if __name__ == "__main__":
    main()
