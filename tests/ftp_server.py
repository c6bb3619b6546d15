#!/usr/bin/python3
"""A real FTP server on 127.0.0.1 for the tests and the demo (pyftpdlib).

Run it with /usr/bin/python3, the interpreter Debian's python3-pyftpdlib
belongs to:

    /usr/bin/python3 tests/ftp_server.py --root DIR --user NAME --password PW [--port 0]

Once it listens it prints one line, "READY <port>", on stdout and flushes it;
--port 0 picks a free port. It serves until SIGTERM or SIGINT, then closes
every connection and exits with status 0. The root folder is created when
missing.

Options that make it behave like servers the client must cope with:
  --no-mlsd          offer no MLST/MLSD, so clients list with LIST (ls -l).
  --refuse-rename-onto-existing
                     answer RNTO onto an existing name with 550, as some
                     Windows servers do.
  --drop-after N     close the control and data connections once a data
                     transfer has carried N bytes (a connection lost
                     mid-transfer).
  --stall-after N    stop reading and sending on a data connection once it
                     has carried N bytes, keeping it open (a stalled peer).
  --lose-last-byte   cut the last byte off every stored file right after
                     confirming the upload (a server that loses data silently).
  --no-size          offer no SIZE command (answered 500), so clients learn a
                     file's size from the folder listing.
  --refuse CMD       answer every CMD (RNFR, DELE, ...) with "550 <argument>:
                     Permission denied." and do not carry it out, as a server
                     without that permission does; may be given more than once.
  --drop-at CMD:N    close the control connection when the Nth CMD of the
                     server's run arrives, without carrying it out (a
                     connection lost between two steps); later connections
                     are served as usual.
  --halt-at CMD:N    the same, but the whole server exits at once (a server
                     that is gone for good).
  --throttle N       carry at most N bytes per second on each data connection,
                     either way (a slow line).
"""

import argparse
import logging
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--no-mlsd", action="store_true")
    parser.add_argument("--refuse-rename-onto-existing", action="store_true")
    parser.add_argument("--drop-after", type=int, metavar="N")
    parser.add_argument("--stall-after", type=int, metavar="N")
    parser.add_argument("--lose-last-byte", action="store_true")
    parser.add_argument("--no-size", action="store_true")
    parser.add_argument("--refuse", action="append", default=[], metavar="CMD")
    parser.add_argument("--drop-at", type=command_count, metavar="CMD:N")
    parser.add_argument("--halt-at", type=command_count, metavar="CMD:N")
    parser.add_argument("--throttle", type=int, metavar="N")
    parser.add_argument("--verbose", action="store_true",
                        help="log every command on stderr")
    return parser.parse_args()


def command_count(text):
    """"RNTO:2" -> ("RNTO", 2)."""
    command, _, count = text.partition(":")
    return command.upper(), int(count or "1")


def make_data_handler(drop_after, stall_after):
    """A data channel class that drops or stalls past a byte count."""

    class LimitedDTPHandler(DTPHandler):
        def _carried(self):
            return self.tot_bytes_sent + self.tot_bytes_received

        def _check_limits(self):
            if drop_after is not None and self._carried() >= drop_after:
                command_channel = self.cmd_channel
                self.close()
                command_channel.close()
            elif stall_after is not None and self._carried() >= stall_after:
                self.del_channel()

        def handle_read(self):
            DTPHandler.handle_read(self)
            if self.connected:
                self._check_limits()

        # The base class aliases this to its own handle_read.
        handle_read_event = handle_read

        def send(self, data):
            result = DTPHandler.send(self, data)
            if self.connected:
                self._check_limits()
            return result

    return LimitedDTPHandler


def make_handler(args):
    # Commands seen so far in this run, over every connection.
    seen = {}

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            seen[cmd] = seen.get(cmd, 0) + 1
            if args.halt_at == (cmd, seen[cmd]):
                os._exit(0)
            if args.drop_at == (cmd, seen[cmd]):
                self.close()
                return None
            if cmd in args.refuse:
                self.respond("550 %s: Permission denied." % arg)
                return None
            return FTPHandler.pre_process_command(self, line, cmd, arg)

        def ftp_RNTO(self, path):
            if args.refuse_rename_onto_existing and self.fs.lexists(path):
                self._rnfr = None
                self.respond("550 Cannot create a file when that file already exists.")
                return None
            return FTPHandler.ftp_RNTO(self, path)

        def on_file_received(self, file):
            if args.lose_last_byte:
                os.truncate(file, max(0, os.path.getsize(file) - 1))

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.banner = "test server ready."
    left_out = (("MLSD", "MLST") if args.no_mlsd else ()) + (("SIZE",) if args.no_size else ())
    Handler.proto_cmds = {name: spec for name, spec in FTPHandler.proto_cmds.items()
                          if name not in left_out}
    if args.drop_after is not None or args.stall_after is not None:
        Handler.dtp_handler = make_data_handler(args.drop_after, args.stall_after)
        # sendfile() bypasses send(), where the byte count is checked.
        Handler.use_sendfile = False
    elif args.throttle is not None:
        class Throttled(ThrottledDTPHandler):
            read_limit = args.throttle
            write_limit = args.throttle
            # Small chunks, so the data trickles as on a slow line instead
            # of leaving in one burst per second.
            ac_in_buffer_size = 4096
            ac_out_buffer_size = 4096

        Handler.dtp_handler = Throttled
        Handler.use_sendfile = False
    return Handler


def main():
    args = parse_args()
    logging.basicConfig(stream=sys.stderr,
                        level=logging.DEBUG if args.verbose else logging.WARNING)
    os.makedirs(args.root, exist_ok=True)
    server = FTPServer(("127.0.0.1", args.port), make_handler(args))

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("READY %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
