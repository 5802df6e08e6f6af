#pragma once
// Reading a whole descriptor into memory, up to a cap, and writing a whole buffer to one.

#include <QByteArray>

#include <optional>

namespace vorq {

// The bytes from fd's position to its end, read until read(2) gives 0 (a read that gives less than
// asked is not the end; a read cut short by a signal is tried again). Nothing when a read fails (*error, when given,
// gets its errno) or the data exceed maxBytes (EFBIG: a regular file larger than maxBytes is not read at all, other
// data are read up to maxBytes + 1 bytes); *error is 0 on success.
std::optional<QByteArray> ReadUpToCap(int fd, qint64 maxBytes, int* error = nullptr);

// Writes all of data at fd's position (a write cut short by a signal is tried again). False with
// errno set when a write fails or writes nothing.
bool WriteAll(int fd, const QByteArray& data);

} // namespace vorq
