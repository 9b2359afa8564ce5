"""A child process's output kept in a file while it runs, readable at any moment.

The child gets its own append-mode descriptor and every read opens the file afresh, so
reading never moves the offset the child writes at (a shared descriptor would let a
seek(0) send the child's next line over the start of the file), and a line cut in the
middle of a character reads as a replacement character, not an error."""

import os
import tempfile


class SurecCiktisi:
    def __init__(self):
        self._klasor = tempfile.TemporaryDirectory()
        self.yol = os.path.join(self._klasor.name, "cikti")
        self.dosya = open(self.yol, "ab", buffering=0)

    def oku(self):
        """All the child printed so far."""
        with open(self.yol, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kapat(self):
        """The last reading of it, then the file goes."""
        metin = self.oku()
        self.dosya.close()
        self._klasor.cleanup()
        return metin

    @property
    def kapali(self):
        return self.dosya.closed
