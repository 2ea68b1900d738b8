#!/usr/bin/python3
# A file system whose one file, a.bmp, opens at once but answers a read
# only after SECONDS: what a share that went away looks like behind a link
# that the platform shows as a plain file. Each event goes to LOG, one a
# line, in the order it happened: "read-start", "read-end", and "look NAME"
# for a look at any other name (a host's way of saying when it got there).
#   stallfs.py MOUNTPOINT SECONDS LOG
import errno
import stat
import sys
import threading
import time

from fusepy import FUSE, Operations

SIZE = 70


class Stall(Operations):
    def __init__(self, seconds, log):
        self.seconds = seconds
        self.log = open(log, "a", buffering=1)
        self.lock = threading.Lock()

    def note(self, text):
        with self.lock:
            self.log.write(text + "\n")

    def getattr(self, path, fh=None):
        now = time.time()
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_ctime=now, st_mtime=now, st_atime=now)
        if path == "/a.bmp":
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=SIZE, st_ctime=now, st_mtime=now,
                        st_atime=now)
        self.note("look " + path)
        raise OSError(errno.ENOENT, "")

    def readdir(self, path, fh):
        return [".", "..", "a.bmp"]

    def read(self, path, size, offset, fh):
        self.note("read-start")
        time.sleep(self.seconds)
        self.note("read-end")
        return b"\0" * max(0, min(size, SIZE - offset))


FUSE(Stall(float(sys.argv[2]), sys.argv[3]), sys.argv[1], foreground=True, nothreads=False, ro=True,
     direct_io=True)
