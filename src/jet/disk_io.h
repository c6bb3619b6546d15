// Whole reads and writes of an open file, raising error 3043 when the system
// refuses, and the simulated crash behind PageFile::failDiskWritesFrom: every
// write, sync and removal made here counts as one disk operation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace jet::disk {

// Fills `out` from `offset`. Error 3049 when the file ends first, 3043 when
// the read fails.
void readFully(int fd, const std::string& path, std::span<uint8_t> out, uint64_t offset);

// Writes the pieces one after another from `offset`, in as few system calls
// as the system allows. Each piece counts as one disk write: under a
// simulated crash the pieces before the failing one are written, the
// failing one only its first half (as a crash in the middle of it would
// leave it), then error 3043.
void writePieces(int fd, const std::string& path, std::span<const std::span<const uint8_t>> pieces,
                 uint64_t offset);
// Makes `length` bytes from `offset` read as zeros, by having the system
// drop what they held where it can (no data written), else by writing
// zeros. One disk operation: under a simulated crash the first half of the
// range is zeroed, then error 3043.
void zero(int fd, const std::string& path, uint64_t offset, uint64_t length);
// Waits until the file's data is on the disk.
void sync(int fd, const std::string& path);
// The same for the file `path` names, opened for it. Error 3043 when it
// cannot be opened.
void syncFile(const std::string& path);
// Has the system start writing the file's changed data to the disk without
// waiting for it, so that a later sync finds less to wait for. Not a disk
// operation of its own: it changes nothing a crash could find, and a write
// it starts that fails is reported by the next sync.
void startWriting(int fd);
// Waits until the directory holding `path` records its creation or removal.
void syncDirectoryOf(const std::string& path);
// Cuts the file to `size` bytes.
void truncate(int fd, const std::string& path, uint64_t size);
// Deletes the file; one that does not exist is no error.
void remove(const std::string& path);

// The simulated crash: the n-th disk operation from now on (0 = the next
// one) and every one after it fails, in every file. nullopt turns it off.
void failFrom(std::optional<uint64_t> n);

}  // namespace jet::disk
