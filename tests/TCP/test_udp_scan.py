"""UDP commands between the device and a peer in a namespace of its own, the two
joined by a veth pair: the scan's broadcast reply and the MAC filter."""
import re
import socket
import subprocess
import time

import pytest

from sandbox import Sandbox, in_netns
from tavo_client import attr

MAC = "02:aa:bb:cc:dd:ee"
DEVICE_IP = "192.168.77.10"
PEER_IP = "192.168.77.20"


def run(*cmd):
    subprocess.run(list(cmd), check=True, capture_output=True)


@pytest.fixture
def joined():
    """The device with eth0, and a UDP socket on :32004 in the peer's namespace."""
    with Sandbox(wait_for_net=True) as dev:
        holder = subprocess.Popen(["unshare", "--net", "--fork", "sleep", "60"])
        try:
            deadline = time.monotonic() + 5
            pid = ""
            while not pid and time.monotonic() < deadline:
                pid = subprocess.run(["pgrep", "-P", str(holder.pid)], capture_output=True,
                                     text=True).stdout.strip()
                time.sleep(0.05)
            peer = ["nsenter", "-t", pid, "-n", "ip"]
            run(*peer, "link", "add", "peer0", "type", "veth", "peer", "name", "eth0",
                "address", MAC, "netns", str(dev.pid))
            run(*peer, "addr", "add", PEER_IP + "/24", "dev", "peer0")
            run(*peer, "link", "set", "peer0", "up")
            dev.ip("addr", "add", DEVICE_IP + "/24", "dev", "eth0")
            dev.ip("link", "set", "eth0", "up")
            dev.ip("route", "add", "default", "via", "192.168.77.1")
            dev.release()
            dev.wait_for(r"Binding status socket to \(%s\)" % re.escape(DEVICE_IP))

            def make():
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
                s.bind(("0.0.0.0", 32004))
                s.settimeout(5)
                return s

            sock = in_netns(int(pid), make)
            yield dev, sock
            sock.close()
        finally:
            holder.kill()
            holder.wait()


def ask(sock, text, timeout=5):
    sock.settimeout(timeout)
    sock.sendto(text.encode(), (DEVICE_IP, 32003))
    data, _ = sock.recvfrom(65536)
    return data


def first_scan(sock, tries=5):
    """A fresh veth link may drop the first datagrams until the kernel has
    activated it, so the first scan is sent again, as a scan tool does; a late
    answer to an earlier try is read away."""
    scan = '<TAVO DIR="Request" CMD="Device_ScanOrlaxa"/>'
    for n in range(tries):
        try:
            reply = ask(sock, scan, timeout=1 if n < tries - 1 else 5)
            break
        except socket.timeout:
            if n == tries - 1:
                raise
    if n:
        sock.settimeout(1)
        try:
            while True:
                sock.recvfrom(65536)
        except socket.timeout:
            pass
    return reply


def test_scan_filter_and_reboot(joined):
    dev, sock = joined
    reply = first_scan(sock)
    assert attr(reply, "DIR") == "ReplyOk", reply
    assert attr(reply, "IPADDR") == DEVICE_IP
    assert attr(reply, "ETHADDR").lower() == MAC
    assert attr(reply, "TCPPORT") == "32001" and attr(reply, "TCPROPORT") == "32005"
    assert attr(reply, "TYPE"), reply

    # Another device's address: refused, and the process stays.
    reply = ask(sock, '<TAVO DIR="Request" CMD="Device_Reboot" ETHADDR="02:00:00:00:00:01"/>')
    assert attr(reply, "Error") == "Tavo Access Denied", reply
    reply = ask(sock, '<TAVO DIR="Request" CMD="Device_Reboot"/>')
    assert attr(reply, "Error") == "Tavo Wrong Parameter", reply
    assert dev.proc.poll() is None

    # A broadcast form for another device gets no reply at all.
    with pytest.raises(socket.timeout):
        ask(sock, '<TAVO DIR="Request" CMD="Configuration_SetBroadcast" NAME="DeviceName" '
                  'VALUE="other" ETHADDR="02:00:00:00:00:01"/>', timeout=2)
    # The same address in another spelling is this device's.
    reply = ask(sock, '<TAVO DIR="Request" CMD="Configuration_SetBroadcast" NAME="DeviceName" '
                      'VALUE="line-4" ETHADDR="02-AA-BB-CC-DD-EE"/>')
    assert attr(reply, "DIR") == "ReplyOk", reply
    assert attr(reply, "VALUE") == "line-4"

    # The environment for this device: every entry, the secrets masked.
    reply = ask(sock, '<TAVO DIR="Request" CMD="Environment_GetBroadcast" ETHADDR="02:aa:bb:cc:dd:ee"/>')
    assert attr(reply, "DIR") == "ReplyOk", reply[:300]
    end = reply.index(b"/>") + 2
    assert int(attr(reply, "DATALEN")) == len(reply) - end
    assert b"<Name>ftp-passwd</Name>" in reply and b"qoreb" not in reply

    reply = ask(sock, '<TAVO DIR="Request" CMD="Device_Reboot" SOFT="1" ETHADDR="02:AA:BB:CC:DD:EE"/>')
    assert attr(reply, "DIR") == "ReplyOk", reply
    assert dev.wait(6) == 0
    assert "matches my 'ethaddr'" in dev.output()
    assert not dev.reboot_log.exists()
